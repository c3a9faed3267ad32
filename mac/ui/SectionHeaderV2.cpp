/*
 * Paints a section's header line and its add button by hand, and describes the header to assistive
 * tools. The setters only store state and ask for a new layout or repaint; paintEvent() works
 * inwards from the right edge, taking off the add button and the link, and gives the rule what the
 * title leaves. sizeHint() adds up the same parts, so a change to one method's spacing or fonts
 * has to be made in the other. Clicks arrive through QAbstractButton and become openRequested()
 * only while the header is openable.
 */
#include "ui/SectionHeaderV2.h"

#include "ui/PaintEffects.h"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowSpacing = 8;
// SectionAddButton::sizeHint() in the header file repeats this 17; the two have to change
// together.
constexpr int addSide = 17;

// Measuring and painting both take the font from here, so the widths sizeHint() reserves are those
// paintEvent() draws.
QFont titleFont()
{
    return ThemeV2::trackedFont(10, QFont::DemiBold, 1.4);
}
QFont linkFont()
{
    return ThemeV2::font(11);
}

// A header that opens nothing is a heading to assistive tools, not a button without a
// keyboard path; one that opens its section stays a button.
class HeaderAccessible final : public QAccessibleWidget
{
public:
    explicit HeaderAccessible(SectionHeaderV2* header)
        : QAccessibleWidget(header, QAccessible::Button)
    {}
    QAccessible::Role role() const override
    {
        // Worked out at each query, because setOpenable() can change the answer after this object
        // was created; the Button passed to the base is not what callers get.
        return header()->isOpenable() ? QAccessible::Button : QAccessible::Heading;
    }
    QString text(QAccessible::Text t) const override
    {
        // A name set explicitly on the widget wins. The title is given as it was set, not in the
        // capitals that are painted.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return header()->title();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return header()->isOpenable() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& action) override
    {
        // Goes through click(), so a press from an assistive tool takes the same path to
        // openRequested() as the mouse.
        if (action == pressAction() && header()->isOpenable())
            header()->click();
    }

private:
    SectionHeaderV2* header() const { return static_cast<SectionHeaderV2*>(widget()); }
};

QAccessibleInterface* headerAccessible(const QString& key, QObject* object)
{
    // The key is a class name from the meta-object, so a match makes the cast below valid.
    // Renaming the class or moving it into a namespace needs the same change here, or headers
    // quietly lose this interface.
    if (key == u"SectionHeaderV2")
        return new HeaderAccessible(static_cast<SectionHeaderV2*>(object));
    // Null tells Qt to go on to other factories for this object.
    return nullptr;
}

} // namespace

// ---- SectionAddButton ----

SectionAddButton::SectionAddButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_glow(new LiftShadowEffect(this))
{
    setObjectName(u"addButton"_s);
    setText(tr("+"));
    setAccessibleName(tr("Add"));
    setFixedSize(addSide, addSide);
    setCursor(Qt::PointingHandCursor);
    ThemeV2::activateOnEnter(this);
    m_glow->setEnabled(false);
    setGraphicsEffect(m_glow);
    ThemeV2::followAppearance(this);
}

SectionAddButton::~SectionAddButton() = default;

void SectionAddButton::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void SectionAddButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

// Keeps the stored state, the glow and the painted colours in step for both enter and leave. The
// glow's colour is resolved at each change, so it follows an appearance switched since the last
// one.
void SectionAddButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // A soft green glow under the pointer, none at rest.
    m_glow->setShadow(ThemeV2::accent().at(0.4).resolved(this), 7, {});
    m_glow->setEnabled(hovering);
    update();
}

void SectionAddButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const ThemeColor fill = m_hovering ? ThemeV2::accent() : ThemeV2::white().at(0.04);
    const ThemeColor stroke = m_hovering ? ThemeV2::accent() : ThemeV2::line();
    p.setPen(QPen(stroke.resolved(this), 0.5));
    p.setBrush(fill.resolved(this));
    p.drawRoundedRect(plate, 5, 5);

    p.setFont(ThemeV2::font(12, QFont::Medium));
    p.setPen((m_hovering ? ThemeV2::black() : ThemeV2::text3()).resolved(this));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    ThemeV2::paintFocusRing(p, rect(), 5, this);
}

// ---- SectionHeaderV2 ----

SectionHeaderV2::SectionHeaderV2(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_goAnimation(new QVariantAnimation(this))
{
    // The static's initialiser runs once per process, so the factory is installed with the first
    // header and not again.
    static const bool described = [] {
        QAccessible::installFactory(headerAccessible);
        return true;
    }();
    Q_UNUSED(described);
    ThemeV2::setPlainButtonText(this, title);
    setFocusPolicy(Qt::NoFocus);
    ThemeV2::activateOnEnter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_goAnimation->setDuration(180);
    m_goAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Each step stores the progress that paintEvent() turns into opacity and offset.
    connect(m_goAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_goProgress = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_openable)
            emit openRequested();
    });
    ThemeV2::followAppearance(this);
}

SectionHeaderV2::~SectionHeaderV2() = default;

void SectionHeaderV2::setTitle(const QString& title)
{
    m_title = title;
    ThemeV2::setPlainButtonText(this, title);
    updateGeometry();
    update();
}

// The label and the show state are independent: a label set while the link is already shown
// appears at once, without a fade.
void SectionHeaderV2::setGoLabel(const std::optional<QString>& label)
{
    m_goLabel = label;
    updateGeometry();
    update();
}

void SectionHeaderV2::setShowGo(bool show, bool animated)
{
    if (show == m_showGo)
        return;
    m_showGo = show;
    // Stopped first in both cases; a running animation would otherwise overwrite the value set
    // directly below.
    m_goAnimation->stop();
    const qreal target = show ? 1.0 : 0.0;
    if (animated && ThemeV2::animationsEnabled()) {
        // Starts from the present progress, so a reversal midway does not jump: hidden again at
        // 0.6, the link fades from 0.6 to 0.
        m_goAnimation->setStartValue(m_goProgress);
        m_goAnimation->setEndValue(target);
        m_goAnimation->start();
    } else {
        m_goProgress = target;
    }
    update();
}

void SectionHeaderV2::setOpenable(bool openable)
{
    m_openable = openable;
    setFocusPolicy(openable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(openable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SectionHeaderV2::setAddable(bool addable)
{
    if (addable && !m_addButton) {
        m_addButton = new SectionAddButton(this);
        connect(m_addButton, &QAbstractButton::clicked, this, &SectionHeaderV2::addRequested);
        // A child created after its parent is on screen stays hidden until it is shown explicitly.
        m_addButton->show();
    } else if (!addable && m_addButton) {
        delete m_addButton;
        m_addButton = nullptr;
    }
    // Adding a button does not resize the header, so no resize event would put it in place.
    relayout();
    updateGeometry();
    update();
}

qreal SectionHeaderV2::goLinkWidth() const
{
    return m_goLabel ? QFontMetricsF(linkFont()).horizontalAdvance(*m_goLabel) : 0;
}

QSize SectionHeaderV2::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF link(linkFont());
    // Measured in capitals, as painted; the 24 leaves a stretch for the rule. With a title 60
    // wide, a link of 30 and an add button: 60 + 8 + 24 = 92, then 130 with the link, then 155.
    // The link counts even while hidden, so showing it never changes the hint.
    qreal width = title.horizontalAdvance(m_title.toUpper()) + rowSpacing + 24;
    qreal height = std::max(title.height(), link.height());
    if (m_goLabel)
        width += rowSpacing + goLinkWidth();
    if (m_addButton) {
        width += rowSpacing + addSide;
        height = std::max<qreal>(height, addSide);
    }
    return {ceilToPixels(width), ceilToPixels(height)};
}

QSize SectionHeaderV2::minimumSizeHint() const
{
    // A width of 0 lets a layout squeeze the header below its title, which paintEvent() then cuts.
    return {0, sizeHint().height()};
}

void SectionHeaderV2::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    relayout();
}

void SectionHeaderV2::relayout()
{
    if (m_addButton)
        m_addButton->move(width() - addSide, (height() - addSide) / 2);
}

void SectionHeaderV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    qreal right = area.right() + 1;
    if (m_addButton)
        right -= addSide + rowSpacing;

    // The go link sits before the add button; while it fades in it slides from the leading side.
    const bool linkPresent = m_goLabel.has_value() && m_goProgress > 0;
    qreal linkLeft = right;
    // The link's room is held for the whole fade: from the first frame in, when the progress is
    // still 0, to the last frame out, when m_showGo is already false. The rule therefore never
    // runs under the text.
    if (m_goLabel && (m_showGo || m_goProgress > 0)) {
        linkLeft = right - goLinkWidth();
        right = linkLeft - rowSpacing;
    }

    const QString shownTitle = m_title.toUpper();
    const QFontMetricsF titleMetrics(titleFont());
    const qreal titleWidth = titleMetrics.horizontalAdvance(shownTitle);
    p.setFont(titleFont());
    p.setPen(ThemeV2::text3().resolved(this));
    // drawText() clips to its rectangle, so in a narrow header the title ends before the link and
    // the button.
    p.drawText(QRectF(0, 0, std::min(titleWidth + 1, right), area.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle);

    // Uses the full title width even when the title was cut: with a title of 90 and a right limit
    // of 80 the rule would start at 98, so none is drawn.
    const qreal ruleLeft = titleWidth + rowSpacing;
    if (right - ruleLeft > 0) {
        const ThemeColor rule = m_showGo ? ThemeV2::accent().at(0.25) : ThemeV2::line();
        p.fillRect(QRectF(ruleLeft, area.height() / 2 - 0.25, right - ruleLeft, 0.5),
                   rule.resolved(this));
    }

    if (linkPresent) {
        // Offset -12 at progress 0, -6 at 0.5 and 0 at 1; fading out runs the same path backwards.
        const qreal slide = (1.0 - m_goProgress) * -12.0;
        p.setOpacity(m_goProgress);
        p.setFont(linkFont());
        p.setPen(ThemeV2::accent().resolved(this));
        p.drawText(QRectF(linkLeft + slide, 0, goLinkWidth() + 1, area.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *m_goLabel);
        // Without this reset the focus ring would be as faint as the link in the middle of a fade.
        p.setOpacity(1);
    }
    ThemeV2::paintFocusRing(p, area, 3, this);
}
