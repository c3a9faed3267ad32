/*
 * Paints and animates a small confirmation card. The constructor settles both texts and the
 * progress, then fixes the widget's size from them, so neither can change later. present() and
 * dismiss() both go through animateTo(), which moves m_appearance between 0 and 1. paintEvent()
 * turns that one number into opacity and vertical offset for the whole card. sizeHint() and
 * paintEvent() each work out the same paddings and gaps, so a change to one layout must be made in
 * the other.
 */
#include "composers/MacGoalToast.h"

#include "composers/ComposersText.h"

#include "ui/MacThemeV2.h"
#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal toastRadius = 12;
constexpr qreal toastSlide = 30;

QColor toastFill(const QWidget* widget)
{
    return ThemeV2::isDark(widget) ? QColor::fromRgbF(0.07f, 0.082f, 0.07f) : QColor(Qt::white);
}

// A soft shadow from stacked, fading outlines: cheap, and it fades with the card.
void paintToastShadow(QPainter& p, const QRectF& card, const QColor& colour, qreal radius, qreal dy)
{
    // Drawn from the widest outline to the narrowest: with radius 30 the growth runs from 18 down
    // to 2.25. The corner radius grows by the same amount, which keeps the outlines parallel. Each
    // fill also covers the card's own area, so the plate has to be painted afterwards.
    constexpr int steps = 8;
    for (int i = steps; i >= 1; --i) {
        const qreal grow = radius * i / steps * 0.6;
        QColor c = colour;
        c.setAlphaF(colour.alphaF() / steps * 0.5);
        QPainterPath path;
        const QRectF r = card.adjusted(-grow, -grow + dy, grow, grow + dy);
        path.addRoundedRect(r, toastRadius + grow, toastRadius + grow);
        p.fillPath(path, c);
    }
}

} // namespace

MacGoalToast::MacGoalToast(const QString& kind, double progress, const QString& goalLabel,
                           QWidget* parent)
    : QWidget(parent)
    , m_title(ComposersText::created(kind))
    , m_goal(ComposersText::goalLine(goalLabel, progress))
    , m_progress(std::isfinite(progress) ? std::max(progress, 0.0) : 0.0)
{
    // The texts are painted rather than held in labels, so the accessible name and description
    // carry them. Mouse events pass through to whatever lies below, also in the shadow margin.
    setObjectName(QStringLiteral("goalToast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(m_title);
    setAccessibleDescription(m_goal);
    ThemeV2::followAppearance(this);
    setFixedSize(sizeHint());
}

MacGoalToast::~MacGoalToast() = default;

qreal MacGoalToast::fillWidth() const
{
    // Progress may exceed 1 because the constructor only removes negative and non-finite values.
    // So 0.25 fills 45 of the 180 and 1.4 fills all 180.
    return std::min(m_progress, 1.0) * trackWidth;
}

QSize MacGoalToast::sizeHint() const
{
    const QFontMetricsF title(ThemeV2::font(12.5, QFont::Medium));
    const QFontMetricsF goal(ThemeV2::font(10));
    const qreal column =
        std::max({title.horizontalAdvance(m_title), goal.horizontalAdvance(m_goal), trackWidth});
    const qreal columnHeight = title.height() + 4 + goal.height() + 4 + 3;
    // Left padding, check circle, gap, text column, right padding. The column is never narrower
    // than the track, so the card is at least 254 wide, and 302 with the shadow margins.
    const qreal w = 18 + 24 + 14 + column + 18;
    const qreal h = 12 + std::max<qreal>(24, columnHeight) + 12;
    return {int(std::ceil(w)) + 2 * shadowMargin, int(std::ceil(h)) + 2 * shadowMargin};
}

QRect MacGoalToast::cardRect() const
{
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void MacGoalToast::present()
{
    m_appearance = 0;
    animateTo(1);
}

void MacGoalToast::dismiss()
{
    animateTo(0);
}

void MacGoalToast::animateTo(qreal target)
{
    if (m_animation)
        m_animation->stop();
    if (!ThemeV2::animationsEnabled()) {
        // Without animation the signal goes out before dismiss() returns, so a caller must be
        // ready for it by then.
        m_appearance = target;
        update();
        if (target == 0)
            emit dismissed();
        return;
    }
    if (!m_animation)
        m_animation = new QVariantAnimation(this);
    // The animation object is reused. Old connections would otherwise pile up, and one left from a
    // dismissal would emit dismissed when a later present() finishes.
    m_animation->disconnect(this, nullptr);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_appearance = v.toReal();
        update();
    });
    if (target == 0)
        connect(m_animation, &QVariantAnimation::finished, this, &MacGoalToast::dismissed);
    m_animation->setDuration(target > m_appearance ? 260 : 200);
    m_animation->setEasingCurve(target > m_appearance ? QEasingCurve::OutCubic
                                                      : QEasingCurve::InCubic);
    // Starts from the current appearance, so a dismissal in the middle of the entrance turns back
    // without a jump.
    m_animation->setStartValue(m_appearance);
    m_animation->setEndValue(target);
    m_animation->start();
}

void MacGoalToast::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_appearance);
    // Halfway, at 0.5, the card sits 15 lower and at half opacity.
    p.translate(0, (1 - m_appearance) * toastSlide);

    // The inset is half of the 0.5 pen, so the border's outer edge falls on cardRect().
    const QRectF card = QRectF(cardRect()).adjusted(0.25, 0.25, -0.25, -0.25);
    paintToastShadow(p, card, QColor::fromRgbF(0, 0, 0, 0.6f), 30, 10);
    paintToastShadow(p, card, ThemeV2::accent().at(0.12).resolved(this), 20, 0);
    QPainterPath plate;
    plate.addRoundedRect(card, toastRadius, toastRadius);
    p.fillPath(plate, toastFill(this));
    p.setPen(QPen(ThemeV2::accent().at(0.35).resolved(this), 0.5));
    p.drawPath(plate);

    // Check mark on the accent circle.
    const QRectF check(card.left() + 18, card.center().y() - 12, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeV2::accent().resolved(this));
    p.drawEllipse(check);
    const qreal box = SymbolIcon::boxSize(11);
    SymbolIcon::paint(p,
                      QRectF(check.center().x() - box / 2, check.center().y() - box / 2, box, box),
                      u"checkmark", Qt::black);

    const QFont titleFont = ThemeV2::font(12.5, QFont::Medium);
    const QFont goalFont = ThemeV2::font(10);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF gm(goalFont);
    const qreal columnHeight = tm.height() + 4 + gm.height() + 4 + 3;
    const qreal x = check.right() + 14;
    qreal y = card.center().y() - columnHeight / 2;
    const qreal textWidth = card.right() - 18 - x;
    p.setFont(titleFont);
    p.setPen(ThemeV2::text1().resolved(this));
    p.drawText(QRectF(x, y, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    y += tm.height() + 4;
    p.setFont(goalFont);
    p.setPen(ThemeV2::text3().resolved(this));
    p.drawText(QRectF(x, y, textWidth, gm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_goal);
    y += gm.height() + 4;
    const QRectF track(x, y, trackWidth, 3);
    p.setBrush(ThemeV2::ink().at(0.08).resolved(this));
    p.drawRoundedRect(track, 1.5, 1.5);
    if (fillWidth() > 0) {
        p.setBrush(ThemeV2::accent().resolved(this));
        p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(fillWidth(), 3)), 1.5, 1.5);
    }
}
