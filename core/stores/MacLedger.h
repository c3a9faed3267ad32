#pragma once

#include "models/Date.h"
#include "models/EnumTable.h"
#include "models/MoneyRecords.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

// The ten HMRC self-employment expense boxes, in the order every list, total table and CSV
// column of boxes uses. The raw value is the box's label and also its id.
enum class HMRCBox
{
    costOfGoods,
    travel,
    premises,
    repairs,
    officeCosts,
    advertising,
    professional,
    bankCharges,
    equipment,
    other,
};

template <>
struct EnumTraits<HMRCBox>
{
    using E = HMRCBox;
    static constexpr std::array<EnumCase<E>, 10> cases{{
        {E::costOfGoods, u"Cost of goods"},
        {E::travel, u"Car, van and travel"},
        {E::premises, u"Rent, rates, power and insurance"},
        {E::repairs, u"Repairs and maintenance"},
        {E::officeCosts, u"Phone, stationery and other office costs"},
        {E::advertising, u"Advertising and marketing"},
        {E::professional, u"Legal and professional"},
        {E::bankCharges, u"Bank and finance charges"},
        {E::equipment, u"Equipment (capital)"},
        {E::other, u"Other allowable expenses"},
    }};
};

// The box an expense category falls in; the one table used wherever an expense is boxed.
HMRCBox hmrcBox(Expense::ExpenseCategory category);

class Ledger;

// One money movement: a paid invoice (money in) or an expense (money out). Computed from the
// invoice and expense lists on every read, never stored. The row refers to its record, which
// the Ledger it came from holds: keep that Ledger while reading the row.
struct LedgerEntry
{
    Date date;
    // Always positive in intent; the direction is isIncome, never the sign.
    double amount = 0.0;
    bool isIncome = false;

    // The record the row was made from: exactly one of the two is set.
    const Invoice* invoice() const
    {
        return isIncome ? static_cast<const Invoice*>(m_record) : nullptr;
    }
    const Expense* expense() const
    {
        return isIncome ? nullptr : static_cast<const Expense*>(m_record);
    }

    // The id of the invoice or expense itself, kept from the pass that made the row.
    const QUuid& id() const { return m_id; }
    // The client's name, or the expense's title.
    QString title() const;
    // The first line's description, or the expense's notes.
    std::optional<QString> subtitle() const;
    // An expense row that counts for the business; false for income.
    bool isBusinessExpense() const { return m_isBusinessExpense; }

    // Expense rows only: the category's display text, and its box. A personal expense still
    // has both; callers that total business expenses filter on isBusinessExpense().
    std::optional<QString> categoryLabel() const;
    std::optional<HMRCBox> hmrcBox() const;

    // Paid invoices (dated by paidAt, else their date) then every expense, newest first;
    // equal dates keep that order.
    static Ledger ledger(const QList<Invoice>& invoices, const QList<Expense>& expenses);

private:
    friend class Ledger;
    QUuid m_id;
    const void* m_record = nullptr;
    bool m_isBusinessExpense = false;
    HMRCBox m_box = HMRCBox::other;
};

// The ledger rows with the invoice and expense lists they refer to. The lists are implicitly
// shared copies that are never written, so the rows' records stay where they are for as long
// as any copy of the Ledger lives.
class Ledger
{
public:
    Ledger() = default;
    Ledger(QList<Invoice> invoices, QList<Expense> expenses);

    const QList<LedgerEntry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const LedgerEntry& at(qsizetype i) const { return m_entries.at(i); }
    const LedgerEntry& operator[](qsizetype i) const { return m_entries.at(i); }
    QList<LedgerEntry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<LedgerEntry>::const_iterator end() const { return m_entries.cend(); }

    const QList<Invoice>& invoices() const { return m_invoices; }
    const QList<Expense>& expenses() const { return m_expenses; }

private:
    QList<Invoice> m_invoices;
    QList<Expense> m_expenses;
    QList<LedgerEntry> m_entries;
};

namespace LedgerOrder {

// A total order on dates for sorting: a date that is not a number counts as the distant past,
// so a bad record cannot break the sort.
inline double sortKey(Date date)
{
    const double s = date.secondsSinceReference();
    return std::isnan(s) ? -std::numeric_limits<double>::infinity() : s;
}

// The ledger CSV's rows, built as the ledger rows in ledger order then the counted statement
// lines, go out earliest first; rows with equal dates keep the order they were built in.
template <typename Row, typename DateOf>
void sortForLedgerCsv(QList<Row>& rows, DateOf dateOf)
{
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return sortKey(dateOf(a)) < sortKey(dateOf(b));
    });
}

} // namespace LedgerOrder
