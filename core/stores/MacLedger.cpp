#include "MacLedger.h"

#include <vector>

HMRCBox hmrcBox(Expense::ExpenseCategory category)
{
    using C = Expense::ExpenseCategory;
    switch (category) {
    case C::software:
    case C::office:
        return HMRCBox::officeCosts;
    case C::equipment:
        return HMRCBox::equipment;
    case C::travel:
        return HMRCBox::travel;
    case C::marketing:
        return HMRCBox::advertising;
    case C::professional:
        return HMRCBox::professional;
    case C::utilities:
    case C::insurance:
        return HMRCBox::premises;
    case C::other:
        break;
    }
    return HMRCBox::other;
}

std::optional<QString> LedgerEntry::categoryLabel() const
{
    if (const auto* expense = std::get_if<Expense>(&source))
        return rawValue(expense->category);
    return std::nullopt;
}

std::optional<HMRCBox> LedgerEntry::hmrcBox() const
{
    if (const auto* expense = std::get_if<Expense>(&source))
        return ::hmrcBox(expense->category);
    return std::nullopt;
}

QList<LedgerEntry> LedgerEntry::ledger(const QList<Invoice>& invoices,
                                       const QList<Expense>& expenses)
{
    // Sorted as keys first, then each row built once in its place: moving whole rows through
    // the sort cost more than building them.
    struct Key
    {
        double date;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(static_cast<std::size_t>(invoices.size() + expenses.size()));
    for (qsizetype i = 0; i < invoices.size(); ++i) {
        const Invoice& invoice = invoices.at(i);
        // Only the status counts: a sent or overdue invoice with a paid date stays out.
        if (invoice.status == Invoice::InvoiceStatus::paid)
            keys.push_back({LedgerOrder::sortKey(invoice.paidAt.value_or(invoice.date)), i});
    }
    const qsizetype firstExpense = invoices.size();
    for (qsizetype i = 0; i < expenses.size(); ++i)
        keys.push_back({LedgerOrder::sortKey(expenses.at(i).date), firstExpense + i});
    // Newest first; equal dates keep invoices-then-expenses order, as a stable sort would.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.date > b.date || (a.date == b.date && a.index < b.index);
    });

    QList<LedgerEntry> rows;
    rows.reserve(static_cast<qsizetype>(keys.size()));
    for (const Key& key : keys) {
        LedgerEntry& row = rows.emplace_back();
        if (key.index < firstExpense) {
            const Invoice& invoice = invoices.at(key.index);
            row.id = invoice.id;
            row.date = invoice.paidAt.value_or(invoice.date);
            row.title = invoice.clientName;
            if (!invoice.lineItems.isEmpty())
                row.subtitle = invoice.lineItems.first().description;
            row.amount = invoice.amount();
            row.isIncome = true;
            row.source = invoice;
        } else {
            const Expense& expense = expenses.at(key.index - firstExpense);
            row.id = expense.id;
            row.date = expense.date;
            row.title = expense.title;
            row.subtitle = expense.notes;
            row.amount = expense.amount;
            row.isIncome = false;
            row.source = expense;
        }
    }
    return rows;
}
