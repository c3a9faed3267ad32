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
QCoro::Task<> sendInBatches(QString table, QUuid userId, QList<Row> rows, QList<QUuid> ids,
                            std::weak_ptr<StoreSyncAcks> acks, qsizetype size)
{
    for (qsizetype start = 0; start < rows.size(); start += size) {
        const std::optional<SupabaseManager::AuthenticatedRequestContext> session =
            SupabaseManager::authenticatedRequestContext();
        if (!session || session->userId != userId)
            co_return;
        const qsizetype end = std::min(rows.size(), start + size);
        const BackendStatus status =
            co_await SupabaseManager::insertBatch(table, rows.mid(start, end - start));
        if (status) {
            if (const std::shared_ptr<StoreSyncAcks> kept = acks.lock())
                kept->acknowledge(ids.mid(start, end - start));
            continue;
        }
        // No network: batches are never queued; the next sync finds these records missing.
        if (status.error().isTransport())
            co_return;
        for (qsizetype i = start; i < end; ++i) {
            const std::optional<SupabaseManager::AuthenticatedRequestContext> now =
                SupabaseManager::authenticatedRequestContext();
            if (!now || now->userId != userId)
                co_return;
            QList<QUuid> one{ids.at(i)};
            const BackendStatus sent = co_await StoreRemote::acknowledging(
                StoreRemote::insert(table, rows.at(i)), acks, std::move(one));
            // The network went meanwhile: the next sync finds the rest missing.
            if (!sent && sent.error().isTransport())
                co_return;
        }
    }
}

} // namespace

QCoro::Task<BackendStatus> StoreRemote::acknowledging(QCoro::Task<BackendStatus> write,
                                                      std::weak_ptr<StoreSyncAcks> acks,
                                                      QList<QUuid> ids, bool forget)
{
    BackendStatus status = co_await std::move(write);
    if (status) {
        if (const std::shared_ptr<StoreSyncAcks> kept = acks.lock()) {
            if (!forget) {
                kept->acknowledge(ids);
            } else {
                for (const QUuid& id : std::as_const(ids))
                    kept->forget(id);
            }
        }
    }
    co_return status;
}

template <typename Record>
RecordWrites<Record>::RecordWrites(const char16_t* table, const Clock& clock, RemoteDeletes deletes)
    : m_table(QString::fromUtf16(table))
    , m_clock(clock)
    , m_deletes(deletes)
    , m_acks(std::make_shared<StoreSyncAcks>())
{}

template <typename Record>
void RecordWrites<Record>::keepAcknowledgementsIn(const QString& folder)
{
    m_acks = StoreSyncAcks::forTable(folder, m_table);
}

template <typename Record>
void RecordWrites<Record>::insert(const std::optional<QUuid>& userId, const Record& record)
{
    if (!userId)
        return;
    if (auto row = rowToSend(WorkRows::toRow(record, *userId, m_clock)))
        m_work.start(StoreRemote::acknowledging(StoreRemote::insert(m_table, std::move(*row)),
                                                m_acks, {record.id}));
}

template <typename Record>
void RecordWrites<Record>::update(const std::optional<QUuid>& userId, const Record& record)
{
    if (!userId)
        return;
    if (auto row = rowToSend(WorkRows::toRow(record, *userId, m_clock)))
        m_work.start(StoreRemote::acknowledging(
            SupabaseManager::update(m_table, record.id, std::move(*row)), m_acks, {record.id}));
}

template <typename Record>
void RecordWrites<Record>::remove(const std::optional<QUuid>& userId, const QUuid& id)
{
    if (!userId && m_deletes == RemoteDeletes::whenSignedIn)
        return;
    m_work.start(
        StoreRemote::acknowledging(SupabaseManager::softDelete(m_table, id), m_acks, {id}, true));
}

template <typename Record>
QList<Record> RecordWrites<Record>::discardUnsent(const QList<Record>& records,
                                                  const QList<SyncOutbox::Op>& discarded)
{
    return StoreSync::discardUnsent(*m_acks, m_table, records, discarded);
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
    QList<Row> rows;
    QList<QUuid> ids;
    rows.reserve(records.size());
    ids.reserve(records.size());
    for (const Record& record : records) {
        if (auto row = rowToSend(WorkRows::toRow(record, *userId, m_clock))) {
            rows.append(std::move(*row));
            ids.append(record.id);
        }
    }
    if (!rows.isEmpty())
        m_work.start(sendInBatches(m_table, *userId, std::move(rows), std::move(ids), m_acks,
                                   insertBatchSize));
}

template class RecordWrites<CalendarEventItem>;
template class RecordWrites<Client>;
template class RecordWrites<Expense>;
template class RecordWrites<FreelanceTask>;
template class RecordWrites<Project>;
template class RecordWrites<TimeEntry>;

// Recurring templates go up one request each, never as a batch.
template RecordWrites<RecurringInvoice>::RecordWrites(const char16_t*, const Clock&, RemoteDeletes);
template void RecordWrites<RecurringInvoice>::insert(const std::optional<QUuid>&,
                                                     const RecurringInvoice&);
template void RecordWrites<RecurringInvoice>::update(const std::optional<QUuid>&,
                                                     const RecurringInvoice&);
template void RecordWrites<RecurringInvoice>::remove(const std::optional<QUuid>&, const QUuid&);
template void RecordWrites<RecurringInvoice>::keepAcknowledgementsIn(const QString&);
template QList<RecurringInvoice>
RecordWrites<RecurringInvoice>::discardUnsent(const QList<RecurringInvoice>&,
                                              const QList<SyncOutbox::Op>&);
template void RecordWrites<RecurringInvoice>::insertMany(const std::optional<QUuid>&,
                                                         const QList<RecurringInvoice>&);
