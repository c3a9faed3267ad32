#pragma once

#include <QString>
#include <QStringView>

// One line of text: what a one-line field holds, and what a name made from record text (a
// suggested file name) may hold. Line breaks and other control characters become spaces.
namespace OneLineText {

// text with each line break (LF, CR, CR LF, NEL, the line and paragraph separators) and each
// other control character as one space. Format characters (joiners, direction marks) stay.
QString flattened(QStringView text);
// From now on every line edit of the application keeps to one line, however text reaches it
// (typed, pasted, dropped, set by the program): flattened at each change, with the cursor
// kept in step. A line edit with a validator of its own is left to it. Safe to call again.
void enforce();

} // namespace OneLineText
