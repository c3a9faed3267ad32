#pragma once

#include "money/MacMoneyRange.h"
#include "stores/MacLedger.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <iterator>
#include <memory>
#include <optional>
#include <vector>

// One row of the Transactions list: a month heading or a ledger entry, with its texts made
// once per ledger.
struct LedgerListRow
{
    enum class Kind
    {
        header,
        entry
    };
    QUuid id;
    Kind kind = Kind::entry;
    QString title;
    QString subtitle;
    bool isIncome = false;
    QString categoryLabel;
    bool personal = false;
    std::optional<QString> receiptPath;
    QString dateText;
    QString amountText;
    // The entry's position in the ledger.
    qsizetype entry = -1;

    bool operator==(const LedgerListRow&) const = default;
};

// The Transactions rows of one ledger, in the order the list shows them unfiltered: each
// month's heading, then its entries. Headings are made with the table; an entry's texts the
// first time its row is read, and kept. A filter or a search only picks slots of the table,
// so no keystroke makes a row's texts again.
class LedgerRowTable
{
public:
    // `today` decides which days are written with their year.
    LedgerRowTable(const Ledger& ledger, const MoneyCalendar& calendar, const QString& symbol,
                   QDate today);
    ~LedgerRowTable();
    LedgerRowTable(const LedgerRowTable&) = delete;
    LedgerRowTable& operator=(const LedgerRowTable&) = delete;

    const Ledger& ledger() const { return m_ledger; }
    // Headings and entries.
    qsizetype slotCount() const { return qsizetype(m_slotItem.size()); }
    const LedgerListRow& row(qsizetype slot) const;
    QUuid id(qsizetype slot) const;
    // Whether the rows of the two slots read the same, told from what their texts are made of.
    bool sameShown(qsizetype slot, const LedgerRowTable& other, qsizetype otherSlot) const;
    // Some two rows may share an id; false when every id is distinct.
    bool mayRepeatIds() const;

    // Every slot, in order.
    std::vector<qint32> allSlots() const;
    // The slots that show these entries (ledger positions, ascending): each month's heading
    // before its entries, the months in the order of their first entry.
    std::vector<qint32> slotsOf(const std::vector<qint32>& entries) const;

    // The entries (ascending) whose title or subtitle holds `search` as QString::contains
    // finds it ignoring case; `search` is not empty. The rows' case-folded texts are made on
    // the first search and kept; a search that holds the one before looks only at its matches.
    const std::vector<qint32>& matching(const QString& search) const;

private:
    LedgerListRow makeRow(qint32 entry) const;
    void makeSearchKeys() const;

    Ledger m_ledger;
    QLocale m_locale;
    QString m_symbol;
    QDate m_today;
    // Each slot's entry, or ~heading for a heading.
    std::vector<qint32> m_slotItem;
    std::vector<qint32> m_slotOfEntry;
    std::vector<qint32> m_monthOfEntry;
    std::vector<QDate> m_dayOfEntry;
    std::vector<qint32> m_headingSlot;
    QList<LedgerListRow> m_headings;
    // Each month's entries stand together in the ledger, so the slots of ascending entries
    // ascend too.
    bool m_contiguous = true;

    mutable std::vector<std::unique_ptr<LedgerListRow>> m_made;
    mutable QHash<QDate, QString> m_dayTexts;
    mutable std::optional<bool> m_mayRepeatIds;
    // Every entry's folded title and subtitle, each followed by a break; entry i's start at
    // m_keyStart[i].
    mutable std::vector<char16_t> m_keys;
    mutable std::vector<qsizetype> m_keyStart;
    mutable QString m_lastSearch;
    mutable std::vector<qint32> m_lastMatches;
};

// The rows the Transactions list shows: slots of one table, which the rows keep alive.
class LedgerRows
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LedgerListRow;
        using difference_type = std::ptrdiff_t;
        using pointer = const LedgerListRow*;
        using reference = const LedgerListRow&;

        const_iterator() = default;
        const_iterator(const LedgerRowTable* table, const qint32* slot)
            : m_table(table)
            , m_slot(slot)
        {}
        reference operator*() const { return m_table->row(*m_slot); }
        pointer operator->() const { return &m_table->row(*m_slot); }
        const_iterator& operator++()
        {
            ++m_slot;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_slot;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_slot == other.m_slot; }

    private:
        const LedgerRowTable* m_table = nullptr;
        const qint32* m_slot = nullptr;
    };

    LedgerRows() = default;
    LedgerRows(std::shared_ptr<const LedgerRowTable> table, std::vector<qint32> shown);

    qsizetype size() const { return m_slots ? qsizetype(m_slots->size()) : 0; }
    bool isEmpty() const { return size() == 0; }
    const LedgerListRow& at(qsizetype i) const { return m_table->row((*m_slots)[std::size_t(i)]); }
    const LedgerListRow& operator[](qsizetype i) const { return at(i); }
    const_iterator begin() const;
    const_iterator end() const;

    const std::shared_ptr<const LedgerRowTable>& table() const { return m_table; }
    // The table's slots shown, in order.
    const std::vector<qint32>& shownSlots() const;

private:
    std::shared_ptr<const LedgerRowTable> m_table;
    std::shared_ptr<const std::vector<qint32>> m_slots;
};
