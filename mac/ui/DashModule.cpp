/*
 * Frames a dashboard module as a button whose whole look follows one hover value. Enter and leave
 * events set the hover target, HoverProgress animates towards it, and each step goes through
 * applyProgress(), which sets the shadow and lift and asks for a repaint; paintEvent() then reads
 * the same value for the fill and rim.
 */
#include "ui/DashModule.h"

#include "ui/HoverProgress.h"
#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVBoxLayout>

DashModule::DashModule(QWidget* content, QWidget* parent)
    : QAbstractButton(parent)
    , m_layout(new QVBoxLayout(this))
    , m_hover(new HoverProgress(180, this))
    , m_effect(new LiftShadowEffect(this))
{
    m_layout->setContentsMargins(18, 16, 18, 14);
    m_layout->setSpacing(0);
    m_effect->setEnabled(false);
    setGraphicsEffect(m_effect);
    ThemeV2::activateOnEnter(this);
    ThemeV2::useWindowRoles(this);
    connect(m_hover, &HoverProgress::valueChanged, this, &DashModule::applyProgress);
    // The shadow's colour is resolved when it is set, so a change of appearance has to set it
    // again at the current progress.
    connect(&MacAppearance::shared(), &MacAppearance::changed, this,
            [this] { applyProgress(m_hover->value()); });
    setContent(content);
    // Sets the focus policy as well as the flag, since a button starts with a policy of its own.
    setOpenable(false);
}

DashModule::~DashModule() = default;

void DashModule::setContent(QWidget* content)
{
    if (content == m_content)
        return;
    // The old content is destroyed at once, which also takes it out of the layout; pointers to it
    // must not be kept. Passing null leaves the card empty.
    delete m_content;
    m_content = content;
    if (m_content)
        m_layout->addWidget(m_content);
}

void DashModule::setOpenable(bool openable)
{
    m_openable = openable;
    setFocusPolicy(openable ? Qt::StrongFocus : Qt::NoFocus);
}

bool DashModule::isHovering() const
{
    return m_hover->isHovering();
}

qreal DashModule::hoverProgress() const
{
    return m_hover->value();
}

bool DashModule::isHovered(const QWidget* widget)
{
    // The search starts at the widget itself and stops at the first card, so an outer card's hover
    // does not count for a nested one.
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
    if (m_hover->setHovering(hovering))
        emit hoveredChanged(hovering);
}

void DashModule::applyProgress(qreal progress)
{
    // The shadow and the rise exist only while (partly) hovered; at rest the card paints plainly.
    m_effect->setEnabled(progress > 0);
    // Halfway through the hover the shadow has 0.225 opacity and the card sits one point higher.
    m_effect->setShadow(ThemeV2::black().at(0.45 * progress).resolved(this), 22, {0, 7});
    m_effect->setLift({0, -2.0 * progress});
    update();
}

void DashModule::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 0.5 pen, so the thin rim's outer half is not clipped at the
    // widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const QColor fill = ThemeV2::white().at(0.02 + 0.025 * m_hover->value()).resolved(this);
    const QColor designed =
        ThemeV2::mix(ThemeV2::white().at(0.04).resolved(this),
                     ThemeV2::accent().at(0.17).resolved(this), m_hover->value());
    // In the light appearance the white rim vanishes on the backdrop: the shell's hairline.
    const QColor rim = ThemeV2::visibleEdge(designed, ThemeV2::background().resolved(this), this);
    p.setBrush(fill);
    // A rim that visibleEdge() returned unchanged keeps the thin 0.5 line; a substituted colour is
    // drawn at hairline width.
    p.setPen(QPen(rim, rim == designed ? 0.5 : ThemeV2::hairlineWidth(this)));
    p.drawRoundedRect(card, 14, 14);
    ThemeV2::paintFocusRing(p, rect(), 14, this);
}
