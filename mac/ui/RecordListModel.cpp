/*
 * Turns a change from one list of ids to another into the row signals Qt views follow, leaving the
 * records to the caller's Steps object. applyOrder counts the separate runs that go or come; many
 * of them go to applyAsOneLayout, which makes the whole change inside one layout signal pair.
 * Otherwise it removes, reorders and inserts in that sequence, and each stage relies on the row
 * numbers the previous one left. Its local id list and the Steps storage change together between
 * each begin and end signal, so both match what views were told. The remaining helpers look for
 * repeated keys and group changed rows into ranges.
 */
#include "ui/RecordListModel.h"

#include <QSet>

#include <algorithm>

RecordListModelBase::~RecordListModelBase() = default;

QHash<int, QByteArray> RecordListModelBase::roleNames() const
{
    // Starting from the inherited names keeps the standard roles reachable by name beside id.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    return names;
}

namespace {

// Indexes (into `values`) of one longest strictly increasing subsequence.
std::vector<int> longestIncreasing(const std::vector<int>& values)
{
    std::vector<int> tails; // index into values of the smallest tail of each length
    // For each value, the index of the one before it in its best subsequence, or -1 at a start.
    // With values 2, 0, 1, 3 the links run 3 to 2 to 1, giving indexes 1, 2, 3 and leaving out
    // index 0.
    std::vector<int> before(values.size(), -1);
    for (int i = 0; i < int(values.size()); ++i) {
        // The values behind tails stay ascending, which the binary search needs. An equal value
        // replaces a tail instead of extending it, so the result is strictly increasing.
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), values[i],
                             [&](int index, int value) { return values[index] < value; });
        if (at != tails.begin())
            before[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<int> chain;
    // Walks the links back from the end of the longest subsequence; empty input starts at -1 and
    // yields an empty chain.
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[i])
        chain.push_back(i);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// How many runs of rows go and how many of rows come between the two orders.
int changedRuns(const QList<QUuid>& current, const QList<QUuid>& next,
                const QHash<QUuid, int>& nextRow)
{
    // A kept row ends a run. From A B C D to A X D, B and C are one run going and X is one coming,
    // so the result is 2; kept rows that merely move add nothing.
    int runs = 0;
    bool inRun = false;
    for (const QUuid& id : current) {
        const bool goes = !nextRow.contains(id);
        runs += goes && !inRun ? 1 : 0;
        inRun = goes;
    }
    const QSet<QUuid> present(current.cbegin(), current.cend());
    inRun = false;
    for (const QUuid& id : next) {
        const bool comes = !present.contains(id);
        runs += comes && !inRun ? 1 : 0;
        inRun = comes;
    }
    return runs;
}

} // namespace

void RecordListModelBase::Steps::assign(const std::vector<int>& oldRowOfNewRow, int oldCount)
{
    // Removals last run first, the kept rows into their new order, then the new rows at their
    // final places: the row-level path's steps, unannounced.
    std::vector<int> rankOfOld(size_t(oldCount), -1);
    // Marks the old rows that survive; those left at -1 are the ones to remove.
    for (const int old : oldRowOfNewRow) {
        if (old >= 0)
            rankOfOld[size_t(old)] = 0;
    }
    for (int last = oldCount - 1; last >= 0;) {
        if (rankOfOld[size_t(last)] >= 0) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && rankOfOld[size_t(first - 1)] < 0)
            --first;
        remove(first, last);
        last = first - 1;
    }
    // Once the others are gone, a kept row stands at the count of kept rows before it. For
    // oldRowOfNewRow 3, -1, 0 with four old rows, rows 1 and 2 go, old rows 0 and 3 rank 0 and 1,
    // the order becomes 1, 0, and a new record then enters at row 1.
    int rank = 0;
    for (int& r : rankOfOld) {
        if (r >= 0)
            r = rank++;
    }
    std::vector<int> order;
    order.reserve(size_t(rank));
    bool inOrder = true;
    for (const int old : oldRowOfNewRow) {
        if (old < 0)
            continue;
        // Kept rows are already in order exactly when their ranks read 0, 1, 2 and so on, and then
        // the reorder step is skipped.
        inOrder = inOrder && rankOfOld[size_t(old)] == int(order.size());
        order.push_back(rankOfOld[size_t(old)]);
    }
    if (!inOrder)
        reorder(order);
    // Going upwards, everything before row is already final, so the row number serves both as the
    // place and as the index of the new record.
    for (int row = 0; row < int(oldRowOfNewRow.size()); ++row) {
        if (oldRowOfNewRow[size_t(row)] < 0)
            insert(row, row);
    }
}

void RecordListModelBase::applyAsOneLayout(const QList<QUuid>& current, const QList<QUuid>& next,
                                           const QHash<QUuid, int>& nextRow, Steps& steps)
{
    // Must come before the storage changes, so that views can note what they hold while the old
    // rows still stand.
    emit layoutAboutToBeChanged();
    QHash<QUuid, int> currentRow;
    currentRow.reserve(current.size());
    for (int row = 0; row < int(current.size()); ++row)
        currentRow.insert(current.at(row), row);
    std::vector<int> oldRowOfNewRow;
    oldRowOfNewRow.reserve(size_t(next.size()));
    for (const QUuid& id : next)
        oldRowOfNewRow.push_back(currentRow.value(id, -1));
    steps.assign(oldRowOfNewRow, int(current.size()));
    // Held indexes (the current row, the selection) follow their records; a removed one ends.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex& index : persistent) {
        const int to = index.isValid() && index.row() < current.size()
                           ? nextRow.value(current.at(index.row()), -1)
                           : -1;
        moved.append(to >= 0 ? createIndex(to, index.column()) : QModelIndex());
    }
    // The two lists pair up by position, which is why an ended index still gets an invalid entry
    // above.
    changePersistentIndexList(persistent, moved);
    emit layoutChanged();
}

void RecordListModelBase::applyOrder(const QList<QUuid>& current, const QList<QUuid>& next,
                                     Steps& steps)
{
    // Assumes the ids in next are distinct: a repeated one would keep just its last row here.
    QHash<QUuid, int> nextRow;
    nextRow.reserve(next.size());
    for (int i = 0; i < int(next.size()); ++i)
        nextRow.insert(next.at(i), i);
    // Exactly maxSingleRuns runs still go row by row.
    if (changedRuns(current, next, nextRow) > maxSingleRuns) {
        applyAsOneLayout(current, next, nextRow, steps);
        return;
    }

    // Removals, last run first so earlier rows keep their numbers.
    QList<QUuid> rows = current;
    for (int last = int(rows.size()) - 1; last >= 0;) {
        if (nextRow.contains(rows.at(last))) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !nextRow.contains(rows.at(first - 1)))
            --first;
        beginRemoveRows({}, first, last);
        rows.remove(first, last - first + 1);
        steps.remove(first, last);
        endRemoveRows();
        last = first - 1;
    }

    // The kept rows in their new order. Rows on a longest increasing run stay; the others move,
    // each placed right after the row that precedes it in the new order.
    std::vector<int> targetOfRow;
    // These are final rows, counting records not yet inserted, so they can have gaps such as 5, 0,
    // 3. Every id left in rows is in next, so the lookup always finds one.
    targetOfRow.reserve(size_t(rows.size()));
    for (const QUuid& id : std::as_const(rows))
        targetOfRow.push_back(nextRow.value(id));
    std::vector<int> keptOrder(targetOfRow);
    std::sort(keptOrder.begin(), keptOrder.end());
    const std::vector<int> staying = longestIncreasing(targetOfRow);
    const int moves = int(rows.size()) - int(staying.size());
    if (moves > maxSingleMoves) {
        // A re-sort: one layout change, persistent indexes (selection, current row) follow ids.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> oldRowOfNewRow(rows.size());
        {
            // Sorting by target closes the gaps: targets 5, 0, 3 give old rows 1, 2, 0 in the new
            // order, and old row 0 goes to new row 2.
            std::vector<std::pair<int, int>> byTarget;
            byTarget.reserve(rows.size());
            for (int row = 0; row < int(rows.size()); ++row)
                byTarget.emplace_back(targetOfRow[row], row);
            std::sort(byTarget.begin(), byTarget.end());
            std::vector<int> newRowOfOldRow(rows.size());
            for (int newRow = 0; newRow < int(byTarget.size()); ++newRow) {
                oldRowOfNewRow[newRow] = byTarget[newRow].second;
                newRowOfOldRow[byTarget[newRow].second] = newRow;
            }
            // The removals above have already been announced, so these row numbers match rows as
            // it stands now.
            const QModelIndexList persistent = persistentIndexList();
            QModelIndexList moved;
            moved.reserve(persistent.size());
            for (const QModelIndex& index : persistent)
                moved.append(index.isValid()
                                 ? createIndex(newRowOfOldRow[index.row()], index.column())
                                 : QModelIndex());
            changePersistentIndexList(persistent, moved);
        }
        QList<QUuid> reordered;
        reordered.reserve(rows.size());
        for (int oldRow : oldRowOfNewRow)
            reordered.append(rows.at(oldRow));
        // The insertions below work on positions in rows, so it has to take the new order as well.
        rows = std::move(reordered);
        steps.reorder(oldRowOfNewRow);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } else if (moves > 0) {
        std::vector<bool> stays(rows.size(), false);
        for (int index : staying)
            stays[size_t(index)] = true;
        // Kept ids by their position among kept rows in the new order.
        QList<QUuid> keptIds;
        keptIds.reserve(rows.size());
        for (int target : keptOrder)
            keptIds.append(next.at(target));
        std::vector<int> movers;
        for (int row = 0; row < int(rows.size()); ++row) {
            if (!stays[size_t(row)])
                movers.push_back(targetOfRow[row]);
        }
        // In ascending order of target, the row that precedes a mover is either staying or already
        // placed, so it can serve as the anchor.
        std::sort(movers.begin(), movers.end());
        for (int target : movers) {
            const QUuid id = next.at(target);
            const int from = int(rows.indexOf(id));
            // The target's position among kept rows alone, since the final row number also counts
            // records still to be inserted.
            const int rank = int(std::lower_bound(keptOrder.begin(), keptOrder.end(), target)
                                 - keptOrder.begin());
            // Counted before the row is taken out, as beginMoveRows expects: the row lands in
            // front of this position.
            const int destination = rank == 0 ? 0 : int(rows.indexOf(keptIds.at(rank - 1))) + 1;
            // Both values mean the row is already in place, and beginMoveRows refuses such a move.
            if (destination == from || destination == from + 1)
                continue;
            beginMoveRows({}, from, from, {}, destination);
            // Taking the row out shifts later rows up by one. Moving C to the end of C A B has
            // from 0 and destination 3, so to is 2.
            const int to = destination > from ? destination - 1 : destination;
            rows.move(from, to);
            steps.move(from, to);
            endMoveRows();
        }
    }

    // Insertions, in runs, at their final rows: the kept rows already stand in order.
    QSet<QUuid> kept(rows.cbegin(), rows.cend());
    for (int row = 0; row < int(next.size());) {
        if (kept.contains(next.at(row))) {
            ++row;
            continue;
        }
        int last = row;
        while (last + 1 < int(next.size()) && !kept.contains(next.at(last + 1)))
            ++last;
        // One signal covers the run, while the records enter singly in ascending order, each at
        // its final row.
        beginInsertRows({}, row, last);
        for (int i = row; i <= last; ++i) {
            rows.insert(i, next.at(i));
            steps.insert(i, i);
        }
        endInsertRows();
        row = last + 1;
    }
}

bool RecordListModelBase::anyRepeated(const std::vector<quint64>& folded)
{
    // Each key marks one bit of a table small enough to stay in the cache: keys on distinct
    // bits are distinct, and only those that share a bit are compared.
    int bits = 12;
    // Allows at least 16 bits per key until the cap of 40: 1000 keys need 16000, so bits becomes
    // 14, for 16384.
    while (bits < 40 && (size_t(1) << bits) < folded.size() * 16)
        ++bits;
    // The multiplication mixes the key and the shift keeps its top bits, so the result is always
    // below the table's size.
    const auto bitOf = [bits](quint64 key) {
        return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    };
    const size_t words = (size_t(1) << bits) / 64;
    std::vector<quint64> marked(words, 0);
    std::vector<quint64> shared(words, 0);
    bool anyShared = false;
    for (const quint64 key : folded) {
        const size_t bit = bitOf(key);
        const quint64 mask = quint64(1) << (bit % 64);
        // A second key on a bit may be equal or merely collide, so the bit is noted for the exact
        // comparison below.
        if (marked[bit / 64] & mask) {
            shared[bit / 64] |= mask;
            anyShared = true;
        }
        marked[bit / 64] |= mask;
    }
    if (!anyShared)
        return false;
    // A second pass is needed because the first key on a shared bit went by before the sharing was
    // known.
    std::vector<quint64> candidates;
    for (const quint64 key : folded) {
        const size_t bit = bitOf(key);
        if (shared[bit / 64] & (quint64(1) << (bit % 64)))
            candidates.push_back(key);
    }
    // Sorting puts equal keys side by side, so comparing neighbours is enough.
    std::sort(candidates.begin(), candidates.end());
    return std::adjacent_find(candidates.begin(), candidates.end()) != candidates.end();
}

void RecordListModelBase::emitChangedRuns(const std::vector<int>& changedRows,
                                          const QList<int>& roles)
{
    // Expects ascending rows: 2, 3, 4, 7 are announced as 2 to 4 and then 7 alone. An empty list
    // emits nothing, and empty roles tell views that any role may have changed.
    for (size_t i = 0; i < changedRows.size();) {
        size_t j = i;
        while (j + 1 < changedRows.size() && changedRows[j + 1] == changedRows[j] + 1)
            ++j;
        emit dataChanged(index(changedRows[i]), index(changedRows[j]), roles);
        i = j + 1;
    }
}
