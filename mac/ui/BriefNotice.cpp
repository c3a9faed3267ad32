/*
 * Keeps one passing message per window. post() reuses the window's notice or makes one, fills,
 * places and shows it, then starts the timer whose end deletes it. An event filter on the window
 * places the notice again at each resize, so it stays centred near the foot.
 */
#include "ui/BriefNotice.h"

#include "ui/MacThemeV2.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int footGap = 30;
constexpr int sideInset = 16;
constexpr int rowInset = 9;
} // namespace

BriefNotice::BriefNotice(QWidget* window)
    : QLabel(window)
    , m_timer(new QTimer(this))
{
    setObjectName(u"briefNotice"_s);
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(ThemeV2::font(12, QFont::Medium));
    setContentsMargins(sideInset, rowInset, sideInset, rowInset);
    setAlignment(Qt::AlignCenter);
    ThemeV2::bindForeground(this, ThemeV2::text1());
    ThemeV2::followAppearance(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QObject::deleteLater);
    window->installEventFilter(this);
}

BriefNotice::~BriefNotice() = default;

BriefNotice* BriefNotice::post(QWidget* anchor, const QString& text)
{
    if (!anchor)
        return nullptr;
    QWidget* window = anchor->window();
    BriefNotice* notice = window->findChild<BriefNotice*>(QString(), Qt::FindDirectChildrenOnly);
    if (!notice)
        notice = new BriefNotice(window);
    notice->setText(text);
    notice->setAccessibleName(text);
    // Placing comes after the text is set, because the size is measured from it.
    notice->place();
    notice->show();
    notice->raise();
    // Starting a running timer restarts it, so a replaced text gets its full time.
    notice->m_timer->start(shownMs);
    QAccessibleEvent alert(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    return notice;
}

bool BriefNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}

void BriefNotice::place()
{
    const QWidget* window = parentWidget();
    // One line when it fits; wrapped within the window when it does not.
    setWordWrap(false);
    // Measured with wrapping off, so this is the width of the text on one line.
    const QSize natural = sizeHint();
    // In a window 800 wide, a text 900 wide is cut to 740 and wraps, starting at x = 30; one 200
    // wide stays on one line at x = 300.
    const int width = std::min(natural.width(), std::max(0, window->width() - 2 * footGap));
    setWordWrap(width < natural.width());
    const int height = width < natural.width() ? heightForWidth(width) : natural.height();
    setGeometry((window->width() - width) / 2, window->height() - footGap - height, width, height);
}

void BriefNotice::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLabel opens its own on the same widget to draw
        // the text over the plate.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(plate, 10, 10);
        p.fillPath(shape, ThemeV2::sheet().resolved(this));
        p.setPen(QPen(ThemeV2::line().resolved(this), ThemeV2::hairlineWidth(this)));
        p.drawPath(shape);
    }
    QLabel::paintEvent(event);
}
