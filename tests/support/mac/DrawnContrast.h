#pragma once

#include <QColor>
#include <QList>
#include <QRect>

class QImage;

// Text as it was drawn, not as its token says: antialiased glyphs can stay fainter than the
// colour they are drawn in, so contrast is read off the pixels.
namespace DrawnContrast {

struct Reading
{
    // The colour most pixels of the area have: the plate under the text.
    QColor plate;
    // The pixel that stands out from the plate most, and its contrast ratio to it.
    QColor ink;
    qreal ratio = 1.0;
};

Reading read(const QImage& image, const QRect& area);

// The separate texts along a strip of image: spans of columns (Qt::Horizontal) or rows
// (Qt::Vertical) that hold a pixel off the strip's plate, each as the strip's part they cover.
// Spans closer than `gap` lines are one text.
QList<QRect> texts(const QImage& image, const QRect& strip, Qt::Orientation along, int gap = 5);

} // namespace DrawnContrast
