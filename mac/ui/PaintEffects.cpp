/*
 * Turns the alpha of rendered widgets into blurred, coloured shadows and paints them through
 * graphics effects. LiftShadowEffect takes its widget's pixmap, reduces it to alpha and looks for
 * a matching shadow in its own cache, then in a list shared between effects, before blurring anew.
 * What it draws outside the widget has to lie within boundingRectFor(), so setters that change
 * this reach call updateBoundingRect(). A second effect lets a callback paint over its widget, and
 * a separate helper draws rounded rectangles in strips.
 */
#include "ui/PaintEffects.h"

#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

int ceilToPixels(qreal value)
{
    // The upper limit keeps the conversion within the range of int.
    return std::isfinite(value) && value > 0 && value < 1e6 ? int(std::ceil(value)) : 0;
}

namespace {

// Three box passes approximate a Gaussian; each pass reaches `half` pixels either side.
void boxBlurAlpha(std::vector<float>& alpha, int width, int height, int half)
{
    // A zero reach leaves the alpha as it is, so the shadow keeps the shape's sharp edge.
    if (half <= 0 || width <= 0 || height <= 0)
        return;
    // Results go to a side buffer first, because the running sum still has to subtract original
    // values behind the current pixel. The longer side is enough for rows and columns alike.
    std::vector<float> line(size_t(std::max(width, height)));
    const float norm = 1.0f / float(2 * half + 1);
    auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            float sum = 0;
            for (int k = -half; k <= half; ++k)
                sum += (k >= 0 && k < length) ? at(i, k) : 0.0f;
            for (int k = 0; k < length; ++k) {
                line[size_t(k)] = sum * norm;
                const int addAt = k + half + 1;
                const int dropAt = k - half;
                if (addAt < length)
                    sum += at(i, addAt);
                if (dropAt >= 0)
                    sum -= at(i, dropAt);
            }
            for (int k = 0; k < length; ++k)
                at(i, k) = line[size_t(k)];
        }
    };
    // Rows, then columns: a box blur separates into the two directions. The accessors swap their
    // arguments, so that the second one runs along the line being blurred in both cases.
    for (int round = 0; round < 3; ++round) {
        pass(height, width,
             [&](int y, int x) -> float& { return alpha[size_t(y) * size_t(width) + size_t(x)]; });
        pass(width, height,
             [&](int x, int y) -> float& { return alpha[size_t(y) * size_t(width) + size_t(x)]; });
    }
}

// The shadows last blurred, most recent first, shared by every effect: a screen built afresh
// casts the same shadows from the same buttons, and blurring them again is most of its paint.
// Only small sources are kept, so the few dozen entries stay small.
QImage sharedShadow(const QImage& source, qreal radius, const QColor& color)
{
    // One finished shadow with the inputs that decide it; a hit needs all of them equal.
    struct Kept
    {
        QImage source;
        qreal radius;
        QColor color;
        QImage shadow;
    };
    // Has no lock and relies on effects being drawn on the GUI thread.
    static std::vector<Kept> kept;
    constexpr size_t keptMost = 32;
    constexpr qsizetype largestKept = 256 * 256;
    if (qsizetype(source.width()) * source.height() > largestKept)
        return PaintEffects::shadowImage(source, radius, color);
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        // The cheap comparisons come first and the pixels last. The device pixel ratio is checked
        // because the shadow inherits it from its source.
        if (it->radius == radius && it->color == color
            && it->source.devicePixelRatio() == source.devicePixelRatio() && it->source == source) {
            // Moves the hit to the front and shifts those before it back by one: A B C becomes C A
            // B. This keeps the order by last use.
            std::rotate(kept.begin(), it, it + 1);
            return kept.front().shadow;
        }
    }
    QImage shadow = PaintEffects::shadowImage(source, radius, color);
    // The last entry is the one unused for longest; dropping it before the insert holds the list
    // at its limit.
    if (kept.size() == keptMost)
        kept.pop_back();
    kept.insert(kept.begin(), Kept{source, radius, color, shadow});
    return shadow;
}

qreal transformScale(const QTransform& t)
{
    // The determinant is the factor by which areas grow, so its root is the scale of lengths:
    // doubling both axes gives 4, hence 2. Mirroring makes it negative, and a transform that
    // flattens everything falls back to 1.
    const qreal det = std::fabs(t.determinant());
    return det > 0 ? std::sqrt(det) : 1.0;
}

} // namespace

namespace PaintEffects {

QImage shadowImage(const QImage& source, qreal radius, const QColor& color)
{
    // The loop below reads rows as 32-bit pixels, so other formats, such as the Alpha8 images from
    // LiftShadowEffect::draw(), have to be converted first.
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width();
    const int h = src.height();
    if (w <= 0 || h <= 0)
        return {};
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = float(qAlpha(row[x])) / 255.0f;
    }
    // The sigma also serves as the box reach: radius 12 gives 6, and three passes of 13 pixels
    // spread by about 6.5, touching pixels up to 18 away. The cap bounds the reach for huge radii.
    const qreal sigma = std::clamp(radius / 2.0, 0.0, 200.0);
    boxBlurAlpha(alpha, w, h, int(std::lround(sigma)));

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    // Without the source's ratio the shadow would be drawn at a different size from the content on
    // a high-density screen.
    out.setDevicePixelRatio(source.devicePixelRatio());
    const float cr = color.redF(), cg = color.greenF(), cb = color.blueF(), ca = color.alphaF();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = std::clamp(alpha[size_t(y) * size_t(w) + size_t(x)] * ca, 0.0f, 1.0f);
            // The format is premultiplied, so each colour channel is scaled by the alpha: pure red
            // at alpha 0.25 is stored as 64, 0, 0 with alpha 64.
            row[x] = qRgba(int(std::lround(cr * a * 255)), int(std::lround(cg * a * 255)),
                           int(std::lround(cb * a * 255)), int(std::lround(a * 255)));
        }
    }
    return out;
}

void roundedRectInStrips(QPainter& painter, const QRectF& rect, qreal xRadius, qreal yRadius)
{
    // Under Qt's threshold for handing a fill to its threads.
    constexpr int strip = 16;
    const QTransform toDevice = painter.combinedTransform() * painter.deviceTransform();
    const bool wholePixels = toDevice.type() <= QTransform::TxTranslate
                             && toDevice.dx() == std::floor(toDevice.dx())
                             && toDevice.dy() == std::floor(toDevice.dy());
    if (!wholePixels || rect.height() <= strip) {
        painter.drawRoundedRect(rect, xRadius, yRadius);
        return;
    }
    // The fill in strips (whole lines of the painter are whole device lines here), then the
    // outline in one go, as drawRoundedRect fills and then strokes: a thin pen clipped to strips
    // would not give the same pixels.
    painter.save();
    painter.setPen(Qt::NoPen);
    // One extra pixel on each side takes in antialiased edges. A rectangle from y 0 and 40 high
    // gives strips starting at -1, 15 and 31.
    const QRect reach = rect.toAlignedRect().adjusted(-1, -1, 1, 1);
    for (int top = reach.top(); top <= reach.bottom(); top += strip) {
        painter.save();
        // Intersecting respects a clip the caller has set. The save and restore around each strip
        // undo it again; otherwise the next strip would intersect with this one and come out
        // empty.
        painter.setClipRect(QRect(reach.left(), top, reach.width(), strip), Qt::IntersectClip);
        painter.drawRoundedRect(rect, xRadius, yRadius);
        painter.restore();
    }
    painter.restore();
    // Read after the restore, so this is the caller's pen and not the one switched off for the
    // fill.
    if (painter.pen().style() != Qt::NoPen) {
        painter.save();
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect, xRadius, yRadius);
        painter.restore();
    }
}

} // namespace PaintEffects

LiftShadowEffect::LiftShadowEffect(QObject* parent)
    : QGraphicsEffect(parent)
{}

LiftShadowEffect::~LiftShadowEffect() = default;

void LiftShadowEffect::setShadow(const QColor& color, qreal radius, QPointF offset)
{
    if (color == m_color && radius == m_radius && offset == m_offset)
        return;
    // A new colour alone leaves the bounds as they are, since boundingRectFor() counts the first
    // shadow whatever its colour.
    const bool boundsChange = radius != m_radius || offset != m_offset;
    m_color = color;
    m_radius = radius;
    m_offset = offset;
    m_cacheKey = 0;
    // Resetting the key is not enough: draw() would then find the same alpha and keep the old
    // shadow. An empty source makes that comparison fail too.
    m_cachedSource = QImage();
    if (boundsChange)
        updateBoundingRect();
    update();
}

void LiftShadowEffect::setSecondShadow(const QColor& color, qreal radius, QPointF offset)
{
    if (color == m_secondColor && radius == m_secondRadius && offset == m_secondOffset)
        return;
    m_secondColor = color;
    m_secondRadius = radius;
    m_secondOffset = offset;
    m_cacheKey = 0;
    m_cachedSource = QImage();
    // Done for a colour change as well, because a second shadow with zero alpha is left out of the
    // bounds.
    updateBoundingRect();
    update();
}

void LiftShadowEffect::setLift(QPointF lift)
{
    if (lift == m_lift)
        return;
    // Lift is no input to the blur, so the caches stay; draw() adds it when placing the images and
    // notices by comparison if new padding altered the source.
    m_lift = lift;
    updateBoundingRect();
    update();
}

void LiftShadowEffect::setOpacity(qreal opacity)
{
    // std::clamp would let NaN through, so a non-finite value becomes fully opaque.
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QRectF LiftShadowEffect::boundingRectFor(const QRectF& rect) const
{
    const auto shadowRect = [&](qreal radius, QPointF offset) {
        // Room for the blur's three passes, which reach about 1.5 times the radius: for radius 12
        // they touch 18 pixels, and this allows 20.2.
        const qreal reach = radius * 1.6 + 1;
        return rect.adjusted(-reach, -reach, reach, reach).translated(offset + m_lift);
    };
    // Takes in the widget at rest, the widget lifted and the first shadow. A 100 by 40 widget at
    // the origin with radius 10, offset (0, 4) and no lift has a shadow rectangle from (-17, -13)
    // to (117, 61).
    QRectF bounds = rect.united(rect.translated(m_lift)).united(shadowRect(m_radius, m_offset));
    if (m_secondColor.alpha() > 0)
        bounds = bounds.united(shadowRect(m_secondRadius, m_secondOffset));
    return bounds;
}

void LiftShadowEffect::draw(QPainter* painter)
{
    QPoint offset;
    // The padding supplies the transparent border the blur spreads into, as shadowImage() returns
    // an image no larger than its source.
    const QPixmap pixmap =
        sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    const QTransform restore = painter->worldTransform();
    const qreal restoreOpacity = painter->opacity();
    const qreal scale = transformScale(restore);
    // The pixmap is already in device coordinates; drawing it under the world transform would
    // apply that twice. Offsets and lift are therefore multiplied by the scale by hand below.
    painter->setWorldTransform(QTransform());
    painter->setOpacity(restoreOpacity * m_opacity);
    const bool first = m_color.alpha() > 0 && m_radius >= 0;
    const bool second = m_secondColor.alpha() > 0 && m_secondRadius >= 0;
    if (first || second) {
        // The quick test: the same pixmap at the same scale needs no conversion or comparison at
        // all.
        if (m_cacheKey != pixmap.cacheKey() || m_cacheScale != scale) {
            // A shadow is cast by the alpha alone: a caret's blink or a changed text inside an
            // opaque card keeps it, so it is not blurred again for them.
            const QImage source = pixmap.toImage().convertToFormat(QImage::Format_Alpha8);
            if (m_cacheScale != scale || source != m_cachedSource
                || source.devicePixelRatio() != m_cachedSource.devicePixelRatio()) {
                // Converts a radius in the widget's units to pixels of the pixmap: radius 8 at
                // scale 1 and pixel ratio 2 blurs with 16.
                const qreal unit = scale * pixmap.devicePixelRatio();
                m_cachedShadow = first ? sharedShadow(source, m_radius * unit, m_color) : QImage();
                m_cachedSecond =
                    second ? sharedShadow(source, m_secondRadius * unit, m_secondColor) : QImage();
                m_cachedSource = source;
            }
            // Noted even when the shadows were kept, so that the next draw of this pixmap passes
            // the quick test.
            m_cacheKey = pixmap.cacheKey();
            m_cacheScale = scale;
        }
        // The shadows move with the lifted content, as an offset view carries its shadow.
        if (first)
            painter->drawImage(QPointF(offset) + (m_offset + m_lift) * scale, m_cachedShadow);
        if (second)
            painter->drawImage(QPointF(offset) + (m_secondOffset + m_lift) * scale, m_cachedSecond);
    }
    // Drawn last, so the content covers the shadows beneath it.
    painter->drawPixmap(QPointF(offset) + m_lift * scale, pixmap);
    painter->setWorldTransform(restore);
    painter->setOpacity(restoreOpacity);
}

OverflowPaintEffect::OverflowPaintEffect(qreal margin, Painter paintOver, QObject* parent)
    : QGraphicsEffect(parent)
    , m_margin(margin)
    , m_paintOver(std::move(paintOver))
{}

OverflowPaintEffect::~OverflowPaintEffect() = default;

void OverflowPaintEffect::setMargin(qreal margin)
{
    // A negative or non-finite margin becomes 0, which leaves the bounds equal to the widget's
    // rectangle.
    margin = std::isfinite(margin) ? std::max(0.0, margin) : 0.0;
    if (margin == m_margin)
        return;
    m_margin = margin;
    updateBoundingRect();
}

QRectF OverflowPaintEffect::boundingRectFor(const QRectF& rect) const
{
    return rect.adjusted(-m_margin, -m_margin, m_margin, m_margin);
}

void OverflowPaintEffect::draw(QPainter* painter)
{
    drawSource(painter);
    // The callback may be empty, and calling an empty std::function throws. It runs after the
    // source so its painting lies on top, and the save and restore contain its changes to the
    // painter.
    if (m_paintOver) {
        painter->save();
        m_paintOver(*painter);
        painter->restore();
    }
}
