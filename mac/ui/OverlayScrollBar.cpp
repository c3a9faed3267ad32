/*
 * Lays a thin painted handle over the right edge of a scroll area and keeps it in step with the
 * area's own vertical bar, which is switched off by policy but still holds range, page step and
 * value. Signals of that bar, and events filtered from the area and its viewport, set a few flags
 * that refresh() turns into shown or hidden. Painting and hit-testing share handleRect(), and
 * valueAt() is its inverse. A drag therefore writes a value to the hidden bar, and the handle
 * follows through the valueChanged signal.
 */
#include "ui/OverlayScrollBar.h"

#include "ui/MacThemeV2.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// Floor for the handle's length, so very long content still leaves something to grab.
constexpr int minimumHandle = 28;
constexpr int inset = 3;
} // namespace

OverlayScrollBar* OverlayScrollBar::attach(QAbstractScrollArea* area)
{
    if (OverlayScrollBar* existing = of(area))
        return existing;
    return new OverlayScrollBar(area);
}

OverlayScrollBar* OverlayScrollBar::of(const QAbstractScrollArea* area)
{
    // A scroll area nested deeper in the content may carry its own bar; looking at direct children
    // alone keeps that one from being returned here.
    return area->findChild<OverlayScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
}

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea* area)
    : QWidget(area)
    , m_area(area)
    , m_bar(area->verticalScrollBar())
{
    setObjectName(u"overlayScrollBar"_s);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Scroll bar"));
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ThemeV2::followAppearance(this);

    m_linger.setSingleShot(true);
    m_linger.setInterval(lingerMs);
    connect(&m_linger, &QTimer::timeout, this, [this] {
        m_recent = false;
        refresh();
    });
    connect(m_bar, &QScrollBar::rangeChanged, this, &OverlayScrollBar::refresh);
    connect(m_bar, &QScrollBar::valueChanged, this, &OverlayScrollBar::flash);
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    place();
    // An explicit hide keeps the bar from appearing together with its parent, and gives refresh()
    // a settled state to compare with.
    hide();
}

OverlayScrollBar::~OverlayScrollBar() = default;

bool OverlayScrollBar::scrolls() const
{
    // The pointer turns null if the area's bar is destroyed. An empty range counts as not
    // scrolling, which also guards the division by the range in handleRect().
    return m_bar && m_bar->maximum() > m_bar->minimum();
}

void OverlayScrollBar::place()
{
    const QRect port = m_area->viewport()->geometry();
    // QRect::right() is the last column inside the rectangle, hence the + 1: a viewport at x 0 and
    // 300 wide puts the 12-wide bar at 288 to 299.
    setGeometry(port.right() + 1 - hitWidth, port.top(), hitWidth, port.height());
    raise();
}

void OverlayScrollBar::flash()
{
    m_recent = true;
    // Starting a running timer restarts it, so continuous scrolling keeps pushing the hiding back.
    m_linger.start();
    refresh();
}

void OverlayScrollBar::refresh()
{
    // A drag counts as a reason to show, so the handle stays while the pointer strays off the bar
    // with the button held.
    const bool show =
        scrolls() && (m_areaHovered || m_selfHovered || m_recent || m_dragOffset.has_value());
    // Whether it was made shown, not whether it is on screen: the area may be hidden yet.
    if (show == isHidden()) {
        setVisible(show);
        if (show)
            raise();
    }
    update();
}

bool OverlayScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::LayoutRequest:
        place();
        break;
    case QEvent::Enter:
        m_areaHovered = true;
        refresh();
        break;
    case QEvent::Leave:
        // Moving onto the bar leaves the viewport but not the area.
        if (watched == m_area || !m_area->rect().contains(m_area->mapFromGlobal(QCursor::pos())))
            m_areaHovered = false;
        refresh();
        break;
    default:
        break;
    }
    // The events are merely observed: the base call returns false, so they go on to the area or
    // viewport.
    return QWidget::eventFilter(watched, event);
}

QRect OverlayScrollBar::handleRect() const
{
    if (!scrolls())
        return {};
    const int track = height() - 2 * inset;
    const qreal total = qreal(m_bar->maximum() - m_bar->minimum() + m_bar->pageStep());
    // The handle is to the track as a page is to the whole content: height 406 gives a track of
    // 400, and range 0 to 900 with page 100 gives 400 * 100 / 1000 = 40. The lower bound is capped
    // at the track, since std::clamp needs its bounds in order.
    const int length =
        std::clamp(int(track * m_bar->pageStep() / total), std::min(minimumHandle, track), track);
    const qreal along =
        qreal(m_bar->value() - m_bar->minimum()) / (m_bar->maximum() - m_bar->minimum());
    // The handle travels over what the track leaves free: with track 400, length 40 and value 450
    // of 900, top is 3 + 0.5 * 360 = 183.
    const int top = inset + int(std::round(along * (track - length)));
    const int thickness = (m_selfHovered || m_dragOffset) ? 8 : 6;
    return {width() - inset - thickness, top, thickness, length};
}

int OverlayScrollBar::valueAt(int handleTop) const
{
    const QRect handle = handleRect();
    const int travel = height() - 2 * inset - handle.height();
    // With no room to travel there is no position to read, and the division below would fail.
    if (travel <= 0)
        return m_bar->minimum();
    const qreal along = std::clamp(qreal(handleTop - inset) / travel, 0.0, 1.0);
    return m_bar->minimum() + int(std::round(along * (m_bar->maximum() - m_bar->minimum())));
}

void OverlayScrollBar::paintEvent(QPaintEvent*)
{
    const QRect handle = handleRect();
    if (handle.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const bool active = m_selfHovered || m_dragOffset;
    p.setBrush(ThemeV2::text1().at(active ? 0.5 : 0.32).resolved(this));
    const qreal radius = handle.width() / 2.0;
    p.drawRoundedRect(QRectF(handle), radius, radius);
}

void OverlayScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !scrolls())
        return QWidget::mousePressEvent(event);
    const QRect handle = handleRect();
    const int y = event->position().toPoint().y();
    if (y >= handle.top() && y <= handle.bottom()) {
        // Keeps the grabbed point under the pointer. A press at 200 on a handle whose top is 183
        // stores 17; moving to 210 then asks valueAt() for top 193, not 210, so the handle does
        // not jump.
        m_dragOffset = y - handle.top();
    } else {
        m_bar->triggerAction(y < handle.top() ? QAbstractSlider::SliderPageStepSub
                                              : QAbstractSlider::SliderPageStepAdd);
    }
    event->accept();
    refresh();
}

void OverlayScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragOffset)
        return QWidget::mouseMoveEvent(event);
    m_bar->setValue(valueAt(event->position().toPoint().y() - *m_dragOffset));
    event->accept();
}

void OverlayScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_dragOffset)
        return;
    // Cleared before flash(), so that refresh() sees the drag as over and the linger timer decides
    // how long the bar stays.
    m_dragOffset.reset();
    flash();
}

void OverlayScrollBar::enterEvent(QEnterEvent*)
{
    m_selfHovered = true;
    m_areaHovered = true;
    refresh();
}

void OverlayScrollBar::leaveEvent(QEvent*)
{
    m_selfHovered = false;
    // Leaving the bar for the viewport is still within the area, so the pointer's position
    // decides, not the event alone.
    m_areaHovered = m_area->rect().contains(m_area->mapFromGlobal(QCursor::pos()));
    refresh();
}
