#pragma once

#include "names/CodePoints.h"

#include <QList>
#include <QString>
#include <QStringView>

// User-perceived characters (grapheme clusters): what character limits count.
namespace Graphemes {

// Boundaries of the clusters of text, starting with 0 and ending with its size.
QList<qsizetype> boundaries(QStringView text);
qsizetype count(QStringView text);
// The first count clusters of text (all of it when it has fewer).
QString left(QStringView text, qsizetype count);
// The last count clusters of text (all of it when it has fewer).
QString right(QStringView text, qsizetype count);
// text without its last count clusters (empty when it has no more than that).
QString chop(QStringView text, qsizetype count);

using CodePoints::isLetterMarkOrNumber;

} // namespace Graphemes
