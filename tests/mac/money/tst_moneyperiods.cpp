/*
 * Builds cash-flow series from a few records, a period and a fixed now, then compares the buckets'
 * bounds, labels and sums with values worked out by hand. The series cases go through build(),
 * which passes in the UK calendar, and many of them end in checkContiguous(), which looks for gaps
 * between neighbours. The later cases call the chart's axis helpers and the money formatters
 * directly on plain numbers. The cases share no state, so their order does not matter.
 */
#include "TestMain.h"

#include "MoneyTestData.h"
#include "money/MacMoneyRange.h"
#include "money/MoneyFormat.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace MoneyTestData;
using R = MacMoneyRange;
using S = Invoice::InvoiceStatus;

// The money periods and their buckets in London's calendar, across clock changes and the
// 6 April year start, and the chart card's numbers and money texts.
class TestMoneyPeriods : public QObject
{
    Q_OBJECT

    static MacCashFlowSeries build(R range, Date now, const QList<Invoice>& invoices = {},
                                   const QList<Expense>& expenses = {})
    {
        // The builder takes the record lists first; this helper turns the order round so that a
        // case without records can leave them out.
        return MacCashFlowSeriesBuilder::build(invoices, expenses, range, now, ukCalendar());
    }
    static QStringList labels(const MacCashFlowSeries& series)
    {
        QStringList out;
        for (const MacCashFlowBucket& b : series.buckets)
            out.append(b.label);
        return out;
    }
    // Every bucket starts at a London midnight and ends where the next starts.
    static void checkContiguous(const MacCashFlowSeries& series)
    {
        // A failed QCOMPARE returns from this helper, not from the case that called it, so the
        // case runs on although it counts as failed. An empty series passes, and the last bucket's
        // end is not compared here.
        for (qsizetype i = 0; i < series.buckets.size(); ++i) {
            const QDateTime start = series.buckets.at(i).start.toDateTime().toTimeZone(london());
            QCOMPARE(start.time(), QTime(0, 0));
            if (i + 1 < series.buckets.size())
                QCOMPARE(series.buckets.at(i).end, series.buckets.at(i + 1).start);
        }
    }

private slots:
    void rawValues()
    {
        // The raw text is matched exactly, so "all time" in small letters finds no period.
        QCOMPARE(allCases<MacMoneyRange>().size(), 6);
        QCOMPARE(rawValue(R::lastTwelveMonths), u"Last 12 Months"_s);
        QCOMPARE(enumFromRaw<MacMoneyRange>(u"All Time"), std::optional(R::allTime));
        QCOMPARE(enumFromRaw<MacMoneyRange>(u"all time"), std::nullopt);
    }

    void thisWeekWithoutRecords()
    {
        // Wednesday 11 March 2026, weeks from Monday.
        const MacCashFlowSeries series = build(R::thisWeek, at(2026, 3, 11, 15));
        // The week stops at today: a Wednesday gives three day buckets, and the last one runs to
        // the next midnight although now is 15:00.
        QCOMPARE(labels(series), (QStringList{u"9 Mar"_s, u"10 Mar"_s, u"11 Mar"_s}));
        QVERIFY(!series.hasMovement());
        QCOMPARE(series.buckets.last().end, at(2026, 3, 12, 0));
        QCOMPARE(series.buckets.first().accessibilityLabel, u"9 March 2026"_s);
        checkContiguous(series);
    }

    void dayBucketsAcrossTheSpringClockChange()
    {
        // Sunday 29 March 2026 has 23 hours in London; its bucket still ends at Monday 00:00.
        const QList<Expense> spent{expense(10, at(2026, 3, 29, 23, 30)),
                                   expense(5, at(2026, 3, 30, 0, 0))};
        // The series ends with today and not at now, so the 10 spent at 23:30 counts although now
        // is 09:00. A bucket end taken as start plus 24 hours would be 01:00 on Monday and would
        // take in the 5 as well, giving 15.
        const MacCashFlowSeries series = build(R::thisWeek, at(2026, 3, 29, 9), {}, spent);
        QCOMPARE(series.buckets.size(), 7);
        const MacCashFlowBucket& sunday = series.buckets.last();
        QCOMPARE(sunday.label, u"29 Mar"_s);
        QCOMPARE(sunday.end.secondsSince(sunday.start), 23 * 3600.0);
        QCOMPARE(sunday.spent, 10.0);
        checkContiguous(series);
    }

    void monthBucketsAcrossTheAutumnClockChange()
    {
        // October 2026 has 31 days and 745 hours; the month bucket spans it whole.
        const MacCashFlowSeries series = build(R::thisYear, at(2026, 12, 1));
        QCOMPARE(series.buckets.size(), 12);
        // Index 9 counts from January as 0. 31 days of 24 hours make 744, and the hour gained in
        // October gives 745; adding fixed days would end the bucket at 23:00 on the 31st.
        const MacCashFlowBucket& october = series.buckets.at(9);
        QCOMPARE(october.label, u"Oct"_s);
        QCOMPARE(october.end.secondsSince(october.start), 745 * 3600.0);
        QCOMPARE(october.accessibilityLabel, u"October 2026"_s);
        checkContiguous(series);
    }

    void allTimeWithoutCountedRecords()
    {
        const Date now = at(2026, 3, 10);
        // All time starts at the earliest counted record, so without one there is no bucket. A
        // sent invoice is not money received, and an expense dated tomorrow lies past the series'
        // end.
        QVERIFY(build(R::allTime, now).buckets.isEmpty());
        QVERIFY(build(R::allTime, now, {invoice(100, S::sent, at(2026, 1, 1))}).buckets.isEmpty());
        QVERIFY(build(R::allTime, now, {}, {expense(5, at(2026, 3, 11, 9))}).buckets.isEmpty());
    }

    void allTimeSpans_data()
    {
        QTest::addColumn<Date>("earliest");
        QTest::addColumn<QString>("firstLabel");
        // Now is 10 March 2026; the series ends at the start of 11 March.
        QTest::newRow("today") << at(2026, 3, 10, 8) << u"10 Mar"_s;
        // Both ends count: 21 days of February and 10 of March make 31, still shown in day
        // buckets.
        QTest::newRow("31 days") << at(2026, 2, 8, 0) << u"8 Feb"_s;
        // One day more gives weeks. 7 February is a Saturday, so the first bucket opens on Monday
        // the 2nd, before the earliest record.
        QTest::newRow("32 days") << at(2026, 2, 7, 0) << u"2\u20138 Feb"_s;
        // 20 + 31 + 31 + 28 + 10 = 120 days, still in weeks; the next row, a day longer, gives
        // months.
        QTest::newRow("120 days") << at(2025, 11, 11, 0) << u"10\u201316 Nov 2025"_s;
        QTest::newRow("121 days") << at(2025, 11, 10, 0) << u"Nov 25"_s;
        // 11 September 2024 to the series' end on 11 March 2026 is 18 months exactly, still in
        // month buckets; the 19-month row gives quarters.
        QTest::newRow("18 months") << at(2024, 9, 11, 0) << u"Sept 24"_s;
        QTest::newRow("19 months") << at(2024, 8, 10, 0) << u"Q3 2024"_s;
        // Six years to the day, still in quarters; the 73-month row turns to whole years.
        QTest::newRow("72 months") << at(2020, 3, 11, 0) << u"Q1 2020"_s;
        QTest::newRow("73 months") << at(2020, 2, 10, 0) << u"2020"_s;
    }

    void allTimeSpans()
    {
        QFETCH(Date, earliest);
        QFETCH(QString, firstLabel);
        const MacCashFlowSeries series =
            build(R::allTime, at(2026, 3, 10), {invoice(1, S::paid, earliest)});
        QVERIFY(!series.buckets.isEmpty());
        QCOMPARE(series.buckets.first().label, firstLabel);
        QCOMPARE(series.buckets.last().end, at(2026, 3, 11, 0));
        checkContiguous(series);
        // The one pound must turn up once: a first bucket opening after the record would give 0,
        // and overlapping buckets could give 2.
        double received = 0;
        for (const MacCashFlowBucket& b : series.buckets)
            received += b.received;
        QCOMPARE(received, 1.0);
    }

    void cashDates()
    {
        const Date now = at(2026, 3, 10);
        // The first invoice is dated before this week but paid on the 9th, so its 100 lands on
        // Monday. The second has no paid date and counts on its own date. The sent one has a paid
        // date and is still left out: the status decides.
        const QList<Invoice> invoices{
            invoice(100, S::paid, at(2026, 3, 2), at(2026, 3, 9)),
            invoice(40, S::paid, at(2026, 3, 10)),
            invoice(900, S::sent, at(2026, 3, 10), at(2026, 3, 10)),
            invoice(7, S::overdue, at(2026, 3, 9)),
        };
        // The false flag on the 20 does not keep it out of the money spent. The 99 is dated two
        // days after now and falls outside the series.
        const QList<Expense> expenses{
            expense(20, at(2026, 3, 9), Expense::ExpenseCategory::other, false),
            expense(30, at(2026, 3, 10)), expense(99, at(2026, 3, 12))};
        const MacCashFlowSeries series = build(R::thisWeek, now, invoices, expenses);
        QCOMPARE(series.buckets.size(), 2);
        QCOMPARE(series.buckets.at(0).received, 100.0);
        QCOMPARE(series.buckets.at(1).received, 40.0);
        QCOMPARE(series.buckets.at(0).spent, 20.0);
        QCOMPARE(series.buckets.at(1).spent, 30.0);
        QVERIFY(series.hasMovement());
    }

    void thisMonthOnThe30th()
    {
        const MacCashFlowSeries series = build(R::thisMonth, at(2026, 3, 30));
        // The weeks of a month are runs of seven days from the 1st, whatever its weekday; 1 March
        // 2026 is a Sunday. The fifth run is cut at today and holds two days.
        QCOMPARE(labels(series),
                 (QStringList{u"1\u20137 Mar"_s, u"8\u201314 Mar"_s, u"15\u201321 Mar"_s,
                              u"22\u201328 Mar"_s, u"29\u201330 Mar"_s}));
        QCOMPARE(series.buckets.last().end, at(2026, 3, 31, 0));
        QCOMPARE(series.buckets.first().accessibilityLabel, u"1 March 2026 to 7 March 2026"_s);
    }

    void financialYearAroundTheSixthOfApril()
    {
        // At 18:00 on 5 April the old tax year is still running. The spoken label names the last
        // day inside the bucket, 5 May, while the bound is the midnight after it.
        const MacCashFlowSeries before = build(R::financialYear, at(2026, 4, 5, 18));
        QCOMPARE(before.buckets.size(), 12);
        QCOMPARE(before.buckets.first().start, at(2025, 4, 6, 0));
        QCOMPARE(before.buckets.first().label, u"Apr"_s);
        QCOMPARE(before.buckets.first().accessibilityLabel, u"6 April 2025 to 5 May 2025"_s);
        QCOMPARE(before.buckets.last().start, at(2026, 3, 6, 0));
        QCOMPARE(before.buckets.last().end, at(2026, 4, 6, 0));
        checkContiguous(before);

        // 00:30 on 6 April is summer time, still 23:30 on the 5th in UTC, so a day read in UTC
        // would stay in the old year. The one bucket holds today alone and its label names that
        // day twice.
        const MacCashFlowSeries on = build(R::financialYear, at(2026, 4, 6, 0, 30));
        QCOMPARE(on.buckets.size(), 1);
        QCOMPARE(on.buckets.first().start, at(2026, 4, 6, 0));
        QCOMPARE(on.buckets.first().accessibilityLabel, u"6 April 2026 to 6 April 2026"_s);
    }

    void monthLabelsCarryTheYearOnlyWhenNeeded()
    {
        const MacCashFlowSeries year = build(R::thisYear, at(2026, 12, 20));
        QCOMPARE(year.buckets.first().label, u"Jan"_s);
        // The twelve months end with the current one, so they open in April 2025. The label leaves
        // the year out here, while the all-time rows above write "Nov 25".
        const MacCashFlowSeries twelve = build(R::lastTwelveMonths, at(2026, 3, 10));
        QCOMPARE(twelve.buckets.size(), 12);
        QCOMPARE(twelve.buckets.first().label, u"Apr"_s);
        QCOMPARE(twelve.buckets.first().start, at(2025, 4, 1, 0));
    }

    void inputOrderChangesNoBounds()
    {
        QList<Invoice> invoices{invoice(5, S::paid, at(2025, 6, 1)),
                                invoice(6, S::paid, at(2024, 1, 3))};
        QList<Expense> expenses{expense(1, at(2025, 2, 2)), expense(2, at(2023, 5, 5))};
        // The earliest record, 5 May 2023, stands last in its list here and first after the
        // reversal, so a start taken from a list's first element would differ between the two
        // series.
        const MacCashFlowSeries a = build(R::allTime, at(2026, 3, 10), invoices, expenses);
        std::reverse(invoices.begin(), invoices.end());
        std::reverse(expenses.begin(), expenses.end());
        const MacCashFlowSeries b = build(R::allTime, at(2026, 3, 10), invoices, expenses);
        QCOMPARE(a, b);
    }

    void bucketIds()
    {
        QCOMPARE(MacCashFlowSeriesBuilder::bucketId(Date(794880000.0)), u"794880000.0"_s);
        QCOMPARE(MacCashFlowSeriesBuilder::bucketId(Date(-3600.5)), u"-3600.5"_s);
    }

    void labelledPositions_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("none") << 0 << QList<int>{};
        QTest::newRow("12") << 12 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        // Above twelve, eight positions are spread evenly from first to last and rounded. For 13
        // the step is 12/7, about 1.71, which gives 0, 1.71, 3.43, 5.14 and so on, rounded to 0,
        // 2, 3, 5.
        QTest::newRow("13") << 13 << QList<int>{0, 2, 3, 5, 7, 9, 10, 12};
        QTest::newRow("24") << 24 << QList<int>{0, 3, 7, 10, 13, 16, 20, 23};
        QTest::newRow("500") << 500 << QList<int>{0, 71, 143, 214, 285, 356, 428, 499};
    }

    void labelledPositions()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, positions);
        QCOMPARE(CashFlowChart::labelledPositions(count), positions);
    }

    void yDomain_data()
    {
        QTest::addColumn<double>("received");
        QTest::addColumn<double>("spent");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        // Spending goes below zero, and both ends are padded by a tenth of the larger sum: 1000
        // gives 100, so -400 - 100 and 1000 + 100.
        QTest::newRow("both") << 1000.0 << 400.0 << -500.0 << 1100.0;
        // The padding is worked out on at least 1, so a sum of 0.5 still gets 0.1 at both ends.
        QTest::newRow("small") << 0.5 << 0.0 << -0.1 << 0.6;
        QTest::newRow("spending only") << 0.0 << 200.0 << -220.0 << 20.0;
        QTest::newRow("income only") << 300.0 << 0.0 << -30.0 << 330.0;
    }

    void yDomain()
    {
        QFETCH(double, received);
        QFETCH(double, spent);
        QFETCH(double, lower);
        QFETCH(double, upper);
        MacCashFlowSeries series;
        MacCashFlowBucket b;
        b.received = received;
        b.spent = spent;
        series.buckets = {b, MacCashFlowBucket{}};
        const CashFlowChart::Domain domain = CashFlowChart::yDomain(series);
        QCOMPARE(domain.lower, lower);
        QCOMPARE(domain.upper, upper);
        const QList<double> ticks = CashFlowChart::yTicks(domain);
        // Zero has to be a tick, as it parts the money received above from the money spent below.
        QVERIFY(ticks.contains(0.0));
        for (const double t : ticks)
            QVERIFY(t >= lower && t <= upper);
        // With no bucket the padding of 0.1 remains, so the axis still has a height.
        QCOMPARE(CashFlowChart::yDomain(MacCashFlowSeries::empty()).upper, 0.1);
    }

    void texts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("figure");
        QTest::newRow("12") << 12.0 << u"£12"_s << u"£12"_s << u"£12"_s << u"£12"_s << u"£12"_s;
        // Whole pounds round half to even everywhere: the axis as the compact figure.
        QTest::newRow("12.5") << 12.5 << u"£12"_s << u"£12.50"_s << u"£12.50"_s << u"£12"_s
                              << u"£12.50"_s;
        QTest::newRow("13.5") << 13.5 << u"£14"_s << u"£13.50"_s << u"£13.50"_s << u"£14"_s
                              << u"£13.50"_s;
        // A top client's £4.56 reads £5, as Reconcile and Time read it.
        QTest::newRow("4.56") << 4.56 << u"£5"_s << u"£4.56"_s << u"£4.56"_s << u"£5"_s
                              << u"£4.56"_s;
        QTest::newRow("909.06") << 909.06 << u"£909"_s << u"£909.06"_s << u"£909.06"_s << u"£909"_s
                                << u"£909.06"_s;
        // The axis tests the value before rounding and stays in pounds at £1000; the compact text
        // has already moved to thousands, and the figure is still exact below 1000.
        QTest::newRow("999.5") << 999.5 << u"£1000"_s << u"£999.50"_s << u"£999.50"_s << u"£1.0k"_s
                               << u"£999.50"_s;
        // The axis drops an empty decimal, £1k, where the compact text keeps it, £1.0k. Full
        // groups its digits; amount does not.
        QTest::newRow("1000") << 1000.0 << u"£1k"_s << u"£1,000"_s << u"£1000"_s << u"£1.0k"_s
                              << u"£1.0k"_s;
        QTest::newRow("1500") << 1500.0 << u"£1.5k"_s << u"£1,500"_s << u"£1500"_s << u"£1.5k"_s
                              << u"£1.5k"_s;
        QTest::newRow("12345") << 12345.0 << u"£12.3k"_s << u"£12,345"_s << u"£12345"_s
                               << u"£12.3k"_s << u"£12.3k"_s;
        // 999.999 thousands round to 1000.0, and the axis still writes k because the value is
        // below a million. The other short texts have no m at all, as the next row shows.
        QTest::newRow("999999") << 999999.0 << u"£1000.0k"_s << u"£999,999"_s << u"£999999"_s
                                << u"£1000.0k"_s << u"£1000.0k"_s;
        QTest::newRow("2m") << 2000000.0 << u"£2m"_s << u"£2,000,000"_s << u"£2000000"_s
                            << u"£2000.0k"_s << u"£2000.0k"_s;
        // The axis puts a true minus sign before the symbol and shortens the size of the number.
        // Compact and figure keep the minus after the symbol and do not shorten a negative value.
        QTest::newRow("-2500") << -2500.0 << u"\u2212£2.5k"_s << u"-£2,500"_s << u"£-2500"_s
                               << u"£-2500"_s << u"£-2500"_s;
        QTest::newRow("-12.5") << -12.5 << u"\u2212£12"_s << u"-£12.50"_s << u"£-12.50"_s
                               << u"£-12"_s << u"£-12.50"_s;
        QTest::newRow("-4.56") << -4.56 << u"\u2212£5"_s << u"-£4.56"_s << u"£-4.56"_s << u"£-5"_s
                               << u"£-4.56"_s;
        // The sum is slightly over 0.3 in binary and has to come out as plain pence.
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << u"£0"_s << u"£0.30"_s << u"£0.30"_s << u"£0"_s
                                 << u"£0.30"_s;
    }

    void texts()
    {
        QFETCH(double, value);
        QFETCH(QString, axis);
        QFETCH(QString, full);
        QFETCH(QString, amount);
        QFETCH(QString, compact);
        QFETCH(QString, figure);
        const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
        QCOMPARE(CashFlowChart::shortFormatted(value, u"£"_s), axis);
        QCOMPARE(CashFlowChart::formatted(value, u"£"_s, uk), full);
        QCOMPARE(MoneyFormat::formatAmount(value, u"£"_s), amount);
        QCOMPARE(MoneyFormat::formatShort(value, u"£"_s), compact);
        QCOMPARE(MoneyFormat::formatFigure(value, u"£"_s), figure);
    }

    void textsOfValuesThatAreNoNumber()
    {
        const double inf = std::numeric_limits<double>::infinity();
        QCOMPARE(MoneyFormat::formatAmount(inf, u"£"_s), u"£inf"_s);
        QVERIFY(!MoneyFormat::formatShort(std::nan(""), u"£"_s).isEmpty());
        // A large value is written out digit by digit; exponent form would begin with "£1e".
        QCOMPARE(MoneyFormat::formatAmount(1e300, u"£"_s).left(3), u"£10"_s);
    }
};

// The .moc include below is needed because a Q_OBJECT class declared in a .cpp file has its
// meta-object code compiled in that same file.
WORKLOOM_TEST_APPLESS_MAIN(TestMoneyPeriods)
#include "tst_moneyperiods.moc"
