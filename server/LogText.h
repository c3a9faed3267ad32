#pragma once

#include <QByteArray>
#include <QStringView>

// Text from a request made safe for one log line: control characters (C0, DEL, C1, the Unicode
// line and paragraph separators) and the backslash become \xNN or \uNNNN escapes, so a crafted
// path or header can never start a line of its own.
namespace LogText {

QByteArray escaped(QStringView text);
QByteArray escaped(QByteArrayView utf8);

} // namespace LogText
