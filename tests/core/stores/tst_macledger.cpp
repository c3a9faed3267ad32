/*
 * Checks how paid invoices and expenses become one list of rows, newest first, and how expense
 * categories map to tax boxes. Small builders make invoices and expenses with dates given as plain
 * numbers. LedgerEntry::ledger merges them, and the resulting titles are compared as a list, so
 * one comparison covers both which rows entered and their order. The separate CSV sort runs the
 * other way, earliest first, and is tested on a local row type. Each test builds its own data, so
 * the tests can run in any order.
 */
#include "TestMain.h"
#include "stores/MacLedger.h"

#include "models/Uuid.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Status and paidAt are set independently, so a test can build an overdue invoice that still
// carries a paid date. An empty paidAt leaves the field unset, and an empty amounts list gives an
// invoice with no lines.
Invoice invoice(const QString& client, Invoice::InvoiceStatus status, double date,
                std::optional<double> paidAt, QList<double> amounts = {})
{
    Invoice i;
    i.id = Uuid::random();
    i.clientName = client;
    i.status = status;
    i.date = Date(date);
    if (paidAt)
        i.paidAt = Date(*paidAt);
    for (qsizetype n = 0; n < amounts.size(); ++n)
        i.lineItems.append({Uuid::random(), QStringLiteral("Line %1").arg(n + 1), amounts[n]});
    return i;
}

// The notes are derived from the title ("Train" gives "Train notes"), so a row's subtitle can be
// traced back to the expense it came from.
Expense expense(const QString& title, double date, Expense::ExpenseCategory category,
                bool business = true)
{
    Expense e;
    e.id = Uuid::random();
    e.title = title;
    e.amount = 12.5;
    e.category = category;
    e.date = Date(date);
    e.notes = title + QStringLiteral(" notes");
    e.isBusinessExpense = business;
    return e;
}

// For an invoice row the title is the client name, for an expense row the expense's own title.
QStringList titles(const Ledger& rows)
{
    QStringList out;
    for (const LedgerEntry& r : rows)
        out.append(r.title());
    return out;
}

} // namespace

class TestMacLedger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void invoiceRows();
    void onlyPaidInvoicesEnter();
    void orderNewestFirstAndStable();
    void expenseRows();
    void emptyLists();
    void orderEqualsAStableSort();
    void rowsOutliveTheListsTheyCameFrom();
    void categoryToBox_data();
    void categoryToBox();
    void boxLabels();
    void csvOrderEarliestFirstStable();
};

void TestMacLedger::invoiceRows()
{
    // Acme's paid date of 1000 puts it below Bolt at 3000. Sorting by invoice date would put Acme
    // first, with 5000, so the order itself shows which date was used.
    const Invoice byPaidAt =
        invoice(QStringLiteral("Acme"), Invoice::InvoiceStatus::paid, 5000, 1000, {100, 250.5});
    const Invoice byDate = invoice(QStringLiteral("Bolt"), Invoice::InvoiceStatus::paid, 3000, {});
    const Ledger rows = LedgerEntry::ledger({byPaidAt, byDate}, {});
    QCOMPARE(titles(rows), (QStringList{u"Bolt"_s, u"Acme"_s}));

    // No lines: amount 0, no subtitle, dated by its invoice date.
    QCOMPARE(rows[0].id(), byDate.id);
    QCOMPARE(rows[0].date, Date(3000));
    QCOMPARE(rows[0].amount, 0.0);
    QVERIFY(!rows[0].subtitle());
    QVERIFY(rows[0].isIncome);
    QVERIFY(!rows[0].isBusinessExpense());
    QVERIFY(!rows[0].categoryLabel());
    QVERIFY(!rows[0].hmrcBox());
    QVERIFY(!rows[0].expense());

    // Paid date wins even when earlier than the invoice date; first line names it; total of all.
    QCOMPARE(rows[1].date, Date(1000));
    QCOMPARE(rows[1].subtitle(), std::optional<QString>(u"Line 1"_s));
    QCOMPARE(rows[1].amount, 350.5);
    // QVERIFY leaves the test when the pointer is null, so the next line never dereferences null.
    QVERIFY(rows[1].invoice());
    QCOMPARE(rows[1].invoice()->id, byPaidAt.id);
}

void TestMacLedger::onlyPaidInvoicesEnter()
{
    using S = Invoice::InvoiceStatus;
    // The overdue and sent invoices have a paid date and the paid one has none, so only the status
    // can explain the result.
    const QList<Invoice> invoices{
        invoice(QStringLiteral("overdue"), S::overdue, 1, 2, {10}),
        invoice(QStringLiteral("sent"), S::sent, 1, 2, {10}),
        invoice(QStringLiteral("draft"), S::draft, 1, {}, {10}),
        invoice(QStringLiteral("paid"), S::paid, 1, {}, {10}),
    };
    QCOMPARE(titles(LedgerEntry::ledger(invoices, {})), QStringList{u"paid"_s});
}

void TestMacLedger::orderNewestFirstAndStable()
{
    using C = Expense::ExpenseCategory;
    // Trace: exp-b at 200 leads, then inv-a, exp-a and exp-c tie at 100, then inv-b at 50, and
    // exp-nan comes last.
    const QList<Invoice> invoices{
        invoice(QStringLiteral("inv-a"), Invoice::InvoiceStatus::paid, 100, {}),
        invoice(QStringLiteral("inv-b"), Invoice::InvoiceStatus::paid, 50, {}),
    };
    const QList<Expense> expenses{
        expense(QStringLiteral("exp-a"), 100, C::travel),
        expense(QStringLiteral("exp-b"), 200, C::travel),
        expense(QStringLiteral("exp-c"), 100, C::travel),
        expense(QStringLiteral("exp-nan"), std::numeric_limits<double>::quiet_NaN(), C::travel),
    };
    // Same instant: invoice rows before expense rows, each in list order; a date that is not
    // a number sorts as the distant past.
    QCOMPARE(
        titles(LedgerEntry::ledger(invoices, expenses)),
        (QStringList{u"exp-b"_s, u"inv-a"_s, u"exp-a"_s, u"exp-c"_s, u"inv-b"_s, u"exp-nan"_s}));
}

void TestMacLedger::expenseRows()
{
    Expense personal =
        expense(QStringLiteral("Train"), 10, Expense::ExpenseCategory::utilities, false);
    personal.amount = 19.99;
    const Ledger rows = LedgerEntry::ledger({}, {personal});
    QCOMPARE(rows.size(), 1);
    const LedgerEntry& row = rows[0];
    QCOMPARE(row.id(), personal.id);
    QCOMPARE(row.title(), personal.title);
    QCOMPARE(row.date, Date(10));
    QCOMPARE(row.subtitle(), personal.notes);
    QCOMPARE(row.amount, 19.99);
    QVERIFY(!row.isIncome);
    QVERIFY(!row.isBusinessExpense());
    QVERIFY(!row.invoice());
    QVERIFY(row.expense());
    QCOMPARE(row.expense()->id, personal.id);
    // A personal expense is listed with its label and box all the same.
    QCOMPARE(row.categoryLabel(), std::optional<QString>(u"Utilities"_s));
    QCOMPARE(row.hmrcBox(), std::optional<HMRCBox>(HMRCBox::premises));
}

void TestMacLedger::emptyLists()
{
    QVERIFY(LedgerEntry::ledger({}, {}).isEmpty());
}

void TestMacLedger::orderEqualsAStableSort()
{
    // Dates a sort on the bit pattern could misplace: signs, both zeros, infinities, NaN,
    // the smallest and largest magnitudes, and ties across invoices and expenses.
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Positions matter: the loop below sends indexes divisible by 3 to invoices and the rest to
    // expenses. The 5.5 at index 0 becomes an invoice and the 5.5 at index 13 an expense, which
    // makes a tie across the two kinds.
    const QList<double> dates{
        5.5,
        -5.5,
        0.0,
        -0.0,
        inf,
        -inf,
        std::numeric_limits<double>::quiet_NaN(),
        1e-310,
        -1e-310,
        1e300,
        -1e300,
        700000000.25,
        700000000.5,
        5.5,
        -0.0,
        2.0,
        -2.0,
        0.0,
    };
    QList<Invoice> invoices;
    QList<Expense> expenses;
    for (qsizetype i = 0; i < dates.size(); ++i) {
        // The index serves as the name, so rows with equal dates can still be told apart in the
        // comparison.
        const QString name = QString::number(i);
        if (i % 3 == 0)
            invoices.append(invoice(name, Invoice::InvoiceStatus::paid, 0, dates[i]));
        else
            expenses.append(expense(name, dates[i], Expense::ExpenseCategory::travel));
    }
    struct Row
    {
        QString name;
        Date date;
    };
    QList<Row> expected;
    // Invoices go in before expenses because a stable sort keeps this order among equal dates.
    // Each invoice here was built with a paid date, so the dereference is valid.
    for (const Invoice& i : invoices)
        expected.append({i.clientName, *i.paidAt});
    for (const Expense& e : expenses)
        expected.append({e.title, e.date});
    // Comparing raw dates would break on NaN, which is neither greater nor less than any number,
    // while the sort needs a consistent order. Since the expected list uses the ledger's own
    // sortKey, this test checks agreement with that key; orderNewestFirstAndStable pins where NaN
    // lands.
    std::stable_sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
        return LedgerOrder::sortKey(a.date) > LedgerOrder::sortKey(b.date);
    });
    QStringList names;
    for (const Row& r : expected)
        names.append(r.name);
    QCOMPARE(titles(LedgerEntry::ledger(invoices, expenses)), names);
}

void TestMacLedger::rowsOutliveTheListsTheyCameFrom()
{
    QList<Invoice> invoices{invoice(u"Acme"_s, Invoice::InvoiceStatus::paid, 20, {}, {10})};
    QList<Expense> expenses{expense(u"Train"_s, 10, Expense::ExpenseCategory::travel)};
    Ledger kept;
    {
        // The first ledger is destroyed at the end of this block, so the copy must keep the data
        // its rows refer to.
        const Ledger made = LedgerEntry::ledger(invoices, expenses);
        kept = made;
    }
    // Writing to the caller's lists detaches them from the ledger's copies.
    invoices[0].clientName = u"Changed"_s;
    expenses[0].title = u"Changed"_s;
    expenses.clear();
    invoices.clear();
    QCOMPARE(titles(kept), (QStringList{u"Acme"_s, u"Train"_s}));
    QCOMPARE(kept[1].subtitle(), std::optional<QString>(u"Train notes"_s));
    // This compares addresses, not values: the row must point into the list held by the kept
    // ledger itself.
    QCOMPARE(kept[0].invoice(), &kept.invoices().at(0));
}

// The mapping is not one to one: software and office share officeCosts, and utilities and
// insurance share premises, so a box does not identify its category.
void TestMacLedger::categoryToBox_data()
{
    QTest::addColumn<Expense::ExpenseCategory>("category");
    QTest::addColumn<HMRCBox>("box");
    using C = Expense::ExpenseCategory;
    QTest::newRow("software") << C::software << HMRCBox::officeCosts;
    QTest::newRow("equipment") << C::equipment << HMRCBox::equipment;
    QTest::newRow("travel") << C::travel << HMRCBox::travel;
    QTest::newRow("office") << C::office << HMRCBox::officeCosts;
    QTest::newRow("marketing") << C::marketing << HMRCBox::advertising;
    QTest::newRow("professional") << C::professional << HMRCBox::professional;
    QTest::newRow("utilities") << C::utilities << HMRCBox::premises;
    QTest::newRow("insurance") << C::insurance << HMRCBox::premises;
    QTest::newRow("other") << C::other << HMRCBox::other;
}

void TestMacLedger::categoryToBox()
{
    // QFETCH finds columns by name, so these variable names and types must match those added in
    // categoryToBox_data.
    QFETCH(Expense::ExpenseCategory, category);
    QFETCH(HMRCBox, box);
    QCOMPARE(hmrcBox(category), box);
}

void TestMacLedger::boxLabels()
{
    // Comparing the whole list pins the order of the cases as well as their text; adding, removing
    // or reordering a box fails here.
    QStringList labels;
    for (HMRCBox box : allCases<HMRCBox>())
        labels.append(rawValue(box));
    QCOMPARE(labels, (QStringList{
                         u"Cost of goods"_s,
                         u"Car, van and travel"_s,
                         u"Rent, rates, power and insurance"_s,
                         u"Repairs and maintenance"_s,
                         u"Phone, stationery and other office costs"_s,
                         u"Advertising and marketing"_s,
                         u"Legal and professional"_s,
                         u"Bank and finance charges"_s,
                         u"Equipment (capital)"_s,
                         u"Other allowable expenses"_s,
                     }));
    QCOMPARE(enumFromRaw<HMRCBox>(u"Rent, rates, power and insurance"),
             std::optional<HMRCBox>(HMRCBox::premises));
    // Parsing needs the exact text: a lower-case first letter or a trailing space gives no value.
    QVERIFY(!enumFromRaw<HMRCBox>(u"rent, rates, power and insurance"));
    QVERIFY(!enumFromRaw<HMRCBox>(u"Rent, rates, power and insurance "));
}

void TestMacLedger::csvOrderEarliestFirstStable()
{
    struct Row
    {
        QString name;
        Date date;
    };
    // Ledger rows (newest first) then statement lines, as the export builds them.
    QList<Row> rows{{u"ledger-new"_s, Date(300)},
                    {u"ledger-tie"_s, Date(100)},
                    {u"ledger-old"_s, Date(50)},
                    {u"statement-tie"_s, Date(100)},
                    {u"statement-new"_s, Date(400)}};
    // The lambda tells the sort where a row keeps its date. At 100, ledger-tie stays ahead of
    // statement-tie because it came first in the input; simply reversing a newest-first order
    // would swap such ties.
    LedgerOrder::sortForLedgerCsv(rows, [](const Row& r) { return r.date; });
    QStringList names;
    for (const Row& r : rows)
        names.append(r.name);
    QCOMPARE(names, (QStringList{u"ledger-old"_s, u"ledger-tie"_s, u"statement-tie"_s,
                                 u"ledger-new"_s, u"statement-new"_s}));
}

WORKLOOM_TEST_APPLESS_MAIN(TestMacLedger)
#include "tst_macledger.moc"
