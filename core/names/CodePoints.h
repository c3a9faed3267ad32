#pragma once

#include <QChar>
#include <QStringView>

// What text is made of, code point by code point: shared by the name rule, the assistant's text
// rules and the grapheme counts, so it sits below all of them.
namespace CodePoints {

// Calls f(codePoint, start, end) for each code point of text, with its UTF-16 bounds. A lone
// surrogate is passed as itself.
template <typename F>
void forEachCodePoint(QStringView text, F&& f)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = i;
        char32_t c = text[i].unicode();
        ++i;
        if (QChar::isHighSurrogate(c) && i < text.size() && text[i].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[i].unicode());
            ++i;
        }
        f(c, start, i);
    }
}

// Letters, marks and numbers: what a word is made of.
inline bool isLetterMarkOrNumber(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace CodePoints
