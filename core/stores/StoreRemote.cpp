#include "stores/StoreRemote.h"

#include "stores/StoreSync.h"
#include "stores/WorkRows.h"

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

} // namespace

template <typename Record>
RecordWrites<Record>::RecordWrites(const char16_t* table, const Clock& clock, RemoteDeletes deletes)
    : m_table(QString::fromUtf16(table))
    , m_clock(clock)
    , m_deletes(deletes)
{}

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
    if (!userId && m_deletes == RemoteDeletes::whenSignedIn)
        return;
    m_work.start(SupabaseManager::softDelete(m_table, id));
}

template <typename Record>
void RecordWrites<Record>::insertAll(const std::optional<QUuid>& userId,
                                     const QList<Record>& records)
{
    StoreSync::insertBatch(m_work, m_table, userId, records,
                           [this](const Record& record, const QUuid& user) {
                               return WorkRows::toRow(record, user, m_clock);
                           });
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
