/*
 * Draws the rows of the reconcile inbox and turns clicks and keys on them into signals.
 * InboxRowGeometry derives the place of every part from the row and its rectangle alone; painting,
 * hit testing, tooltips and menu placement each compute it afresh, so they agree without stored
 * rectangles. Clicks leave through the delegate's partClicked, keys through the view's trigger()
 * and partTriggered. The view's place is its current index plus m_part, which currentPart() fits
 * to the row, and announceFocus() passes that place on to assistive tools.
 */
#include "bank/InboxList.h"

#include "bank/BankText.h"
#include "bank/InboxListAccess.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

QFont titleFont(bool pending)
{
    return ThemeV2::font(13, pending ? QFont::DemiBold : QFont::Normal);
}

QFont captionFont()
{
    return ThemeV2::font(11);
}

QFont amountFont()
{
    return ThemeV2::font(13, QFont::Bold);
}

QFont capsuleFont()
{
    return ThemeV2::font(11.5, QFont::Medium);
}

// Layout measures with this, so the font given must be the one paintRow sets for the same text.
// Otherwise the boxes come out too narrow or too wide for what is drawn in them.
qreal textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Half of this, 13, is also the corner radius of the capsule, which makes its ends full half
// circles.
constexpr qreal capsuleHeight = 26;
constexpr qreal gap = 10;
// How far a part's focus ring reaches beyond it.
constexpr qreal ringOutset = 2;
// The controls end this far from the row's right edge, so the ring around the last one stays
// clear of the scroll bar laid over that edge.
constexpr qreal trailingInset = OverlayScrollBar::hitWidth + ringOutset + 2;

} // namespace

InboxListModel::~InboxListModel() = default;

// Rows that aren't lines carry their only text in caption, so they answer with it for the title
// and for the accessible text as well.
QVariant InboxListModel::recordData(const InboxRow& row, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.isLine() ? row.title : row.caption;
    case Qt::AccessibleTextRole:
        // Joins title, date and amount with commas, and the caption only when there is one, so no
        // comma is left hanging: "Train ticket, 3 Jan, £12" for a line with an empty caption.
        return row.isLine() ? row.title + u", "_s + row.dateCaption + u", "_s + row.amountText
                                  + (row.caption.isEmpty() ? QString() : u", "_s + row.caption)
                            : row.caption;
    case KindRole:
        return int(row.kind);
    case AmountRole:
        return row.amountText;
    case CaptionRole:
        return row.caption;
    default:
        return {};
    }
}

// Direction is tested before the guess, so a guess on a money-in line changes nothing. The layout,
// the painting and partsOf() make the same choice and have to change together with this one.
QString InboxRowGeometry::actionLabel(const InboxRow& row)
{
    if (row.line.isMoneyIn())
        return BankText::match();
    if (row.guess)
        return ReconcileInboxModel::categoryText(*row.guess);
    return BankText::categorise();
}

// Lays the row out from the right edge inwards: right moves left past each control, then past the
// amount, and the title and date share what is left. Parts the row doesn't have keep their default
// null rectangle, which partAt() and ring() rely on.
InboxRowGeometry InboxRowGeometry::of(const InboxRow& row, const QRectF& rect)
{
    InboxRowGeometry g;
    const qreal midY = rect.center().y();
    const bool pending = row.kind == InboxRow::Kind::pending;
    g.badge = QRectF(rect.left() + 8, midY - 15, 30, 30);
    qreal right = rect.right() - trailingInset;
    if (pending) {
        g.ignore = QRectF(right - 24, midY - 12, 24, 24);
        right = g.ignore.left() - gap;
        if (!row.line.isMoneyIn() && row.guess) {
            g.chevron = QRectF(right - 24, midY - 12, 24, 24);
            right = g.chevron.left() - 4;
            // Sparkles, the category's symbol and its text.
            const qreal width =
                12 + 14 + 4 + 14 + 6 + textWidth(capsuleFont(), actionLabel(row)) + 12;
            // The width adds up the steps paintRow takes: 12 of padding, 18 for the sparkles and
            // their gap, 20 for the symbol and its gap, the text, and 12 at the end. A text 70
            // wide gives 132.
            g.action = QRectF(right - width, midY - capsuleHeight / 2, width, capsuleHeight);
        } else {
            // Padding 12, the text, a gap of 6, a chevron of 10 and padding 10. A text 60 wide
            // gives 98, and paintRow takes off 12 and 26 again to get the 60 for the label.
            const qreal width = 12 + textWidth(capsuleFont(), actionLabel(row)) + 6 + 10 + 10;
            g.action = QRectF(right - width, midY - capsuleHeight / 2, width, capsuleHeight);
        }
        right = g.action.left() - gap;
    } else {
        const qreal undoWidth = textWidth(captionFont(), BankText::undo()) + 20;
        g.undo = QRectF(right - undoWidth, midY - 11, undoWidth, 22);
        right = g.undo.left() - gap;
        // A long caption takes at most 220 from the title's space; paintRow elides the rest.
        const qreal captionWidth = std::min<qreal>(textWidth(captionFont(), row.caption) + 2, 220);
        g.caption = QRectF(right - captionWidth, rect.top(), captionWidth, rect.height());
        right = g.caption.left() - gap;
    }
    const qreal amountWidth = textWidth(amountFont(), row.amountText) + 2;
    g.amount = QRectF(right - amountWidth, rect.top(), amountWidth, rect.height());
    right = g.amount.left() - 8;
    const qreal textLeft = g.badge.right() + 12;
    // In a narrow row the controls and the amount can reach past the start of the text. Clamping
    // at zero then gives an empty title box instead of one with a negative width.
    const qreal textWidthLeft = std::max<qreal>(0, right - textLeft);
    g.title = QRectF(textLeft, midY - 18, textWidthLeft, 20);
    g.date = QRectF(textLeft, midY + 2, textWidthLeft, 16);
    return g;
}

InboxRowGeometry::Part InboxRowGeometry::partAt(const QPointF& point) const
{
    // A null rectangle contains no point, so parts this row doesn't draw need no test of their
    // own.
    if (action.contains(point))
        return Part::action;
    if (chevron.contains(point))
        return Part::chevron;
    if (ignore.contains(point))
        return Part::ignore;
    if (undo.contains(point))
        return Part::undo;
    return Part::none;
}

QRectF InboxRowGeometry::area(Part part) const
{
    switch (part) {
    case Part::action:
        return action;
    case Part::chevron:
        return chevron;
    case Part::ignore:
        return ignore;
    case Part::undo:
        return undo;
    case Part::none:
        break;
    }
    return {};
}

QRectF InboxRowGeometry::ring(Part part) const
{
    const QRectF at = area(part);
    // An absent part has to stay empty: widened by 2 on each side, a null rectangle would become a
    // 4 by 4 ring around the origin.
    return at.isEmpty() ? at : at.adjusted(-ringOutset, -ringOutset, ringOutset, ringOutset);
}

// Keeps only a reference, so the model must outlive the delegate. It must also be the model of the
// view being drawn, because row numbers from the view's indexes are looked up in it directly.
InboxRowDelegate::InboxRowDelegate(const InboxListModel& rows, QObject* parent)
    : RecordRowDelegate(rowHeight, parent)
    , m_rows(rows)
{}

InboxRowDelegate::~InboxRowDelegate() = default;

// The caught-up row and the handled caption have layouts of their own and return early. Everything
// after them draws a line, waiting or handled, from one InboxRowGeometry.
void InboxRowDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const InboxRow& row = m_rows.recordAt(index.row());
    const QWidget* widget = option.widget;
    const QRectF rect = option.rect;
    const qreal hairline = ThemeV2::hairlineWidth(widget);

    if (row.kind == InboxRow::Kind::caughtUp) {
        const QRectF icon(rect.center().x() - 10, rect.top() + 8, 20, 20);
        SymbolIcon::paint(painter, icon, u"checkmark.circle",
                          ThemeV2::accent().at(0.6).resolved(widget));
        painter.setFont(ThemeV2::font(12));
        painter.setPen(ThemeV2::text2().resolved(widget));
        painter.drawText(QRectF(rect.left(), icon.bottom() + 4, rect.width(), 18),
                         Qt::AlignHCenter | Qt::AlignTop, row.caption);
        return;
    }
    if (row.kind == InboxRow::Kind::handledHeader) {
        // 28 points above the caption, 4 below, then the handled rows.
        const QFont caps = ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9);
        // The capitals are made before measuring, because the rule to the right starts 10 beyond
        // the width of the text as drawn.
        const QString text = row.caption.toUpper();
        const qreal width = textWidth(caps, text);
        const qreal baselineBox = rect.bottom() - 4 - 12;
        painter.setFont(caps);
        painter.setPen(ThemeV2::text3().resolved(widget));
        painter.drawText(QRectF(rect.left() + 8, baselineBox, width + 2, 12),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.setPen(QPen(ThemeV2::line().resolved(widget), hairline));
        const qreal y = baselineBox + 6;
        painter.drawLine(QPointF(rect.left() + 8 + width + 10, y), QPointF(rect.right() - 8, y));
        return;
    }

    const bool pending = row.kind == InboxRow::Kind::pending;
    const bool moneyIn = row.line.isMoneyIn();
    const InboxRowGeometry g = InboxRowGeometry::of(row, rect);

    // Hairline under the row, fainter under handled ones.
    painter.setPen(
        QPen((pending ? ThemeV2::line() : ThemeV2::line().at(0.6)).resolved(widget), hairline));
    painter.drawLine(QPointF(rect.left() + 8, rect.bottom() + 0.5 - hairline / 2),
                     QPointF(rect.right() - 8, rect.bottom() + 0.5 - hairline / 2));

    // Direction badge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeV2::ink().at(0.05).resolved(widget));
    painter.drawEllipse(g.badge);
    // Only waiting money in gets the accent colour. Handled lines fade whichever way the money
    // went, and the arrow still shows the direction.
    const QColor badgeColor =
        (pending && moneyIn ? ThemeV2::accent() : ThemeV2::text3()).resolved(widget);
    SymbolIcon::paint(painter, g.badge.adjusted(8, 8, -8, -8),
                      moneyIn ? u"arrow.down.left" : u"arrow.up.right", badgeColor);

    // Title and date.
    painter.setFont(titleFont(pending));
    painter.setPen((pending ? ThemeV2::text1() : ThemeV2::text2()).resolved(widget));
    // Eliding measures with the painter's current font, so the title font has to be set before
    // this call.
    painter.drawText(
        g.title, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(painter.font()).elidedText(row.title, Qt::ElideRight, g.title.width()));
    painter.setFont(captionFont());
    painter.setPen(ThemeV2::text3().resolved(widget));
    painter.drawText(g.date, Qt::AlignLeft | Qt::AlignVCenter, row.dateCaption);

    // Amount.
    painter.setFont(amountFont());
    const ThemeColor& amountColor =
        pending ? (moneyIn ? ThemeV2::accentText() : ThemeV2::text1()) : ThemeV2::text3();
    painter.setPen(amountColor.resolved(widget));
    painter.drawText(g.amount, Qt::AlignRight | Qt::AlignVCenter, row.amountText);

    const qreal controlsOpacity = row.busy ? 0.45 : 1.0;
    // Dims the controls of a busy row only; the title, date and amount are already drawn at full
    // strength.
    painter.setOpacity(controlsOpacity);
    if (pending) {
        const QString label = InboxRowGeometry::actionLabel(row);
        painter.setFont(capsuleFont());
        if (!moneyIn && row.guess) {
            const QColor accent = ThemeV2::accent().resolved(widget);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ThemeV2::accent().at(0.12).resolved(widget));
            painter.drawRoundedRect(g.action, capsuleHeight / 2, capsuleHeight / 2);
            // These steps of 12, 18 and 20 are the ones counted into the capsule's width in
            // InboxRowGeometry::of(). Changing one side alone clips the label or leaves it off
            // centre.
            qreal x = g.action.left() + 12;
            const qreal iconTop = g.action.center().y() - 7;
            SymbolIcon::paint(painter, QRectF(x, iconTop, 14, 14), u"sparkles", accent);
            x += 18;
            SymbolIcon::paint(painter, QRectF(x, iconTop, 14, 14),
                              ReconcileInboxModel::categorySymbol(*row.guess), accent);
            x += 20;
            painter.setPen(accent);
            painter.drawText(QRectF(x, g.action.top(), g.action.right() - x, g.action.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, label);
            SymbolIcon::paint(painter, g.chevron.adjusted(6, 6, -6, -6), u"chevron.down",
                              ThemeV2::text2().resolved(widget));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ThemeV2::ink().at(0.07).resolved(widget));
            painter.drawRoundedRect(g.action, capsuleHeight / 2, capsuleHeight / 2);
            const QColor text = ThemeV2::text1().resolved(widget);
            painter.setPen(text);
            const QRectF labelRect(g.action.left() + 12, g.action.top(), g.action.width() - 12 - 26,
                                   g.action.height());
            painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, label);
            SymbolIcon::paint(painter,
                              QRectF(g.action.right() - 20, g.action.center().y() - 5, 10, 10),
                              u"chevron.down", text);
        }
        SymbolIcon::paint(painter, g.ignore.adjusted(6, 6, -6, -6), u"xmark",
                          ThemeV2::text3().resolved(widget));
    } else {
        // The outcome caption is not a control, so it stays at full strength on a busy row. The
        // dimming comes back for the Undo button after it.
        painter.setOpacity(1.0);
        painter.setFont(captionFont());
        const bool ignored = row.line.status == BankTransaction::Status::ignored;
        painter.setPen((ignored ? ThemeV2::text3() : ThemeV2::accentText()).resolved(widget));
        painter.drawText(g.caption, Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetricsF(painter.font())
                             .elidedText(row.caption, Qt::ElideRight, g.caption.width()));
        painter.setOpacity(controlsOpacity);
        painter.setPen(QPen(ThemeV2::line().resolved(widget), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path, so the outline is drawn half a unit inside to keep
        // it within the clickable area. The radius is half of the button's height of 22.
        painter.drawRoundedRect(g.undo.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        painter.setPen(ThemeV2::text2().resolved(widget));
        painter.drawText(g.undo, Qt::AlignCenter, BankText::undo());
    }
    // Without this reset the focus ring would be dimmed along with the controls of a busy row.
    painter.setOpacity(1.0);

    // The ring around the action the keys are on, while the list has them.
    const auto* view = qobject_cast<const InboxListView*>(widget);
    // The cast gives null when another kind of widget is painted, and then there is no current
    // part to mark.
    if (view && option.state.testFlag(QStyle::State_HasFocus)) {
        const InboxRowGeometry::Part part = view->currentPart();
        // Each radius is half the height of its part: 13 for the capsule, 11 for Undo and 12 for
        // the 24-wide icon buttons. Adding the outset keeps the ring parallel to the shape, so the
        // capsule's ring is 30 high with a radius of 15.
        const qreal radius = part == InboxRowGeometry::Part::action ? capsuleHeight / 2
                             : part == InboxRowGeometry::Part::undo ? 11
                                                                    : 12;
        if (part != InboxRowGeometry::Part::none)
            ThemeV2::paintFocusRing(painter, g.ring(part), radius + ringOutset, widget);
    }
}

// Acts when the left button is released over a part. True means the event was dealt with here,
// which includes a release on a caption row, where nothing happens; a release on a line beside its
// parts returns false.
bool InboxRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid())
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const InboxRow& row = m_rows.recordAt(index.row());
    if (!row.isLine())
        return true;
    const InboxRowGeometry g = InboxRowGeometry::of(row, option.rect);
    const InboxRowGeometry::Part part = g.partAt(mouse->position());
    if (part == InboxRowGeometry::Part::none)
        return false;
    // Computed before the signal goes out, while the row reference still holds.
    const QRectF at = g.area(part);
    // Copies: a signal may change the model and so the row under us.
    const QUuid id = row.id;
    emit partClicked(id, part, at.toAlignedRect());
    return true;
}

// Shows a tip only where the part under the pointer has one. Caption rows, the space between parts
// and a plain Match or Categorise capsule go to the base class.
bool InboxRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return RecordRowDelegate::helpEvent(event, view, option, index);
    const InboxRow& row = m_rows.recordAt(index.row());
    if (!row.isLine())
        return RecordRowDelegate::helpEvent(event, view, option, index);
    const QString tip = InboxListView::partTooltip(
        row, InboxRowGeometry::of(row, option.rect).partAt(event->pos()));
    if (tip.isEmpty())
        return RecordRowDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

// Only stores the reference. The same model must also be set on the view, because indexes made
// from m_rows are handed to setCurrentIndex() and visualRect().
InboxListView::InboxListView(InboxListModel& rows, QWidget* parent)
    : QListView(parent)
    , m_rows(rows)
{
    InboxListAccess::install();
}

InboxListView::~InboxListView() = default;

// Left and Right walk this list in order, and partRect() refuses a part that isn't in it. It must
// therefore name exactly the parts that InboxRowGeometry::of() gives a rectangle for that kind of
// row.
QList<InboxRowGeometry::Part> InboxListView::partsOf(const InboxRow& row)
{
    if (row.kind == InboxRow::Kind::handled)
        return {Part::undo};
    if (row.kind != InboxRow::Kind::pending)
        return {};
    if (!row.line.isMoneyIn() && row.guess)
        return {Part::action, Part::chevron, Part::ignore};
    return {Part::action, Part::ignore};
}

QString InboxListView::partName(const InboxRow& row, Part part)
{
    switch (part) {
    case Part::action:
        if (!row.line.isMoneyIn() && row.guess)
            return BankText::suggestionTooltip(ReconcileInboxModel::categoryText(*row.guess));
        // A capsule without a suggestion is named by its visible label, whereas partTooltip()
        // returns nothing for it.
        return InboxRowGeometry::actionLabel(row);
    case Part::chevron:
        return BankText::otherCategoryTooltip();
    case Part::ignore:
        return BankText::ignore();
    case Part::undo:
        return BankText::undo();
    case Part::none:
        break;
    }
    return {};
}

QString InboxListView::partTooltip(const InboxRow& row, Part part)
{
    switch (part) {
    case Part::action:
        if (!row.line.isMoneyIn() && row.guess)
            return BankText::suggestionTooltip(ReconcileInboxModel::categoryText(*row.guess));
        return {};
    case Part::chevron:
        return BankText::otherCategoryTooltip();
    case Part::ignore:
        return BankText::ignoreTooltip();
    case Part::undo:
        return BankText::undoTooltip();
    case Part::none:
        break;
    }
    return {};
}

// m_part is a preference, not a fact about the row, and it stays unchanged when the row doesn't
// have it. With Ignore chosen, moving down to a handled line gives Undo, and moving back up to a
// waiting line gives Ignore again.
InboxRowGeometry::Part InboxListView::currentPart() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current.row() >= m_rows.rowCount())
        return Part::none;
    const QList<Part> parts = partsOf(m_rows.recordAt(current.row()));
    // A line without the part last chosen (Undo after Ignore) offers its first.
    return parts.contains(m_part) ? m_part : parts.value(0, Part::none);
}

void InboxListView::setCurrentPart(Part part)
{
    // Compares with the stored preference, so choosing the same part again neither repaints nor
    // announces. Whether the current row has the part isn't tested here; currentPart() falls back
    // to the first one if it doesn't.
    if (part == Part::none || part == m_part)
        return;
    m_part = part;
    // m_part isn't model data, so no model signal would redraw the ring.
    viewport()->update();
    announceFocus();
}

QRect InboxListView::partRect(int row, Part part) const
{
    if (row < 0 || row >= m_rows.rowCount())
        return {};
    const InboxRow& record = m_rows.recordAt(row);
    // Asking partsOf() first gives callers one test, an empty rectangle, for a part this row
    // doesn't draw.
    if (!partsOf(record).contains(part))
        return {};
    return InboxRowGeometry::of(record, QRectF(visualRect(m_rows.index(row))))
        .area(part)
        .toAlignedRect();
}

// The empty rectangle is the guard: a row that isn't there, or a part the line no longer has, such
// as Ignore once it is handled, emits nothing. The current index and m_part are left alone.
void InboxListView::trigger(const QUuid& lineId, Part part)
{
    const int row = m_rows.rowOf(lineId);
    const QRect at = partRect(row, part);
    if (at.isEmpty())
        return;
    emit partTriggered(lineId, part, at);
}

void InboxListView::holdLine(const QUuid& lineId)
{
    const int row = m_rows.rowOf(lineId);
    if (row < 0 || !m_rows.recordAt(row).isLine())
        return;
    const QModelIndex index = m_rows.index(row);
    // The row may have moved under the current index, which then already follows it.
    if (currentIndex() != index)
        setCurrentIndex(index);
    // Set directly because setCurrentPart() returns early when the part is unchanged, and the line
    // has to be announced even then. For a line that has just been handled this turns the
    // preference into Undo.
    m_part = partsOf(m_rows.recordAt(row)).value(0, Part::none);
    viewport()->update();
    announceFocus();
}

void InboxListView::takePlace(int row)
{
    // The search forward includes the row itself. Unlike holdLine(), this leaves m_part as it was,
    // so the new line offers the same action if it has it.
    if (!lineFrom(row, true))
        lineFrom(row, false);
    viewport()->update();
    announceFocus();
}

bool InboxListView::isWaiting(int row) const
{
    // Out-of-range rows answer false, so callers can pass the row of an invalid index, which is
    // -1.
    return row >= 0 && row < m_rows.rowCount()
           && m_rows.recordAt(row).kind == InboxRow::Kind::pending;
}

void InboxListView::takeWaiting(int row)
{
    const int count = m_rows.rowCount();
    int at = -1;
    // Looks from row to the end, then back from the row before it; the test on at stops both loops
    // at the first hit. With five rows, waiting lines at 0 and 1 and row 3, it tries 3, 4, 2 and
    // then takes 1. The clamps let row lie outside the list on either side.
    for (int r = std::max(row, 0); r < count && at < 0; ++r) {
        if (isWaiting(r))
            at = r;
    }
    for (int r = std::min(row, count) - 1; r >= 0 && at < 0; --r) {
        if (isWaiting(r))
            at = r;
    }
    if (at >= 0) {
        holdLine(m_rows.recordAt(at).id);
        return;
    }
    // No line is waiting. The caught-up row has no parts, so currentPart() is none there and
    // Return finds nothing to act on.
    for (int r = 0; r < count; ++r) {
        if (m_rows.recordAt(r).kind == InboxRow::Kind::caughtUp) {
            setCurrentIndex(m_rows.index(r));
            break;
        }
    }
    viewport()->update();
    announceFocus();
}

bool InboxListView::stepToLine(bool forward)
{
    const QModelIndex current = currentIndex();
    // With no current row the start counts as -1, so forward begins at row 0 and backward at -2,
    // which finds nothing.
    return lineFrom((current.isValid() ? current.row() : -1) + (forward ? 1 : -1), forward);
}

// Passes over rows that aren't lines, so one step can cross the handled caption. When nothing is
// found the current index stays put, which is why Down on the last line does nothing.
bool InboxListView::lineFrom(int row, bool forward)
{
    for (int r = row; r >= 0 && r < m_rows.rowCount(); r += forward ? 1 : -1) {
        if (m_rows.recordAt(r).isLine()) {
            setCurrentIndex(m_rows.index(r));
            return true;
        }
    }
    return false;
}

void InboxListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    // Changes that Qt makes itself, such as a click or Page Down, come through here too and so are
    // announced.
    announceFocus();
}

void InboxListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // Points into the model, so it holds only until something changes the rows. The cases that
    // emit a signal copy the id first.
    const InboxRow* row = current.isValid() && m_rows.recordAt(current.row()).isLine()
                              ? &m_rows.recordAt(current.row())
                              : nullptr;
    // On macOS the arrow keys arrive with the keypad modifier set, so it can't count as a modifier
    // here or plain arrows would never match.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!plain)
            break;
        // The event is accepted even when there is no line to step to, so the key doesn't travel
        // on to the parent widget.
        stepToLine(event->key() == Qt::Key_Down);
        event->accept();
        return;
    case Qt::Key_Home:
        if (!plain)
            break;
        lineFrom(0, true);
        event->accept();
        return;
    case Qt::Key_End:
        if (!plain)
            break;
        lineFrom(m_rows.rowCount() - 1, false);
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (!plain)
            break;
        if (row) {
            const QList<Part> parts = partsOf(*row);
            // Moves one place in the drawn order without wrapping. With a suggestion, Right from
            // the chevron at 1 reaches Ignore at 2; another Right gives 3, which is out of range,
            // and the part stays.
            const int at =
                int(parts.indexOf(currentPart())) + (event->key() == Qt::Key_Right ? 1 : -1);
            if (at >= 0 && at < parts.size())
                setCurrentPart(parts.at(at));
        }
        event->accept();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        if (row) {
            // Copies: acting may change the model and so the row under us.
            const QUuid id = row->id;
            trigger(id, currentPart());
        }
        event->accept();
        return;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // F10 counts only with Shift and no other modifier; anything else goes to the base class.
        // The Menu key is taken with whatever modifiers are held.
        if (event->key() == Qt::Key_F10 && event->modifiers() != Qt::ShiftModifier)
            break;
        if (row) {
            const QUuid id = row->id;
            emit rowActionsRequested(id, partRect(current.row(), currentPart()));
        }
        event->accept();
        return;
    default:
        break;
    }
    QListView::keyPressEvent(event);
    // Page Up and Down may land on a caption: the keys stay on lines.
    const QModelIndex landed = currentIndex();
    // Looks forward first, so landing on the handled caption moves to the line below it, and back
    // only when no line follows.
    if (landed.isValid() && !m_rows.recordAt(landed.row()).isLine()
        && !lineFrom(landed.row(), true))
        lineFrom(landed.row(), false);
}

void InboxListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The keys land on a line; a click picks its own row (and must not scroll away from it).
    // Tab comes in to the work: a line waiting, the first unless the keys were on one, so
    // Return never undoes a line handled before new ones came.
    const QModelIndex current = currentIndex();
    const bool tabbed =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Testing row 0 is enough only while waiting lines come first in the list. An invalid current
    // index has row -1, which counts as not waiting.
    if (tabbed && !isWaiting(current.row()) && isWaiting(0)) {
        holdLine(m_rows.recordAt(0).id); // announces the line itself
        return;
    }
    // Covers focus arriving by other means, such as a shortcut or the window becoming active. A
    // current line is kept, handled or not; only a missing index or a caption row sends the search
    // on from there.
    if (event->reason() != Qt::MouseFocusReason
        && (!current.isValid() || !m_rows.recordAt(current.row()).isLine()))
        lineFrom(current.isValid() ? current.row() : 0, true);
    announceFocus();
}

// Does nothing unless an assistive tool is active and the list has the focus, so the methods above
// can call it freely after each move.
void InboxListView::announceFocus()
{
    if (!QAccessible::isActive() || !hasFocus())
        return;
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // Off a line (the caught-up row) the row itself has the focus.
    const QUuid id = m_rows.recordAt(current.row()).id;
    // Asks for the button of the current part first and the row second. Either may come back null,
    // and with neither there is no event to send.
    QAccessibleInterface* focused = InboxListAccess::action(this, id, currentPart());
    if (!focused)
        focused = InboxListAccess::row(this, id);
    if (focused) {
        QAccessibleEvent event(focused, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}
