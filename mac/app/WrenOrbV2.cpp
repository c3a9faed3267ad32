/*
 * Paints a glowing orb that breathes, pulses and drifts, and can throw off one expanding ring. A
 * frame timer calls tick(), which advances three looping positions and any burst by elapsed clock
 * time and then asks for a repaint; paintOrb() turns those positions into radii, offsets and
 * alphas. setMode() changes the tempo of the loops or starts a burst, and intensity() scales how
 * far most layers swing. The timer runs while the widget is visible and animations are enabled, so
 * the state stands still otherwise.
 */
#include "WrenOrbV2.h"

#include "MacThemeV2.h"
#include "PaintEffects.h"

#include <QEasingCurve>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int frameMs = 16;
constexpr int burstMs = 600;
// Seconds for one swing, half of a full cycle, in the order breath, pulse, drift. An idle breath
// therefore takes 4 s up and 4 s back.
constexpr qreal idleSwings[3] = {4.0, 1.8, 7.0};
constexpr qreal thinkingSwings[3] = {1.6, 0.7, 3.0};

QColor withAlpha(QColor color, qreal alpha)
{
    // Callers may overshoot the range: the highlight asks for 0.85 + 0.25 * 2.4 = 1.45 at the peak
    // of a thinking pulse, which becomes 1.
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// A disc of radius r whose edge is softened over about `blur` either side, as a
// Gaussian-blurred circle looks; cheaper than blurring pixels every frame.
void softDisc(QPainter& p, QPointF centre, qreal r, const QColor& color, qreal blur)
{
    // The fade runs from r - k to r + k. With r = 10 and blur = 5, k is 6, so the disc is solid to
    // 4 (stop 0.25) and gone at 16. The floor of 0.6 keeps a soft edge on tiny discs.
    const qreal k = std::max(blur * 1.2, 0.6);
    const qreal outer = r + k;
    if (outer <= 0 || color.alpha() == 0)
        return;
    QRadialGradient g(centre, outer);
    g.setColorAt(0, color);
    // A blur wider than the disc would give a negative stop, so the solid part shrinks to the
    // centre point instead.
    g.setColorAt(std::max(0.0, (r - k) / outer), color);
    g.setColorAt(1, withAlpha(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, outer, outer);
}

} // namespace

// A size that is not finite or not positive becomes 0, which paintOrb() takes as nothing to draw;
// larger sizes stop at 2000. For size 100 the widget reaches 120 from its centre while a full ring
// reaches 213.5, pen included, which is why painting goes through the overflow effect.
WrenOrbV2::WrenOrbV2(qreal size, OrbMode mode, QWidget* parent)
    : QWidget(parent), m_size(std::isfinite(size) && size > 0 ? std::min(size, 2000.0) : 0), m_mode(mode),
      m_timer(new QTimer(this)),
      m_overflow(new OverflowPaintEffect(
          m_size + 8, [this](QPainter& p) { paintOrb(p, QRectF(rect()).center()); }, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ring of a burst grows well past the orb's square; the effect lets it draw there.
    setGraphicsEffect(m_overflow);
    m_timer->setInterval(frameMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &WrenOrbV2::tick);
    m_clock.start();
    // The idle loops run from the first showing, whatever the initial mode.
    startLoops(false);
}

WrenOrbV2::~WrenOrbV2() = default;

QSize WrenOrbV2::sizeHint() const
{
    // Room for the outer halo at 1.2 times the size on each side: size 100 gives a 240 pixel
    // square.
    const int side = int(std::ceil(m_size * 2.4));
    return {side, side};
}

void WrenOrbV2::setMode(OrbMode mode)
{
    // Setting the current mode again does nothing, so a second burst needs another mode in
    // between.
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
    update();
}

qreal WrenOrbV2::intensity() const
{
    return m_mode == OrbMode::thinking ? 2.4 : 1.0;
}

// Maps a position in [0, 2) to an eased 0..1 value. Position 0.5 on the way up and 1.5 on the way
// back both give t = 0.5.
qreal WrenOrbV2::phaseOf(const Loop& loop)
{
    // Up for one swing, back for the next, easing in and out at both ends.
    const qreal t = loop.position <= 1.0 ? loop.position : 2.0 - loop.position;
    static const QEasingCurve curve(QEasingCurve::InOutSine);
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

qreal WrenOrbV2::breath() const { return phaseOf(m_loops[0]); }
qreal WrenOrbV2::pulse() const { return phaseOf(m_loops[1]); }
qreal WrenOrbV2::drift() const { return phaseOf(m_loops[2]); }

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
    // Without animations no tick would fade the ring, so the burst goes straight to its end state,
    // where opacity 0 keeps the ring from being drawn.
    if (!ThemeV2::animationsEnabled()) {
        m_burstScale = 3.5;
        m_burstOpacity = 0;
        startLoops(false);
        return;
    }
    m_bursting = true;
    // Taken from the same clock that tick() reads, so the difference is the burst's age in
    // milliseconds.
    m_burstStartMs = m_clock.elapsed();
    // Unconditional, as a host may already have moved on to another mode by then.
    QTimer::singleShot(burstMs, this, [this] { startLoops(false); });
    updateTimer();
}

void WrenOrbV2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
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
    const bool run = isVisible() && ThemeV2::animationsEnabled();
    // An already running timer is left alone. On a real start the tick time is reset first, or the
    // first frame would count the whole pause as elapsed time and the loops would jump.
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
    // Real elapsed seconds rather than a fixed 16 ms, so late or dropped frames do not slow the
    // motion.
    const qreal dt = qreal(std::max<qint64>(0, now - m_lastTickMs)) / 1000.0;
    m_lastTickMs = now;
    // A step of 0.016 s on a 4 s swing adds 0.004; fmod wraps the position at 2, the end of the
    // way back.
    for (Loop& loop : m_loops)
        loop.position = std::fmod(loop.position + dt / loop.swing, 2.0);
    if (m_bursting) {
        const qreal progress = qreal(now - m_burstStartMs) / burstMs;
        if (progress >= 1.0) {
            m_bursting = false;
            m_burstScale = 3.5;
            m_burstOpacity = 0;
        } else {
            // Halfway, at 300 ms, the eased value is 0.75, giving scale 2.875 and opacity 0.2: the
            // ring grows and fades fast at first, then slowly.
            static const QEasingCurve easeOut(QEasingCurve::OutQuad);
            const qreal e = easeOut.valueForProgress(progress);
            m_burstScale = 1.0 + 2.5 * e;
            m_burstOpacity = 0.8 * (1.0 - e);
        }
    }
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

// Paints from back to front: four halos from widest to narrowest, the glow, the core, the
// highlight and last the burst ring. Lengths are fractions of the orb size, so the picture scales
// as a whole.
void WrenOrbV2::paintOrb(QPainter& p, QPointF c) const
{
    const qreal s = m_size;
    if (s <= 0)
        return;
    const qreal b = breath();
    const qreal pu = pulse();
    const qreal d = drift();
    const qreal m = intensity();
    const QColor accent = ThemeV2::accent().resolved(ColorScheme::light);
    p.setRenderHint(QPainter::Antialiasing);

    softDisc(p, c, 1.2 * s * (1 + 0.035 * b * m), withAlpha(accent, 0.04 + 0.03 * b * m), 0.12 * s);
    softDisc(p, c, 0.95 * s * (1 + 0.05 * pu * m), withAlpha(accent, 0.08 + 0.08 * pu * m), 0.08 * s);
    softDisc(p, c + QPointF(0.02 * s * d, 0.015 * s * d), 0.7 * s * (1 + 0.03 * b * m),
             withAlpha(accent, 0.14 + 0.09 * b + 0.06 * pu * m), 0.055 * s);
    softDisc(p, c, 0.54 * s * (1 + 0.04 * pu * m), withAlpha(accent, 0.28 + 0.14 * pu * m), 0.032 * s);

    // The core's glow (its shadow does not follow the thinking intensity), then the core.
    const qreal coreScale = 1 + 0.03 * b + 0.02 * pu * m;
    const qreal glowAlpha = 0.4 + 0.2 * b + 0.2 * pu;
    const qreal glowRadius = (0.42 * s + 0.45 * s * 1.2) * coreScale;
    QRadialGradient glow(c, glowRadius);
    glow.setColorAt(0, withAlpha(accent, glowAlpha));
    glow.setColorAt(0.45, withAlpha(accent, glowAlpha * 0.45));
    glow.setColorAt(1, withAlpha(accent, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, glowRadius, glowRadius);

    // The gradient ends at 0.42 of the size although the ellipse below is drawn at 0.5; the rim
    // past the last stop stays transparent, so no hard edge shows.
    const qreal coreEnd = 0.42 * s * coreScale;
    // The innermost 0.05 of the size is fully opaque, which is stop 0.119 of the gradient. The
    // rest is split in thirds, at about 0.413, 0.706 and 1.
    const qreal start = 0.05 / 0.42;
    QRadialGradient core(c, coreEnd);
    core.setColorAt(0, withAlpha(accent, 1.0));
    core.setColorAt(start, withAlpha(accent, 1.0));
    core.setColorAt(start + (1 - start) / 3, withAlpha(accent, 0.85));
    core.setColorAt(start + 2 * (1 - start) / 3, withAlpha(accent, 0.4));
    core.setColorAt(1, withAlpha(accent, 0));
    p.setBrush(core);
    p.drawEllipse(c, 0.5 * s * coreScale, 0.5 * s * coreScale);

    const qreal spot = 0.1 * s * (1 + 0.08 * pu * m);
    QRadialGradient highlight(c, spot);
    highlight.setColorAt(0, withAlpha(Qt::white, 0.85 + 0.25 * pu * m));
    highlight.setColorAt(1, withAlpha(Qt::white, 0));
    p.setBrush(highlight);
    p.drawEllipse(c, spot, spot);

    if (m_burstOpacity > 0) {
        // For size 100 the radius grows from 60 to 210 and the pen from 2 to 7 wide.
        const qreal r = 0.6 * s * m_burstScale;
        QPen ring(withAlpha(accent, m_burstOpacity), 2.0 * m_burstScale, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
    }
}
