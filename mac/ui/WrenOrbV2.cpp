#include "ui/WrenOrbV2.h"

#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Frames per motion: the idle breath moves a fifth of a pixel per frame at 15 a second,
// the thinking pulse half of one at 30; only the burst's growing ring wants 60.
constexpr int idleFrameMs = 100;
constexpr int thinkingFrameMs = 33;
constexpr int burstFrameMs = 16;
constexpr int burstMs = 600;
constexpr qreal idleSwings[3] = {4.0, 1.8, 7.0};
constexpr qreal thinkingSwings[3] = {1.6, 0.7, 3.0};

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// A disc of radius r whose edge is softened over about `blur` either side, as a
// Gaussian-blurred circle looks; cheaper than blurring pixels every frame.
void softDisc(QPainter& p, QPointF centre, qreal r, const QColor& color, qreal blur)
{
    const qreal k = std::max(blur * 1.2, 0.6);
    const qreal outer = r + k;
    if (outer <= 0 || color.alpha() == 0)
        return;
    QRadialGradient g(centre, outer);
    g.setColorAt(0, color);
    g.setColorAt(std::max(0.0, (r - k) / outer), color);
    g.setColorAt(1, withAlpha(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, outer, outer);
}

qreal saneOrbSize(qreal size)
{
    return std::isfinite(size) && size > 0 ? std::min(size, 2000.0) : 0;
}

} // namespace

WrenOrbV2::WrenOrbV2(qreal size, OrbMode mode, QWidget* parent)
    : QWidget(parent)
    , m_size(saneOrbSize(size))
    , m_mode(mode)
    , m_timer(new QTimer(this))
    , m_dormancy(new QTimer(this))
    , m_overflow(new OverflowPaintEffect(
          0, [this](QPainter& p) { paintOrb(p, QRectF(rect()).center()); }, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The soft outer glow, and a burst's ring far more, reach past the orb's frame; the
    // effect lets them draw there.
    setGraphicsEffect(m_overflow);
    updateOverflow();
    m_timer->setInterval(frameIntervalMs());
    connect(m_timer, &QTimer::timeout, this, &WrenOrbV2::tick);
    m_clock.start();
    // Left in the background for a while, the orb rests until the application comes back.
    m_dormancy->setSingleShot(true);
    m_dormancy->setInterval(dormantAfterMs);
    connect(m_dormancy, &QTimer::timeout, this, [this] {
        m_dormant = true;
        updateTimer();
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &WrenOrbV2::onApplicationState);
    onApplicationState(QGuiApplication::applicationState());
    // The idle loops run from the first showing, whatever the initial mode.
    startLoops(false);
}

WrenOrbV2::~WrenOrbV2() = default;

void WrenOrbV2::setOrbSize(qreal size)
{
    const qreal sane = saneOrbSize(size);
    if (sane == m_size)
        return;
    m_size = sane;
    m_sprites = {};
    m_spriteDpr = 0;
    setFixedSize(sizeHint());
    updateOverflow();
    updateGlow();
}

QSize WrenOrbV2::sizeHint() const
{
    const int side = int(std::ceil(m_size * 2.4));
    return {side, side};
}

void WrenOrbV2::setMode(OrbMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    switch (mode) {
    case OrbMode::idle:
        startLoops(false);
        break;
    case OrbMode::thinking:
        startLoops(true);
        break;
    case OrbMode::burst:
        startBurst();
        break;
    }
    m_timer->setInterval(frameIntervalMs());
    updateGlow();
}

int WrenOrbV2::frameIntervalMs() const
{
    if (m_bursting)
        return burstFrameMs;
    return m_mode == OrbMode::thinking ? thinkingFrameMs : idleFrameMs;
}

void WrenOrbV2::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    updateTimer();
}

void WrenOrbV2::setDormantAfterForTesting(int milliseconds)
{
    m_dormancy->setInterval(milliseconds);
}

bool WrenOrbV2::isAnimating() const
{
    return m_timer->isActive();
}

void WrenOrbV2::updateOverflow()
{
    // The outer glow at its widest (thinking) and a burst's ring at its end, from the centre.
    const qreal reach = m_bursting || m_burstOpacity > 0 ? 2.1 * m_size + 4 : 1.45 * m_size + 2;
    const qreal half = std::min(width(), height()) / 2.0;
    const qreal margin = std::ceil(std::max(0.0, reach - half));
    // Shrinking after a burst: the wider area is repainted once more, so the ring's last frame
    // does not stay behind outside the new reach.
    if (margin < m_overflow->margin() && isVisible())
        updateGlow();
    m_overflow->setMargin(margin);
}

void WrenOrbV2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateOverflow();
}

void WrenOrbV2::onApplicationState(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        m_dormancy->stop();
        if (m_dormant) {
            m_dormant = false;
            updateTimer();
        }
    } else if (!m_dormant && !m_dormancy->isActive()) {
        m_dormancy->start();
    }
}

bool WrenOrbV2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        updateTimer();
    return QWidget::eventFilter(watched, event);
}

qreal WrenOrbV2::intensity() const
{
    return m_mode == OrbMode::thinking ? 2.4 : 1.0;
}

qreal WrenOrbV2::phaseOf(const Loop& loop)
{
    // Up for one swing, back for the next, easing in and out at both ends.
    const qreal t = loop.position <= 1.0 ? loop.position : 2.0 - loop.position;
    static const QEasingCurve curve(QEasingCurve::InOutSine);
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

qreal WrenOrbV2::breath() const
{
    return phaseOf(m_loops[0]);
}
qreal WrenOrbV2::pulse() const
{
    return phaseOf(m_loops[1]);
}
qreal WrenOrbV2::drift() const
{
    return phaseOf(m_loops[2]);
}

void WrenOrbV2::startLoops(bool thinking)
{
    // Each loop keeps where it is in its swing and only changes tempo, so nothing jumps.
    const qreal* swings = thinking ? thinkingSwings : idleSwings;
    for (int i = 0; i < 3; ++i)
        m_loops[i].swing = swings[i];
}

void WrenOrbV2::startBurst()
{
    m_burstScale = 1.0;
    m_burstOpacity = 0.8;
    if (!ThemeV2::animationsEnabled()) {
        m_burstScale = 3.5;
        m_burstOpacity = 0;
        startLoops(false);
        return;
    }
    m_bursting = true;
    m_burstStartMs = m_clock.elapsed();
    updateOverflow();
    // Unconditional, as a host may already have moved on to another mode by then.
    QTimer::singleShot(burstMs, this, [this] { startLoops(false); });
    updateTimer();
}

void WrenOrbV2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Minimising the window leaves this widget "visible": its window says so instead.
    QWidget* top = window();
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top != this ? top : nullptr;
        if (m_watchedWindow)
            m_watchedWindow->installEventFilter(this);
    }
    m_lastTickMs = m_clock.elapsed();
    updateTimer();
}

void WrenOrbV2::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void WrenOrbV2::updateTimer()
{
    const bool run = isVisible() && ThemeV2::animationsEnabled() && !m_dormant && !m_paused
                     && !window()->isMinimized();
    if (run && !m_timer->isActive()) {
        m_lastTickMs = m_clock.elapsed();
        m_timer->start();
    } else if (!run) {
        m_timer->stop();
    }
}

void WrenOrbV2::tick()
{
    const qint64 now = m_clock.elapsed();
    const qreal dt = qreal(std::max<qint64>(0, now - m_lastTickMs)) / 1000.0;
    m_lastTickMs = now;
    for (Loop& loop : m_loops)
        loop.position = std::fmod(loop.position + dt / loop.swing, 2.0);
    if (m_bursting) {
        const qreal progress = qreal(now - m_burstStartMs) / burstMs;
        if (progress >= 1.0) {
            m_bursting = false;
            m_burstScale = 3.5;
            m_burstOpacity = 0;
            m_timer->setInterval(frameIntervalMs());
            updateOverflow();
        } else {
            static const QEasingCurve easeOut(QEasingCurve::OutQuad);
            const qreal e = easeOut.valueForProgress(progress);
            m_burstScale = 1.0 + 2.5 * e;
            m_burstOpacity = 0.8 * (1.0 - e);
        }
    }
    updateGlow();
}

void WrenOrbV2::updateGlow()
{
    // The glow reaches past this widget, and past a parent smaller than it: what lies under
    // all of it is repainted from the first ancestor that holds it whole, or each frame would
    // be drawn over the last outside the parent and pile up into solid bands.
    const int reach = int(std::ceil(m_overflow->margin()));
    QRect glow = rect().adjusted(-reach, -reach, reach, reach);
    QWidget* host = this;
    while (!host->isWindow() && host->parentWidget() && !host->rect().contains(glow)) {
        glow.translate(host->pos());
        host = host->parentWidget();
    }
    host->update(glow.intersected(host->rect()));
    if (host != this)
        update();
}

void WrenOrbV2::paintEvent(QPaintEvent*)
{
    // With the effect on, it paints the orb (beyond this widget's square when needed).
    if (m_overflow->isEnabled())
        return;
    QPainter p(this);
    paintOrb(p, QRectF(rect()).center());
}

void WrenOrbV2::ensureSprites(qreal dpr) const
{
    if (m_spriteDpr == dpr && !m_sprites[0].image.isNull())
        return;
    m_spriteDpr = dpr;
    const qreal s = m_size;
    const QColor accent = ThemeV2::accent().resolved(ColorScheme::light);
    // Each layer at its resting size and full strength; a frame scales and fades it.
    auto sprite = [dpr](qreal reach, const std::function<void(QPainter&, QPointF)>& draw) {
        const int side = int(std::ceil(2 * reach * dpr)) + 2;
        Sprite out;
        out.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        out.image.setDevicePixelRatio(dpr);
        out.image.fill(Qt::transparent);
        out.half = side / (2 * dpr);
        QPainter p(&out.image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, QPointF(out.half, out.half));
        return out;
    };
    auto disc = [&](qreal r, qreal blur) {
        return sprite(r + std::max(blur * 1.2, 0.6),
                      [&](QPainter& p, QPointF c) { softDisc(p, c, r, accent, blur); });
    };
    m_sprites[0] = disc(1.2 * s, 0.12 * s);
    m_sprites[1] = disc(0.95 * s, 0.08 * s);
    m_sprites[2] = disc(0.7 * s, 0.055 * s);
    m_sprites[3] = disc(0.54 * s, 0.032 * s);
    const qreal glowRadius = 0.42 * s + 0.45 * s * 1.2;
    m_sprites[4] = sprite(glowRadius, [&](QPainter& p, QPointF c) {
        QRadialGradient glow(c, glowRadius);
        glow.setColorAt(0, accent);
        glow.setColorAt(0.45, withAlpha(accent, 0.45));
        glow.setColorAt(1, withAlpha(accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, glowRadius, glowRadius);
    });
    m_sprites[5] = sprite(0.5 * s, [&](QPainter& p, QPointF c) {
        const qreal coreEnd = 0.42 * s;
        const qreal start = 0.05 / 0.42;
        QRadialGradient core(c, coreEnd);
        core.setColorAt(0, withAlpha(accent, 1.0));
        core.setColorAt(start, withAlpha(accent, 1.0));
        core.setColorAt(start + (1 - start) / 3, withAlpha(accent, 0.85));
        core.setColorAt(start + 2 * (1 - start) / 3, withAlpha(accent, 0.4));
        core.setColorAt(1, withAlpha(accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(core);
        p.drawEllipse(c, 0.5 * s, 0.5 * s);
    });
    m_sprites[6] = sprite(0.1 * s, [&](QPainter& p, QPointF c) {
        QRadialGradient highlight(c, 0.1 * s);
        highlight.setColorAt(0, QColor(Qt::white));
        highlight.setColorAt(1, withAlpha(Qt::white, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(highlight);
        p.drawEllipse(c, 0.1 * s, 0.1 * s);
    });
}

void WrenOrbV2::paintOrb(QPainter& p, QPointF c) const
{
    const qreal s = m_size;
    if (s <= 0)
        return;
    const qreal b = breath();
    const qreal pu = pulse();
    const qreal d = drift();
    const qreal m = intensity();
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    ensureSprites(dpr > 0 ? dpr : 1.0);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal baseOpacity = p.opacity();
    auto layer = [&](int index, QPointF centre, qreal scale, qreal alpha) {
        const Sprite& sprite = m_sprites[size_t(index)];
        const qreal half = sprite.half * scale;
        p.setOpacity(baseOpacity * std::clamp(alpha, 0.0, 1.0));
        p.drawImage(QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half), sprite.image);
    };
    layer(0, c, 1 + 0.035 * b * m, 0.04 + 0.03 * b * m);
    layer(1, c, 1 + 0.05 * pu * m, 0.08 + 0.08 * pu * m);
    layer(2, c + QPointF(0.02 * s * d, 0.015 * s * d), 1 + 0.03 * b * m,
          0.14 + 0.09 * b + 0.06 * pu * m);
    layer(3, c, 1 + 0.04 * pu * m, 0.28 + 0.14 * pu * m);
    // The core's glow (its shadow does not follow the thinking intensity), then the core.
    const qreal coreScale = 1 + 0.03 * b + 0.02 * pu * m;
    layer(4, c, coreScale, 0.4 + 0.2 * b + 0.2 * pu);
    layer(5, c, coreScale, 1.0);
    layer(6, c, 1 + 0.08 * pu * m, 0.85 + 0.25 * pu * m);
    p.setOpacity(baseOpacity);

    if (m_burstOpacity > 0) {
        const QColor accent = ThemeV2::accent().resolved(ColorScheme::light);
        const qreal r = 0.6 * s * m_burstScale;
        QPen ring(withAlpha(accent, m_burstOpacity), 2.0 * m_burstScale, Qt::SolidLine, Qt::FlatCap,
                  Qt::MiterJoin);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
    }
    p.restore();
}
