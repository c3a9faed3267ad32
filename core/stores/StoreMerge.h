#pragma once

#include "models/Date.h"
// The keepLocalOnlyFields overloads of the records whose rows lack a field.
#include "backend/SupabaseModels.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <algorithm>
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
            if (isLater(row.updatedAt, mine.updatedAt)) {
                T winner = row;
                keepLocalOnly(winner, mine);
                mine = std::move(winner);
                out.changed = true;
                pushed.remove(row.id);
            } else if (isLater(mine.updatedAt, row.updatedAt)) {
                pushed.insert(row.id);
            }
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
