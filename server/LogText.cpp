/*
 * Both overloads meet in one UTF-16 loop that replaces unsafe units and returns UTF-8.
 */
#include "LogText.h"

#include <QString>

namespace LogText {

QByteArray escaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Escaping the backslash keeps output unambiguous: a newline gives \x0a, a typed \x0a
        // gives \x5cx0a.
        if (u < 0x20 || u == 0x7f || u == u'\\') {
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        } else if ((u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029) {
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

QByteArray escaped(QByteArrayView utf8)
{
    // Decoding first lets C1 controls be matched as characters, not bytes.
    return escaped(QString::fromUtf8(utf8));
}

} // namespace LogText
