/*
 * Draws a clickable card that eases into a raised look under the pointer, and a smoothed line
 * chart with a filled band. Enter and leave events set the card's hover flag, which starts an
 * animation or, with animations off, jumps to the end state. Both routes end in one progress
 * value, from which the shadow, the lift and the painted colours are derived. The chart stores its
 * series and works out its geometry anew at each paint: values become points, points become the
 * line, and the line is extended into the band.
 */
#include "DashModule.h"

#include "PaintEffects.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

// ---- DashModule ----

DashModule::DashModule(QWidget* content, std::function<void()> onOpen, QWidget* parent)
    : QAbstractButton(parent), m_layout(new QVBoxLayout(this)), m_animation(new QVariantAnimation(this)),
      m_effect(new LiftShadowEffect(this))
{
    m_layout->setContentsMargins(18, 16, 18, 14);
    m_layout->setSpacing(0);
    m_effect->setEnabled(false);
    setGraphicsEffect(m_effect);
    ThemeV2::activateOnEnter(this);
    ThemeV2::useWindowRoles(this);
    m_animation->setDuration(180);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyProgress(value.toReal()); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onOpen)
            m_onOpen();
    });
    // The effect holds a shadow colour already resolved for one appearance, so the current
    // progress is applied again to resolve it anew; the repaint it requests does the same for the
    // fill and rim.
    connect(&MacAppearance::shared(), &MacAppearance::changed, this, [this] { applyProgress(m_progress); });
    setContent(content);
    setOnOpen(std::move(onOpen));
}

DashModule::~DashModule() = default;

void DashModule::setContent(QWidget* content)
{
    // Without this check, setting the current content again would delete it and then add the dead
    // pointer to the layout.
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (m_content)
        m_layout->addWidget(m_content);
}

void DashModule::setOnOpen(std::function<void()> onOpen)
{
    m_onOpen = std::move(onOpen);
    // A card without an action stays out of the tab order; a mouse click on it still arrives, but
    // the handler finds nothing to call.
    setFocusPolicy(m_onOpen ? Qt::StrongFocus : Qt::NoFocus);
}

bool DashModule::isHovered(const QWidget* widget)
{
    // The walk starts at the widget itself, so a card passed in answers for itself. The first card
    // found decides, even if one further out is hovered.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* card = qobject_cast<const DashModule*>(w))
            return card->isHovering();
    }
    return false;
}

void DashModule::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void DashModule::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void DashModule::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_animation->stop();
    const qreal target = hovering ? 1.0 : 0.0;
    if (ThemeV2::animationsEnabled()) {
        // Starting from the current progress avoids a jump when the pointer turns back midway:
        // leaving at 0.6 runs from 0.6 down to 0.
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        applyProgress(target);
    }
    // Sent when the state flips, not when the animation ends, so a listener may still read a
    // progress near the old value.
    emit hoveredChanged(hovering);
}

void DashModule::applyProgress(qreal progress)
{
    m_progress = progress;
    // The shadow and the rise exist only while (partly) hovered; at rest the card paints plainly.
    m_effect->setEnabled(progress > 0);
    // Halfway through, at 0.5, the shadow has opacity 0.225 and the card sits one point higher.
    m_effect->setShadow(ThemeV2::black().at(0.45 * progress).resolved(this), 22, {0, 7});
    m_effect->setLift({0, -2.0 * progress});
    update();
}

void DashModule::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 0.5 wide pen is centred on the outline, so insetting by half its width keeps the rim
    // inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const QColor fill = ThemeV2::white().at(0.02 + 0.025 * m_progress).resolved(this);
    const QColor rim = ThemeV2::mix(ThemeV2::white().at(0.04).resolved(this),
                                    ThemeV2::accent().at(0.17).resolved(this), m_progress);
    p.setBrush(fill);
    p.setPen(QPen(rim, 0.5));
    p.drawRoundedRect(card, 14, 14);
    ThemeV2::paintFocusRing(p, rect(), 14, this);
}

// ---- SparklineV2 ----

SparklineV2::SparklineV2(const QList<double>& values, QWidget* parent) : QWidget(parent), m_values(values)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ThemeV2::followAppearance(this);
}

SparklineV2::~SparklineV2() = default;

void SparklineV2::setValues(const QList<double>& values)
{
    m_values = values;
    update();
}

QList<QPointF> SparklineV2::points(const QList<double>& values, QSizeF size)
{
    const qsizetype n = values.size();
    auto valueAt = [&](qsizetype i) { return std::isfinite(values[i]) ? values[i] : 0.0; };
    // Starting at 1 avoids a division by zero for an all-zero series, and keeps a series that
    // stays below 1 from being stretched to full height.
    double m = 1.0;
    for (qsizetype i = 0; i < n; ++i)
        m = std::max(m, valueAt(i));
    const double d = n >= 2 ? double(n - 1) : 1.0;
    QList<QPointF> out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double x = size.width() * double(i) / d;
        // The largest value takes 85% of the height. With height 36 and maximum 4, the value 4
        // lands at y 3.4, 2 at 18.7 and 0 at 34, two points above the bottom edge.
        const double y = (1.0 - 0.85 * valueAt(i) / m) * size.height() - 2.0;
        out.append({x, y});
    }
    return out;
}

QPainterPath SparklineV2::linePath(const QList<QPointF>& pts)
{
    QPainterPath path;
    if (pts.isEmpty())
        return path;
    path.moveTo(pts.first());
    for (qsizetype i = 1; i < pts.size(); ++i) {
        // Each point serves as the control point of a curve ending halfway to the next one, so the
        // line passes through the midpoints and only bends towards the inner points. The closing
        // straight piece reaches the last point.
        const QPointF mid = (pts[i - 1] + pts[i]) / 2.0;
        path.quadTo(pts[i - 1], mid);
    }
    path.lineTo(pts.last());
    return path;
}

QPainterPath SparklineV2::fillPath(const QList<QPointF>& pts, qreal height)
{
    QPainterPath path = linePath(pts);
    if (pts.isEmpty())
        return path;
    path.lineTo(pts.last().x(), height);
    path.lineTo(pts.first().x(), height);
    path.closeSubpath();
    return path;
}

void SparklineV2::paintEvent(QPaintEvent*)
{
    if (m_values.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QPointF> pts = points(m_values, size());

    QPen pen(ThemeV2::accent().at(0.8).resolved(this), 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(5); // Qt counts the limit from the join point: half the usual ratio of 10
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(linePath(pts));

    QLinearGradient band(0, 0, 0, height());
    band.setColorAt(0, ThemeV2::accent().at(0.22).resolved(this));
    band.setColorAt(1, ThemeV2::accent().at(0).resolved(this));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawPath(fillPath(pts, height()));
}
