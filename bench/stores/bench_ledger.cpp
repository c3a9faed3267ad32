// The Money figures over five tax years of a busy freelancer (2,000 invoices, 20,000
// expenses): the ledger, the HMRC box totals, and the tax year and quarter figures with the
// estimate, as MoneyFigures makes them in one pass per store change and as a screen reads them
// from the cache between changes. The per-period loops callers ran before stay as the
// "before" rows. Each figure is printed as a ratio to a floor measured in the same run: a
// plain loop summing the same amounts over the same arrays.
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "models/Uuid.h"
#include "stores/MacLedger.h"
#include "stores/MoneyFigures.h"
#include "stores/UKTax.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

using namespace Qt::StringLiterals;

namespace {

constexpr int firstTaxYear = 2021;
constexpr int taxYears = 5;
constexpr int invoiceCount = 2000;
constexpr int expenseCount = 20000;
constexpr double day = 86400.0;

struct Books
{
    QList<Invoice> invoices;
    QList<Expense> expenses;
};

template <typename T, std::size_t N>
const T& pick(std::mt19937& rng, const std::array<T, N>& from)
{
    return from.at(std::uniform_int_distribution<std::size_t>(0, N - 1)(rng));
}

// Pennies, as a person types them.
double pounds(double value)
{
    return std::round(value * 100.0) / 100.0;
}

Books makeBooks()
{
    std::mt19937 rng(20260406);
    const Date start = UKTaxQuarter::quarters(firstTaxYear).first().start;
    const Date end = UKTaxQuarter::quarters(firstTaxYear + taxYears - 1).last().endExclusive();
    const double span = end.secondsSince(start);
    std::uniform_real_distribution<double> when(0.0, span - 60.0 * day);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    static const std::array<const char*, 12> clients{
        "Harbour & Finch Ltd", "Northgate Studio",  "Bramley Cycles",    "The Copper Kettle",
        "Ashdown Legal LLP",   "Kestrel Analytics", "Moorland Trust",    "Pike Street Bakery",
        "Orchard Lane Dental", "Lumen Architects",  "Saltmarsh Records", "Wren & Oak Interiors"};
    static const std::array<const char*, 8> work{
        "Brand identity design",      "Website build, phase", "Monthly retainer",
        "Copywriting, landing pages", "Photography day rate", "Workshop facilitation",
        "UX audit and report",        "Social media assets"};
    QList<QUuid> clientIds;
    for (std::size_t i = 0; i < clients.size(); ++i)
        clientIds.append(Uuid::random());

    Books books;
    books.invoices.reserve(invoiceCount);
    for (int i = 0; i < invoiceCount; ++i) {
        Invoice invoice;
        invoice.id = Uuid::random();
        invoice.invoiceNumber = i + 1;
        const auto client = std::uniform_int_distribution<qsizetype>(0, clientIds.size() - 1)(rng);
        invoice.clientId = clientIds.at(client);
        invoice.clientName = QString::fromUtf8(clients.at(static_cast<std::size_t>(client)));
        const int lines = std::uniform_int_distribution<int>(1, 5)(rng);
        for (int l = 0; l < lines; ++l) {
            invoice.lineItems.append(InvoiceLineItem{
                Uuid::random(), QString::fromUtf8(pick(rng, work)) + u' ' + QString::number(l + 1),
                pounds(std::lognormal_distribution<double>(6.2, 0.7)(rng))});
        }
        invoice.date = start.addingSeconds(when(rng));
        invoice.dueDate = invoice.date.addingSeconds(30 * day);
        const double status = unit(rng);
        if (status < 0.86) {
            invoice.status = Invoice::InvoiceStatus::paid;
            // Most carry the day the money came in; a few older ones only their date.
            if (unit(rng) < 0.95)
                invoice.paidAt = invoice.date.addingSeconds(
                    std::uniform_real_distribution<double>(3 * day, 55 * day)(rng));
        } else if (status < 0.94) {
            invoice.status = Invoice::InvoiceStatus::sent;
        } else if (status < 0.97) {
            invoice.status = Invoice::InvoiceStatus::overdue;
        }
        if (unit(rng) < 0.4)
            invoice.project = u"Project "_s + QString::number(i % 60);
        if (unit(rng) < 0.2)
            invoice.notes = u"Thank you for your business. Bank transfer within 30 days."_s;
        invoice.updatedAt = invoice.paidAt.value_or(invoice.date);
        books.invoices.append(std::move(invoice));
    }

    struct Kind
    {
        Expense::ExpenseCategory category;
        const char* title;
        double mu;
    };
    using C = Expense::ExpenseCategory;
    static const std::array<Kind, 12> kinds{{
        {C::software, "Adobe Creative Cloud", 3.9},
        {C::software, "Figma subscription", 2.7},
        {C::equipment, "Monitor and dock", 5.8},
        {C::travel, "Train to client site", 3.6},
        {C::travel, "Mileage, client visit", 3.0},
        {C::office, "Printer paper and ink", 2.9},
        {C::marketing, "Portfolio ads", 4.1},
        {C::professional, "Accountant, quarterly", 5.3},
        {C::utilities, "Broadband (business share)", 3.4},
        {C::insurance, "Professional indemnity", 4.6},
        {C::other, "Coworking day pass", 2.8},
        {C::other, "Lunch (personal)", 2.4},
    }};
    books.expenses.reserve(expenseCount);
    for (int i = 0; i < expenseCount; ++i) {
        const Kind& kind = pick(rng, kinds);
        Expense expense;
        expense.id = Uuid::random();
        expense.title = QString::fromUtf8(kind.title);
        expense.amount = pounds(std::lognormal_distribution<double>(kind.mu, 0.5)(rng));
        expense.category = kind.category;
        expense.date = start.addingSeconds(when(rng));
        if (unit(rng) < 0.3)
            expense.notes = u"Paid by card ending 4417"_s;
        if (unit(rng) < 0.45)
            expense.receiptPath = u"Receipts/"_s + Uuid::toText(expense.id) + u".jpg"_s;
        expense.isBusinessExpense = unit(rng) < 0.9;
        expense.updatedAt = expense.date;
        books.expenses.append(std::move(expense));
    }
    return books;
}

const Books& books()
{
    static const Books made = makeBooks();
    return made;
}

const Ledger& entries()
{
    static const Ledger made = LedgerEntry::ledger(books().invoices, books().expenses);
    return made;
}

// The floor: the paid invoices' lines and every expense, summed in one plain pass.
double plainSum(const Books& b)
{
    double total = 0.0;
    for (const Invoice& invoice : b.invoices) {
        if (invoice.status != Invoice::InvoiceStatus::paid)
            continue;
        for (const InvoiceLineItem& line : invoice.lineItems)
            total += line.amount;
    }
    for (const Expense& expense : b.expenses)
        total += expense.amount;
    return total;
}

bool isBusinessExpense(const LedgerEntry& entry)
{
    return entry.isBusinessExpense();
}

struct Figures
{
    double income = 0.0;
    double expenses = 0.0;
};

// Entries dated at or after from and before the day after to.
Figures figures(const Ledger& rows, Date from, Date upper)
{
    Figures out;
    for (const LedgerEntry& entry : rows) {
        if (entry.date < from || entry.date >= upper)
            continue;
        if (entry.isIncome)
            out.income += entry.amount;
        else if (isBusinessExpense(entry))
            out.expenses += entry.amount;
    }
    return out;
}

std::array<double, 10> boxTotals(const Ledger& rows, int taxYearStart)
{
    const QList<UKTaxQuarter> quarters = UKTaxQuarter::quarters(taxYearStart);
    std::array<double, 10> totals{};
    for (const LedgerEntry& entry : rows) {
        if (entry.isIncome || !isBusinessExpense(entry))
            continue;
        for (const UKTaxQuarter& quarter : quarters) {
            if (quarter.contains(entry.date)) {
                totals.at(static_cast<std::size_t>(*entry.hmrcBox())) += entry.amount;
                break;
            }
        }
    }
    return totals;
}

// The year's figures, its four quarters' and the estimate on the year's profit.
double taxYear(const Ledger& rows, int taxYearStart)
{
    const QList<UKTaxQuarter> quarters = UKTaxQuarter::quarters(taxYearStart);
    const Figures year = figures(rows, quarters.first().start, quarters.last().endExclusive());
    double check = year.income - year.expenses;
    for (const UKTaxQuarter& quarter : quarters) {
        const Figures q = figures(rows, quarter.start, quarter.endExclusive());
        check += q.income - q.expenses;
    }
    const UKTaxEstimator::Estimate estimate = UKTaxEstimator::estimate(year.income - year.expenses);
    return check + estimate.incomeTax + estimate.class4NICs;
}

void floorSum(benchmark::State& state)
{
    const Books& b = books();
    BenchRounds::loop(state, [&] { benchmark::DoNotOptimize(plainSum(b)); });
}

void ledger(benchmark::State& state)
{
    const Books& b = books();
    BenchRounds::loop(state, [&] {
        const Ledger rows = LedgerEntry::ledger(b.invoices, b.expenses);
        benchmark::DoNotOptimize(rows.size());
    });
}

// Every tax year's box totals over the built ledger.
void hmrcBoxes(benchmark::State& state)
{
    const Ledger& rows = entries();
    BenchRounds::loop(state, [&] {
        for (int y = firstTaxYear; y < firstTaxYear + taxYears; ++y)
            benchmark::DoNotOptimize(boxTotals(rows, y));
    });
}

// Every tax year's year and quarter figures and estimate over the built ledger.
void taxYears5(benchmark::State& state)
{
    const Ledger& rows = entries();
    BenchRounds::loop(state, [&] {
        for (int y = firstTaxYear; y < firstTaxYear + taxYears; ++y)
            benchmark::DoNotOptimize(taxYear(rows, y));
    });
}

// One evaluation of the Tax tab for one year, from the stores: ledger, figures and boxes.
void taxTab(benchmark::State& state)
{
    const Books& b = books();
    const int year = firstTaxYear + taxYears - 1;
    BenchRounds::loop(state, [&] {
        const Ledger rows = LedgerEntry::ledger(b.invoices, b.expenses);
        benchmark::DoNotOptimize(taxYear(rows, year));
        benchmark::DoNotOptimize(boxTotals(rows, year));
    });
}

// After a store change: the ledger and every year's figures, in one pass.
void figuresCompute(benchmark::State& state)
{
    const Books& b = books();
    BenchRounds::loop(state, [&] {
        benchmark::DoNotOptimize(MoneyFigures::compute(b.invoices, b.expenses).ledger().size());
    });
}

const MoneyFigures& cached()
{
    static const MoneyFigures made = MoneyFigures::compute(books().invoices, books().expenses);
    return made;
}

// Between changes: every year's box totals read from the cached figures.
void hmrcBoxesCached(benchmark::State& state)
{
    const MoneyFigures& figures = cached();
    BenchRounds::loop(state, [&] {
        for (int y = firstTaxYear; y < firstTaxYear + taxYears; ++y)
            benchmark::DoNotOptimize(figures.taxYear(y).boxTotals);
    });
}

// Between changes: the Tax tab's year, quarters, estimate and boxes for one year.
void taxTabCached(benchmark::State& state)
{
    const MoneyFigures& figures = cached();
    const int year = firstTaxYear + taxYears - 1;
    BenchRounds::loop(state, [&] {
        const TaxYearFigures f = figures.taxYear(year);
        benchmark::DoNotOptimize(f.estimate.incomeTax + f.boxTotals[0]);
    });
}

// A store change and the Tax tab's first read after it: the one pass, then one year.
void taxTabAfterChange(benchmark::State& state)
{
    const Books& b = books();
    const int year = firstTaxYear + taxYears - 1;
    BenchRounds::loop(state, [&] {
        const MoneyFigures figures = MoneyFigures::compute(b.invoices, b.expenses);
        const TaxYearFigures f = figures.taxYear(year);
        benchmark::DoNotOptimize(f.estimate.incomeTax + f.boxTotals[0]);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Made before timing starts.
    std::printf("%lld invoices, %lld expenses, %lld ledger entries over %d tax years\n",
                static_cast<long long>(books().invoices.size()),
                static_cast<long long>(books().expenses.size()),
                static_cast<long long>(entries().size()), taxYears);

    // Each against the floor (a plain loop summing the paid invoices' lines and the expenses),
    // alternating with it.
    const std::array<std::tuple<const char*, void (*)(benchmark::State&), const char*>, 8> lines{{
        {"ledger", &ledger, "ledger entries"},
        {"figures/compute", &figuresCompute, "all figures, one pass after a change"},
        {"hmrcBoxes/5years/cached", &hmrcBoxesCached, "HMRC box totals, 5 years, cached"},
        {"taxTab/1year/afterChange", &taxTabAfterChange, "Tax tab after a store change, 1 year"},
        {"taxTab/1year/cached", &taxTabCached, "Tax tab between changes, 1 year"},
        {"before/hmrcBoxes/5years", &hmrcBoxes, "before: HMRC box totals per year, 5 years"},
        {"before/taxYears/5years", &taxYears5, "before: year + quarters per year, 5 years"},
        {"before/taxTab/1year", &taxTab, "before: Tax tab from the stores, 1 year"},
    }};
    for (const auto& [name, fn, label] : lines)
        BenchRounds::against(name, fn, &floorSum);
    benchmark::Initialize(&argc, argv);
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio to the floor, alternating with it\n");
    for (const auto& [name, fn, label] : lines)
        BenchRounds::report(reporter, name, label);
    benchmark::Shutdown();
    return 0;
}
