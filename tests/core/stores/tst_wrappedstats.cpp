/*
 * Checks a yearly summary computed from invoices, tasks, expenses and documents. Small builders
 * make records with just the fields the summary needs, and statsOf combines them with a fixed
 * moment and a fixed user zone. The tests then read plain result fields. Month indexes count from
 * 0, so January is 0 and December 11.
 */
#include "TestMain.h"
#include "stores/WrappedStats.h"

#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/Uuid.h"
#include "models/WorkRecords.h"

#include <QDateTime>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Passed to the summary explicitly and used to build the dates, so the tests do not depend on the
// machine's zone.
const QTimeZone zone("America/Los_Angeles");

// A moment on the user's wall clock.
Date local(int y, int m, int d, int h = 12, int min = 0)
{
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min), zone));
}

// Paid unless told otherwise, with one line item per amount; an empty list makes an invoice that
// totals zero. paidAt is left for the caller to set.
Invoice invoice(const QString& client, Date date, QList<double> amounts,
                Invoice::InvoiceStatus status = Invoice::InvoiceStatus::paid)
{
    Invoice i;
    i.id = Uuid::random();
    i.clientName = client;
    i.status = status;
    i.date = date;
    for (double amount : amounts)
        i.lineItems.append({Uuid::random(), u"Work"_s, amount});
    return i;
}

FreelanceTask task(bool completed, std::optional<Date> completedAt)
{
    FreelanceTask t;
    t.id = Uuid::random();
    t.title = u"Task"_s;
    t.isCompleted = completed;
    t.completedAt = completedAt;
    return t;
}

StudioDocument document(Date createdAt)
{
    StudioDocument d;
    d.id = Uuid::random();
    d.createdAt = createdAt;
    d.updatedAt = createdAt;
    return d;
}

Expense expense(double amount, Date date, bool business)
{
    Expense e;
    e.id = Uuid::random();
    e.title = u"Spend"_s;
    e.amount = amount;
    e.date = date;
    e.isBusinessExpense = business;
    return e;
}

// Unless a test says otherwise, now is 15 June 2026. Some records are dated later in that year and
// still count, so the summary covers the whole calendar year and not just the part gone by.
WrappedStats statsOf(const QList<Invoice>& invoices, const QList<FreelanceTask>& tasks = {},
                     const QList<Expense>& expenses = {},
                     const QList<StudioDocument>& documents = {}, int greenRun = 0,
                     Date now = local(2026, 6, 15))
{
    // The clock dies when this function returns, so the returned summary must not hold on to it.
    const FixedClock clock(now);
    return WrappedStats(invoices, tasks, expenses, documents, greenRun, clock, zone);
}

} // namespace

class TestWrappedStats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noRecords();
    void moneyFigures();
    void topClientShare_data();
    void topClientShare();
    void creditLinesLeaveNoBestMonthOrTopClient();
    void tasksDocumentsAndExpenses();
    void yearFollowsUserTimeZone();
};

void TestWrappedStats::noRecords()
{
    const WrappedStats s = statsOf({});
    QCOMPARE(s.year, 2026);
    QCOMPARE(s.collected, 0.0);
    QCOMPARE(s.paidCount, 0);
    QCOMPARE(s.biggestAmount, 0.0);
    QCOMPARE(s.biggestClient, QString());
    // Twelve zeros and not an empty list, so a month can be looked up without a size check. The
    // best month, busiest month and top client are unset instead, because zero would read as
    // January.
    QCOMPARE(s.monthTotals, QList<double>(12, 0.0));
    QVERIFY(!s.bestMonthIndex);
    QVERIFY(!s.topClientName);
    QCOMPARE(s.topClientShare, 0);
    QCOMPARE(s.tasksDone, 0);
    QVERIFY(!s.busiestMonthIndex);
    QCOMPARE(s.docsCreated, 0);
    QCOMPARE(s.expensesTotal, 0.0);
    QCOMPARE(s.expenseCount, 0);
    QCOMPARE(s.longestGreenRun, 0);
}

void TestWrappedStats::moneyFigures()
{
    Invoice lastYear = invoice(u"Old"_s, local(2025, 12, 30), {1000});
    // Paid in 2026 but dated 2025, and left out of the figures below: the invoice date decides the
    // year, not the payment date.
    lastYear.paidAt = local(2026, 1, 5);
    const WrappedStats s = statsOf({
        lastYear,
        invoice(u"Sent"_s, local(2026, 2, 1), {5000}, Invoice::InvoiceStatus::sent),
        invoice(u"B"_s, local(2026, 3, 10), {200, 100}),
        invoice(u"b"_s, local(2026, 7, 5), {300}),
        invoice(u"B"_s, local(2026, 7, 20), {100}),
        invoice(u"Empty"_s, local(2026, 1, 2), {}),
    });
    // 300 + 300 + 100 from the paid invoices of 2026; the 5,000 that was merely sent is not
    // included.
    QCOMPARE(s.collected, 700.0);
    // The empty invoice counts as paid although it adds no money.
    QCOMPARE(s.paidCount, 4);
    // Equal biggest totals: the first in the list wins.
    QCOMPARE(s.biggestAmount, 300.0);
    QCOMPARE(s.biggestClient, u"B"_s);
    QList<double> months(12, 0.0);
    months[2] = 300;
    months[6] = 400;
    QCOMPARE(s.monthTotals, months);
    QCOMPARE(s.bestMonthIndex, std::optional<int>(6));
    // "B" and "b" are different clients.
    QCOMPARE(s.topClientName, std::optional<QString>(u"B"_s));
    // B has 300 + 100 = 400 of 700, which is 57.14% and rounds to 57. Merging the two spellings
    // would have given 100.
    QCOMPARE(s.topClientShare, 57);

    // March and July level: the earlier month is best.
    const WrappedStats tie = statsOf(
        {invoice(u"A"_s, local(2026, 7, 1), {50}), invoice(u"A"_s, local(2026, 3, 1), {50})});
    QCOMPARE(tie.bestMonthIndex, std::optional<int>(2));
}

void TestWrappedStats::topClientShare_data()
{
    QTest::addColumn<QList<double>>("others");
    QTest::addColumn<double>("top");
    QTest::addColumn<int>("share");
    QTest::newRow("75%") << QList<double>{100} << 300.0 << 75;
    // Halves go away from zero, not to even.
    QTest::newRow("12.5% -> 13") << QList<double>(8, 0.875) << 1.0 << 13;
    QTest::newRow("62.5% -> 63") << QList<double>{3} << 5.0 << 63;
    QTest::newRow("all of it") << QList<double>{} << 42.0 << 100;
}

void TestWrappedStats::topClientShare()
{
    QFETCH(QList<double>, others);
    QFETCH(double, top);
    QFETCH(int, share);
    QList<Invoice> invoices{invoice(u"Top"_s, local(2026, 5, 1), {top})};
    // A separate name for each one matters: under one shared name the eight small invoices would
    // add up to 7 and overtake the top client's 1.
    for (qsizetype i = 0; i < others.size(); ++i)
        invoices.append(invoice(u"Other %1"_s.arg(i), local(2026, 5, 2), {others[i]}));
    const WrappedStats s = statsOf(invoices);
    QCOMPARE(s.topClientName, std::optional<QString>(u"Top"_s));
    QCOMPARE(s.topClientShare, share);
}

void TestWrappedStats::creditLinesLeaveNoBestMonthOrTopClient()
{
    // April is up 100 and May down 150, so the year's total is negative. Month totals and the
    // count still report what happened, but no best month or top client is named, not even A.
    const WrappedStats s = statsOf(
        {invoice(u"A"_s, local(2026, 4, 1), {100}), invoice(u"B"_s, local(2026, 5, 1), {-150})});
    QCOMPARE(s.paidCount, 2);
    QCOMPARE(s.collected, -50.0);
    QCOMPARE(s.monthTotals[3], 100.0);
    QCOMPARE(s.monthTotals[4], -150.0);
    QVERIFY(!s.bestMonthIndex);
    QVERIFY(!s.topClientName);
    QCOMPARE(s.topClientShare, 0);

    // A share far beyond what an int holds (credit lines elsewhere) is capped, not undefined.
    const WrappedStats huge = statsOf({invoice(u"A"_s, local(2026, 4, 1), {1e12}),
                                       invoice(u"B"_s, local(2026, 4, 1), {-1e12 + 0.001})});
    QVERIFY(huge.collected > 0.0);
    QCOMPARE(huge.topClientName, std::optional<QString>(u"A"_s));
    QCOMPARE(huge.topClientShare, std::numeric_limits<int>::max());
}

void TestWrappedStats::tasksDocumentsAndExpenses()
{
    // A task needs both the completed flag and a completion time in the year. Four qualify, two in
    // May and two in February; May comes first in the list, yet the earlier month wins.
    const QList<FreelanceTask> tasks{
        task(true, local(2026, 5, 3)),  task(true, local(2026, 2, 1)),
        task(true, local(2026, 5, 4)),  task(true, local(2026, 2, 9)),
        task(true, local(2025, 5, 1)),  // last year
        task(false, local(2026, 5, 1)), // reopened
        task(true, std::nullopt),       // no completion time
    };
    const QList<StudioDocument> documents{document(local(2026, 1, 1, 0, 5)),
                                          document(local(2026, 9, 9)),
                                          document(local(2025, 12, 31, 23, 55))};
    const QList<Expense> expenses{
        expense(10.5, local(2026, 3, 3), true), expense(99, local(2026, 3, 3), false),
        expense(20, local(2026, 8, 1), true), expense(7, local(2025, 8, 1), true)};
    const WrappedStats s = statsOf({}, tasks, expenses, documents, 9);
    QCOMPARE(s.tasksDone, 4);
    QCOMPARE(s.busiestMonthIndex, std::optional<int>(1)); // February and May level
    QCOMPARE(s.docsCreated, 2);
    // 10.5 + 20, without the personal expense of 99 and last year's 7.
    QCOMPARE(s.expensesTotal, 30.5);
    QCOMPARE(s.expenseCount, 2);
    // The run length is handed in and passed through unchanged.
    QCOMPARE(s.longestGreenRun, 9);
}

void TestWrappedStats::yearFollowsUserTimeZone()
{
    const QList<Invoice> invoices{
        invoice(u"New"_s, local(2026, 1, 1, 0, 30), {10}),
        // Already 1 January in UTC, still 31 December for the user.
        invoice(u"Old"_s, local(2025, 12, 31, 23, 30), {20}),
    };
    const WrappedStats s = statsOf(invoices);
    QCOMPARE(s.collected, 10.0);
    QCOMPARE(s.monthTotals[0], 10.0);

    // At 07:00 UTC on 1 January it is still the old year on the user's clock.
    const Date utcNewYear =
        Date::fromDateTime(QDateTime(QDate(2026, 1, 1), QTime(7, 0), QTimeZone::utc()));
    const WrappedStats before = statsOf(invoices, {}, {}, {}, 0, utcNewYear);
    QCOMPARE(before.year, 2025);
    // The old invoice is dated 23:30, half an hour after this now, and still counts, since it is
    // matched by year alone.
    QCOMPARE(before.collected, 20.0);
}

WORKLOOM_TEST_APPLESS_MAIN(TestWrappedStats)
#include "tst_wrappedstats.moc"
