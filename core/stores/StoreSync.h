#pragma once

#include "stores/MoneyChecks.h"
#include "stores/StoreMerge.h"
#include "stores/StoreRemote.h"

#include <QPointer>

#include <optional>

// The steps of a store's sync that the stores take alike: the fetch for the user who asked,
// the records of the live rows, the newer-wins merge with what it sends back, and the first
// upload as one batch. Each store keeps what its own rules make different: its tombstone
// pass, its order, which of these steps it takes. Included by the stores' sources only.
namespace StoreSync {

// Whether a fetch that failed is logged ("<store> sync error: …") or passed over quietly.
enum class Failure
{
    quiet,
    logged,
};

// The table's rows for the user signed in now. Nothing when nobody is signed in, while the
// session has no access token (after an offline launch, until it is renewed), when the fetch
// failed, or when the store went or its user changed while it waited: the reply belongs to the
// account that asked for it.
template <typename Row, typename Store>
QCoro::Task<std::optional<QList<Row>>> fetchForUser(Store* store, QString table, QString query,
                                                    QString storeName,
                                                    Failure failure = Failure::quiet)
{
    const std::optional<QUuid> userId = store->userId();
    if (!userId || !SupabaseManager::hasAccessToken())
        co_return std::nullopt;
    QPointer<Store> self(store);
    BackendResult<QList<Row>> rows =
        co_await StoreRemote::fetchRows<Row>(std::move(table), std::move(query), storeName);
    if (!self || self->userId() != userId)
        co_return std::nullopt;
    if (!rows) {
        if (failure == Failure::logged)
            qWarning().noquote() << storeName + QStringLiteral(" sync error: ")
                                        + rows.error().description();
        co_return std::nullopt;
    }
    co_return std::move(rows).value();
}

// The whole table as fetchForUser() gives it, split into the tombstoned ids and the live rows.
template <typename Row, typename Store>
QCoro::Task<std::optional<StoreMerge::SplitRows<Row>>>
fetchLive(Store* store, QString table, QString storeName, Failure failure = Failure::quiet)
{
    const std::optional<QList<Row>> rows = co_await fetchForUser<Row>(
        store, std::move(table), QStringLiteral("select=*"), std::move(storeName), failure);
    if (!rows)
        co_return std::nullopt;
    co_return StoreMerge::splitTombstones(*rows);
}

// The records of the rows, in their order.
template <typename Record, typename Row, typename ToRecord>
QList<Record> records(const QList<Row>& rows, ToRecord toRecord)
{
    QList<Record> out;
    out.reserve(rows.size());
    for (const Row& row : rows)
        out.append(toRecord(row));
    return out;
}

// As records(), less those whose amounts or dates the money checks refuse; each one left out
// logs `skipped`.
template <typename Record, typename Row, typename ToRecord>
QList<Record> saneRecords(const QList<Row>& rows, ToRecord toRecord, const QString& skipped)
{
    QList<Record> out;
    out.reserve(rows.size());
    for (const Row& row : rows) {
        Record record = toRecord(row);
        if (!MoneyChecks::isSane(record)) {
            qWarning().noquote() << skipped;
            continue;
        }
        out.append(std::move(record));
    }
    return out;
}

// The local list less the tombstoned records, or nothing when it held none of them.
template <typename T>
std::optional<QList<T>> withoutTombstoned(const QList<T>& local, const QSet<QUuid>& deletedIds)
{
    if (deletedIds.isEmpty())
        return std::nullopt;
    bool removed = false;
    QList<T> remaining = StoreMerge::withoutIds(local, deletedIds, &removed);
    if (!removed)
        return std::nullopt;
    return remaining;
}

// A store that keeps its local-only records to itself: the merge sends none of them.
struct KeepLocalOnly
{
};

// The newer-wins merge; each local copy newer than its row is sent back through `update`,
// then each record the table lacks through `insert`, unless the store keeps those.
template <typename T, typename Update, typename Insert = KeepLocalOnly>
StoreMerge::Outcome<T> mergeAndPush(const QList<T>& local, const QList<T>& remote,
                                    const QSet<QUuid>& deletedIds, Update update,
                                    Insert insert = {})
{
    StoreMerge::Outcome<T> outcome = StoreMerge::newerWins(local, remote, deletedIds);
    for (const T& record : std::as_const(outcome.pushBack))
        update(record);
    if constexpr (!std::is_same_v<Insert, KeepLocalOnly>) {
        for (const T& record : std::as_const(outcome.localOnly))
            insert(record);
    }
    return outcome;
}

// mergeAndPush() for a store whose records go to its table as they are: the records the table
// lacks (never uploaded, refused, or lost by the server) are inserted for the user signed in,
// in batches where the table takes them.
template <typename T, typename Update>
StoreMerge::Outcome<T> mergeAndPushAll(RecordWrites<T>& writes, const std::optional<QUuid>& userId,
                                       const QList<T>& local, const QList<T>& remote,
                                       const QSet<QUuid>& deletedIds, Update update)
{
    StoreMerge::Outcome<T> outcome = mergeAndPush(local, remote, deletedIds, update);
    writes.insertMany(userId, outcome.localOnly);
    return outcome;
}

// The first upload of a store's records, as one batch; nothing while signed out or when there
// is nothing to send.
template <typename Record, typename ToRow>
void insertBatch(RemoteWork& work, const QString& table, const std::optional<QUuid>& userId,
                 const QList<Record>& records, ToRow toRow)
{
    if (!userId || records.isEmpty())
        return;
    using Row = decltype(toRow(records.first(), *userId));
    QList<Row> rows;
    rows.reserve(records.size());
    for (const Record& record : records)
        rows.append(toRow(record, *userId));
    work.start(SupabaseManager::insertBatch(table, std::move(rows)));
}

} // namespace StoreSync
