/*
 * Turns store records into table rows and starts the requests that carry them, without waiting for
 * replies. Inserts and updates make their row at once from the record, the user id and the clock,
 * then hand a coroutine to m_work, which counts it until it ends. Larger inserts run as one
 * coroutine that sends batch after batch and falls back to single inserts when a batch is refused.
 * The template bodies live here, so a new record type needs its instantiation at the end.
 */
#include "stores/StoreRemote.h"

#include "stores/StoreSync.h"
#include "stores/WorkRows.h"

#include <algorithm>
#include <type_traits>

namespace {

// The row as sent; a row that could not be made is not sent at all.
template <typename Row>
std::optional<Row> rowToSend(Row row)
{
    return row;
}

// Takes conversions that can fail. As the more specialised template it is preferred for a Result,
// which the plain overload would otherwise wrap as if it were the row.
template <typename Row>
std::optional<Row> rowToSend(Result<Row> row)
{
    if (!row)
        return std::nullopt;
    return std::move(row).value();
}

// Only these tables take batches: events and templates go up one request each.
template <typename Record>
constexpr bool sentInBatches =
    !std::is_same_v<Record, CalendarEventItem> && !std::is_same_v<Record, RecurringInvoice>;

// The batches one after the other, for as long as the rows' user is the one signed in.
template <typename Row>
QCoro::Task<> sendInBatches(QString table, QUuid userId, QList<Row> rows, qsizetype size)
{
    // The parameters are held by value because this coroutine outlives the call that started it;
    // references could dangle after the first suspension.
    for (qsizetype start = 0; start < rows.size(); start += size) {
        // The user can change while a request is awaited, so the session is read again before each
        // batch: rows made for one user must not go up in another's session.
        const std::optional<SupabaseManager::AuthenticatedRequestContext> session =
            SupabaseManager::authenticatedRequestContext();
        if (!session || session->userId != userId)
            co_return;
        // With 1200 rows and a size of 500 the ranges are [0, 500), [500, 1000) and [1000, 1200).
        const qsizetype end = std::min(rows.size(), start + size);
        const BackendStatus status =
            co_await SupabaseManager::insertBatch(table, rows.mid(start, end - start));
        if (status)
            continue;
        // No network: batches are never queued; the next sync finds these records missing.
        if (status.error().isTransport())
            co_return;
        // A row refused on its own is passed over and the loop goes on. A transport failure or a
        // change of user ends the whole coroutine, later batches included.
        for (qsizetype i = start; i < end; ++i) {
            const std::optional<SupabaseManager::AuthenticatedRequestContext> now =
                SupabaseManager::authenticatedRequestContext();
            if (!now || now->userId != userId)
                co_return;
            const BackendStatus sent = co_await StoreRemote::insert(table, rows.at(i));
            // The network went meanwhile: the next sync finds the rest missing.
            if (!sent && sent.error().isTransport())
                co_return;
        }
    }
}

} // namespace

template <typename Record>
RecordWrites<Record>::RecordWrites(const char16_t* table, const Clock& clock, RemoteDeletes deletes)
    : m_table(QString::fromUtf16(table))
    , m_clock(clock)
    , m_deletes(deletes)
    , m_discards(std::make_shared<StoreDiscards>())
{}

template <typename Record>
void RecordWrites<Record>::keepDiscardsIn(const QString& folder)
{
    // Replaces the object, so ids held only in the previous one are not carried over, and a
    // reference taken earlier from discards() may dangle. Call it before either exists.
    m_discards = StoreDiscards::forTable(folder, m_table);
}

template <typename Record>
void RecordWrites<Record>::insert(const std::optional<QUuid>& userId, const Record& record)
{
    if (!userId)
        return;
    if (auto row = rowToSend(WorkRows::toRow(record, *userId, m_clock)))
        m_work.start(StoreRemote::insert(m_table, std::move(*row)));
}

template <typename Record>
void RecordWrites<Record>::update(const std::optional<QUuid>& userId, const Record& record)
{
    if (!userId)
        return;
    if (auto row = rowToSend(WorkRows::toRow(record, *userId, m_clock)))
        m_work.start(SupabaseManager::update(m_table, record.id, std::move(*row)));
}

template <typename Record>
void RecordWrites<Record>::remove(const std::optional<QUuid>& userId, const QUuid& id)
{
    // A delete needs only the id, not a row made for a user, so it can start with nobody signed in
    // when the store was made with RemoteDeletes::always.
    if (!userId && m_deletes == RemoteDeletes::whenSignedIn)
        return;
    m_work.start(SupabaseManager::softDelete(m_table, id));
}

template <typename Record>
QList<Record> RecordWrites<Record>::discardUnsent(const QList<Record>& records,
                                                  const QList<SyncOutbox::Op>& discarded)
{
    return StoreSync::discardUnsent(*m_discards, m_table, records, discarded);
}

template <typename Record>
void RecordWrites<Record>::insertMany(const std::optional<QUuid>& userId,
                                      const QList<Record>& records)
{
    if (!userId)
        return;
    if (!sentInBatches<Record> || records.size() == 1) {
        for (const Record& record : records)
            insert(userId, record);
        return;
    }
    using Row = typename decltype(rowToSend(
        WorkRows::toRow(records.first(), *userId, m_clock)))::value_type;
    // The call to records.first() above stands inside decltype and is never evaluated, so an empty
    // list gets this far without reading an element, and then starts nothing.
    QList<Row> rows;
    rows.reserve(records.size());
    for (const Record& record : records) {
        if (auto row = rowToSend(WorkRows::toRow(record, *userId, m_clock)))
            rows.append(std::move(*row));
    }
    // The whole series is one task to m_work: 1200 rows raise inFlight() by one until the last
    // batch is done.
    if (!rows.isEmpty())
        m_work.start(sendInBatches(m_table, *userId, std::move(rows), insertBatchSize));
}

template class RecordWrites<CalendarEventItem>;
template class RecordWrites<Client>;
template class RecordWrites<Expense>;
template class RecordWrites<FreelanceTask>;
template class RecordWrites<Project>;
template class RecordWrites<TimeEntry>;

// Recurring templates go up one request each, never as a batch.
template RecordWrites<RecurringInvoice>::RecordWrites(const char16_t*, const Clock&, RemoteDeletes);
// Members are instantiated one by one for this type, so another out-of-line member used with it
// needs its own line here, or linking fails.
template void RecordWrites<RecurringInvoice>::insert(const std::optional<QUuid>&,
                                                     const RecurringInvoice&);
template void RecordWrites<RecurringInvoice>::update(const std::optional<QUuid>&,
                                                     const RecurringInvoice&);
template void RecordWrites<RecurringInvoice>::remove(const std::optional<QUuid>&, const QUuid&);
template void RecordWrites<RecurringInvoice>::keepDiscardsIn(const QString&);
template QList<RecurringInvoice>
RecordWrites<RecurringInvoice>::discardUnsent(const QList<RecurringInvoice>&,
                                              const QList<SyncOutbox::Op>&);
template void RecordWrites<RecurringInvoice>::insertMany(const std::optional<QUuid>&,
                                                         const QList<RecurringInvoice>&);
