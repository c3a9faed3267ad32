/*
 * Draws and animates the dashboard's small controls: list rows, figures, the health dot, the
 * square button and a centred line led by a glowing dot. Timed changes run through DashMotion,
 * which eases one number towards a target and calls back at each step; the widgets then repaint
 * from that number or, in DashRowFrame, move the layout margins with it. DashRowFrame supplies the
 * hover plate and slide, while its subclasses build the content and recolour the title in
 * hoverChanged(). Labels inside rows let the mouse through, so the row button beneath them gets
 * hover and clicks.
 */
#include "dashboard/DashboardWidgets.h"

#include "dashboard/DashboardText.h"
#include "ui/CapsMeta.h"
#include "ui/DashModule.h"
#include "ui/ListWidgetsV2.h"
#include "ui/PillV2.h"
#include "ui/SectionHeaderV2.h"
#include "ui/SymbolIcon.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace Dashboard {

// With no default label, a compiler can point out an enumerator left out of the switch. The return
// after it covers a value outside the enumeration.
const ThemeColor& toneColor(Tone tone)
{
    switch (tone) {
    case Tone::text1:
        return ThemeV2::text1();
    case Tone::text2:
        return ThemeV2::text2();
    case Tone::text3:
        return ThemeV2::text3();
    case Tone::accent:
        return ThemeV2::accent();
    case Tone::amber:
        return ThemeV2::amber();
    case Tone::red:
        return ThemeV2::red();
    case Tone::blue:
        return ThemeV2::blue();
    }
    return ThemeV2::text3();
}

// Accent and red have their own variants for text; the other tones use the same colour for text as
// for a dot, so amber text and an amber dot match.
const ThemeColor& toneTextColor(Tone tone)
{
    switch (tone) {
    case Tone::accent:
        return ThemeV2::accentText();
    case Tone::red:
        return ThemeV2::redText();
    default:
        return toneColor(tone);
    }
}

} // namespace Dashboard

namespace {

// A one-line label that ends in "…" when its text is wider than the label; text() keeps
// the whole text for readers and assistive tools.
class OneLineLabel final : public QLabel
{
public:
    OneLineLabel(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {}

protected:
    // Replaces QLabel's own painting, which would cut the text off without an ellipsis. The
    // shortening is redone at each paint from the current width, so a resize needs no extra
    // handling and text() stays whole.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        const QRect box = contentsRect();
        p.drawText(box, int(alignment()) | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};

// The ignored horizontal policy and zero minimum width let a layout squeeze the label below its
// text's width. Without them a long title would widen the row instead of ending in an ellipsis.
QLabel* rowLabel(const QString& text, qreal points, QFont::Weight weight, QWidget* parent)
{
    auto* label = new OneLineLabel(text, parent);
    // Keeps a title that contains tags from being measured as rich text, as the painting draws the
    // characters literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

// How long the pointer's hover takes to show, and the health dot to change colour.
constexpr int hoverMs = 120;
constexpr int healthBlendMs = 400;
constexpr int insightFadeMs = 800;

// The callback is stored but not called here. An owner that needs a starting value other than the
// default calls jumpTo() in its own constructor, as HealthButton and GlowDotLine do.
DashMotion::DashMotion(int milliseconds, QEasingCurve::Type curve, std::function<void(qreal)> apply,
                       QObject* parent)
    : QObject(parent)
    , m_animation(new QVariantAnimation(this))
    , m_milliseconds(milliseconds)
    , m_curve(curve)
    , m_apply(std::move(apply))
{
    // The explicit this-> matters: inside this constructor a bare apply would name the parameter,
    // not the method that also records the value.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { this->apply(value.toReal()); });
}

DashMotion::~DashMotion() = default;

void DashMotion::animateTo(qreal target)
{
    animateTo(target, m_milliseconds, m_curve);
}

// Starts from the current value, not from the previous end, so a reversal has no jump: a hover
// left at 0.4 runs from 0.4 back to 0, over the full duration.
void DashMotion::animateTo(qreal target, int milliseconds, QEasingCurve::Type curve)
{
    // With animations off the callback still runs once with the target, so the widget reaches the
    // same final state.
    if (!ThemeV2::animationsEnabled()) {
        jumpTo(target);
        return;
    }
    // A repeated request for the target already under way is ignored, even with another duration
    // or curve; restarting would begin the easing afresh each time. The fuzzy comparison matches
    // zero only with an exact zero, which works here because the end value is the target as it was
    // stored.
    if (m_animation->state() == QAbstractAnimation::Running
        && qFuzzyCompare(m_animation->endValue().toReal(), target))
        return;
    m_animation->stop();
    // Already at the target: there is nothing to animate, and the callback is not called.
    if (m_value == target)
        return;
    m_animation->setDuration(milliseconds);
    m_animation->setEasingCurve(curve);
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->start();
}

// Stops first, so that no later step of a running animation overwrites the value. The callback
// runs even if the value stays the same.
void DashMotion::jumpTo(qreal target)
{
    m_animation->stop();
    apply(target);
}

bool DashMotion::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void DashMotion::apply(qreal value)
{
    // Stored before the callback, because several callbacks ignore their argument and only ask for
    // a repaint, which then reads value().
    m_value = value;
    if (m_apply)
        m_apply(value);
}

// An empty onOpen or onAdd leaves that part of the header switched off, so a card without a
// section or composer offers no control for it.
ModuleHeader::ModuleHeader(const QString& title, const QString& goLabel,
                           std::function<void()> onOpen, std::function<void()> onAdd,
                           QWidget* parent)
    : QWidget(parent)
    , m_header(new SectionHeaderV2(title, this))
{
    m_header->setGoLabel(goLabel);
    if (onOpen) {
        m_header->setOpenable(true);
        connect(m_header, &SectionHeaderV2::openRequested, this, std::move(onOpen));
    }
    if (onAdd) {
        m_header->setAddable(true);
        connect(m_header, &SectionHeaderV2::addRequested, this, std::move(onAdd));
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 11);
    column->addWidget(m_header);
}

ModuleHeader::~ModuleHeader() = default;

// Ties the header's go label to the hover of the whole card, not just of the header. The animation
// setting is read at each change, so switching it takes effect without rebuilding the card.
void ModuleHeader::attach(DashModule* card)
{
    connect(card, &DashModule::hoveredChanged, this,
            [this](bool hovered) { m_header->setShowGo(hovered, ThemeV2::animationsEnabled()); });
}

// The vertical inset is kept because applyHover() rewrites all four margins. It has to equal the
// top and bottom margins the subclass gives its layout, 7 in DashRowV2 and 6 in ClientPulseRow, or
// the row would change height on the first hover.
DashRowFrame::DashRowFrame(int verticalInset, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_inset(verticalInset)
    , m_hover(new DashMotion(
          hoverMs, QEasingCurve::OutCubic, [this](qreal p) { applyHover(p); }, this))
{
    ThemeV2::useWindowRoles(this);
    ThemeV2::followAppearance(this);
    setCursor(Qt::PointingHandCursor);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

DashRowFrame::~DashRowFrame() = default;

qreal DashRowFrame::hoverProgress() const
{
    return m_hover->value();
}

void DashRowFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal progress = m_hover->value();
    // Plate and bar share one progress: at 0.5 the plate has 4% accent and the bar 50%. At rest
    // neither is drawn.
    if (progress > 0) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(plate, ThemeV2::accent().at(0.08 * progress).resolved(this));
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 0, 2, height()), 1, 1);
        p.fillPath(bar, ThemeV2::accent().at(progress).resolved(this));
    }
    // Reached by Tab: the ring shows where the keyboard is.
    ThemeV2::paintFocusRing(p, QRectF(rect()), 8, this);
}

void DashRowFrame::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void DashRowFrame::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void DashRowFrame::setHovering(bool hovering)
{
    // Only a real change passes, so hoverChanged() is called once for each entry and exit.
    if (m_hovering == hovering)
        return;
    // Set before hoverChanged(), whose overrides ask isHovering() to choose the title colour. That
    // colour switches at once, while the plate and slide ease in.
    m_hovering = hovering;
    hoverChanged();
    m_hover->animateTo(hovering ? 1 : 0);
}

// Margins are whole pixels: progress 0.6 gives 4 * 0.6 = 2.4, rounded to 2, so the left margin is
// 12. The right margin stays at 10, so the title gives up the width and the pill and caption keep
// their place. Before a subclass has installed its layout, only the repaint happens.
void DashRowFrame::applyHover(qreal progress)
{
    // The content slides 4 points right under the pointer.
    if (layout())
        layout()->setContentsMargins(10 + int(std::lround(4 * progress)), m_inset, 10, m_inset);
    update();
}

namespace {

// The completion circle: "●" or "○" in an 18-point square.
class CompletionCircle final : public QAbstractButton
{
public:
    // Shows the state it was built with and never flips it itself; a click only reaches the row's
    // onToggleDone. The tooltip names what a click will do, not the present state, and doubles as
    // the accessible name because the glyph alone says little.
    CompletionCircle(bool done, QWidget* parent)
        : QAbstractButton(parent)
        , m_done(done)
    {
        setObjectName(u"completionCircle"_s);
        setFixedSize(18, 18);
        setToolTip(done ? DashboardText::markNotDone() : DashboardText::markComplete());
        setAccessibleName(toolTip());
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(ThemeV2::font(11));
        p.setPen(m_done ? ThemeV2::text3().resolved(this)
                        : ThemeV2::accent().at(0.55).resolved(this));
        p.drawText(rect(), Qt::AlignCenter, m_done ? u"●"_s : u"○"_s);
        ThemeV2::paintFocusRing(p, QRectF(rect()), height() / 2.0, this);
    }

private:
    bool m_done;
};

} // namespace

// The base copies the action before m_fields takes over the rest by move. From then on the code
// reads m_fields, as the parameter has been emptied, and m_fields must stay declared ahead of
// m_title, whose initialiser uses it.
DashRowV2::DashRowV2(Fields fields, QWidget* parent)
    : DashRowFrame(7, fields.action, parent)
    , m_fields(std::move(fields))
    , m_title(rowLabel(m_fields.title, 12.5, QFont::Normal, this))
{
    setObjectName(u"dashRow"_s);
    auto* row = new QHBoxLayout(this);
    // The same margins applyHover() sets at progress 0; other values would make the content jump
    // when the first hover starts.
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(10);
    if (m_fields.circle) {
        // The circle is a button of its own and takes its own clicks, so ticking an item does not
        // also run the row's action.
        m_circle = new CompletionCircle(m_fields.done, this);
        const auto toggle = m_fields.onToggleDone;
        connect(m_circle, &QAbstractButton::clicked, this, [toggle] {
            if (toggle)
                toggle();
        });
        row->addWidget(m_circle);
    }
    m_title->setObjectName(u"dashRowTitle"_s);
    QFont font = m_title->font();
    font.setStrikeOut(m_fields.done);
    m_title->setFont(font);
    row->addWidget(m_title, 1);
    row->addSpacing(6);
    if (m_fields.pillText) {
        // The width set by the layout is not final: fitPill() narrows or hides the pill at each
        // resize.
        m_pill = new PillV2(*m_fields.pillText, m_fields.pillStyle, this);
        m_pill->setClickable(true);
        connect(m_pill, &QAbstractButton::clicked, m_pill, m_fields.pillAction);
        row->addWidget(m_pill);
    }
    // An empty caption counts as none, so it takes up no spacing in the row or in fitPill().
    if (m_fields.meta && !m_fields.meta->isEmpty()) {
        m_meta = new CapsMeta(*m_fields.meta, Dashboard::toneTextColor(m_fields.metaTone), this);
        m_meta->setObjectName(u"dashRowMeta"_s);
        m_meta->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_meta);
    }
    // Read as it is drawn: the title, then its pill and caption.
    QString name = m_fields.title;
    // Built from the fields, not from what is visible, so a pill that fitPill() hides for lack of
    // room is still read out.
    if (m_fields.pillText && !m_fields.pillText->isEmpty())
        name += u", "_s + *m_fields.pillText;
    if (m_fields.meta && !m_fields.meta->isEmpty())
        name += u", "_s + *m_fields.meta;
    setAccessibleName(name);
    applyTitleColour();
}

DashRowV2::~DashRowV2() = default;

void DashRowV2::hoverChanged()
{
    applyTitleColour();
}

void DashRowV2::resizeEvent(QResizeEvent* event)
{
    DashRowFrame::resizeEvent(event);
    fitPill();
}

// Gives the pill what the title leaves over. In a row 300 wide with the circle, a caption of 50, a
// title of 120 and a pill of 70: 300 - 24 - 28 - 16 - 60 = 172 of room, less 121 for the title and
// 10 for spacing leaves 41, so the pill shows at 41. With a title 2 wider it would get 39 and be
// hidden. The constants repeat the constructor's margins and spacing and must change with them.
void DashRowV2::fitPill()
{
    if (!m_pill)
        return;
    // Pills narrower than this would show an ellipsis alone.
    constexpr int narrowestPill = 40;
    constexpr int spacing = 10;
    // Counted with the hover inset, so the pill does not change as the content slides.
    int room = width() - 14 - 10;
    if (m_circle)
        room -= m_circle->width() + spacing;
    room -= spacing + 6; // the spacer between title and pill
    if (m_meta)
        room -= spacing + m_meta->sizeHint().width();
    const int title = m_title->fontMetrics().horizontalAdvance(m_title->text()) + 1;
    const int full = m_pill->sizeHint().width();
    const int left = room - title - spacing;
    // A hidden pill leaves its place in the layout to the title.
    const bool shows = left >= narrowestPill;
    const int pill = shows ? std::min(full, left) : full;
    // Changing a width or visibility makes the layout run again, and this is called from a resize,
    // so unchanged values are left alone.
    if (m_pill->width() != pill || m_pill->minimumWidth() != pill)
        m_pill->setFixedWidth(pill);
    // Asks whether the pill is hidden within the row; isVisible() would also be false while the
    // window itself is not shown yet.
    if (m_pill->isVisibleTo(this) != shows)
        m_pill->setVisible(shows);
}

// Done wins over hover: a finished item stays muted under the pointer.
void DashRowV2::applyTitleColour()
{
    const ThemeColor& colour = m_fields.done  ? ThemeV2::text3()
                               : isHovering() ? ThemeV2::text1()
                                              : ThemeV2::text2();
    ThemeV2::bindForeground(m_title, colour);
}

KPIStatButton::KPIStatButton(const QString& value, const QString& label, Dashboard::Tone valueTone,
                             std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_value(value)
    , m_label(label)
    , m_tone(valueTone)
    , m_hover(new DashMotion(
          hoverMs, QEasingCurve::OutCubic, [this](qreal) { update(); }, this))
{
    setObjectName(u"kpiStat"_s);
    setAccessibleName(DashboardText::figureName(label, value));
    setCursor(Qt::PointingHandCursor);
    ThemeV2::followAppearance(this);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

KPIStatButton::~KPIStatButton() = default;

qreal KPIStatButton::hoverProgress() const
{
    return m_hover->value();
}

// Shared by sizeHint() and paintEvent(), so the measured width and the drawn text agree in both
// densities.
QFont KPIStatButton::labelFont() const
{
    return ThemeV2::trackedFont(m_compact ? 10 : 11, QFont::Normal, m_compact ? 0.5 : 1.6);
}

// The size hint depends on the density, so the layout has to be told before the repaint.
void KPIStatButton::setCompact(bool compact)
{
    m_compact = compact;
    updateGeometry();
    update();
}

QSize KPIStatButton::sizeHint() const
{
    const QFontMetricsF value(ThemeV2::font(11, QFont::Bold));
    const QFontMetricsF label(labelFont());
    // Measured in upper case, as it is painted. A value of 20.3 and a label of 40.2 make 66.5 with
    // the gap, rounded up to 67, plus 8 of padding on each side and 2 to spare: 85.
    const qreal width =
        value.horizontalAdvance(m_value) + 6 + label.horizontalAdvance(m_label.toUpper());
    return {int(std::ceil(width)) + 16 + 2,
            int(std::ceil(std::max(value.height(), label.height()))) + 8};
}

void KPIStatButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal hover = m_hover->value();
    if (hover > 0) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 7, 7);
        p.fillPath(plate, ThemeV2::ink().at(0.05 * hover).resolved(this));
    }
    const QFont valueFont = ThemeV2::font(11, QFont::Bold);
    const QFontMetricsF vm(valueFont);
    // Centres the value's line and gives both texts one baseline. At height 22, ascent 11 and
    // descent 3 it is (22 + 11 - 3) / 2 = 15, leaving 4 above and 4 below.
    const qreal baseline = (height() + vm.ascent() - vm.descent()) / 2;
    p.setFont(valueFont);
    p.setPen(Dashboard::toneTextColor(m_tone).resolved(this));
    p.drawText(QPointF(8, baseline), m_value);
    p.setFont(labelFont());
    p.setPen(ThemeV2::mix(ThemeV2::text3().resolved(this), ThemeV2::text2().resolved(this), hover));
    p.drawText(QPointF(8 + vm.horizontalAdvance(m_value) + 6, baseline), m_label.toUpper());
    ThemeV2::paintFocusRing(p, QRectF(rect()), 7, this);
}

void KPIStatButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover->animateTo(1);
}

void KPIStatButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->animateTo(0);
}

ClientPulseRow::ClientPulseRow(const Dashboard::ClientPulse& pulse, std::function<void()> action,
                               QWidget* parent)
    : DashRowFrame(6, std::move(action), parent)
    , m_name(rowLabel(pulse.client.name, 12.5, QFont::Normal, this))
    , m_status(rowLabel(pulse.status.toUpper(), 8.5, QFont::DemiBold, this))
{
    setObjectName(u"clientPulseRow"_s);
    m_status->setObjectName(u"pulseStatus"_s);
    // Replaces the plain font rowLabel() set with a letter-spaced one for the capitals.
    m_status->setFont(ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.8));
    ThemeV2::bindForeground(m_status, Dashboard::toneTextColor(pulse.color));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_name);
    texts->addWidget(m_status);
    row->addLayout(texts, 1);
    row->addSpacing(6);
    // A client who has paid nothing gets no caption, and the accessible name below follows the
    // same test.
    if (pulse.paidTotal > 0) {
        auto* paid = new CapsMeta(pulse.paidLabel, ThemeV2::text3(), this);
        paid->setObjectName(u"pulsePaid"_s);
        paid->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(paid);
    }
    QString name = pulse.client.name + u", "_s + pulse.status;
    if (pulse.paidTotal > 0)
        name += u", "_s + pulse.paidLabel;
    setAccessibleName(name);
    // Gives the name its resting colour before any pointer event arrives.
    hoverChanged();
}

ClientPulseRow::~ClientPulseRow() = default;

// Only the name reacts to the pointer; the status keeps the colour of its tone.
void ClientPulseRow::hoverChanged()
{
    ThemeV2::bindForeground(m_name, isHovering() ? ThemeV2::text1() : ThemeV2::text2());
}

HealthButton::HealthButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_blend(new DashMotion(
          healthBlendMs, QEasingCurve::OutCubic, [this](qreal) { update(); }, this))
{
    // At 1 the blend shows m_tone alone, so the first paint has no trace of m_fromTone.
    m_blend->jumpTo(1);
    setObjectName(u"healthButton"_s);
    setAccessibleName(DashboardText::healthName());
    setCursor(Qt::PointingHandCursor);
    ThemeV2::followAppearance(this);
}

HealthButton::~HealthButton() = default;

void HealthButton::setTone(Dashboard::Tone tone, bool animated)
{
    if (tone == m_tone)
        return;
    // Must run before m_tone is overwritten. A finished blend starts the next one from the tone on
    // show; one cut short keeps its earlier origin, so accent to amber interrupted by red goes on
    // as accent to red.
    m_fromTone = m_blend->value() >= 1 ? m_tone : m_fromTone;
    m_tone = tone;
    if (animated) {
        // Back to 0 first: from a finished blend the value is already 1, and animateTo(1) would
        // return without doing anything.
        m_blend->jumpTo(0);
        m_blend->animateTo(1);
    } else {
        m_blend->jumpTo(1);
    }
}

void HealthButton::setCompact(bool compact)
{
    m_compact = compact;
    updateGeometry();
    update();
}

// Repeats the font and the offsets of paintEvent(), which must change together. The text starts at
// 2 + 9 + 8 = 19 and the hint is the text plus 25, which leaves 6 free on the right.
QSize HealthButton::sizeHint() const
{
    const QFontMetricsF m(
        ThemeV2::trackedFont(m_compact ? 10 : 11, QFont::Normal, m_compact ? 0.5 : 1.6));
    return {int(std::ceil(9 + 8 + m.horizontalAdvance(DashboardText::healthLabel()))) + 8,
            int(std::ceil(m.height())) + 6};
}

void HealthButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour =
        ThemeV2::mix(Dashboard::toneColor(m_fromTone).resolved(this),
                     Dashboard::toneColor(m_tone).resolved(this), m_blend->value());
    // The dot's radius of 4.5 plus 2 from the left edge. The halo reaches 10.5 from here, so its
    // left side is clipped by the widget.
    const QPointF centre(6.5, height() / 2.0);
    QRadialGradient glow(centre, 10.5);
    QColor halo = colour;
    halo.setAlphaF(0.9f * 0.6f);
    // The halo holds its full strength up to 0.4 * 10.5 = 4.2, which lies under the dot, and fades
    // to nothing at its rim.
    glow.setColorAt(0.4, halo);
    halo.setAlphaF(0);
    glow.setColorAt(1, halo);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, 10.5, 10.5);
    p.setBrush(colour);
    p.drawEllipse(centre, 4.5, 4.5);
    p.setFont(ThemeV2::trackedFont(m_compact ? 10 : 11, QFont::Normal, m_compact ? 0.5 : 1.6));
    p.setPen(ThemeV2::text2().resolved(this));
    p.drawText(QRectF(2 + 9 + 8, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
               DashboardText::healthLabel());
    ThemeV2::paintFocusRing(p, QRectF(rect()), 7, this);
}

SquareControl::SquareControl(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(30, 30);
    setCursor(Qt::PointingHandCursor);
    ThemeV2::followAppearance(this);
}

SquareControl::~SquareControl() = default;

void SquareControl::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

// Qt sends this event when setToolTip() changes the text, so callers set the tooltip alone and the
// name follows, replacing one set by hand before.
bool SquareControl::event(QEvent* event)
{
    // The symbol says nothing to assistive tools: the tooltip's text is the name.
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleName(toolTip());
    return QAbstractButton::event(event);
}

void SquareControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    // Inset by half the 0.5 pen, so the outline lies wholly inside the widget.
    plate.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    p.fillPath(plate, ThemeV2::ink().at(0.07).resolved(this));
    p.setPen(QPen(ThemeV2::ink().at(0.12).resolved(this), 0.5));
    p.drawPath(plate);
    const qreal box = SymbolIcon::boxSize(12);
    SymbolIcon::paint(p, QRectF((width() - box) / 2, (height() - box) / 2, box, box), m_symbol,
                      ThemeV2::text2().resolved(this));
    ThemeV2::paintFocusRing(p, QRectF(rect()), 8, this);
}

// The dot is given as a diameter, the glow as the distance the halo reaches beyond the dot's edge.
GlowDotLine::GlowDotLine(qreal dot, qreal glow, QWidget* parent)
    : QWidget(parent)
    , m_dot(dot)
    , m_glow(glow)
    , m_fade(new DashMotion(
          insightFadeMs, QEasingCurve::OutCubic, [this](qreal) { update(); }, this))
{
    m_fade->jumpTo(1);
    setMinimumHeight(16);
    ThemeV2::followAppearance(this);
}

GlowDotLine::~GlowDotLine() = default;

// Swaps the text at once, at whatever opacity the line has; a caller that wants a soft change
// fades the line out first with setTextVisible(). The size hint follows the new text.
void GlowDotLine::setLine(const QString& text, const ThemeColor& dotColor)
{
    m_text = text;
    m_color = dotColor;
    setToolTip(QString());
    updateGeometry();
    update();
}

// Fades the painting only. The widget itself stays shown and keeps its place, so the layout around
// it does not move.
void GlowDotLine::setTextVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    // Out with an ease-out, back in with an ease-in.
    m_fade->animateTo(visible ? 1 : 0, insightFadeMs,
                      visible ? QEasingCurve::InCubic : QEasingCurve::OutCubic);
}

qreal GlowDotLine::lineOpacity() const
{
    return m_fade->value();
}

QSize GlowDotLine::sizeHint() const
{
    const QFontMetricsF m(ThemeV2::font(12));
    return {int(std::ceil(m_dot + 8 + m.horizontalAdvance(m_text) + 2 * m_glow)), 16};
}

void GlowDotLine::paintEvent(QPaintEvent*)
{
    const qreal opacity = m_fade->value();
    // Fully faded out, the line draws nothing but still occupies its space.
    if (opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF m(ThemeV2::font(12));
    // Caps the text so that the halo has room on both sides. At width 200 with dot 6 and glow 5
    // the cap is 176; a text of 100 gives a total of 114, left 43, the dot centred at 46 and the
    // text starting at 57. A capped text gives left 5, just enough for the glow.
    const qreal textWidth =
        std::min<qreal>(m.horizontalAdvance(m_text), width() - m_dot - 8 - 2 * m_glow);
    const qreal total = m_dot + 8 + textWidth;
    const qreal left = (width() - total) / 2;
    const QPointF centre(left + m_dot / 2, height() / 2.0);
    const QColor colour = m_color.resolved(this);
    QRadialGradient glow(centre, m_dot / 2 + m_glow);
    QColor halo = colour;
    halo.setAlphaF(0.5f);
    glow.setColorAt(0.3, halo);
    halo.setAlphaF(0);
    glow.setColorAt(1, halo);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, m_dot / 2 + m_glow, m_dot / 2 + m_glow);
    p.setBrush(colour);
    p.drawEllipse(centre, m_dot / 2, m_dot / 2);
    p.setFont(ThemeV2::font(12));
    p.setPen(ThemeV2::text2().resolved(this));
    // The extra point, in the box and in the elision alike, keeps rounding from shortening a text
    // that fits.
    p.drawText(QRectF(left + m_dot + 8, 0, textWidth + 1, height()),
               Qt::AlignVCenter | Qt::AlignLeft,
               m.elidedText(m_text, Qt::ElideRight, textWidth + 1));
}

// Wraps onto further lines, unlike the row labels, since a hint has to be readable in full. The
// mouse passes through it to the widget behind.
QLabel* emptyHint(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(u"emptyHint"_s);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(11));
    label->setContentsMargins(0, 10, 0, 10);
    label->setWordWrap(true);
    ThemeV2::bindForeground(label, ThemeV2::text3());
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
