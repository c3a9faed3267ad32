/*
 * Measures text in a rendered image by its pixels. Both read() and texts() clip the area to the
 * image, take its commonest colour as the plate, and compare the other pixels with that by
 * contrast ratio. texts() finds where text lies, and its rectangles are in image coordinates, so
 * they can be handed to read().
 */
#include "DrawnContrast.h"

#include "ui/MacThemeV2.h"

#include <QHash>
#include <QImage>

namespace DrawnContrast {

namespace {

// Counts as it goes, so one pass is enough; on a tie the colour that reached the count first
// stays. The caller passes a non-empty area already clipped to the image.
QRgb commonest(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Forcing the alpha to opaque makes pixels that differ only in alpha count as one
            // colour.
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            const int n = ++counts[pixel];
            if (n > most) {
                most = n;
                best = pixel;
            }
        }
    }
    return best;
}

} // namespace

Reading read(const QImage& image, const QRect& area)
{
    Reading reading;
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty())
        return reading;
    reading.plate = QColor(commonest(image, inside));
    // An area of a single colour keeps this ink and the ratio 1.0, as nothing beats the plate.
    reading.ink = reading.plate;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel(image.pixel(x, y) | 0xff000000u);
            const qreal ratio = ThemeV2::contrastRatio(pixel, reading.plate);
            if (ratio > reading.ratio) {
                reading.ratio = ratio;
                reading.ink = pixel;
            }
        }
    }
    return reading;
}

QList<QRect> texts(const QImage& image, const QRect& strip, Qt::Orientation along, int gap)
{
    QList<QRect> found;
    const QRect inside = strip.intersected(image.rect());
    if (inside.isEmpty())
        return found;
    const QRgb plate = commonest(image, inside);
    const bool horizontal = along == Qt::Horizontal;
    const int first = horizontal ? inside.left() : inside.top();
    const int last = horizontal ? inside.right() : inside.bottom();
    // Tells whether one line across the strip, a column when horizontal and a row otherwise, holds
    // a pixel off the plate.
    const auto marked = [&](int line) {
        const int from = horizontal ? inside.top() : inside.left();
        const int to = horizontal ? inside.bottom() : inside.right();
        for (int across = from; across <= to; ++across) {
            const QRgb pixel =
                (horizontal ? image.pixel(line, across) : image.pixel(across, line)) | 0xff000000u;
            // A shade or two off the plate is rounding in the blend, not text.
            if (ThemeV2::contrastRatio(QColor(pixel), QColor(plate)) > 1.1)
                return true;
        }
        return false;
    };
    int start = -1;
    int end = -1;
    // Ends the open span, if there is one, and resets start so that a second call adds nothing.
    // Both ends are included: 3 to 7 is 5 lines wide.
    const auto close = [&] {
        if (start < 0)
            return;
        found.append(horizontal ? QRect(start, inside.top(), end - start + 1, inside.height())
                                : QRect(inside.left(), start, inside.width(), end - start + 1));
        start = -1;
    };
    for (int line = first; line <= last; ++line) {
        if (!marked(line))
            continue;
        // With gap 5 and the last marked line at 10, a mark at 15 joins the span, while one at 16
        // starts a new one.
        if (start >= 0 && line - end > gap)
            close();
        if (start < 0)
            start = line;
        end = line;
    }
    // Text that reaches the strip's end, or is the last one, has no later mark to close it.
    close();
    return found;
}

} // namespace DrawnContrast
