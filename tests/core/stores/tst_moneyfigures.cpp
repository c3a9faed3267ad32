/*
 * Checks MoneyFigures, which works out a ledger with tax-year, quarter and HMRC box totals,
 * against a plain reference that loops over the whole ledger for each total. Seeded books go
 * through both, and compareYears() demands sums equal to the last bit, so the order of rows and of
 * additions is part of what is tested. Smaller tests cover expenses without a date and the
 * conditions under which a statement line counts as income. The cache tests change stores or
 * statement lines and then look at both the figuresChanged signal and the recomputed totals.
 */
#include "TestMain.h"
#include "stores/MoneyFigures.h"

#include "models/Uuid.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <random>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

// A tax year is named by the calendar year it starts in, so the fixture covers 2021 to 2025.
constexpr int firstYear = 2021;
constexpr int yearCount = 5;
constexpr double aDay = 86400.0;

// The lists are in store order. That order matters, because it decides between ledger rows of
// equal date.
struct Books
{
    QList<Invoice> invoices;
    QList<Expense> expenses;
};

// Five tax years of invoices and expenses from a fixed seed, with rows on the quarter and year
// bounds, equal dates, unpaid invoices holding a paid date and personal expenses.
Books fiveYears()
{
    // The draws come from one shared sequence, so adding, removing or moving a unit(rng) call
    // changes the values of the rows after it. The ids are random on each run, which does no harm
    // because both sides work from the same books.
    std::mt19937 rng(5150);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const Date start = UKTaxQuarter::quarters(firstYear).first().start;
    // Runs from the first quarter's start to the exclusive end of the last, so a draw from 0 up to
    // 1 spreads dates over the five years.
    const double span =
        UKTaxQuarter::quarters(firstYear + yearCount - 1).last().endExclusive().secondsSince(start);
    const auto cents = [](double v) {
        return std::round(v * 100.0) / 100.0;
    };

    // Three dates per quarter: its first instant, one second before that, and one millisecond
    // before its end. Five years of four quarters make 60 dates. The very first "one second
    // before" falls in tax year 2020, outside the fixture's own years.
    QList<Date> edges;
    for (int y = firstYear; y < firstYear + yearCount; ++y) {
        for (const UKTaxQuarter& q : UKTaxQuarter::quarters(y)) {
            edges.append(q.start);
            edges.append(q.start.addingSeconds(-1.0));
            edges.append(q.endExclusive().addingSeconds(-0.001));
        }
    }

    Books b;
    for (int i = 0; i < 400; ++i) {
        Invoice in;
        in.id = Uuid::random();
        in.clientName = u"Client "_s + QString::number(i % 7);
        // The first 60 invoices take one bound each, the rest a random date.
        in.date = i < edges.size() ? edges.at(i) : start.addingSeconds(unit(rng) * span);
        // One, two or three lines in turn, so amount() often has to add. The cents are still
        // binary fractions, and their sums can differ in the last bit when the order changes.
        for (int l = 0; l < 1 + i % 3; ++l)
            in.lineItems.append({Uuid::random(), u"Line"_s, cents(40.0 + unit(rng) * 3000.0)});
        const double status = unit(rng);
        // One draw picks the status: 0.5 is paid, 0.85 sent, 0.92 overdue and 0.97 draft. About a
        // fifth of the invoices should therefore stay out of the ledger.
        in.status = status < 0.8    ? Invoice::InvoiceStatus::paid
                    : status < 0.9  ? Invoice::InvoiceStatus::sent
                    : status < 0.95 ? Invoice::InvoiceStatus::overdue
                                    : Invoice::InvoiceStatus::draft;
        // Rows on a bound get no paid date, as it would move them off the bound. The draw stands
        // before the index test so that it is used up for those rows too. Payment can come up to
        // 50 days after the invoice, which carries some income into the next quarter or tax year.
        // The status is not looked at, so unpaid invoices get paid dates as well.
        if (unit(rng) < 0.7 && i >= edges.size())
            in.paidAt = in.date.addingSeconds(unit(rng) * 50.0 * aDay);
        b.invoices.append(in);
    }
    for (int i = 0; i < 3000; ++i) {
        Expense e;
        e.id = Uuid::random();
        e.title = u"Expense "_s + QString::number(i);
        e.amount = cents(1.0 + unit(rng) * 400.0);
        // Steps through the values 0 to 8, so expenses are spread over the categories and their
        // boxes.
        e.category = static_cast<Expense::ExpenseCategory>(i % 9);
        // The bounds are taken in reverse, so expense 0 shares its date with invoice 59 and the
        // two kinds of row tie. Past the bounds, expenses whose index is a multiple of 50 repeat
        // the date before them: number 100 has the date of number 99. Index 0 takes a bound, so
        // last() is not reached on an empty list.
        e.date = i < edges.size() ? edges.at(edges.size() - 1 - i)
                 : i % 50 == 0    ? b.expenses.last().date
                                  : start.addingSeconds(unit(rng) * span);
        e.isBusinessExpense = unit(rng) < 0.85;
        b.expenses.append(e);
    }
    return b;
}

// The figures as callers evaluated them before the one-pass figures: the ledger built by
// sorting whole rows, then a loop over the whole ledger per period and per box total.
namespace before {

// A ledger row as it was: copies of its texts and of its whole record.
struct Row
{
    QUuid id;
    Date date;
    QString title;
    std::optional<QString> subtitle;
    double amount = 0.0;
    bool isIncome = false;
    // Says which kind of row this is. A new Row holds an empty Invoice, the first alternative,
    // until ledger() assigns the real record.
    std::variant<Invoice, Expense> source;

    // Income has no box, so a caller must know the row is an expense before it dereferences the
    // result. The leading :: reaches the free function, which this member would otherwise hide.
    std::optional<HMRCBox> hmrcBox() const
    {
        if (const auto* expense = std::get_if<Expense>(&source))
            return ::hmrcBox(expense->category);
        return std::nullopt;
    }
};

// Gives a row to each paid invoice and each expense, personal ones included, newest first. Where
// sort keys are equal, invoices come before expenses and each kind keeps its store order.
QList<Row> ledger(const QList<Invoice>& invoices, const QList<Expense>& expenses)
{
    QList<Row> rows;
    for (const Invoice& invoice : invoices) {
        // The status decides, not the paid date: a sent invoice that holds a paid date is still no
        // income.
        if (invoice.status != Invoice::InvoiceStatus::paid)
            continue;
        Row row;
        row.id = invoice.id;
        // Income belongs to the day it was paid. An invoice dated in the last days of one tax year
        // and paid two weeks later counts in the next. Without a paid date its own date is used.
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
        Row row;
        row.id = expense.id;
        row.date = expense.date;
        row.title = expense.title;
        row.subtitle = expense.notes;
        row.amount = expense.amount;
        row.source = expense;
        rows.append(std::move(row));
    }
    // The sort must be stable. Rows with equal keys would otherwise come out in an arbitrary
    // order, and both the row-by-row comparison and the order of the additions depend on it.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return LedgerOrder::sortKey(a.date) > LedgerOrder::sortKey(b.date);
    });
    return rows;
}

// False for income and for personal expenses alike, so callers test isIncome first when they need
// to tell them apart.
bool business(const Row& entry)
{
    const auto* expense = std::get_if<Expense>(&entry.source);
    return expense && expense->isBusinessExpense;
}

// Adds in ledger order, newest first. Floating-point sums depend on that order, so turning the
// loop round could change the last bit. Personal expenses are in the ledger but add to neither
// figure.
PeriodFigures figures(const QList<Row>& rows, const UKTaxQuarter& quarter)
{
    PeriodFigures out;
    for (const Row& entry : rows) {
        if (!quarter.contains(entry.date))
            continue;
        if (entry.isIncome)
            out.income += entry.amount;
        else if (business(entry))
            out.expenses += entry.amount;
    }
    return out;
}

// Adds the year's rows directly and does not sum the four quarter figures: grouping the additions
// by quarter could round differently. any_of counts a row once however many quarters would match.
PeriodFigures yearFigures(const QList<Row>& rows, const QList<UKTaxQuarter>& quarters)
{
    PeriodFigures out;
    for (const Row& entry : rows) {
        if (!std::any_of(quarters.begin(), quarters.end(),
                         [&](const UKTaxQuarter& q) { return q.contains(entry.date); }))
            continue;
        if (entry.isIncome)
            out.income += entry.amount;
        else if (business(entry))
            out.expenses += entry.amount;
    }
    return out;
}

// The box's enum value is its index among the ten totals, and at() throws if a value falls outside
// them.
std::array<double, 10> boxTotals(const QList<Row>& rows, int taxYearStart)
{
    const QList<UKTaxQuarter> quarters = UKTaxQuarter::quarters(taxYearStart);
    std::array<double, 10> totals{};
    for (const Row& entry : rows) {
        // Past this point the row holds an expense, which is what makes dereferencing hmrcBox()
        // below valid.
        if (entry.isIncome || !business(entry))
            continue;
        for (const UKTaxQuarter& quarter : quarters) {
            if (quarter.contains(entry.date)) {
                totals.at(static_cast<std::size_t>(*entry.hmrcBox())) += entry.amount;
                // The row has found its quarter; going on could add it a second time if two
                // quarters overlapped.
                break;
            }
        }
    }
    return totals;
}

} // namespace before

// Equal to the last bit: the sums must be the same additions in the same order.
bool same(double a, double b)
{
    // NaN is not equal to itself, so two NaN sums need the second half to count as equal. QCOMPARE
    // would not do here, since it compares doubles with a tolerance.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Seventeen significant digits tell any two different doubles apart, so a failure message shows
// even a difference in the last bit.
QString text(const PeriodFigures& f)
{
    return QStringLiteral("in %1 out %2").arg(f.income, 0, 'g', 17).arg(f.expenses, 0, 'g', 17);
}

// Checks the years from first to last, both included, and recomputes each expected figure from the
// old rows. A failed check returns from this function, so the years after it are not compared.
void compareYears(const MoneyFigures& figures, const QList<before::Row>& oldRows, int first,
                  int last)
{
    for (int y = first; y <= last; ++y) {
        const TaxYearFigures now = figures.taxYear(y);
        const QList<UKTaxQuarter> quarters = UKTaxQuarter::quarters(y);
        QCOMPARE(now.taxYearStart, y);
        QCOMPARE(now.quarters, quarters);
        // The year is compared on its own, before the quarters, because its sum is a separate run
        // of additions.
        const PeriodFigures year = before::yearFigures(oldRows, quarters);
        QVERIFY2(
            same(now.year.income, year.income) && same(now.year.expenses, year.expenses),
            qPrintable(QString::number(y) + u": "_s + text(now.year) + u" was "_s + text(year)));
        for (qsizetype q = 0; q < 4; ++q) {
            const PeriodFigures was = before::figures(oldRows, quarters.at(q));
            const PeriodFigures is = now.quarterFigures.at(static_cast<std::size_t>(q));
            QVERIFY2(same(is.income, was.income) && same(is.expenses, was.expenses),
                     qPrintable(QStringLiteral("%1 Q%2: ").arg(y).arg(q + 1) + text(is) + u" was "_s
                                + text(was)));
        }
        const auto boxes = before::boxTotals(oldRows, y);
        for (std::size_t box = 0; box < boxes.size(); ++box)
            QVERIFY2(same(now.boxTotals.at(box), boxes.at(box)),
                     qPrintable(QStringLiteral("%1 box %2").arg(y).arg(box)));
        // Fed with the reference's profit for the whole year, so the estimate under test has to
        // rest on the same profit and not on that of a quarter.
        const UKTaxEstimator::Estimate estimate = UKTaxEstimator::estimate(year.profit());
        QVERIFY(same(now.estimate.incomeTax, estimate.incomeTax));
        QVERIFY(same(now.estimate.class4NICs, estimate.class4NICs));
    }
}

} // namespace

class TestMoneyFigures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void equalToPerPeriodEvaluation_data();
    void equalToPerPeriodEvaluation();
    void rowsWithoutADateFallInNoYear();
    void cacheRecomputesAfterAStoreChange();
    void statementIncomeIsALedgerRow_data();
    void statementIncomeIsALedgerRow();
    void cacheFollowsTheStatementIncome();
};

// Reversing the books changes nothing but the order of rows with equal dates and, through it, the
// order of additions. The two rows together show that ties follow the store order in both
// directions.
void TestMoneyFigures::equalToPerPeriodEvaluation_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::newRow("store order") << false;
    QTest::newRow("reversed store order") << true;
}

void TestMoneyFigures::equalToPerPeriodEvaluation()
{
    QFETCH(bool, reversed);
    Books b = fiveYears();
    if (reversed) {
        std::reverse(b.invoices.begin(), b.invoices.end());
        std::reverse(b.expenses.begin(), b.expenses.end());
    }
    // Both sides take the same books after any reversal, so each row has its counterpart at the
    // same index.
    const QList<before::Row> oldRows = before::ledger(b.invoices, b.expenses);
    const MoneyFigures figures = MoneyFigures::compute(b.invoices, b.expenses);

    QCOMPARE(figures.ledger().size(), oldRows.size());
    // Position matters as much as content: a tie resolved differently shows up here as a wrong id,
    // before any sum is looked at.
    for (qsizetype i = 0; i < oldRows.size(); ++i) {
        const LedgerEntry& now = figures.ledger().at(i);
        const before::Row& was = oldRows.at(i);
        QCOMPARE(now.id(), was.id);
        QCOMPARE(now.date, was.date);
        QCOMPARE(now.title(), was.title);
        QCOMPARE(now.subtitle(), was.subtitle);
        QVERIFY(same(now.amount, was.amount));
        QCOMPARE(now.isIncome, was.isIncome);
        QCOMPARE(now.invoice() != nullptr, std::holds_alternative<Invoice>(was.source));
        QCOMPARE(now.hmrcBox(), was.hmrcBox());
        QCOMPARE(now.isBusinessExpense(), before::business(was));
    }

    // The fixture's five years, and the rows one second before the first or paid after the
    // last reach the years either side.
    QList<int> expectedYears;
    // Gives 2020 to 2026 in ascending order, seven years for a fixture of five.
    for (int y = firstYear - 1; y <= firstYear + yearCount; ++y)
        expectedYears.append(y);
    QCOMPARE(figures.taxYears(), expectedYears);
    // Two years beyond on each side too: no rows, zero figures.
    compareYears(figures, oldRows, firstYear - 2, firstYear + yearCount + 1);
    // 2019 lies before the earliest row. Asking for a year without rows is allowed and gives
    // zeros.
    QCOMPARE(figures.taxYear(firstYear - 2).year, PeriodFigures{});
}

void TestMoneyFigures::rowsWithoutADateFallInNoYear()
{
    const Date inYear = UKTaxQuarter::quarters(2024).at(1).start;
    Expense dated;
    dated.id = Uuid::random();
    dated.amount = 10.0;
    dated.date = inYear;
    dated.isBusinessExpense = true;
    // A copy, so the two expenses differ in id, amount and date alone. The amount of 99 would be
    // easy to spot in any total it leaked into.
    Expense undated = dated;
    undated.id = Uuid::random();
    undated.amount = 99.0;
    // NaN fails every range comparison, so no quarter can hold this date.
    undated.date = Date(std::numeric_limits<double>::quiet_NaN());

    const MoneyFigures figures = MoneyFigures::compute({}, {undated, dated});
    // The undated expense is left out of the years but not out of the ledger.
    QCOMPARE(figures.ledger().size(), 2);
    QCOMPARE(figures.taxYears(), QList<int>{2024});
    const TaxYearFigures year = figures.taxYear(2024);
    QCOMPARE(year.year.expenses, 10.0);
    QCOMPARE(year.quarterFigures.at(1).expenses, 10.0);
    // No category was set, and the default one belongs to the box for other costs.
    QCOMPARE(year.boxTotal(HMRCBox::other), 10.0);
}

void TestMoneyFigures::cacheRecomputesAfterAStoreChange()
{
    // Declared first so that it is destroyed last: the folder goes after the cache and the stores
    // that work in it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // One day into tax year 2025, which puts the records dated by this clock in its first quarter.
    const FixedClock clock(UKTaxQuarter::quarters(2025).first().start.addingSeconds(aDay));
    InvoiceStore invoices(dir.path(), clock);
    ExpenseStore expenses(dir.path(), clock);
    MoneyFiguresCache cache(invoices, expenses);
    QSignalSpy changed(&cache, &MoneyFiguresCache::figuresChanged);

    QVERIFY(cache.figures().ledger().isEmpty());
    // The address is kept to show that a second call with nothing changed returns the same object.
    const MoneyFigures* first = &cache.figures();
    QCOMPARE(&cache.figures(), first);

    Expense e;
    e.id = Uuid::random();
    e.title = u"Train"_s;
    e.amount = 42.5;
    e.category = Expense::ExpenseCategory::travel;
    e.date = clock.now();
    e.isBusinessExpense = true;
    QVERIFY(expenses.addExpense(e));
    // A lower bound, as the test does not care how many signals one change gives, provided there
    // is one.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(cache.figures().ledger().size(), 1);
    QCOMPARE(cache.figures().taxYear(2025).boxTotal(HMRCBox::travel), 42.5);

    Invoice in;
    in.id = Uuid::random();
    in.clientName = u"Bramley"_s;
    in.status = Invoice::InvoiceStatus::paid;
    in.date = clock.now();
    in.lineItems.append({Uuid::random(), u"Design"_s, 1000.0});
    QVERIFY(invoices.addInvoice(in));
    // The invoice has no paid date, so its own date places it in 2025. The 42.5 from before must
    // still be there, since the recomputation covers both stores.
    QCOMPARE(cache.figures().taxYear(2025).year, (PeriodFigures{1000.0, 42.5}));

    expenses.deleteExpense(e);
    QCOMPARE(cache.figures().taxYear(2025).year, (PeriodFigures{1000.0, 0.0}));
    invoices.flush();
    expenses.flush();
}

// A statement line is income of its own only when reconciled as turnover or other business
// income and tied to no invoice; then it is one ledger row, in its tax year and quarter and in
// the total, beside the paid invoice it does not pay.
void TestMoneyFigures::statementIncomeIsALedgerRow_data()
{
    using St = MoneyStatementLine::Status;
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("paysInvoice");
    QTest::addColumn<double>("amount");
    QTest::addColumn<bool>("counted");
    // This row and "turnover" meet the conditions. Most of the others break a single one:
    // "pending" differs from this row in its status, "a loan" in its kind, "no number" in its
    // amount, and "an invoice's payment" differs from "turnover" only in being tied to an invoice.
    QTest::newRow("other income") << int(St::reconciled) << u"other_business_income"_s << false
                                  << 2450.0 << true;
    QTest::newRow("turnover") << int(St::reconciled) << u"turnover"_s << false << 2450.0 << true;
    QTest::newRow("an invoice's payment")
        << int(St::reconciled) << u"turnover"_s << true << 2450.0 << false;
    QTest::newRow("pending") << int(St::pending) << u"other_business_income"_s << false << 2450.0
                             << false;
    // The empty kind stands for none: the test turns it into nullopt.
    QTest::newRow("ignored") << int(St::ignored) << QString() << false << 2450.0 << false;
    QTest::newRow("a loan") << int(St::reconciled) << u"loan"_s << false << 2450.0 << false;
    QTest::newRow("no number") << int(St::reconciled) << u"other_business_income"_s << false
                               << std::numeric_limits<double>::infinity() << false;
}

void TestMoneyFigures::statementIncomeIsALedgerRow()
{
    QFETCH(int, status);
    QFETCH(QString, kind);
    QFETCH(bool, paysInvoice);
    QFETCH(double, amount);
    QFETCH(bool, counted);
    const UKTaxQuarter q3 = UKTaxQuarter::quarters(2026).at(2);
    Invoice paid;
    paid.id = Uuid::random();
    paid.clientName = u"Harbour & Pine Ltd"_s;
    paid.status = Invoice::InvoiceStatus::paid;
    // Invoiced on day 20 of the quarter, paid on day 54, with the statement line on day 64. All
    // three days lie in the third quarter, and the line is the newest, so it heads the ledger when
    // it counts.
    paid.date = q3.start.addingSeconds(20 * aDay);
    paid.paidAt = q3.start.addingSeconds(54 * aDay);
    paid.lineItems.append({Uuid::random(), u"Design"_s, 2450.0});
    MoneyStatementLine line;
    line.id = Uuid::random();
    line.date = q3.start.addingSeconds(64 * aDay);
    // Same payer and same amount as the paid invoice, on purpose: the line must be judged by
    // paysInvoice, not by a likeness in name or sum.
    line.merchant = u"HARBOUR & PINE LTD"_s;
    line.descriptionText = u"FASTER PAYMENT"_s;
    line.amount = amount;
    line.status = MoneyStatementLine::Status(status);
    line.incomeKind = kind.isEmpty() ? std::nullopt : std::optional(kind);
    line.paysInvoice = paysInvoice;

    const MoneyFigures figures = MoneyFigures::compute({paid}, {}, {line});
    // The invoice gives 2450 in each case. A line that counts adds another 2450, making 4900.
    const double expected = counted ? 4900.0 : 2450.0;
    QCOMPARE(figures.ledger().size(), counted ? 2 : 1);
    QCOMPARE(figures.totalIncome(), expected);
    QCOMPARE(figures.taxYear(2026).year.income, expected);
    QCOMPARE(figures.taxYear(2026).quarterFigures.at(2).income, expected);
    if (counted) {
        const LedgerEntry& row = figures.ledger().at(0);
        QVERIFY(row.isIncome);
        QCOMPARE(row.id(), line.id);
        // A row has one source, so the other two accessors must return null.
        QVERIFY(row.statementLine() && !row.invoice() && !row.expense());
        QCOMPARE(row.title(), u"HARBOUR & PINE LTD"_s);
        QCOMPARE(row.subtitle(), std::optional(u"FASTER PAYMENT"_s));
        QCOMPARE(row.amount, 2450.0);
    }
}

// The cache recomputes when the income among the lines changes, and not for a line that
// counts for nothing.
void TestMoneyFigures::cacheFollowsTheStatementIncome()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const FixedClock clock(UKTaxQuarter::quarters(2025).first().start.addingSeconds(aDay));
    InvoiceStore invoices(dir.path(), clock);
    ExpenseStore expenses(dir.path(), clock);
    MoneyFiguresCache cache(invoices, expenses);
    QSignalSpy changed(&cache, &MoneyFiguresCache::figuresChanged);
    // Not reconciled and without an income kind, so it starts out counting for nothing.
    MoneyStatementLine interest;
    interest.id = Uuid::random();
    interest.date = clock.now();
    interest.descriptionText = u"BANK INTEREST"_s;
    interest.amount = 12.5;
    MoneyStatementLine pending = interest;
    pending.id = Uuid::random();
    cache.setStatementLines({interest, pending});
    // Lines were set, but none of them is income, so there is nothing to announce.
    QCOMPARE(changed.count(), 0);
    interest.status = MoneyStatementLine::Status::reconciled;
    interest.incomeKind = u"other_business_income"_s;
    cache.setStatementLines({interest, pending});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(cache.figures().taxYear(2025).year.income, 12.5);
    QCOMPARE(cache.figures().totalIncome(), 12.5);
    // Changes a line that does not count. The list differs from the last one but its income does
    // not, so the signal count stays at 1.
    pending.amount = 99;
    cache.setStatementLines({interest, pending});
    QCOMPARE(changed.count(), 1);
    // Dropping the reconciled line takes its 12.5 away, which is a change of income like its
    // arrival.
    cache.setStatementLines({pending});
    QCOMPARE(changed.count(), 2);
    QCOMPARE(cache.figures().taxYear(2025).year.income, 0.0);
}

WORKLOOM_TEST_GUILESS_MAIN(TestMoneyFigures)
#include "tst_moneyfigures.moc"
