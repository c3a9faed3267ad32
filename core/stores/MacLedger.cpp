#include "MacLedger.h"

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
    QList<LedgerEntry> rows;
    rows.reserve(invoices.size() + expenses.size());

    for (const Invoice& invoice : invoices) {
        // Only the status counts: a sent or overdue invoice with a paid date stays out.
        if (invoice.status != Invoice::InvoiceStatus::paid)
            continue;
        LedgerEntry row;
        row.id = invoice.id;
        row.date = invoice.paidAt.value_or(invoice.date);
        row.title = invoice.clientName;
        if (!invoice.lineItems.isEmpty())
            row.subtitle = invoice.lineItems.first().description;
        row.amount = invoice.amount();
        row.isIncome = true;
        row.source = invoice;
        rows.append(std::move(row));
    }

    for (const Expense& expense : expenses) {
        LedgerEntry row;
        row.id = expense.id;
        row.date = expense.date;
        row.title = expense.title;
        row.subtitle = expense.notes;
        row.amount = expense.amount;
        row.isIncome = false;
        row.source = expense;
        rows.append(std::move(row));
    }

    std::stable_sort(rows.begin(), rows.end(), [](const LedgerEntry& a, const LedgerEntry& b) {
        return LedgerOrder::sortKey(a.date) > LedgerOrder::sortKey(b.date);
    });
    return rows;
}
