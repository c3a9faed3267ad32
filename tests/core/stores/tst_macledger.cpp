#include "MacLedger.h"
#include "TestMain.h"

#include "Uuid.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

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

QStringList titles(const QList<LedgerEntry>& rows)
{
    QStringList out;
    for (const LedgerEntry& r : rows)
        out.append(r.title);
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
    void categoryToBox_data();
    void categoryToBox();
    void boxLabels();
    void csvOrderEarliestFirstStable();
};

void TestMacLedger::invoiceRows()
{
    const Invoice byPaidAt =
        invoice(QStringLiteral("Acme"), Invoice::InvoiceStatus::paid, 5000, 1000, {100, 250.5});
    const Invoice byDate = invoice(QStringLiteral("Bolt"), Invoice::InvoiceStatus::paid, 3000, {});
    const QList<LedgerEntry> rows = LedgerEntry::ledger({byPaidAt, byDate}, {});
    QCOMPARE(titles(rows), (QStringList{u"Bolt"_s, u"Acme"_s}));

    // No lines: amount 0, no subtitle, dated by its invoice date.
    QCOMPARE(rows[0].id, byDate.id);
    QCOMPARE(rows[0].date, Date(3000));
    QCOMPARE(rows[0].amount, 0.0);
    QVERIFY(!rows[0].subtitle);
    QVERIFY(rows[0].isIncome);
    QVERIFY(!rows[0].categoryLabel());
    QVERIFY(!rows[0].hmrcBox());

    // Paid date wins even when earlier than the invoice date; first line names it; total of all.
    QCOMPARE(rows[1].date, Date(1000));
    QCOMPARE(rows[1].subtitle, std::optional<QString>(u"Line 1"_s));
    QCOMPARE(rows[1].amount, 350.5);
    QCOMPARE(std::get<Invoice>(rows[1].source).id, byPaidAt.id);
}

void TestMacLedger::onlyPaidInvoicesEnter()
{
    using S = Invoice::InvoiceStatus;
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
    const QList<LedgerEntry> rows = LedgerEntry::ledger({}, {personal});
    QCOMPARE(rows.size(), 1);
    const LedgerEntry& row = rows[0];
    QCOMPARE(row.id, personal.id);
    QCOMPARE(row.date, Date(10));
    QCOMPARE(row.subtitle, personal.notes);
    QCOMPARE(row.amount, 19.99);
    QVERIFY(!row.isIncome);
    // A personal expense is listed with its label and box all the same.
    QCOMPARE(row.categoryLabel(), std::optional<QString>(u"Utilities"_s));
    QCOMPARE(row.hmrcBox(), std::optional<HMRCBox>(HMRCBox::premises));
}

void TestMacLedger::emptyLists()
{
    QVERIFY(LedgerEntry::ledger({}, {}).isEmpty());
}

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
    QFETCH(Expense::ExpenseCategory, category);
    QFETCH(HMRCBox, box);
    QCOMPARE(hmrcBox(category), box);
}

void TestMacLedger::boxLabels()
{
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
    LedgerOrder::sortForLedgerCsv(rows, [](const Row& r) { return r.date; });
    QStringList names;
    for (const Row& r : rows)
        names.append(r.name);
    QCOMPARE(names, (QStringList{u"ledger-old"_s, u"ledger-tie"_s, u"statement-tie"_s,
                                 u"ledger-new"_s, u"statement-new"_s}));
}

WORKLOOM_TEST_APPLESS_MAIN(TestMacLedger)
#include "tst_macledger.moc"
