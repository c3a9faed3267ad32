#include "models/Graphemes.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace Graphemes {

QList<qsizetype> boundaries(QStringView text)
{
    QList<qsizetype> out{0};
    if (text.isEmpty())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        out.append(next);
    }
    if (out.last() != text.size())
        out.append(text.size());
    return out;
}

qsizetype count(QStringView text)
{
    return boundaries(text).size() - 1;
}

QString left(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    const QList<qsizetype> bounds = boundaries(text);
    if (count >= bounds.size() - 1)
        return text.toString();
    return text.left(bounds.at(count)).toString();
}

QString right(QStringView text, qsizetype count)
{
    if (count <= 0)
        return {};
    const QList<qsizetype> bounds = boundaries(text);
    const qsizetype clusters = bounds.size() - 1;
    if (count >= clusters)
        return text.toString();
    return text.mid(bounds.at(clusters - count)).toString();
}

QString chop(QStringView text, qsizetype count)
{
    if (count <= 0)
        return text.toString();
    const QList<qsizetype> bounds = boundaries(text);
    const qsizetype clusters = bounds.size() - 1;
    if (count >= clusters)
        return {};
    return text.left(bounds.at(clusters - count)).toString();
}

bool isLetterMarkOrNumber(char32_t c)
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

} // namespace Graphemes
