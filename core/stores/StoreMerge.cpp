/*
 * Compares strings by composed code points, so precomposed and combining accents sort alike.
 */
#include "stores/StoreMerge.h"

namespace StoreMerge {

QList<uint> scalarKey(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toUcs4();
}

bool scalarLess(const QString& a, const QString& b)
{
    return scalarKey(a) < scalarKey(b);
}

} // namespace StoreMerge
