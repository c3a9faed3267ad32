#include "stores/MacLedger.h"

#include <array>
#include <bit>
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

namespace {

// An unsigned key whose order is the ledger's: newest first, a date that is not a number as
// the distant past, and -0 equal to +0.
quint64 newestFirstKey(Date date)
{
    double s = LedgerOrder::sortKey(date);
    if (s == 0.0)
        s = 0.0;
    const auto bits = std::bit_cast<quint64>(s);
    constexpr quint64 sign = quint64(1) << 63;
    const quint64 ascending = (bits & sign) ? ~bits : (bits | sign);
    return ~ascending;
}

// The positions 0..n-1 in the order of their keys, by a stable least-significant-digit radix
// sort, 11 bits a pass; a digit that is the same in every key is skipped. Stable, so equal
// keys keep their list order. Positions, not rows, move: a sort touches little fresh memory.
std::vector<quint32> radixOrder(const std::vector<quint64>& keys)
{
    constexpr int bits = 11;
    constexpr int passes = (64 + bits - 1) / bits;
    constexpr std::size_t buckets = std::size_t(1) << bits;
    const std::size_t n = keys.size();
    std::vector<quint32> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<quint32>(i);
    if (n < 2)
        return order;
    std::vector<std::array<quint32, buckets>> counts(passes);
    for (auto& c : counts)
        c.fill(0);
    for (const quint64 key : keys) {
        for (int p = 0; p < passes; ++p)
            ++counts[static_cast<std::size_t>(p)][(key >> (p * bits)) & (buckets - 1)];
    }
    std::vector<quint32> scratch(n);
    for (int p = 0; p < passes; ++p) {
        auto& count = counts[static_cast<std::size_t>(p)];
        if (count[(keys.front() >> (p * bits)) & (buckets - 1)] == n)
            continue;
        quint32 offset = 0;
        for (quint32& c : count) {
            const quint32 here = c;
            c = offset;
            offset += here;
        }
        for (const quint32 i : order)
            scratch[count[(keys[i] >> (p * bits)) & (buckets - 1)]++] = i;
        order.swap(scratch);
    }
    return order;
}

} // namespace

bool MoneyStatementLine::isOwnIncome() const
{
    // A line that pays an invoice is that invoice's income and never counts again.
    if (status != Status::reconciled || !incomeKind || paysInvoice || !std::isfinite(amount))
        return false;
    return *incomeKind == u"turnover" || *incomeKind == u"other_business_income";
}

QString LedgerEntry::title() const
{
    if (const Invoice* in = invoice())
        return in->clientName;
    if (const Expense* out = expense())
        return out->title;
    if (const MoneyStatementLine* line = statementLine())
        return line->merchant.value_or(line->descriptionText);
    return {};
}

std::optional<QString> LedgerEntry::subtitle() const
{
    if (const Invoice* in = invoice()) {
        if (in->lineItems.isEmpty())
            return std::nullopt;
        return in->lineItems.first().description;
    }
    if (const Expense* out = expense())
        return out->notes;
    if (const MoneyStatementLine* line = statementLine()) {
        if (line->merchant && !line->descriptionText.isEmpty())
            return line->descriptionText;
    }
    return std::nullopt;
}

std::optional<QString> LedgerEntry::categoryLabel() const
{
    if (const Expense* out = expense())
        return rawValue(out->category);
    return std::nullopt;
}

std::optional<HMRCBox> LedgerEntry::hmrcBox() const
{
    if (expense())
        return m_box;
    return std::nullopt;
}

Ledger LedgerEntry::ledger(const QList<Invoice>& invoices, const QList<Expense>& expenses,
                           const QList<MoneyStatementLine>& statementLines)
{
    return Ledger(invoices, expenses, statementLines);
}

Ledger::Ledger(QList<Invoice> invoices, QList<Expense> expenses,
               QList<MoneyStatementLine> statementLines)
    : m_invoices(std::move(invoices))
    , m_expenses(std::move(expenses))
{
    for (const MoneyStatementLine& line : statementLines) {
        if (line.isOwnIncome())
            m_statementIncome.append(line);
    }
    // The rows are made in list order with their sort keys, then copied out in the keys'
    // order, which reads the made rows at random but writes the ledger's in order. Rows point
    // into the lists held here, read through const references only, so no copy detaches
    // them.
    const QList<Invoice>& ins = m_invoices;
    const QList<Expense>& outs = m_expenses;
    std::vector<LedgerEntry> rows;
    const QList<MoneyStatementLine>& lines = m_statementIncome;
    const auto total = static_cast<std::size_t>(ins.size() + outs.size() + lines.size());
    rows.reserve(total);
    std::vector<quint64> keys;
    keys.reserve(total);
    constexpr qsizetype ahead = 8;
    for (qsizetype i = 0; i < ins.size(); ++i) {
        // An invoice's lines lie apart from it: they are asked for a few invoices ahead.
        if (i + ahead < ins.size())
            __builtin_prefetch(ins.at(i + ahead).lineItems.constData());
        const Invoice& invoice = ins.at(i);
        // Only the status counts: a sent or overdue invoice with a paid date stays out.
        if (invoice.status != Invoice::InvoiceStatus::paid)
            continue;
        LedgerEntry& row = rows.emplace_back();
        row.date = invoice.paidAt.value_or(invoice.date);
        row.amount = invoice.amount();
        row.isIncome = true;
        row.m_id = invoice.id;
        row.m_record = &invoice;
        keys.push_back(newestFirstKey(row.date));
    }
    for (const Expense& expense : outs) {
        LedgerEntry& row = rows.emplace_back();
        row.date = expense.date;
        row.amount = expense.amount;
        row.m_id = expense.id;
        row.m_kind = LedgerEntry::Kind::expense;
        row.m_record = &expense;
        row.m_isBusinessExpense = expense.isBusinessExpense;
        row.m_box = ::hmrcBox(expense.category);
        keys.push_back(newestFirstKey(row.date));
    }
    for (const MoneyStatementLine& line : lines) {
        LedgerEntry& row = rows.emplace_back();
        row.date = line.date;
        row.amount = line.amount;
        row.isIncome = true;
        row.m_id = line.id;
        row.m_kind = LedgerEntry::Kind::statement;
        row.m_record = &line;
        keys.push_back(newestFirstKey(row.date));
    }
    m_entries.reserve(qsizetype(rows.size()));
    for (const quint32 i : radixOrder(keys))
        m_entries.append(rows[i]);
}
