#pragma once

#include "models/Date.h"
// The keepLocalOnlyFields overloads of the records whose rows lack a field.
#include "backend/SupabaseModels.h"
#include "models/JsonCoding.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <concepts>
#include <optional>

// The merge of a store's records with its backend table, as pure functions over the local
// list (read after the fetch returned) and the decoded live rows.
namespace StoreMerge {

// Whole seconds: the wire carries whole seconds, so a local fraction must not make an
// unchanged record look newer on every sync. A missing time counts as the distant past.
inline bool isLater(const std::optional<Date>& a, const std::optional<Date>& b)
{
    if (!a)
        return false;
    if (!b)
        return true;
    return a->wholeSecond() > b->wholeSecond();
}

// Which copy of a record is the newer: the local one, its row, or neither (an exact tie).
enum class Newer
{
    local,
    remote,
    neither,
};

// A local time against its row's, each at the precision it was stored with. The wire carries
// whole seconds, so a row's whole-second time stands for any moment of that second: against it
// the local time counts by its second alone, and an unchanged record is no newer than its own
// row. A row time with a fraction is compared exactly. A missing time is the distant past.
inline Newer newerOf(const std::optional<Date>& local, const std::optional<Date>& remote)
{
    if (!local || !remote)
        return local ? Newer::local : remote ? Newer::remote : Newer::neither;
    const Date mine = *remote == remote->wholeSecond() ? local->wholeSecond() : *local;
    if (mine > *remote)
        return Newer::local;
    if (mine < *remote)
        return Newer::remote;
    return Newer::neither;
}

// Whether two copies hold the same record, their update times aside.
template <typename T>
bool sameContent(const T& a, T b)
{
    b.updatedAt = a.updatedAt;
    if constexpr (std::equality_comparable<T>) {
        return a == b;
    } else {
        const Result<QByteArray> left = Json::encodeText(a);
        const Result<QByteArray> right = Json::encodeText(b);
        return left && right && *left == *right;
    }
}

// A remote copy that replaces a local one keeps the local copy's fields that its table row
// has no column for; without this a merge would clear them (an invoice's notes).
template <typename T>
void keepLocalOnly(T& fromRow, const T& local)
{
    if constexpr (requires { keepLocalOnlyFields(fromRow, local); })
        keepLocalOnlyFields(fromRow, local);
}

template <typename T>
struct Outcome
{
    // The local records (less the tombstoned ones) in their order, each replaced in place by
    // a strictly newer remote copy.
    QList<T> kept;
    // Remote records with no local counterpart, in fetch order.
    QList<T> remoteOnly;
    // Local records strictly newer than their row: sent back with the store's update.
    QList<T> pushBack;
    // Local records neither among the live rows nor tombstoned.
    QList<T> localOnly;
    // Whether kept + remoteOnly differs from the local list.
    bool changed = false;

    QList<T> all() const { return kept + remoteOnly; }
};

// Newer-wins merge. A local list holding one id twice is collapsed to its newer copy at the
// first one's place, so the merge never fails on a hand-edited file.
template <typename T>
Outcome<T> newerWins(const QList<T>& local, const QList<T>& remote, const QSet<QUuid>& deletedIds)
{
    Outcome<T> out;
    QHash<QUuid, qsizetype> position;
    position.reserve(local.size());
    out.kept.reserve(local.size());
    for (const T& record : local) {
        if (deletedIds.contains(record.id)) {
            out.changed = true;
            continue;
        }
        const auto found = position.constFind(record.id);
        if (found != position.cend()) {
            out.changed = true;
            T& earlier = out.kept[*found];
            if (isLater(record.updatedAt, earlier.updatedAt))
                earlier = record;
            continue;
        }
        position.insert(record.id, out.kept.size());
        out.kept.append(record);
    }

    QSet<QUuid> remoteIds;
    remoteIds.reserve(remote.size());
    QHash<QUuid, qsizetype> remoteOnlyPosition;
    QSet<QUuid> pushed;
    for (const T& row : remote) {
        remoteIds.insert(row.id);
        const auto found = position.constFind(row.id);
        if (found != position.cend()) {
            T& mine = out.kept[*found];
            const Newer newer = newerOf(mine.updatedAt, row.updatedAt);
            if (newer == Newer::local) {
                pushed.insert(row.id);
                continue;
            }
            T winner = row;
            keepLocalOnly(winner, mine);
            // A tie goes to the server's copy on every computer, so all of them end up alike;
            // a copy that holds what this one does is left as it is.
            if (newer == Newer::neither && sameContent(mine, winner))
                continue;
            mine = std::move(winner);
            out.changed = true;
            pushed.remove(row.id);
            continue;
        }
        // A row listed twice: the later copy is compared with the earlier one.
        const auto again = remoteOnlyPosition.constFind(row.id);
        if (again != remoteOnlyPosition.cend()) {
            T& earlier = out.remoteOnly[*again];
            if (isLater(row.updatedAt, earlier.updatedAt))
                earlier = row;
            continue;
        }
        remoteOnlyPosition.insert(row.id, out.remoteOnly.size());
        out.remoteOnly.append(row);
        out.changed = true;
    }

    for (const T& record : out.kept) {
        if (pushed.contains(record.id))
            out.pushBack.append(record);
        else if (!remoteIds.contains(record.id))
            out.localOnly.append(record);
    }
    return out;
}

// Splits fetched rows into the tombstoned ids and the live rows, keeping their order.
template <typename Row>
struct SplitRows
{
    QSet<QUuid> deletedIds;
    QList<Row> live;
};

template <typename Row>
SplitRows<Row> splitTombstones(const QList<Row>& rows)
{
    SplitRows<Row> out;
    for (const Row& row : rows) {
        if (row.deleted_at)
            out.deletedIds.insert(row.id);
        else
            out.live.append(row);
    }
    return out;
}

template <typename T>
QList<T> withoutIds(const QList<T>& records, const QSet<QUuid>& ids, bool* removed = nullptr)
{
    QList<T> out;
    out.reserve(records.size());
    for (const T& record : records) {
        if (!ids.contains(record.id))
            out.append(record);
    }
    if (removed)
        *removed = out.size() != records.size();
    return out;
}

// Plain string order: Unicode scalar values after canonical composition, case-sensitive,
// no locale rules.
QList<uint> scalarKey(const QString& text);
bool scalarLess(const QString& a, const QString& b);

// Stable sort by the scalar order of `name(record)`.
template <typename T, typename NameOf>
void sortByName(QList<T>& records, NameOf name)
{
    QList<std::pair<QList<uint>, qsizetype>> keys;
    keys.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        keys.append({scalarKey(name(records.at(i))), i});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<T> sorted;
    sorted.reserve(records.size());
    for (const auto& key : keys)
        sorted.append(records.at(key.second));
    records = std::move(sorted);
}

// Stable sort, latest `when(record)` first; a missing time counts as the distant past.
template <typename T, typename WhenOf>
void sortLatestFirst(QList<T>& records, WhenOf when)
{
    std::stable_sort(records.begin(), records.end(), [&when](const T& a, const T& b) {
        const std::optional<Date> da = when(a);
        const std::optional<Date> db = when(b);
        if (!db)
            return da.has_value();
        return da && *da > *db;
    });
}

} // namespace StoreMerge
