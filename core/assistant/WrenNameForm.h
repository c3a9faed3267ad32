#pragma once

#include <QString>
#include <QStringView>

// The one form in which the assistant compares the names of records: two names are the same name
// exactly when their forms are equal, and a name contains a text when its form contains the
// text's form.
namespace WrenNameForm {

// Format characters (Unicode Cf: zero-width spaces and joiners, soft hyphens, marks of direction)
// dropped; every run of white space, no-break spaces and line breaks included, one space; the
// ends trimmed; case-folded; Unicode NFC.
QString of(QStringView name);

// Whether the form `text` occurs in the form `name` as whole words: neither the character before
// it nor the one after it is a letter, mark or digit. An empty text occurs nowhere.
bool containsWords(QStringView name, QStringView text);

} // namespace WrenNameForm
