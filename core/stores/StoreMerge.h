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
bool sameContent(const T& a, const T& b)
{
    if constexpr (std::equality_comparable<T>) {
        if (a.updatedAt == b.updatedAt)
            return a == b;
    }
    T other = b;
    other.updatedAt = a.updatedAt;
    if constexpr (std::equality_comparable<T>) {
        return a == other;
    } else {
        const Result<QByteArray> left = Json::encodeText(a);
        const Result<QByteArray> right = Json::encodeText(other);
        return left && right && *left == *right;
    }
}

// Records whose rows lack a field.
template <typename T>
concept HasLocalOnlyFields = requires(T& fromRow, const T& local)
{
    keepLocalOnlyFields(fromRow, local);
};

// A remote copy that replaces a local one keeps the local copy's fields that its table row
// has no column for; without this a merge would clear them (an invoice's notes).
template <typename T>
void keepLocalOnly(T& fromRow, const T& local)
{
    if constexpr (HasLocalOnlyFields<T>)
        keepLocalOnlyFields(fromRow, local);
}

// The records of the list that `pick` takes, in order. The list itself when it takes all of
// them, so a merge that keeps or sends a whole list of years of records copies none of them.
template <typename T, typename Pick>
QList<T> picked(const QList<T>& records, Pick pick)
{
    qsizetype count = 0;
    for (const T& record : records)
        count += pick(record) ? 1 : 0;
    if (count == records.size())
        return records;
    QList<T> out;
    out.reserve(count);
    for (qsizetype i = 0; count > 0 && i < records.size(); ++i) {
        const T& record = records.at(i);
        if (pick(record)) {
            out.append(record);
            --count;
        }
    }
    return out;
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

    QList<T> all() const { return remoteOnly.isEmpty() ? kept : kept + remoteOnly; }
};

// Appends the record at its place in `position`; where the list holds its id already, the
// later of the two copies stays at the earlier one's place. Returns whether it was there.
template <typename T>
bool appendOrKeepLater(QList<T>& records, QHash<QUuid, qsizetype>& position, const T& record)
{
    const auto found = position.constFind(record.id);
    if (found == position.cend()) {
        position.insert(record.id, records.size());
        records.append(record);
        return false;
    }
    T& earlier = records[*found];
    if (isLater(record.updatedAt, earlier.updatedAt))
        earlier = record;
    return true;
}

// Newer-wins merge. A local list holding one id twice is collapsed to its newer copy at the
// first one's place, so the merge never fails on a hand-edited file. The lists it gives share
// the local one's records until a record in them changes: a merge of years of records where
// little changed copies little.
template <typename T>
Outcome<T> newerWins(const QList<T>& local, const QList<T>& remote, const QSet<QUuid>& deletedIds)
{
    Outcome<T> out;
    QHash<QUuid, qsizetype> position;
    position.reserve(local.size());
    bool asItIs = true;
    for (qsizetype i = 0; i < local.size(); ++i) {
        const QUuid& id = local.at(i).id;
        if (deletedIds.contains(id) || position.contains(id)) {
            asItIs = false;
            break;
        }
        position.insert(id, i);
    }
    if (asItIs) {
        out.kept = local;
    } else {
        position.clear();
        out.kept.reserve(local.size());
        for (const T& record : local) {
            if (deletedIds.contains(record.id) || appendOrKeepLater(out.kept, position, record))
                out.changed = true;
        }
    }

    QSet<QUuid> remoteIds;
    remoteIds.reserve(remote.size());
    QHash<QUuid, qsizetype> remoteOnlyPosition;
    QSet<QUuid> pushed;
    for (const T& row : remote) {
        remoteIds.insert(row.id);
        const auto found = position.constFind(row.id);
        if (found != position.cend()) {
            // Read through a const view: writing is what parts this list from the local one.
            const T& mine = std::as_const(out.kept).at(*found);
            const Newer newer = newerOf(mine.updatedAt, row.updatedAt);
            if (newer == Newer::local) {
                pushed.insert(row.id);
                continue;
            }
            // A tie goes to the server's copy on every computer, so all of them end up alike;
            // a copy that holds what this one does is left as it is.
            if constexpr (HasLocalOnlyFields<T>) {
                T winner = row;
                keepLocalOnly(winner, mine);
                if (newer == Newer::neither && sameContent(mine, winner))
                    continue;
                out.kept[*found] = std::move(winner);
            } else {
                if (newer == Newer::neither && sameContent(mine, row))
                    continue;
                out.kept[*found] = row;
            }
            out.changed = true;
            pushed.remove(row.id);
            continue;
        }
        // A row listed twice: the later copy is compared with the earlier one.
        appendOrKeepLater(out.remoteOnly, remoteOnlyPosition, row);
        out.changed = true;
    }

    out.pushBack =
        picked(out.kept, [&pushed](const T& record) { return pushed.contains(record.id); });
    out.localOnly =
        picked(out.kept, [&remoteIds](const T& record) { return !remoteIds.contains(record.id); });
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
    QList<T> out = ids.isEmpty() ? records : picked(records, [&ids](const T& record) {
        return !ids.contains(record.id);
    });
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
    const auto later = [&when](const T& a, const T& b) {
        const std::optional<Date> da = when(a);
        const std::optional<Date> db = when(b);
        if (!db)
            return da.has_value();
        return da && *da > *db;
    };
    // A list in order already is left shared: sorting it would copy it for nothing.
    if (std::is_sorted(records.cbegin(), records.cend(), later))
        return;
    std::stable_sort(records.begin(), records.end(), later);
}

} // namespace StoreMerge
