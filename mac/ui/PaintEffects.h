#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

// A measured size in whole pixels, rounded up; a non-finite, negative or absurd one is 0.
int ceilToPixels(qreal value);

// Draws a soft shadow of its widget's rendered alpha and can shift the widget by a few
// points, both beyond the widget's own rectangle so layouts keep their true sizes.
class LiftShadowEffect final : public QGraphicsEffect
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiftShadowEffect)

public:
    explicit LiftShadowEffect(QObject* parent = nullptr);
    ~LiftShadowEffect() override;

    // A clear colour draws no shadow.
    void setShadow(const QColor& color, qreal radius, QPointF offset);
    // A second shadow cast with the first, for a view that casts two; clear: none.
    void setSecondShadow(const QColor& color, qreal radius, QPointF offset);
    void setLift(QPointF lift);
    // The whole widget, shadow included, drawn at this opacity: a second effect for it
    // would nest effects, which Qt widgets cannot paint.
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }

    QColor shadowColor() const { return m_color; }
    qreal shadowRadius() const { return m_radius; }
    QPointF lift() const { return m_lift; }

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    QColor m_color = Qt::transparent;
    qreal m_radius = 0;
    QPointF m_offset;
    QPointF m_lift;
    qreal m_opacity = 1;
    // The blurred shadow of the last source pixmap, reused while nothing changed.
    qint64 m_cacheKey = 0;
    qreal m_cacheScale = 0;
    // Each repaint hands over a new pixmap: one of the same alpha keeps the shadows.
    QImage m_cachedSource;
    QImage m_cachedShadow;
    QColor m_secondColor = Qt::transparent;
    qreal m_secondRadius = 0;
    QPointF m_secondOffset;
    QImage m_cachedSecond;
};

// Lets a widget paint a little beyond its rectangle, over its own content.
class OverflowPaintEffect final : public QGraphicsEffect
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverflowPaintEffect)

public:
    using Painter = std::function<void(QPainter&)>;
    OverflowPaintEffect(qreal margin, Painter paintOver, QObject* parent = nullptr);
    ~OverflowPaintEffect() override;

    // How far beyond the widget's rectangle it may paint; everything within is repainted on
    // every update, so keep it to what the painting needs.
    void setMargin(qreal margin);
    qreal margin() const { return m_margin; }

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_margin;
    Painter m_paintOver;
};

namespace PaintEffects {
// Blurs the alpha of an image and fills it with a colour: a shadow of its shape.
// radius follows the design's shadow radius (Gaussian sigma about radius / 2).
QImage shadowImage(const QImage& source, qreal radius, const QColor& color);
// drawRoundedRect in strips of device lines, to the same pixels: Qt hands an antialiased fill
// taller than about twenty lines to worker threads, and waking them costs far more than a
// control's fill. Transforms other than a whole-pixel translation paint in one go.
void roundedRectInStrips(QPainter& painter, const QRectF& rect, qreal xRadius, qreal yRadius);
} // namespace PaintEffects
