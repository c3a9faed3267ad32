/*
 * Checks UK tax-year and quarter dates, their labels and deadline, and an estimate of income tax
 * and Class 4 contributions. Moments are built from UK or UTC wall-clock times, and the process is
 * first moved to a distant zone so that a wrong use of local time changes a date. Data methods
 * supply the rows for the test of the same name without the suffix. The estimate is checked twice,
 * as totals at the band edges and as the slope inside each band.
 */
#include "TestMain.h"
#include "stores/UKTax.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

namespace {

// An instant given as UK wall-clock time.
Date uk(int y, int m, int d, int h = 0, int min = 0)
{
    // The zone is explicit, so summer time is applied by date: uk(2026, 7, 6) is 23:00 UTC on 5
    // July, while uk(2027, 1, 6) is midnight UTC.
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone("Europe/London")));
}

Date utc(int y, int m, int d, int h = 0, int min = 0)
{
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc()));
}

} // namespace

class TestUKTax : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void taxYearStart_data();
    void taxYearStart();
    void quartersTileTheYear();
    void quarterMembership_data();
    void quarterMembership();
    void labels();
    void finalDeclarationDeadline();
    void estimate_data();
    void estimate();
    void estimateMarginalRates_data();
    void estimateMarginalRates();
};

void TestUKTax::initTestCase()
{
    // Far from London, so any use of the machine's zone shows up as a day's shift.
    qputenv("TZ", "America/Los_Angeles");
    // Changing the variable alone is not enough for the C library; tzset makes it read TZ again.
    // The comparison below confirms that Qt sees the new zone too.
    tzset();
    QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("America/Los_Angeles"));
    // Fixes the default locale, so the results do not depend on the language set on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    QCOMPARE(UKTaxQuarter::calendarTimeZone().id(), QByteArray("Europe/London"));
}

// A tax year is named by the calendar year it starts in, so 1 January 2027 still belongs to 2026.
// The rows crowd around midnight on 6 April, where the answer changes.
void TestUKTax::taxYearStart_data()
{
    QTest::addColumn<Date>("moment");
    QTest::addColumn<int>("year");
    QTest::newRow("5 Apr 23:59 UK") << uk(2027, 4, 5, 23, 59) << 2026;
    QTest::newRow("6 Apr 00:00 UK") << uk(2027, 4, 6) << 2027;
    QTest::newRow("1 s before 6 Apr") << uk(2027, 4, 6).addingSeconds(-1) << 2026;
    // Summer time: still 5 April in UTC and in the machine's zone.
    QTest::newRow("6 Apr 00:30 BST") << uk(2027, 4, 6, 0, 30) << 2027;
    // British Summer Time is an hour ahead of UTC, so 23:30 UTC is already 00:30 on 6 April in
    // London, while 22:59 UTC in the next row is 23:59 on the 5th.
    QTest::newRow("5 Apr 23:30 UTC is 6 Apr BST") << utc(2027, 4, 5, 23, 30) << 2027;
    QTest::newRow("5 Apr 22:59 UTC is 5 Apr BST") << utc(2027, 4, 5, 22, 59) << 2026;
    QTest::newRow("1 Jan") << uk(2027, 1, 1) << 2026;
    QTest::newRow("31 Dec 23:59") << uk(2026, 12, 31, 23, 59) << 2026;
    // A NaN moment has no calendar year, yet the call must return a fixed answer, 2000.
    QTest::newRow("not a time") << Date(std::numeric_limits<double>::quiet_NaN()) << 2000;
}

void TestUKTax::taxYearStart()
{
    QFETCH(Date, moment);
    QFETCH(int, year);
    QCOMPARE(UKTaxQuarter::taxYearStart(moment), year);
}

void TestUKTax::quartersTileTheYear()
{
    const QList<UKTaxQuarter> q = UKTaxQuarter::quarters(2026);
    QCOMPARE(q.size(), 4);
    // The third value is midnight at the start of the quarter's last day, not the moment the
    // quarter ends; endExclusive gives that, one calendar day later. The first quarter holds 5
    // July and ends at 6 July 00:00.
    const QList<UKTaxQuarter> expected{
        {1, uk(2026, 4, 6), uk(2026, 7, 5)},
        {2, uk(2026, 7, 6), uk(2026, 10, 5)},
        {3, uk(2026, 10, 6), uk(2027, 1, 5)},
        {4, uk(2027, 1, 6), uk(2027, 4, 5)},
    };
    QCOMPARE(q, expected);
    // No gap and no overlap: each quarter ends where the next starts, the last at the next year.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(q[i].endExclusive(), q[i + 1].start);
    // Joins two separately built years, so a gap at 5 to 6 April would show here.
    QCOMPARE(q[3].endExclusive(), UKTaxQuarter::quarters(2027).first().start);
}

void TestUKTax::quarterMembership_data()
{
    QTest::addColumn<Date>("moment");
    QTest::addColumn<int>("quarter");
    // Later than the stored end, 5 July 00:00, but still in the quarter, because the last day
    // counts in full.
    QTest::newRow("5 Jul 18:00") << uk(2026, 7, 5, 18) << 1;
    QTest::newRow("5 Jul 23:59") << uk(2026, 7, 5, 23, 59) << 1;
    QTest::newRow("6 Jul 00:00") << uk(2026, 7, 6) << 2;
    QTest::newRow("6 Apr 00:00") << uk(2026, 4, 6) << 1;
    QTest::newRow("5 Jan 23:59 (winter)") << uk(2027, 1, 5, 23, 59) << 3;
    QTest::newRow("6 Jan 00:00 (winter)") << uk(2027, 1, 6) << 4;
    QTest::newRow("5 Apr 23:59 next year") << uk(2027, 4, 5, 23, 59) << 4;
    // Zero stands for no quarter of 2026; the two last rows lie just outside the year at either
    // end.
    QTest::newRow("6 Apr next year") << uk(2027, 4, 6) << 0;
    QTest::newRow("5 Apr before") << uk(2026, 4, 5, 12) << 0;
}

void TestUKTax::quarterMembership()
{
    QFETCH(Date, moment);
    QFETCH(int, quarter);
    int found = 0;
    for (const UKTaxQuarter& q : UKTaxQuarter::quarters(2026)) {
        if (q.contains(moment)) {
            // Fails if a second quarter also claims the moment; stopping at the first match would
            // hide an overlap.
            QCOMPARE(found, 0);
            found = q.index;
        }
    }
    QCOMPARE(found, quarter);
}

void TestUKTax::labels()
{
    QCOMPARE(UKTaxQuarter::taxYearLabel(2026), QStringLiteral("2026/27"));
    QCOMPARE(UKTaxQuarter::taxYearLabel(2009), QStringLiteral("2009/10"));
    // The second part is the next year's last two digits, padded: 2100 gives 00.
    QCOMPARE(UKTaxQuarter::taxYearLabel(2099), QStringLiteral("2099/00"));

    const QList<UKTaxQuarter> q = UKTaxQuarter::quarters(2026);
    // Each end with its year when outside today's; without a today, neither.
    QCOMPARE(q[0].rangeLabel(QDate(2026, 12, 18)), QStringLiteral("6 Apr \u2013 5 Jul"));
    QCOMPARE(q[2].rangeLabel(QDate(2026, 12, 31)), QStringLiteral("6 Oct \u2013 5 Jan 2027"));
    QCOMPARE(q[2].rangeLabel(QDate(2027, 1, 1)), QStringLiteral("6 Oct 2026 \u2013 5 Jan"));
    // Both ends fall in 2027, so with a today in 2026 both carry the year, even though the tax
    // year itself began in 2026.
    QCOMPARE(q[3].rangeLabel(QDate(2026, 4, 6)), QStringLiteral("6 Jan 2027 \u2013 5 Apr 2027"));
    QCOMPARE(q[0].rangeLabel(QDate(2028, 2, 29)), QStringLiteral("6 Apr 2026 \u2013 5 Jul 2026"));
    QCOMPARE(q[2].rangeLabel(QDate()), QStringLiteral("6 Oct \u2013 5 Jan"));
}

void TestUKTax::finalDeclarationDeadline()
{
    // The deadline is 31 January after the tax year has ended: the 2026 year ends in April 2027,
    // which gives January 2028.
    QCOMPARE(UKTaxQuarter::finalDeclarationDeadline(2026), uk(2028, 1, 31));
    // No usable date exists for the largest int as a year, so the result falls back to the clock's
    // present moment. A fixed clock makes that fallback recognisable.
    const FixedClock clock(Date(123.0));
    QCOMPARE(UKTaxQuarter::finalDeclarationDeadline(std::numeric_limits<int>::max(), clock),
             Date(123.0));
}

void TestUKTax::estimate_data()
{
    QTest::addColumn<double>("profit");
    QTest::addColumn<double>("incomeTax");
    QTest::addColumn<double>("class4");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("loss") << -500.0 << 0.0 << 0.0;
    QTest::newRow("zero") << 0.0 << 0.0 << 0.0;
    // Neither NaN nor infinity may leak into the figures; both give zero, as a loss does.
    QTest::newRow("not a number") << nan << 0.0 << 0.0;
    QTest::newRow("infinite") << inf << 0.0 << 0.0;
    QTest::newRow("personal allowance") << 12570.0 << 0.0 << 0.0;
    QTest::newRow("allowance + 1") << 12571.0 << 0.2 << 0.06;
    QTest::newRow("mid basic") << 30000.0 << 3486.0 << 1045.8;
    QTest::newRow("basic band full") << 50270.0 << 7540.0 << 2262.0;
    QTest::newRow("basic band + 1") << 50271.0 << 7540.4 << 2262.02;
    // Worked through: 37,700 at 20% is 7,540 and 49,730 at 40% is 19,892, together 27,432. Class 4
    // is 2,262 plus 2% of 49,730, or 3,256.60.
    QTest::newRow("taper start") << 100000.0 << 27432.0 << 3256.6;
    QTest::newRow("taper + 1") << 100001.0 << 27432.6 << 3256.62;
    // Above 100,000 the allowance shrinks by 1 for every 2 earned. Here it drops by 5,000 to
    // 7,570, leaving 102,430 taxable: 7,540 plus 40% of 64,730 is 33,432.
    QTest::newRow("mid taper") << 110000.0 << 33432.0 << 3456.6;
    // The allowance of 12,570 is used up after twice that amount, 25,140 above 100,000; the 45%
    // rate starts at the same point.
    QTest::newRow("allowance gone") << 125140.0 << 42516.0 << 3759.4;
    QTest::newRow("additional + 1") << 125141.0 << 42516.45 << 3759.42;
    QTest::newRow("additional") << 150000.0 << 53703.0 << 4256.6;
}

void TestUKTax::estimate()
{
    QFETCH(double, profit);
    QFETCH(double, incomeTax);
    QFETCH(double, class4);
    const UKTaxEstimator::Estimate e = UKTaxEstimator::estimate(profit);
    // Unrounded sums of binary fractions: equal to well under a millionth of a penny.
    QVERIFY2(std::fabs(e.incomeTax - incomeTax) < 1e-8,
             qPrintable(QString::number(e.incomeTax, 'f', 10)));
    QVERIFY2(std::fabs(e.class4NICs - class4) < 1e-8,
             qPrintable(QString::number(e.class4NICs, 'f', 10)));
}

// Each starting profit leaves room for another 100 in the same band, so the difference between two
// estimates is a single rate.
void TestUKTax::estimateMarginalRates_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("taxPerPound");
    QTest::addColumn<double>("class4PerPound");
    QTest::newRow("basic") << 20000.0 << 0.2 << 0.06;
    QTest::newRow("higher") << 70000.0 << 0.4 << 0.02;
    // The pound itself is taxed at 40%, and so is the half pound of allowance it removes: 0.4 +
    // 0.2 = 0.6.
    QTest::newRow("taper") << 112000.0 << 0.6 << 0.02;
    QTest::newRow("additional") << 200000.0 << 0.45 << 0.02;
}

void TestUKTax::estimateMarginalRates()
{
    QFETCH(double, from);
    QFETCH(double, taxPerPound);
    QFETCH(double, class4PerPound);
    const auto a = UKTaxEstimator::estimate(from);
    const auto b = UKTaxEstimator::estimate(from + 100.0);
    QVERIFY(std::fabs((b.incomeTax - a.incomeTax) - 100.0 * taxPerPound) < 1e-8);
    QVERIFY(std::fabs((b.class4NICs - a.class4NICs) - 100.0 * class4PerPound) < 1e-8);
}

WORKLOOM_TEST_APPLESS_MAIN(TestUKTax)
#include "tst_uktax.moc"
