/*
 * Draws the invoice and ledger rows and keeps the ledger list in step with the rows it is handed.
 * Both delegates paint from the right edge inwards, each piece handing on its left edge, so the
 * name or title takes the width that is left; their event handlers turn a left release into
 * signals. The ledger model holds slots into a shared row table instead of records. setRows
 * compares the new slots with the shown ones and picks one of three updates: a first fill, an
 * ordered walk within one table, or a match by id. While an update runs, the rows may be split
 * over two lists and read two tables, so lookups go through slotAt and rowOfSlot.
 */
#include "money/MoneyRows.h"

#include "money/MoneyText.h"
#include "ui/MacThemeV2.h"
#include "ui/PillV2.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QToolTip>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

QFont capsFont()
{
    return ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9);
}

QFont pillFont()
{
    return ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.8);
}

// Measures the upper-cased text because paintPill draws it that way; lower-case widths would not
// fit. The extra 16 leaves 8 on either side of the text.
QSizeF pillSize(const QString& text)
{
    const QFontMetricsF fm(pillFont());
    return {fm.horizontalAdvance(text.toUpper()) + 16, fm.height() + 5};
}

// Draws a pill ending at right; returns its left edge.
qreal paintPill(QPainter& p, qreal right, qreal midY, const QString& text, PillStyle style,
                ColorScheme scheme)
{
    const QSizeF size = pillSize(text);
    const QRectF rect(right - size.width(), midY - size.height() / 2, size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(PillStyles::background(style).resolved(scheme));
    // A corner radius of half the height makes the ends full half circles.
    p.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    p.setFont(pillFont());
    p.setPen(PillStyles::text(style).resolved(scheme));
    p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text.toUpper());
    return rect.left();
}

// Draws right-aligned text ending at right; returns its left edge.
qreal paintTrailing(QPainter& p, qreal right, const QRectF& row, const QString& text,
                    const QFont& font, const QColor& colour)
{
    const qreal width = QFontMetricsF(font).horizontalAdvance(text) + 1;
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(right - width, row.top(), width, row.height()),
               Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return right - width;
}

// Draft is also the fallback: a status that no case returns for leaves the switch and gets the
// draft style.
PillStyle statusStyle(Invoice::InvoiceStatus status)
{
    switch (status) {
    case Invoice::InvoiceStatus::paid:
        return PillStyle::paid;
    case Invoice::InvoiceStatus::sent:
        return PillStyle::sent;
    case Invoice::InvoiceStatus::overdue:
        return PillStyle::overdue;
    case Invoice::InvoiceStatus::draft:
        break;
    }
    return PillStyle::draft;
}

// Gives the record behind an index, or null when the index is invalid, past the end, or belongs to
// another kind of model. The pointer leads into the model's own storage, so it must not be used
// after the rows change.
template <typename Model>
const auto* recordAt(const QModelIndex& index)
{
    // The cast gives null for a foreign model. The decltype below never evaluates its expression,
    // so naming the type through a null pointer is harmless.
    const auto* model = qobject_cast<const Model*>(index.model());
    using Record = std::decay_t<decltype(model->recordAt(0))>;
    if (!model || !index.isValid() || index.row() >= model->rowCount())
        return static_cast<const Record*>(nullptr);
    return &model->recordAt(index.row());
}

// The type is tested first, because only then may the event be cast to a mouse event.
bool isLeftRelease(QEvent* event)
{
    return event->type() == QEvent::MouseButtonRelease
           && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

} // namespace

InvoiceListModel::~InvoiceListModel() = default;

QVariant InvoiceListModel::recordData(const Invoice& invoice, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_model.invoiceRowName(invoice);
    return {};
}

// The id is left out, since rows are paired by id before their content is compared. A field newly
// shown in the row belongs here too, or a change to it would count as no change.
bool InvoiceListModel::sameContent(const Invoice& a, const Invoice& b) const
{
    return a.invoiceNumber == b.invoiceNumber && a.clientName == b.clientName
           && a.status == b.status && a.dueDate == b.dueDate && a.project == b.project
           && a.amount() == b.amount() && a.date == b.date;
}

// Only a reference to the money model is kept, so that model must outlive the delegate.
InvoiceRowDelegate::InvoiceRowDelegate(const MoneyModel& model, QObject* parent)
    : RecordRowDelegate(rowHeight, parent)
    , m_model(model)
{}

InvoiceRowDelegate::~InvoiceRowDelegate() = default;

// The variable right is the free edge: each piece painted moves it left, and the client name gets
// what lies between it and the number. The order of the calls is therefore the order on screen,
// from the right.
void InvoiceRowDelegate::paintRow(QPainter& p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const Invoice* invoice = recordAt<InvoiceListModel>(index);
    if (!invoice)
        return;
    // Once per row: finding the appearance walks the widget's parents.
    const ColorScheme scheme = ThemeV2::scheme(option.widget);
    const QRectF row = QRectF(option.rect).adjusted(12, 0, -12, 0);
    const qreal midY = row.center().y();
    const bool paid = invoice->status == Invoice::InvoiceStatus::paid;

    qreal right = paintTrailing(p, row.right(), row, m_model.formatAmount(invoice->amount()),
                                ThemeV2::font(13, QFont::DemiBold),
                                (paid ? ThemeV2::accentText() : ThemeV2::text1()).resolved(scheme));
    // A paid invoice shows no due caption, even when it has a due date.
    if (invoice->dueDate && !paid) {
        // The stored moment is moved to the calendar's time zone before its date is taken; near
        // midnight the same moment falls on different days in different zones.
        const QDate due = invoice->dueDate->toDateTime().toTimeZone(m_model.calendar().zone).date();
        const QString caption = u"due "_s + m_model.dayText(due);
        const ThemeColor colour = invoice->status == Invoice::InvoiceStatus::overdue
                                      ? ThemeV2::redText()
                                      : ThemeV2::text3();
        right = paintTrailing(p, right - 12, row, caption.toUpper(), capsFont(),
                              colour.resolved(scheme));
    }
    right = paintPill(p, right - 10, midY, rawValue(invoice->status), statusStyle(invoice->status),
                      scheme);
    if (invoice->project && !invoice->project->isEmpty())
        right = paintPill(p, right - 6, midY, *invoice->project, PillStyle::project, scheme);

    // Pads to at least three digits without cutting longer numbers: 7 gives #007 and 1234 gives
    // #1234.
    const QString number = u"#"_s + QString::asprintf("%03d", invoice->invoiceNumber);
    p.setFont(capsFont());
    p.setPen(ThemeV2::text3().resolved(scheme));
    const qreal numberWidth = QFontMetricsF(capsFont()).horizontalAdvance(number) + 2;
    p.drawText(QRectF(row.left(), row.top(), numberWidth, row.height()),
               Qt::AlignLeft | Qt::AlignVCenter, number);
    // The name starts 10 after the number and stops 12 before the leftmost pill. With the row
    // starting at 12, a number 30 wide and right at 200, it runs from 52 to 188. On a narrow row
    // the width is held at 0 instead of turning negative.
    const QRectF name(row.left() + numberWidth + 10, row.top(),
                      std::max<qreal>(0, right - 12 - row.left() - numberWidth - 10), row.height());
    p.setFont(ThemeV2::font(13));
    p.setPen(ThemeV2::text2().resolved(scheme));
    p.drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(p.font()).elidedText(invoice->clientName, Qt::ElideRight, name.width()));
}

bool InvoiceRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                     const QStyleOptionViewItem&, const QModelIndex& index)
{
    if (!isLeftRelease(event))
        return false;
    if (const Invoice* invoice = recordAt<InvoiceListModel>(index)) {
        // The id is copied before the signal, since a slot may change the model and leave the
        // invoice pointer dangling.
        const QUuid id = invoice->id;
        emit rowClicked(id);
        return true;
    }
    return false;
}

LedgerListModel::~LedgerListModel() = default;

// Counts both lists, so moving a kept row from m_rows to m_tail in the middle of an update leaves
// the count as it was. Rows have no children, hence 0 for a valid parent.
int LedgerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size() + m_tail.size());
}

// The test for a negative row comes before the cast to an unsigned size, which would turn -1 into
// a huge number.
QModelIndex LedgerListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0 || parent.isValid()
        || std::size_t(row) >= m_rows.size() + m_tail.size())
        return {};
    return createIndex(row, column);
}

// The tail is stored bottom row first and so is read backwards. With m_rows {2, 5} and m_tail {9,
// 7}, rows 0 to 3 give slots 2, 5, 7 and 9. The row must be in range; it is not checked here.
qint32 LedgerListModel::slotAt(int row) const
{
    const auto r = std::size_t(row);
    return r < m_rows.size() ? m_rows[r] : m_tail[m_tail.size() - 1 - (r - m_rows.size())];
}

// A negative slot is a complement and reads the table before. Complement is used and not minus
// because slot 0 must be markable too: ~0 is -1, and ~(-1) is 0 again.
const LedgerListRow& LedgerListModel::rowOfSlot(qint32 slot) const
{
    return slot >= 0 ? m_table->row(slot) : m_previous->row(~slot);
}

const LedgerListRow& LedgerListModel::recordAt(int row) const
{
    return rowOfSlot(slotAt(row));
}

QVariant LedgerListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qint32 slot = slotAt(index.row());
    // The id follows the same rule as the row itself: a row still marked during an update reads
    // its id from the table before.
    if (role == IdRole)
        return slot >= 0 ? m_table->id(slot) : m_previous->id(~slot);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const LedgerListRow& row = rowOfSlot(slot);
        if (row.kind == LedgerListRow::Kind::header)
            return row.title;
        return QString(row.title + u", "_s + row.amountText + u", "_s + row.dateText);
    }
    return {};
}

// A null table is acceptable only with no slots, because ids are read through it as soon as there
// is a slot to match.
void LedgerListModel::setRows(const LedgerRows& rows)
{
    const std::shared_ptr<const LedgerRowTable>& table = rows.table();
    std::vector<qint32> next = rows.shownSlots();
    if (table && table->mayRepeatIds()) {
        // The first row of an id stands for it, as in every record list.
        QSet<QUuid> seen;
        std::vector<qint32> first;
        first.reserve(next.size());
        for (const qint32 slot : next) {
            // The set grows only when the id is new, so comparing sizes around the insert tells a
            // first row from a repeat with a single lookup.
            const qsizetype known = seen.size();
            seen.insert(table->id(slot));
            if (seen.size() > known)
                first.push_back(slot);
        }
        next = std::move(first);
    }
    // Looks for a neighbouring pair that does not rise, so the order has to be strict: {1, 4, 6}
    // passes and {1, 4, 4} does not. An empty list or a single slot passes.
    const bool ascending =
        std::adjacent_find(next.begin(), next.end(), std::greater_equal<>()) == next.end();
    if (m_rows.empty()) {
        m_table = table;
        m_ascending = ascending;
        // An empty insertion must not be announced: its last row would be -1.
        if (next.empty())
            return;
        beginInsertRows({}, 0, int(next.size()) - 1);
        m_rows = std::move(next);
        endInsertRows();
        return;
    }
    // Slots can be compared directly only when they index the same table, and the ordered walk
    // needs both lists to ascend. A new table or another sort order goes by id.
    if (table == m_table && m_ascending && ascending)
        takeInOrder(next);
    else
        takeById(table, next);
    // Set last, since the choice above needs to know how the old list was ordered.
    m_ascending = ascending;
}

namespace {

// Runs of rows that go and of rows that come between two ascending lists of slots: a run of
// either is ended only by a row that stays.
int runsBetween(const std::vector<qint32>& from, const std::vector<qint32>& to)
{
    int runs = 0;
    bool going = false;
    bool coming = false;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < from.size() || j < to.size()) {
        // Each end test stands before the element it guards, so neither list is read past its end
        // once the other is the longer.
        if (j == to.size() || (i < from.size() && from[i] < to[j])) {
            runs += going ? 0 : 1;
            going = true;
            ++i;
        } else if (i == from.size() || to[j] < from[i]) {
            runs += coming ? 0 : 1;
            coming = true;
            ++j;
        } else {
            going = false;
            coming = false;
            ++i;
            ++j;
        }
    }
    return runs;
}

} // namespace

// Replaces the whole list under a single layout change. It needs next to ascend, for the binary
// search, and m_tail to be empty, since only m_rows is consulted.
void LedgerListModel::takeAsOneLayout(const std::vector<qint32>& next)
{
    emit layoutAboutToBeChanged();
    // Held indexes follow their rows; a row that goes takes its index with it.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex& index : persistent) {
        int to = -1;
        if (index.isValid() && std::size_t(index.row()) < m_rows.size()) {
            const qint32 slot = m_rows[std::size_t(index.row())];
            // With m_rows {2, 5, 8} and next {5, 8, 9}, an index on row 1 holds slot 5 and moves
            // to row 0. One on row 0 holds slot 2, which the search does not find, so it becomes
            // invalid.
            const auto at = std::lower_bound(next.begin(), next.end(), slot);
            if (at != next.end() && *at == slot)
                to = int(at - next.begin());
        }
        moved.append(to >= 0 ? createIndex(to, index.column()) : QModelIndex());
    }
    changePersistentIndexList(persistent, moved);
    // Replaced only after the mapping, which reads the old slots by their old rows.
    m_rows = next;
    emit layoutChanged();
}

// Example: from {1, 3, 4, 7} to {3, 7, 9}. Going up, 7 waits in the tail, row 2 (slot 4) is
// removed, 3 waits, and row 0 (slot 1) is removed. Going down, 3 and 7 come back and 9 is inserted
// at row 2.
void LedgerListModel::takeInOrder(const std::vector<qint32>& next)
{
    // A search keystroke hides or shows rows in many runs: announced one by one, each would cost
    // assistive technology a walk of the list.
    if (runsBetween(m_rows, next) > maxSingleRuns) {
        takeAsOneLayout(next);
        return;
    }
    // Both lists ascend: a row stays or goes by one walk down both. Removals go last run
    // first; the rows kept below a run wait in the tail.
    m_tail.clear();
    m_tail.reserve(std::min(m_rows.size(), next.size()));
    std::size_t j = next.size();
    // Here j counts the new slots not yet passed, and it only falls. The answers are right only
    // while slots are asked about in descending order; asking twice about the same slot is fine,
    // as a match does not use it up.
    const auto kept = [&](qint32 slot) {
        while (j > 0 && next[j - 1] > slot)
            --j;
        return j > 0 && next[j - 1] == slot;
    };
    while (!m_rows.empty()) {
        // Shifting a row to the tail needs no announcement: slotAt still finds it at the same row
        // number.
        if (kept(m_rows.back())) {
            m_tail.push_back(m_rows.back());
            m_rows.pop_back();
            --j;
            continue;
        }
        // Stretches the run upwards to just below the next kept row. That row is tested again on
        // the next turn, which is where it is taken.
        std::size_t first = m_rows.size() - 1;
        while (first > 0 && !kept(m_rows[first - 1]))
            --first;
        // Rows above the run keep their numbers, and those below sit in the tail, so cutting the
        // end off m_rows removes exactly the announced range.
        beginRemoveRows({}, int(first), int(m_rows.size()) - 1);
        m_rows.resize(first);
        endRemoveRows();
    }
    // Insertions in runs at their final rows, the kept rows taken back from the tail between.
    m_rows.reserve(next.size());
    for (std::size_t row = 0; row < next.size();) {
        if (!m_tail.empty() && m_tail.back() == next[row]) {
            m_rows.push_back(m_tail.back());
            m_tail.pop_back();
            ++row;
            continue;
        }
        // The run ends before the next waiting kept row, or at the end of the list when none
        // waits.
        std::size_t last = row;
        while (last + 1 < next.size() && (m_tail.empty() || m_tail.back() != next[last + 1]))
            ++last;
        beginInsertRows({}, int(row), int(last));
        // At this point m_rows holds exactly row entries, so appending puts the run at its
        // announced place, ahead of the rows in the tail, without shifting them.
        m_rows.insert(m_rows.end(), next.begin() + qsizetype(row),
                      next.begin() + qsizetype(last) + 1);
        endInsertRows();
        row = last + 1;
    }
}

// For the length of the update, rows that were already shown carry complemented slots and read the
// old table, while inserted ones carry plain slots and read the new one. That keeps every row
// readable at each step.
void LedgerListModel::takeById(const std::shared_ptr<const LedgerRowTable>& table,
                               const std::vector<qint32>& next)
{
    // The old ids have to be collected before m_table is replaced and the slots are complemented
    // below.
    QList<QUuid> current;
    current.reserve(qsizetype(m_rows.size()));
    for (const qint32 slot : m_rows)
        current.append(m_table->id(slot));
    QList<QUuid> nextIds;
    nextIds.reserve(qsizetype(next.size()));
    for (const qint32 slot : next)
        nextIds.append(table->id(slot));
    // Kept rows read the table before until they stand in their new places.
    m_previous = m_table;
    m_table = table;
    for (qint32& slot : m_rows)
        slot = ~slot;

    // Applies each step to the slots alone and announces nothing itself. It works on m_rows by
    // reference, so lookups see each step's result at once.
    struct SlotSteps final : Steps
    {
        std::vector<qint32>& rows;
        const std::vector<qint32>& next;
        SlotSteps(std::vector<qint32>& r, const std::vector<qint32>& n)
            : rows(r)
            , next(n)
        {}
        void remove(int first, int last) override
        {
            // The last row is inclusive, while erase wants the position after it, hence the 1.
            rows.erase(rows.begin() + first, rows.begin() + last + 1);
        }
        // Here to is the row's final position, not a gap to drop it into. On {a, b, c, d}, moving
        // 0 to 2 gives {b, c, a, d}, and moving 3 to 1 gives {a, d, b, c}.
        void move(int from, int to) override
        {
            if (from < to)
                std::rotate(rows.begin() + from, rows.begin() + from + 1, rows.begin() + to + 1);
            else
                std::rotate(rows.begin() + to, rows.begin() + from, rows.begin() + from + 1);
        }
        // Entry n names the old row that ends up at row n: {2, 0, 1} turns {a, b, c} into {c, a,
        // b}.
        void reorder(const std::vector<int>& oldRowOfNewRow) override
        {
            std::vector<qint32> reordered;
            reordered.reserve(oldRowOfNewRow.size());
            for (const int oldRow : oldRowOfNewRow)
                reordered.push_back(rows[std::size_t(oldRow)]);
            rows = std::move(reordered);
        }
        void insert(int row, int newIndex) override
        {
            rows.insert(rows.begin() + row, next[std::size_t(newIndex)]);
        }
    } steps(m_rows, next);
    // When the ids and their order are equal nothing has to move, and only the content check below
    // remains.
    if (current != nextIds)
        applyOrder(current, nextIds, steps);

    // Every row now stands where it shows; the kept ones take their new slot, announced where
    // they read otherwise.
    std::vector<int> changed;
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const qint32 slot = m_rows[row];
        // A slot of 0 or more was inserted in this update and has read the new table from the
        // start, so only kept rows are compared. This must come before the slot is overwritten,
        // which loses the old one.
        if (slot < 0 && !m_previous->sameShown(~slot, *m_table, next[row]))
            changed.push_back(int(row));
        m_rows[row] = next[row];
    }
    // The old table may go only now, when no complemented slot is left to read it. The changes are
    // announced after that, so listeners read the new content.
    m_previous.reset();
    emitChangedRuns(changed);
}

// Expects the full row rectangle, not the inset one. For a row 600 wide and 48 high at the origin,
// the button covers 416 to 438 across and 13 to 35 down. Without a receipt the result is an empty
// rectangle, which contains no point.
QRectF ledgerReceiptRect(const LedgerListRow& row, const QRectF& rect)
{
    if (!row.receiptPath)
        return {};
    // Left of the date and amount, which take a fixed share of the row's end.
    return QRectF(rect.right() - 12 - 150 - 22, rect.center().y() - 11, 22, 22);
}

LedgerRowDelegate::LedgerRowDelegate(QObject* parent)
    : RecordRowDelegate(rowHeight, parent)
{}

LedgerRowDelegate::~LedgerRowDelegate() = default;

void LedgerRowDelegate::paintRow(QPainter& p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const LedgerListRow* row = recordAt<LedgerListModel>(index);
    if (!row)
        return;
    // Once per row: finding the appearance walks the widget's parents.
    const ColorScheme scheme = ThemeV2::scheme(option.widget);
    if (row->kind == LedgerListRow::Kind::header) {
        // The heading sits low in its row: the space above parts it from the month before.
        const QRectF band(option.rect.left() + 4, option.rect.bottom() - 20,
                          option.rect.width() - 8, 16);
        const QFont font = ThemeV2::trackedFont(10, QFont::DemiBold, 0.6);
        const QString title = row->title.toUpper();
        p.setFont(font);
        p.setPen(ThemeV2::text3().resolved(scheme));
        p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
        const qreal start = band.left() + QFontMetricsF(font).horizontalAdvance(title) + 8;
        // A title that fills the band leaves no room for the line, which is then skipped.
        if (band.right() > start) {
            p.setPen(QPen(ThemeV2::line().resolved(scheme), ThemeV2::hairlineWidth(option.widget)));
            p.drawLine(QPointF(start, band.center().y()), QPointF(band.right(), band.center().y()));
        }
        return;
    }

    const QRectF rect = QRectF(option.rect).adjusted(12, 0, -12, 0);
    const qreal midY = rect.center().y();
    const ThemeColor tint = row->isIncome ? ThemeV2::accent() : ThemeV2::text3();
    const QRectF circle(rect.left(), midY - 12, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(tint.at(0.13).resolved(scheme));
    p.drawEllipse(circle);
    SymbolIcon::paint(p, circle.adjusted(7.5, 7.5, -7.5, -7.5),
                      row->isIncome ? u"arrow.down.left" : u"arrow.up.right",
                      (row->isIncome ? ThemeV2::accent() : ThemeV2::text2()).resolved(scheme));

    qreal right =
        paintTrailing(p, rect.right(), rect, row->amountText, ThemeV2::font(13, QFont::DemiBold),
                      (row->isIncome ? ThemeV2::accentText() : ThemeV2::text1()).resolved(scheme));
    // The date ends at least 96 from the right, so dates line up under each other beside short
    // amounts. With the edge at 588, an amount 50 wide leaves the date ending at 492; one 120 wide
    // pushes it to 456.
    right = paintTrailing(p, std::min(right - 12, rect.right() - 96), rect, row->dateText.toUpper(),
                          capsFont(), ThemeV2::text3().resolved(scheme));
    // Takes option.rect, as the click and tooltip handlers do, so that the drawn button and its
    // active area coincide.
    const QRectF receipt = ledgerReceiptRect(*row, option.rect);
    if (!receipt.isEmpty()) {
        SymbolIcon::paint(p, receipt.adjusted(6, 6, -6, -6), u"paperclip",
                          ThemeV2::accent().at(0.8).resolved(scheme));
        right = receipt.left();
    } else {
        // Without a receipt the same share is still kept free, so the pieces further left begin no
        // nearer the end than 150. A longer date or amount moves them further in.
        right = std::min(right, rect.right() - 150);
    }
    if (row->personal)
        right = paintTrailing(p, right - 10, rect, MoneyText::personal().toUpper(), capsFont(),
                              ThemeV2::text3().resolved(scheme));
    if (!row->isIncome && !row->categoryLabel.isEmpty())
        right = paintPill(p, right - 10, midY, row->categoryLabel, PillStyle::client, scheme);

    const qreal textLeft = circle.right() + 12;
    const qreal textWidth = std::max<qreal>(0, right - 12 - textLeft);
    const QFont titleFont = ThemeV2::font(13);
    const QFont subFont = ThemeV2::font(11);
    const bool hasSubtitle = !row->subtitle.isEmpty();
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    const qreal subHeight = QFontMetricsF(subFont).height();
    // Centres title and subtitle as one block. With heights of 16 and 14 and the gap of 2, the
    // block is 32 high and starts 16 above the middle; a title alone is centred by itself.
    const qreal blockTop =
        midY - (hasSubtitle ? (titleHeight + 2 + subHeight) / 2 : titleHeight / 2);
    p.setFont(titleFont);
    p.setPen(ThemeV2::text2().resolved(scheme));
    p.drawText(QRectF(textLeft, blockTop, textWidth, titleHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(titleFont).elidedText(row->title, Qt::ElideRight, textWidth));
    if (hasSubtitle) {
        QString subtitle = row->subtitle;
        // Line breaks become spaces, so a subtitle of several lines reads on within its single
        // line.
        subtitle.replace(u'\n', u' ');
        p.setFont(subFont);
        p.setPen(ThemeV2::text3().resolved(scheme));
        p.drawText(QRectF(textLeft, blockTop + titleHeight + 2, textWidth, subHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(subFont).elidedText(subtitle, Qt::ElideRight, textWidth));
    }
}

bool LedgerRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!isLeftRelease(event))
        return false;
    const LedgerListRow* row = recordAt<LedgerListModel>(index);
    // A heading leaves the event unhandled, so clicking it emits neither signal.
    if (!row || row->kind == LedgerListRow::Kind::header)
        return false;
    // Copied before emitting, for the same reason as in the invoice rows: a slot may replace the
    // table this row lives in.
    const QUuid id = row->id;
    const bool income = row->isIncome;
    const QRectF receipt = ledgerReceiptRect(*row, option.rect);
    // The receipt is tested first and returns at once, so a click on it does not also count as a
    // click on the row.
    if (!receipt.isEmpty() && receipt.contains(static_cast<QMouseEvent*>(event)->position())) {
        const QString path = *row->receiptPath;
        emit receiptClicked(path);
        return true;
    }
    emit rowClicked(id, income);
    return true;
}

bool LedgerRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const LedgerListRow* row = recordAt<LedgerListModel>(index);
    // Only a tooltip request over the receipt button is answered here. Other requests, and rows
    // without a receipt, go to the base class.
    if (row && event->type() == QEvent::ToolTip
        && ledgerReceiptRect(*row, option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), MoneyText::viewReceipt(), view);
        return true;
    }
    return RecordRowDelegate::helpEvent(event, view, option, index);
}
