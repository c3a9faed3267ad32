/*
 * Works on text by grapheme cluster: boundaries() lists the UTF-16 offsets between clusters, and
 * the others turn a cluster count into an index in that list, so no cut splits a cluster.
 */
#include "models/Graphemes.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace Graphemes {

QList<qsizetype> boundaries(QStringView text)
{
    // The leading 0 gives the list one entry more than there are clusters; empty text yields {0},
    // hence a count of 0.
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
    // Keeps the index below within the list.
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
    // For "e", a combining accent and "x", bounds are {0, 2, 3}; count 1 cuts at bounds.at(1) = 2,
    // leaving "x".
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

} // namespace Graphemes
