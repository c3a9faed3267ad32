#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>

#include <algorithm>
#include <concepts>
#include <optional>
#include <vector>

// The part of every record list model that needs no record type: roles and the diff plan.
class RecordListModelBase : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordListModelBase)

public:
    enum Role : int
    {
        IdRole = Qt::UserRole + 1,
        // Subclasses number their own roles from here.
        FirstRecordRole = Qt::UserRole + 16,
    };

    using QAbstractListModel::QAbstractListModel;
    ~RecordListModelBase() override;

    QHash<int, QByteArray> roleNames() const override;

    // More moves than this in one update are announced as one layout change instead.
    static constexpr int maxSingleMoves = 32;
    // So are more runs of removed or inserted rows than this, as a search keystroke makes: each
    // row-level signal costs assistive technology a walk of what it holds of the list, so a
    // thousand of them freeze the window where one layout change costs one.
    static constexpr int maxSingleRuns = 8;

protected:
    // Applies the new order of ids with row-level signals: removals, then moves (or one layout
    // change for a re-sort, or for many runs of removals and insertions), then insertions. `steps`
    // keeps the subclass's storage in step with each signal, between its begin and end.
    struct Steps
    {
        virtual ~Steps() = default;
        virtual void remove(int first, int last) = 0;
        virtual void move(int from, int to) = 0;
        virtual void reorder(const std::vector<int>& oldRowOfNewRow) = 0;
        virtual void insert(int row, int newIndex) = 0;
        // The whole new order at once: row r is the old row oldRowOfNewRow[r], or the new
        // record r where that is -1. Made of the steps above unless the storage does better.
        virtual void assign(const std::vector<int>& oldRowOfNewRow, int oldCount);
    };
    void applyOrder(const QList<QUuid>& current, const QList<QUuid>& next, Steps& steps);
    void emitChangedRuns(const std::vector<int>& changedRows, const QList<int>& roles = {});

private:
    void applyAsOneLayout(const QList<QUuid>& current, const QList<QUuid>& next,
                          const QHash<QUuid, int>& nextRow, Steps& steps);

protected:
    // An id folded to 64 bits; ids that fold apart differ.
    static quint64 foldedId(const QUuid& id)
    {
        quint64 low = 0;
        for (uchar byte : id.data4)
            low = low << 8 | byte;
        return (quint64(id.data1) << 32 | quint64(id.data2) << 16 | id.data3) ^ low;
    }
    // False when every folded id differs; true when two are equal, which the caller settles.
    static bool anyRepeated(const std::vector<quint64>& folded);
};

// A list model over a store's records that diffs by id: a store change becomes row-level
// insert, remove, move and change signals, so views keep selection, scroll and hover.
// Subclasses give each role's value; records are copied in (the store keeps the truth).
template <typename T>
class RecordListModel : public RecordListModelBase
{
public:
    using RecordListModelBase::RecordListModelBase;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_records.size());
    }

    // A view asks for every row's index when it lays out years of rows; this answers without
    // the general checks' virtual calls.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override
    {
        if (row < 0 || column != 0 || parent.isValid() || row >= m_records.size())
            return {};
        return createIndex(row, column);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const T& record = m_records.at(index.row());
        if (role == IdRole)
            return idOf(record);
        return recordData(record, role);
    }

    // Replaces the list, announcing only what changed.
    void setRecords(const QList<T>& records)
    {
        if (m_records.isEmpty()) {
            fill(records);
            return;
        }
        // Old rows by id, before the steps below move them.
        rowIndex();
        QList<QUuid> current;
        current.reserve(m_records.size());
        for (const T& record : std::as_const(m_records))
            current.append(idOf(record));
        QList<QUuid> next;
        next.reserve(records.size());
        QHash<QUuid, int> nextIndex;
        for (const T& record : records) {
            const QUuid id = idOf(record);
            // A repeated id would make rows ambiguous: the first copy wins.
            if (nextIndex.contains(id))
                continue;
            nextIndex.insert(id, int(next.size()));
            next.append(id);
        }

        // The rows as they were, shared until the steps below change the list; m_rows still
        // maps each old id to its old row.
        const QList<T> previous = m_records;

        struct ListSteps final : Steps
        {
            QList<T>& list;
            const QList<T>& source;
            const QList<int>& sourceIndex;
            ListSteps(QList<T>& l, const QList<T>& s, const QList<int>& i)
                : list(l)
                , source(s)
                , sourceIndex(i)
            {}
            void remove(int first, int last) override { list.remove(first, last - first + 1); }
            void move(int from, int to) override { list.move(from, to); }
            void reorder(const std::vector<int>& oldRowOfNewRow) override
            {
                QList<T> reordered;
                reordered.reserve(qsizetype(oldRowOfNewRow.size()));
                for (int oldRow : oldRowOfNewRow)
                    reordered.append(list.at(oldRow));
                list = std::move(reordered);
            }
            void insert(int row, int newIndex) override
            {
                list.insert(row, source.at(sourceIndex.at(newIndex)));
            }
            // One pass, where inserting row by row would move the rows after each.
            void assign(const std::vector<int>& oldRowOfNewRow, int) override
            {
                QList<T> assigned;
                assigned.reserve(qsizetype(oldRowOfNewRow.size()));
                for (int row = 0; row < int(oldRowOfNewRow.size()); ++row) {
                    const int old = oldRowOfNewRow[size_t(row)];
                    assigned.append(old >= 0 ? list.at(old) : source.at(sourceIndex.at(row)));
                }
                list = std::move(assigned);
            }
        };
        QList<int> sourceIndex(next.size(), -1);
        for (qsizetype i = 0; i < records.size(); ++i) {
            const int at = nextIndex.value(idOf(records.at(i)), -1);
            if (at >= 0 && sourceIndex.at(at) < 0)
                sourceIndex[at] = int(i);
        }
        ListSteps steps(m_records, records, sourceIndex);
        const bool sameOrder = current == next;
        if (!sameOrder)
            applyOrder(current, next, steps);

        // Rows now stand in the new order; bring kept rows' contents up to date.
        std::vector<int> changed;
        for (int row = 0; row < int(next.size()); ++row) {
            const T& fresh = records.at(sourceIndex.at(row));
            const int oldRow = m_rows.value(next.at(row), -1);
            if (oldRow < 0)
                continue;
            if (!sameContent(previous.at(oldRow), fresh)) {
                m_records[row] = fresh;
                changed.push_back(row);
            } else if (takesUnchangedRecords()) {
                m_records[row] = fresh;
            }
        }
        if (!sameOrder) {
            m_rows.clear();
            m_rows.reserve(next.size());
            for (int row = 0; row < int(next.size()); ++row)
                m_rows.insert(next.at(row), row);
        }
        emitChangedRuns(changed);
    }

    // Replaces the record of one row with a record of the same id, announcing the row when
    // its content changed. False (and nothing done) when the row holds another id.
    bool replaceRecord(int row, const T& record)
    {
        if (row < 0 || row >= m_records.size() || idOf(m_records.at(row)) != idOf(record))
            return false;
        if (!sameContent(m_records.at(row), record)) {
            m_records[row] = record;
            emitChangedRuns({row});
        }
        return true;
    }

    // Moves one row's record to another row (counted after the move), with a record of the same
    // id: one move, and the row announced when its content changed. The rows renumber on the
    // next lookup by id. False (and nothing done) when the row holds another id.
    bool moveRecord(int from, int to, const T& record)
    {
        if (from < 0 || from >= m_records.size() || to < 0 || to >= m_records.size()
            || idOf(m_records.at(from)) != idOf(record))
            return false;
        if (from == to)
            return replaceRecord(from, record);
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        m_records.move(from, to);
        dropRowIndex();
        endMoveRows();
        if (!sameContent(m_records.at(to), record)) {
            m_records[to] = record;
            emitChangedRuns({to});
        } else if (takesUnchangedRecords()) {
            m_records[to] = record;
        }
        return true;
    }

    // Inserts one record at a row, or removes one row: the rows after it renumber on the next
    // lookup. Insertion is refused (false) for an id the list holds already.
    bool insertRecord(int row, const T& record)
    {
        if (row < 0 || row > m_records.size() || scanFor(idOf(record)) >= 0)
            return false;
        beginInsertRows({}, row, row);
        m_records.insert(row, record);
        dropRowIndex();
        endInsertRows();
        return true;
    }
    bool removeRecordAt(int row)
    {
        if (row < 0 || row >= m_records.size())
            return false;
        beginRemoveRows({}, row, row);
        m_records.remove(row);
        dropRowIndex();
        endRemoveRows();
        return true;
    }

    const QList<T>& records() const { return m_records; }
    const T& recordAt(int row) const { return m_records.at(row); }
    // -1 when no row holds that id. While the index waits to be built, the first few lookups
    // scan the rows instead: one lookup after a one-row change should not renumber them all.
    int rowOf(const QUuid& id) const
    {
        if (m_rowsPending && m_scans < maxScans) {
            ++m_scans;
            return scanFor(id);
        }
        return rowIndex().value(id, -1);
    }
    std::optional<T> record(const QUuid& id) const
    {
        const int row = rowOf(id);
        if (row < 0)
            return std::nullopt;
        return m_records.at(row);
    }

protected:
    virtual QVariant recordData(const T& record, int role) const = 0;
    // Whether a kept row takes the fresh record even when it shows the same: records that
    // read from a shared list would otherwise keep an old copy of that list alive.
    virtual bool takesUnchangedRecords() const { return false; }
    virtual QUuid idOf(const T& record) const { return record.id; }
    // Whether a kept row's shown content is unchanged; records without == always repaint.
    virtual bool sameContent(const T& a, const T& b) const
    {
        if constexpr (std::equality_comparable<T>)
            return a == b;
        else
            return false;
    }

private:
    // An empty list takes the records as one insertion, sharing them when no id repeats: the
    // first fill of years of records copies none of them, and the id index waits until a
    // row is looked up or the list changes.
    void fill(const QList<T>& records)
    {
        m_rows.clear();
        m_rowsPending = false;
        if (records.isEmpty())
            return;
        if (!mayRepeatIds(records)) {
            beginInsertRows({}, 0, int(records.size()) - 1);
            m_records = records;
            m_rowsPending = true;
            m_scans = 0;
            endInsertRows();
            return;
        }
        m_rows.reserve(records.size());
        QList<T> kept;
        kept.reserve(records.size());
        for (const T& record : records) {
            const qsizetype known = m_rows.size();
            int& row = m_rows[idOf(record)];
            if (m_rows.size() == known)
                continue; // a repeated id: the first copy wins
            row = int(kept.size());
            kept.append(record);
        }
        beginInsertRows({}, 0, int(kept.size()) - 1);
        m_records = std::move(kept);
        endInsertRows();
    }

    // False when every id is distinct, told from the ids folded to 64 bits; true on any
    // folded match, a repeat or two ids that fold alike, which fill settles.
    bool mayRepeatIds(const QList<T>& records) const
    {
        std::vector<quint64> folded;
        folded.reserve(size_t(records.size()));
        for (const T& record : records)
            folded.push_back(foldedId(idOf(record)));
        return anyRepeated(folded);
    }

    // After a one-row change: renumbering years of rows in the index would cost more than the
    // change, and a lookup may never come.
    void dropRowIndex()
    {
        m_rows.clear();
        m_rowsPending = true;
        m_scans = 0;
    }

    static constexpr int maxScans = 8;
    int scanFor(const QUuid& id) const
    {
        for (int row = 0; row < int(m_records.size()); ++row) {
            if (idOf(m_records.at(row)) == id)
                return row;
        }
        return -1;
    }

    // The rows by id, built on first use after a fill or a one-row change.
    const QHash<QUuid, int>& rowIndex() const
    {
        if (m_rowsPending) {
            m_rowsPending = false;
            m_rows.reserve(m_records.size());
            for (int row = 0; row < int(m_records.size()); ++row)
                m_rows.insert(idOf(m_records.at(row)), row);
        }
        return m_rows;
    }

    QList<T> m_records;
    mutable QHash<QUuid, int> m_rows;
    mutable bool m_rowsPending = false;
    mutable int m_scans = 0;
};
