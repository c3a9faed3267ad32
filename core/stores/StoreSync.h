#pragma once

#include "backend/SyncOutbox.h"
#include "stores/MoneyChecks.h"
#include "stores/StoreDiscards.h"
#include "stores/StoreMerge.h"
#include "stores/StoreRemote.h"

#include <QPointer>

#include <optional>

// The steps of a store's sync that the stores take alike: the fetch for the user who asked,
// the records of the live rows, the newer-wins merge with what it sends back, and the first
// upload in batches. A record leaves a computer only by its tombstone or the user's own
// delete: one the table lacks is sent again, never taken for deleted elsewhere. Each store keeps
// what its own rules make different: its tombstone pass, its order, which of these steps it takes.
// Included by the stores' sources only.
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
QCoro::Task<std::optional<QList<Row>>>
fetchForUser(Store* store, QString table, QString query, QString storeName,
             Failure failure = Failure::quiet, qsizetype* skipped = nullptr)
{
    const std::optional<QUuid> userId = store->userId();
    if (!userId || !SupabaseManager::hasAccessToken())
        co_return std::nullopt;
    QPointer<Store> self(store);
    BackendResult<QList<Row>> rows = co_await StoreRemote::fetchRows<Row>(
        std::move(table), std::move(query), storeName, skipped);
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

// What a fetch of the whole table showed, beyond its live rows.
struct FetchFacts
{
    // Tombstoned rows, and rows whose tombstone this computer still has queued.
    QSet<QUuid> deletedIds;
    // Every live row the table holds, also those a store leaves out (out of range).
    QSet<QUuid> heldIds;
};

template <typename Row>
struct Fetched : FetchFacts
{
    QList<Row> live;
};

// The whole table as fetchForUser() gives it, read in pages by id, split into the tombstoned
// ids and the live rows.
template <typename Row, typename Store>
QCoro::Task<std::optional<Fetched<Row>>> fetchLive(Store* store, QString table, QString storeName,
                                                   Failure failure = Failure::quiet)
{
    const QString tableName = table;
    const std::optional<QList<Row>> rows =
        co_await fetchForUser<Row>(store, std::move(table), QStringLiteral("select=*&order=id.asc"),
                                   std::move(storeName), failure);
    if (!rows)
        co_return std::nullopt;
    StoreMerge::SplitRows<Row> split = StoreMerge::splitTombstones(*rows);
    Fetched<Row> out;
    out.deletedIds = std::move(split.deletedIds);
    // A delete still on its way is final here already: its row is not taken back meanwhile.
    const QSet<QUuid> queued = SyncOutbox::shared().queuedDeletes(tableName);
    out.live.reserve(split.live.size());
    for (Row& row : split.live) {
        if (queued.contains(row.id)) {
            out.deletedIds.insert(row.id);
            continue;
        }
        out.heldIds.insert(row.id);
        out.live.append(std::move(row));
    }
    co_return out;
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

// The newer-wins merge of a store that sends back what the table lacks. After a discard the
// server's copy wins over the local one of each record it touched. The records the table
// lacks, neither held nor tombstoned (never arrived, refused, or lost by the server), go
// through `insertMissing` as one list; each local copy newer than its row goes back through
// `update`.
template <typename T, typename Update, typename InsertMissing>
StoreMerge::Outcome<T> mergeAndSend(StoreDiscards& discards, const QList<T>& local,
                                    const QList<T>& remote, const FetchFacts& fetched,
                                    Update update, InsertMissing insertMissing)
{
    StoreMerge::Outcome<T> outcome = StoreMerge::newerWins(local, remote, fetched.deletedIds);
    if (discards.anyServerWins() && !outcome.pushBack.isEmpty()) {
        QHash<QUuid, const T*> rows;
        for (const T& row : remote)
            rows.insert(row.id, &row);
        QSet<QUuid> replaced;
        for (T& record : outcome.kept) {
            const auto found = rows.constFind(record.id);
            if (!discards.serverWins(record.id) || found == rows.cend()
                || !StoreMerge::isLater(record.updatedAt, (*found)->updatedAt))
                continue;
            T winner = **found;
            StoreMerge::keepLocalOnly(winner, record);
            record = std::move(winner);
            replaced.insert(record.id);
            outcome.changed = true;
        }
        outcome.pushBack = StoreMerge::withoutIds(outcome.pushBack, replaced);
    }
    for (const T& record : std::as_const(outcome.pushBack))
        update(record);
    // Held but left out of the merge (out of range): the server has it.
    const QList<T> missing = StoreMerge::picked(outcome.localOnly, [&fetched](const T& record) {
        return !fetched.heldIds.contains(record.id);
    });
    insertMissing(missing);
    discards.endServerWins();
    return outcome;
}

// mergeAndSend() for a store whose records go to its table as they are: the records the
// table lacks are inserted for the user signed in, in batches where the table takes them.
template <typename T, typename Update>
StoreMerge::Outcome<T> mergeAndPushAll(RecordWrites<T>& writes, const std::optional<QUuid>& userId,
                                       const QList<T>& local, const QList<T>& remote,
                                       const FetchFacts& fetched, Update update)
{
    return mergeAndSend(writes.discards(), local, remote, fetched, std::move(update),
                        [&](const QList<T>& missing) { writes.insertMany(userId, missing); });
}

// The empty-table migration: the local records less the tombstoned ones, of which those the
// table does not hold go through `insertAll` as one list. Returns the records kept.
template <typename T, typename InsertAll>
QList<T> migrateLocal(StoreDiscards& discards, const QList<T>& local, const FetchFacts& fetched,
                      InsertAll insertAll)
{
    QList<T> kept = StoreMerge::withoutIds(local, fetched.deletedIds);
    const QList<T> upload = StoreMerge::picked(
        kept, [&fetched](const T& record) { return !fetched.heldIds.contains(record.id); });
    insertAll(upload);
    discards.endServerWins();
    return kept;
}

// migrateLocal() for a store whose records go to its table as they are, uploaded as records
// the table lacks: in batches where the table takes them.
template <typename T>
QList<T> migrateAll(RecordWrites<T>& writes, const std::optional<QUuid>& userId,
                    const QList<T>& local, const FetchFacts& fetched)
{
    return migrateLocal(writes.discards(), local, fetched,
                        [&](const QList<T>& upload) { writes.insertMany(userId, upload); });
}

// "Sign out and discard" of the queued operations on the table: the records they created are
// dropped (one the server has after all comes back with the next sync), and the next merge
// takes the server's copy of the others they touched.
template <typename T>
QList<T> discardUnsent(StoreDiscards& discards, QStringView table, const QList<T>& records,
                       const QList<SyncOutbox::Op>& discarded)
{
    const SyncOutbox::QueuedChanges changes = SyncOutbox::changesOf(discarded, table);
    discards.letServerWin(changes.created + changes.edited);
    return StoreMerge::withoutIds(records, changes.created);
}

// The batch insert of the records as their rows for the user; nothing while signed out or
// when there is nothing to send.
template <typename Record, typename ToRow>
std::optional<QCoro::Task<BackendStatus>> batchInsert(const QString& table,
                                                      const std::optional<QUuid>& userId,
                                                      const QList<Record>& records, ToRow toRow)
{
    if (!userId || records.isEmpty())
        return std::nullopt;
    using Row = decltype(toRow(records.first(), *userId));
    QList<Row> rows;
    rows.reserve(records.size());
    for (const Record& record : records)
        rows.append(toRow(record, *userId));
    return SupabaseManager::insertBatch(table, std::move(rows));
}

} // namespace StoreSync
