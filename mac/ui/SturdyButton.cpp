/*
 * Paints a push button's plate, label and hint badge, and keeps its graphics effect in step with
 * its state. Hover and mouse state are tracked here, while keyboard presses arrive through the
 * base class's pressed and released signals. Changes that affect shadow or lift go through
 * refreshEffect, which also repaints; the others call update themselves. sizeHint and paintEvent
 * measure with the same font and badge helpers, so the content fits the size that was asked for.
 */
#include "ui/SturdyButton.h"

#include "ui/PaintEffects.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal hintGap = 7;

// The weight depends on `primary`, so measuring and painting must both pass the current m_primary
// or the label's width comes out wrong.
QFont labelFont(bool primary)
{
    return ThemeV2::font(12, primary ? QFont::DemiBold : QFont::Medium);
}
QFont hintFont()
{
    return ThemeV2::font(9);
}

// The secondary plate's edge: white at 0.12 is no edge at all on the light appearance's
// white and near-white surfaces, so there it is the theme's light hairline.
ThemeColor secondaryEdge()
{
    return ThemeColor(ThemeV2::line().light(), ThemeV2::white().at(0.12).dark());
}

// Leaves 5 pixels at each side of the hint and 1 above and below; sizeHint reserves this box and
// paintEvent draws it.
QSizeF hintSize(const QString& hint)
{
    const QFontMetricsF fm(hintFont());
    return {fm.horizontalAdvance(hint) + 10, fm.height() + 2};
}

} // namespace

SturdyButton::SturdyButton(const QString& label, const std::optional<QString>& kbdHint,
                           bool primary, QWidget* parent)
    : QAbstractButton(parent)
    , m_kbdHint(kbdHint)
    , m_primary(primary)
    , m_effect(new LiftShadowEffect(this))
{
    ThemeV2::setPlainButtonText(this, label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The widget takes ownership of the effect, and installing another one would delete it and
    // leave m_effect dangling.
    setGraphicsEffect(m_effect);
    ThemeV2::activateOnEnter(this);
    // Keyboard presses sink the plate like the mouse does.
    connect(this, &QAbstractButton::pressed, this, &SturdyButton::refreshEffect);
    connect(this, &QAbstractButton::released, this, &SturdyButton::refreshEffect);
    // The effect is handed colours already resolved for one appearance, so they have to be
    // resolved again when it changes.
    connect(&MacAppearance::shared(), &MacAppearance::changed, this, &SturdyButton::refreshEffect);
    refreshEffect();
}

SturdyButton::~SturdyButton() = default;

void SturdyButton::setLabel(const QString& label)
{
    ThemeV2::setPlainButtonText(this, label);
    updateGeometry();
    update();
}

void SturdyButton::setKbdHint(const std::optional<QString>& hint)
{
    m_kbdHint = hint;
    updateGeometry();
    update();
}

// The label's weight changes with the kind, and so does its width, hence updateGeometry; the
// repaint comes from refreshEffect.
void SturdyButton::setPrimary(bool primary)
{
    m_primary = primary;
    refreshEffect();
    updateGeometry();
}

void SturdyButton::setOpacity(qreal opacity)
{
    m_effect->setOpacity(opacity);
}

// The effect is the only holder of this value; the button keeps no copy.
qreal SturdyButton::opacity() const
{
    return m_effect->opacity();
}

// Derives shadow and lift from m_primary and isPressed() afresh, so it can be called after any
// state change, in any order and repeatedly.
void SturdyButton::refreshEffect()
{
    if (m_primary)
        m_effect->setShadow(ThemeV2::accent().at(0.3).resolved(this), 10, {0, 2});
    else
        m_effect->setShadow(ThemeV2::black().at(0.35).resolved(this), 4, {0, 2});
    m_effect->setLift({0, isPressed() ? 1.0 : 0.0});
    update();
}

// A label 40 wide and 15 high with a 20 x 13 badge needs 40 + 7 + 20 + 28 = 95 by 15 + 16 = 31;
// without the badge the width is 68.
QSize SturdyButton::sizeHint() const
{
    const QFontMetricsF fm(labelFont(m_primary));
    qreal width = fm.horizontalAdvance(ThemeV2::plainButtonText(this));
    qreal height = fm.height();
    if (m_kbdHint) {
        const QSizeF hint = hintSize(*m_kbdHint);
        width += hintGap + hint.width();
        height = std::max(height, hint.height());
    }
    return {ceilToPixels(width + 28), ceilToPixels(height + 16)};
}

void SturdyButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SturdyButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SturdyButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_mousePressed = true;
        refreshEffect();
    }
    QAbstractButton::mousePressEvent(event);
}

void SturdyButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Cleared before the base class runs, because that emits clicked and a handler may delete
        // the button. On a release over the button isDown() is still true here, so the plate rises
        // with the released signal that follows; after a release elsewhere isDown() is already
        // false and this call raises it.
        m_mousePressed = false;
        refreshEffect();
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void SturdyButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // A disabled widget receives no mouse release, so a press under way would otherwise leave
        // m_mousePressed set after the button is enabled again.
        m_mousePressed = false;
        m_hovering = false;
        refreshEffect();
    }
    QAbstractButton::changeEvent(event);
}

void SturdyButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal hair = ThemeV2::hairlineWidth(this);
    // The outline is centred on its path; half a hairline of inset keeps its outer half inside the
    // widget.
    const QRectF plate = QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
    const ThemeColor fill = m_primary ? (m_hovering ? ThemeV2::accent().at(0.9) : ThemeV2::accent())
                                      : ThemeV2::white().at(m_hovering ? 0.11 : 0.07);
    p.setBrush(fill.resolved(this));
    p.setPen(m_primary ? QPen(Qt::NoPen) : QPen(secondaryEdge().resolved(this), hair));
    PaintEffects::roundedRectInStrips(p, plate, 8, 8);

    // Set after the plate is painted, so disabling dims the label and badge but not the plate.
    if (!isEnabled())
        p.setOpacity(0.45);
    const QFontMetricsF labelMetrics(labelFont(m_primary));
    const qreal labelWidth = labelMetrics.horizontalAdvance(ThemeV2::plainButtonText(this));
    qreal contentWidth = labelWidth;
    QSizeF hint;
    if (m_kbdHint) {
        hint = hintSize(*m_kbdHint);
        contentWidth += hintGap + hint.width();
    }
    qreal x = (width() - contentWidth) / 2;
    const ThemeColor labelColor =
        m_primary ? ThemeV2::black() : (m_hovering ? ThemeV2::text1() : ThemeV2::text2());
    p.setFont(labelFont(m_primary));
    p.setPen(labelColor.resolved(this));
    // The extra pixel is slack for rounding, since drawText clips text that overruns its
    // rectangle.
    p.drawText(QRectF(x, 0, labelWidth + 1, height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               ThemeV2::plainButtonText(this));

    if (m_kbdHint) {
        x += labelWidth + hintGap;
        // On whole pixels, so the one-pixel outline lands crisp.
        const QRectF badge(std::round(x), std::round((height() - hint.height()) / 2), hint.width(),
                           hint.height());
        p.setBrush(Qt::NoBrush);
        const ThemeColor edge = m_primary ? ThemeV2::black().at(0.25) : ThemeV2::line();
        p.setPen(QPen(edge.resolved(this), hair));
        p.drawRoundedRect(badge.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), 4, 4);
        p.setFont(hintFont());
        p.setPen((m_primary ? ThemeV2::black().at(0.55) : ThemeV2::text3()).resolved(this));
        p.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, *m_kbdHint);
    }
    // Back to full strength, so the focus ring does not inherit the dimming of a disabled button.
    p.setOpacity(1);
    ThemeV2::paintFocusRing(p, rect(), 8, this);
}
