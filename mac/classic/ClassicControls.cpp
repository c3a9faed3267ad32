/*
 * Hand-painted controls and list row behaviour for widget screens. The button and the badge
 * resolve their fill colours on each paint, so a repaint is enough to pick up new ones. The
 * button's size hint and its painting use the same font, insets and chevron gap and have to change
 * together, or the label gets clipped. The column instead takes its size from the widget it wraps
 * and places that widget again on each resize or layout request.
 */
#include "classic/ClassicControls.h"

#include "classic/ClassicTheme.h"
#include "ui/InWindowMenu.h"
#include "ui/MacThemeV2.h"
#include "ui/SymbolIcon.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

ClassicCapsuleButton::ClassicCapsuleButton(const QString& text, qreal points, int hInset,
                                           int vInset, bool chevron, QWidget* parent)
    : QAbstractButton(parent)
    , m_points(points)
    , m_hInset(hInset)
    , m_vInset(vInset)
    , m_chevron(chevron)
{
    // Verbatim: a project or client name's "&" is no mnemonic.
    ThemeV2::setPlainButtonText(this, text);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // With a fixed policy the layout goes by the size hint alone, so whatever alters the label or
    // its weight must call updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ClassicCapsuleButton::~ClassicCapsuleButton() = default;

void ClassicCapsuleButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // The active label is semi-bold and may be wider, so the hint changes along with the colours.
    updateGeometry();
    update();
}

void ClassicCapsuleButton::setLabel(const QString& text)
{
    ThemeV2::setPlainButtonText(this, text);
    updateGeometry();
    update();
}

QFont ClassicCapsuleButton::labelFont() const
{
    return ThemeV2::font(m_points, m_active ? QFont::DemiBold : QFont::Normal);
}

// Rounded up so that the text isn't cut: a label 40.2 wide with insets of 12 and no chevron asks
// for 41 + 24 = 65.
QSize ClassicCapsuleButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    qreal width = metrics.horizontalAdvance(ThemeV2::plainButtonText(this));
    if (m_chevron)
        width += 5 + SymbolIcon::boxSize(7);
    return QSize(int(std::ceil(width)) + 2 * m_hInset,
                 int(std::ceil(metrics.height())) + 2 * m_vInset);
}

void ClassicCapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    // Half the height as the radius makes both ends full half circles.
    const qreal radius = frame.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_active ? ClassicTheme::accent().resolved(this)
                              : ClassicTheme::card().at(m_idleOpacity).resolved(this));
    painter.drawRoundedRect(frame, radius, radius);
    painter.setFont(labelFont());
    painter.setPen(m_active ? QColor(Qt::black) : ClassicTheme::textSecondary().resolved(this));
    // The label gets what the insets leave; with a chevron, its box and the gap of 5 counted in
    // sizeHint() are taken off the right as well.
    QRectF textRect = frame.adjusted(m_hInset, 0, -m_hInset, 0);
    if (m_chevron) {
        const qreal box = SymbolIcon::boxSize(7);
        const QColor tint =
            m_active ? QColor::fromRgbF(0, 0, 0, 0.6) : ClassicTheme::textTertiary().resolved(this);
        SymbolIcon::paint(painter, QRectF(textRect.right() - box, (height() - box) / 2, box, box),
                          u"chevron.up.chevron.down", tint);
        textRect.setRight(textRect.right() - box - 5);
    }
    painter.drawText(textRect, Qt::AlignCenter, ThemeV2::plainButtonText(this));
    // Painted last, so the fill can't cover it.
    if (hasFocus())
        ThemeV2::paintFocusRing(painter, frame, radius, this);
}

ClassicCentredColumn::ClassicCentredColumn(QWidget* inner, int maxWidth, int sideInset, int top,
                                           int bottom, QWidget* parent)
    : QWidget(parent)
    , m_inner(inner)
    , m_maxWidth(maxWidth)
    , m_side(sideInset)
    , m_top(top)
    , m_bottom(bottom)
{
    // The column becomes the parent and thereby deletes the inner widget with itself.
    inner->setParent(this);
    inner->installEventFilter(this);
    // As high as its content asks: a stack above it cannot squash it, a scroll area scrolls.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

ClassicCentredColumn::~ClassicCentredColumn() = default;

QSize ClassicCentredColumn::sizeHint() const
{
    return around(m_inner->sizeHint());
}

QSize ClassicCentredColumn::minimumSizeHint() const
{
    // The width asks for the side insets only, so the column may be squeezed narrower than its
    // content would like; the height still honours the content's minimum.
    return QSize(2 * m_side, around(m_inner->minimumSizeHint()).height());
}

bool ClassicCentredColumn::eventFilter(QObject* watched, QEvent* event)
{
    // The inner widget's layout changed: this one's hint follows it.
    if (watched == m_inner && event->type() == QEvent::LayoutRequest) {
        // Placed at once as well, because a new hint need not change this widget's size and then
        // no resize event would follow.
        updateGeometry();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ClassicCentredColumn::resizeEvent(QResizeEvent*)
{
    place();
}

QSize ClassicCentredColumn::around(QSize inner) const
{
    return QSize(inner.width() + 2 * m_side, inner.height() + m_top + m_bottom);
}

void ClassicCentredColumn::place()
{
    // With a maximum of 720 and side insets of 24, a width of 1000 gives 720 at x 140, and a width
    // of 400 gives 352 at x 24. Below 48 the inner width stops at 0 instead of going negative.
    const int width = std::min(m_maxWidth, std::max(0, this->width() - 2 * m_side));
    m_inner->setGeometry((this->width() - width) / 2, m_top, width,
                         std::max(0, height() - m_top - m_bottom));
}

ClassicCountBadge::ClassicCountBadge(QWidget* parent)
    : QLabel(parent)
{
    // Text that looks like markup is shown as it stands.
    setTextFormat(Qt::PlainText);
    setFont(ThemeV2::font(11, QFont::Medium));
    ThemeV2::bindForeground(this, ClassicTheme::textTertiary());
    // The margins are part of the label's size hint and leave room for the rounded fill around the
    // text.
    setContentsMargins(7, 3, 7, 3);
    setAlignment(Qt::AlignCenter);
}

ClassicCountBadge::~ClassicCountBadge() = default;

void ClassicCountBadge::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLabel opens its own, as a widget can have only
        // one active painter at a time. The fill has to come first to lie behind the text.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ClassicTheme::card().resolved(this));
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    QLabel::paintEvent(event);
}

const ThemeColor& classicSheetBackground()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const ThemeColor color(Qt::white, QColor::fromRgbF(0.06f, 0.06f, 0.06f));
    return color;
}

ClassicRecordRow::~ClassicRecordRow() = default;

// Empties the layout and gets rid of its widgets, which makes room for a rebuilt list.
void ClassicRecordRow::retireAll(QLayout* list)
{
    while (QLayoutItem* item = list->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden right away, since the deletion waits for the event loop and the old widget
            // would otherwise stay visible beside the new ones.
            widget->hide();
            for (ClassicRecordRow* row : widget->findChildren<ClassicRecordRow*>())
                row->m_retired = true;
            // Deferred, because a rebuild may be set off from within an event of one of these
            // rows, which must finish before the row goes.
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it doesn't delete its widget.
        delete item;
    }
}

void ClassicRecordRow::enterEvent(QEnterEvent* event)
{
    // The button is optional and is shown only while the pointer is over the row.
    if (m_hoverButton)
        m_hoverButton->setVisible(true);
    QWidget::enterEvent(event);
}

void ClassicRecordRow::leaveEvent(QEvent* event)
{
    if (m_hoverButton)
        m_hoverButton->setVisible(false);
    QWidget::leaveEvent(event);
}

void ClassicRecordRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The pressed row receives the release even when the pointer has left it, so dragging off
    // before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
    QWidget::mouseReleaseEvent(event);
}

// The menu is made anew for each request, so it can reflect the row's state at that moment.
void ClassicRecordRow::contextMenuEvent(QContextMenuEvent* event)
{
    // Laid in the window where the click was, not a popup window of its own.
    showMenuInWindow(makeMenu(this), this, false, event->pos());
}
