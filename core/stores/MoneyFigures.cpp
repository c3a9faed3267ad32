/*
 * Turns invoices, expenses and statement lines into income, expense and tax figures, and caches
 * the result. compute() builds the ledger, places its rows in tax years and quarters in one loop,
 * then estimates the tax on each year's finished profit; what is owed comes from the invoices
 * themselves. The period and client queries walk the stored ledger again on each call.
 * MoneyFiguresCache holds one computed result, drops it when a store signals or the statement
 * income changes, and computes afresh at the next figures() call.
 */
#include "stores/MoneyFigures.h"

#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"

#include <algorithm>
#include <cmath>

namespace {

// One tax year's bounds, formed once: the quarters' starts and the year's end.
struct YearBounds
{
    // Points into the result's m_years. A std::map keeps its nodes in place, so adding further
    // years does not move the target.
    TaxYearFigures* figures = nullptr;
    std::array<double, 4> quarterStarts{};
    double end = 0.0;

    // Half-open: a moment equal to end is outside. A NaN fails both comparisons.
    bool contains(double s) const { return s >= quarterStarts[0] && s < end; }
    std::size_t quarterOf(double s) const
    {
        // Walks back from the last quarter until a start is not after s: a moment in the second
        // quarter is before starts 3 and 2 and stops at q = 1. Call it only when contains(s)
        // holds, as an earlier moment would also end up in quarter 0.
        std::size_t q = 3;
        while (q > 0 && s < quarterStarts.at(q))
            --q;
        return q;
    }
};

TaxYearFigures emptyYear(int taxYearStarting)
{
    TaxYearFigures year;
    year.taxYearStart = taxYearStarting;
    year.quarters = UKTaxQuarter::quarters(taxYearStarting);
    // Formed on zero profit, so that a year without rows still carries an estimate.
    year.estimate = UKTaxEstimator::estimate(0.0);
    return year;
}

// Bounds that contain no moment, for a year whose dates cannot be formed.
YearBounds boundsOf(TaxYearFigures& year)
{
    YearBounds bounds;
    bounds.figures = &year;
    for (std::size_t q = 0; q < 4; ++q)
        bounds.quarterStarts.at(q) =
            year.quarters.at(static_cast<qsizetype>(q)).start.secondsSinceReference();
    bounds.end = year.quarters.last().endExclusive().secondsSinceReference();
    // Quarters that do not run on from one another (a bound that is not a number) hold
    // nothing, as a per-quarter contains() would find nothing either.
    for (std::size_t q = 1; q < 4; ++q) {
        const double previousEnd =
            year.quarters.at(static_cast<qsizetype>(q - 1)).endExclusive().secondsSinceReference();
        // Written as !(a == b) so that a NaN on either side counts as a gap too. Moving the end to
        // the first start empties the range: no s is both >= start and < start.
        if (!(previousEnd == bounds.quarterStarts.at(q)))
            bounds.end = bounds.quarterStarts[0];
    }
    if (std::isnan(bounds.end) || std::isnan(bounds.quarterStarts[0]))
        bounds.end = bounds.quarterStarts[0] = 0.0;
    return bounds;
}

} // namespace

MoneyFigures MoneyFigures::compute(const QList<Invoice>& invoices, const QList<Expense>& expenses,
                                   const QList<MoneyStatementLine>& statementLines)
{
    MoneyFigures out;
    out.m_ledger = LedgerEntry::ledger(invoices, expenses, statementLines);

    std::map<int, YearBounds> bounds;
    const YearBounds* current = nullptr;
    for (const LedgerEntry& entry : out.m_ledger) {
        // Added before the date checks, so an income row that falls in no tax year still counts in
        // the total.
        if (entry.isIncome)
            out.m_totalIncome += entry.amount;
        const double s = entry.date.secondsSinceReference();
        if (std::isnan(s))
            continue;
        if (!current || !current->contains(s)) {
            // Rows come newest first, so this runs about once per tax year.
            const int start = UKTaxQuarter::taxYearStart(entry.date);
            auto found = bounds.find(start);
            if (found == bounds.end()) {
                TaxYearFigures& year = out.m_years.emplace(start, emptyYear(start)).first->second;
                found = bounds.emplace(start, boundsOf(year)).first;
            }
            current = &found->second;
            // Asked again because boundsOf() may have given this year an empty range; the row is
            // then left out of the year and quarter sums.
            if (!current->contains(s))
                continue;
        }
        TaxYearFigures& year = *current->figures;
        PeriodFigures& quarter = year.quarterFigures.at(current->quarterOf(s));
        if (entry.isIncome) {
            year.year.income += entry.amount;
            quarter.income += entry.amount;
            continue;
        }
        if (!entry.isBusinessExpense())
            continue;
        year.year.expenses += entry.amount;
        quarter.expenses += entry.amount;
        // The box's enum value is the index, and at() throws for a value beyond the ten slots.
        year.boxTotals.at(static_cast<std::size_t>(*entry.hmrcBox())) += entry.amount;
    }
    // The profits are complete only after the loop; this replaces the estimate on zero set by
    // emptyYear().
    for (auto& [start, year] : out.m_years)
        year.estimate = UKTaxEstimator::estimate(year.year.profit());
    for (const Invoice& invoice : invoices) {
        if (invoice.status == Invoice::InvoiceStatus::paid)
            continue;
        const double amount = invoice.amount();
        const auto add = [amount](OwedFigures& owed) {
            owed.amount += amount;
            ++owed.count;
        };
        // The three sets nest. A draft of 100 and an overdue invoice of 50 give unpaid 150 (2),
        // awaiting 50 (1) and overdue 50 (1); a sent invoice would join the first two.
        add(out.m_unpaid);
        if (invoice.status != Invoice::InvoiceStatus::draft)
            add(out.m_awaiting);
        if (invoice.status == Invoice::InvoiceStatus::overdue)
            add(out.m_overdue);
    }
    return out;
}

TaxYearFigures MoneyFigures::taxYearOf(Date moment) const
{
    return taxYear(UKTaxQuarter::taxYearStart(moment));
}

PeriodFigures MoneyFigures::period(Date from, Date to) const
{
    PeriodFigures out;
    for (const LedgerEntry& entry : m_ledger) {
        // from is included and to is not, so adjoining periods share no row.
        if (!(entry.date >= from) || !(entry.date < to))
            continue;
        if (entry.isIncome)
            out.income += entry.amount;
        else if (entry.isBusinessExpense())
            out.expenses += entry.amount;
    }
    return out;
}

QHash<QUuid, double> MoneyFigures::receivedByClient(Date from, Date to) const
{
    QHash<QUuid, double> totals;
    for (const LedgerEntry& entry : m_ledger) {
        // Rows without an invoice, and invoices without a client, are left out, so these totals
        // can add up to less than the income of the same period.
        const Invoice* invoice = entry.invoice();
        if (!invoice || !invoice->clientId || !(entry.date >= from) || !(entry.date < to))
            continue;
        totals[*invoice->clientId] += entry.amount;
    }
    return totals;
}

QHash<QUuid, double> MoneyFigures::receivedByClient() const
{
    QHash<QUuid, double> totals;
    for (const LedgerEntry& entry : m_ledger) {
        if (const Invoice* invoice = entry.invoice(); invoice && invoice->clientId)
            totals[*invoice->clientId] += entry.amount;
    }
    return totals;
}

QList<int> MoneyFigures::taxYears() const
{
    QList<int> years;
    years.reserve(static_cast<qsizetype>(m_years.size()));
    // std::map walks its keys in rising order, which gives the earliest year first.
    for (const auto& [start, year] : m_years)
        years.append(start);
    return years;
}

TaxYearFigures MoneyFigures::taxYear(int taxYearStarting) const
{
    const auto found = m_years.find(taxYearStarting);
    // A year that is not found is made for this answer only; m_years, and so taxYears(), stays as
    // it was.
    return found != m_years.end() ? found->second : emptyYear(taxYearStarting);
}

MoneyFiguresCache::MoneyFiguresCache(const InvoiceStore& invoices, const ExpenseStore& expenses,
                                     QObject* parent)
    : QObject(parent)
    , m_invoices(invoices)
    , m_expenses(expenses)
{
    // Both stores are also held by reference for later reads, so they must outlive the last
    // figures() call.
    connect(&invoices, &InvoiceStore::invoicesChanged, this, &MoneyFiguresCache::invalidate);
    connect(&expenses, &ExpenseStore::expensesChanged, this, &MoneyFiguresCache::invalidate);
}

const MoneyFigures& MoneyFiguresCache::figures() const
{
    // The reference returned is good until the next invalidate(), which destroys the object behind
    // it; callers should fetch it again after figuresChanged().
    if (!m_figures)
        m_figures =
            MoneyFigures::compute(m_invoices.invoices(), m_expenses.expenses(), m_statementIncome);
    return *m_figures;
}

void MoneyFiguresCache::setStatementLines(const QList<MoneyStatementLine>& lines, bool complete)
{
    QList<MoneyStatementLine> income;
    for (const MoneyStatementLine& line : lines) {
        if (line.isOwnIncome())
            income.append(line);
    }
    // The bank store reports every busy mark and reload; most leave the income as it was.
    // Whether lines are missing is said beside the figures, so a change of it is announced.
    if (income == m_statementIncome && m_statementIncomeMissing == !complete)
        return;
    // Both fields are set before invalidate(), because a slot on figuresChanged() may read them at
    // once.
    m_statementIncome = std::move(income);
    m_statementIncomeMissing = !complete;
    invalidate();
}

bool MoneyFiguresCache::mayCount(const MoneyStatementLine& line) const
{
    // A line that has just stopped being own income fails the first test, yet its earlier form may
    // still be in the figures; its id finds it there.
    return line.isOwnIncome()
           || std::any_of(
               m_statementIncome.cbegin(), m_statementIncome.cend(),
               [&line](const MoneyStatementLine& counted) { return counted.id == line.id; });
}

void MoneyFiguresCache::invalidate()
{
    // Dropped before the signal, so a slot that calls figures() gets new ones.
    m_figures.reset();
    Q_EMIT figuresChanged();
}
