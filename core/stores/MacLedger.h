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

// One imported bank statement line as the money figures read it: money in is positive.
struct MoneyStatementLine
{
    enum class Status
    {
        pending,
        reconciled,
        ignored
    };

    QUuid id;
    Date date;
    QString descriptionText;
    std::optional<QString> merchant;
    double amount = 0.0;
    Status status = Status::pending;
    // The kind of income booked when a money-in line was reconciled.
    std::optional<QString> incomeKind;
    // Matched to an invoice: the line is that invoice's payment, which the ledger counts
    // already, whatever income kind a backend gave it.
    bool paysInvoice = false;

    // Reconciled as turnover or other business income and tied to no invoice: income of its
    // own, which every figure and export counts once, as a ledger row.
    bool isOwnIncome() const;
    bool operator==(const MoneyStatementLine&) const = default;
};

class Ledger;

// One money movement: a paid invoice or a statement line booked as income (money in), or an
// expense (money out). Computed from the lists on every read, never stored. The row refers to
// its record, which the Ledger it came from holds: keep that Ledger while reading the row.
struct LedgerEntry
{
    Date date;
    // Always positive in intent; the direction is isIncome, never the sign.
    double amount = 0.0;
    bool isIncome = false;

    // The record the row was made from: exactly one of the three is set.
    const Invoice* invoice() const
    {
        return m_kind == Kind::invoice ? static_cast<const Invoice*>(m_record) : nullptr;
    }
    const Expense* expense() const
    {
        return m_kind == Kind::expense ? static_cast<const Expense*>(m_record) : nullptr;
    }
    const MoneyStatementLine* statementLine() const
    {
        return m_kind == Kind::statement ? static_cast<const MoneyStatementLine*>(m_record)
                                         : nullptr;
    }

    // The id of the invoice or expense itself, kept from the pass that made the row.
    const QUuid& id() const { return m_id; }
    // The client's name, the expense's title, or the line's merchant (else its text).
    QString title() const;
    // The first line's description, the expense's notes, or the text of a line whose title
    // is its merchant.
    std::optional<QString> subtitle() const;
    // An expense row that counts for the business; false for income.
    bool isBusinessExpense() const { return m_isBusinessExpense; }

    // Expense rows only: the category's display text, and its box. A personal expense still
    // has both; callers that total business expenses filter on isBusinessExpense().
    std::optional<QString> categoryLabel() const;
    std::optional<HMRCBox> hmrcBox() const;

    // Paid invoices (dated by paidAt, else their date), every expense, then the statement
    // lines that are income of their own (isOwnIncome), newest first; equal dates keep that
    // order.
    static Ledger ledger(const QList<Invoice>& invoices, const QList<Expense>& expenses,
                         const QList<MoneyStatementLine>& statementLines = {});

private:
    friend class Ledger;
    enum class Kind : quint8
    {
        invoice,
        expense,
        statement,
    };
    QUuid m_id;
    Kind m_kind = Kind::invoice;
    const void* m_record = nullptr;
    bool m_isBusinessExpense = false;
    HMRCBox m_box = HMRCBox::other;
};

// The ledger rows with the invoice, expense and statement lists they refer to. The lists are
// implicitly shared copies that are never written, so the rows' records stay where they are
// for as long as any copy of the Ledger lives.
class Ledger
{
public:
    Ledger() = default;
    Ledger(QList<Invoice> invoices, QList<Expense> expenses,
           QList<MoneyStatementLine> statementLines = {});

    const QList<LedgerEntry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const LedgerEntry& at(qsizetype i) const { return m_entries.at(i); }
    const LedgerEntry& operator[](qsizetype i) const { return m_entries.at(i); }
    QList<LedgerEntry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<LedgerEntry>::const_iterator end() const { return m_entries.cend(); }

    const QList<Invoice>& invoices() const { return m_invoices; }
    const QList<Expense>& expenses() const { return m_expenses; }
    // The statement lines that are income of their own, in the order given.
    const QList<MoneyStatementLine>& statementIncome() const { return m_statementIncome; }

private:
    QList<Invoice> m_invoices;
    QList<Expense> m_expenses;
    QList<MoneyStatementLine> m_statementIncome;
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

// Rows sorted earliest first; rows with equal dates keep the order they were built in.
template <typename Row, typename DateOf>
void sortForLedgerCsv(QList<Row>& rows, DateOf dateOf)
{
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return sortKey(dateOf(a)) < sortKey(dateOf(b));
    });
}

} // namespace LedgerOrder
