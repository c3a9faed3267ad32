/*
 * Table-driven tests pin down how composer text becomes titles, notes, due dates, amounts and
 * expense days, and how expenses and goal progress are worded. Most tests pair a _data() function,
 * which lists inputs and expected results, with a function of the same name that QTest runs once
 * per row. The rules take the current time, zone and locale as arguments, so results do not hang
 * on the machine's settings. One test generates its own days and checks dayLabel() and
 * resolvedDate() against an expectation worked out separately. The toast is checked through its
 * getters without being shown.
 */
#include "TestMain.h"
#include "composers/ComposerRules.h"
#include "composers/ComposersText.h"
#include "composers/ExpenseRules.h"
#include "composers/MacGoalToast.h"

#include "SectionFixture.h"
#include "ui/SymbolIcon.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

// The composers' field rules and the toast's figures.
class TestComposerRules : public QObject
{
    Q_OBJECT

    const QTimeZone london{QByteArrayLiteral("Europe/London")};

    // Builds the instant at which London's clocks show the given day and time, so the expectations
    // hold in any machine zone.
    Date at(int y, int m, int d, int h, int min) const
    {
        return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min), london));
    }

private slots:
    void trims_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        QTest::newRow("spaces and tabs") << u" \tA b\t "_s << u"A b"_s << u"A b"_s;
        QTest::newRow("no-break space is a space") << u"\u00A0A\u2003"_s << u"A"_s << u"A"_s;
        // Title and note trimming part ways at line breaks: a title keeps them and a note loses
        // them.
        QTest::newRow("line breaks stay in a title") << u"\nA\n"_s << u"\nA\n"_s << u"A"_s;
        // For a title, the spaces and the tab go and the line break remains. For a note nothing is
        // left, which must come back as no value.
        QTest::newRow("blank") << u" \n\t "_s << u"\n"_s << QString();
    }

    void trims()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, note);
        QCOMPARE(ComposerRules::trimTitle(text), title);
        QCOMPARE(ComposerRules::trimNote(text).value_or(QString()), note);
        // value_or() above makes a missing note and an empty one look alike, so this line checks
        // that a blank note is truly absent.
        QCOMPARE(ComposerRules::trimNote(text).has_value(), !note.isEmpty());
    }

    void dueDates_data()
    {
        QTest::addColumn<int>("selection");
        QTest::addColumn<int>("nowDay");
        QTest::addColumn<int>("nowMonth");
        QTest::addColumn<QDate>("expected");
        // Selections are 1 for today, 2 for tomorrow and 3 for next week. 0 and the unknown 7 give
        // no date, written as an invalid QDate.
        QTest::newRow("today at 18:00") << 1 << 10 << 3 << QDate(2026, 3, 10);
        QTest::newRow("tomorrow") << 2 << 10 << 3 << QDate(2026, 3, 11);
        // British clocks go forward on 29 March 2026, inside this week. Adding 7 × 24 hours to
        // midnight on 25 March would give 01:00 on 1 April, so the rule has to count calendar
        // days.
        QTest::newRow("next week across summer time") << 3 << 25 << 3 << QDate(2026, 4, 1);
        QTest::newRow("none") << 0 << 10 << 3 << QDate();
        QTest::newRow("out of range") << 7 << 10 << 3 << QDate();
    }

    void dueDates()
    {
        QFETCH(int, selection);
        QFETCH(int, nowDay);
        QFETCH(int, nowMonth);
        QFETCH(QDate, expected);
        const std::optional<Date> due =
            ComposerRules::dueDate(selection, at(2026, nowMonth, nowDay, 18, 0), london);
        QCOMPARE(due.has_value(), expected.isValid());
        // Now is 18:00 in every row, yet the due date must be midnight: the time of day is
        // dropped.
        if (due)
            QCOMPARE(due->toDateTime(), QDateTime(expected, QTime(0, 0), london));
    }

    void dueTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selection");
        QTest::addColumn<QDateTime>("expected");
        const QDate today(2026, 3, 10);
        const QDate tomorrow(2026, 3, 11);
        auto t = [this](QDate d, int h, int m) {
            return QDateTime(d, QTime(h, m), london);
        };
        QTest::newRow("9:30 tomorrow") << u"9:30"_s << 2 << t(tomorrow, 9, 30);
        QTest::newRow("09:05") << u"09:05"_s << 1 << t(today, 9, 5);
        QTest::newRow("23:59") << u"23:59"_s << 1 << t(today, 23, 59);
        // Hours stop at 23 and minutes at 59. Text outside that gives no time and does not roll
        // over into the next day.
        QTest::newRow("24:00") << u"24:00"_s << 1 << QDateTime();
        QTest::newRow("12:60") << u"12:60"_s << 1 << QDateTime();
        QTest::newRow("-1:30") << u"-1:30"_s << 1 << QDateTime();
        QTest::newRow("12:-5") << u"12:-5"_s << 1 << QDateTime();
        // Signs are read as part of a number, so "-0" is 0 and passes the range check, while "-1"
        // and "-5" above fail it.
        QTest::newRow("-0:30") << u"-0:30"_s << 1 << t(today, 0, 30);
        QTest::newRow("+9:+5") << u"+9:+5"_s << 1 << t(today, 9, 5);
        QTest::newRow("one number") << u"9"_s << 1 << QDateTime();
        QTest::newRow("three numbers") << u"9:30:15"_s << 1 << QDateTime();
        // Pieces between colons that are not numbers are dropped before counting, and exactly two
        // must remain. "9::30" leaves 9 and 30; "9:30:15" leaves three and is refused.
        QTest::newRow("empty piece dropped") << u"9::30"_s << 1 << t(today, 9, 30);
        QTest::newRow("word piece dropped") << u"x:9:30"_s << 1 << t(today, 9, 30);
        // A piece with a space in it does not read as a number, so " 9" is dropped, 30 is left
        // alone, and there is no time.
        QTest::newRow("leading space") << u" 9:30"_s << 1 << QDateTime();
        // Twenty nines do not fit a 64-bit integer, so the piece counts as unreadable and is
        // dropped like a word.
        QTest::newRow("huge piece dropped")
            << u"99999999999999999999:9:30"_s << 1 << t(today, 9, 30);
        QTest::newRow("empty") << QString() << 1 << QDateTime();
        // With no day selected a typed time still means today, whereas dueDate() gives nothing for
        // the same selection.
        QTest::newRow("no day: today") << u"14:00"_s << 0 << t(today, 14, 0);
        QTest::newRow("next week") << u"8:00"_s << 3 << t(QDate(2026, 3, 17), 8, 0);
    }

    void dueTimes()
    {
        QFETCH(QString, text);
        QFETCH(int, selection);
        QFETCH(QDateTime, expected);
        // The expected days rely on the fixture's default time falling on 10 March 2026 in London.
        const std::optional<Date> due =
            ComposerRules::dueTime(text, selection, SectionFixture::defaultNow(), london);
        QCOMPARE(due.has_value(), expected.isValid());
        if (due)
            QCOMPARE(due->toDateTime(), expected);
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("usable");
        QTest::newRow("pounds and commas") << u"£1,250.50"_s << 1250.5 << true;
        // Text that does not read gives 0, and 0 is not a usable amount, so one check covers both
        // unreadable and zero input.
        QTest::newRow("two stops") << u"1.2.3"_s << 0.0 << false;
        QTest::newRow("lone stop") << u"."_s << 0.0 << false;
        QTest::newRow("leading stop") << u".5"_s << 0.5 << true;
        QTest::newRow("trailing stop") << u"12."_s << 12.0 << true;
        // The number is not picked out of surrounding words; one stray letter makes the whole text
        // unreadable.
        QTest::newRow("letters") << u"abc 40 GBP"_s << 0.0 << false;
        QTest::newRow("exponent") << u"1e3"_s << 0.0 << false;
        QTest::newRow("minus") << u"-5"_s << 0.0 << false;
        // Commas are accepted as in "1,250.50", but not in front of just two digits. Dropping
        // every comma would turn 12,50 into 1250.
        QTest::newRow("decimal comma") << u"12,50"_s << 0.0 << false;
        QTest::newRow("other digits do not read") << u"١٢"_s << 0.0 << false;
        QTest::newRow("fraction sign does not read") << u"1½"_s << 0.0 << false;
        QTest::newRow("empty") << QString() << 0.0 << false;
        QTest::newRow("zero") << u"0.00"_s << 0.0 << false;
        QTest::newRow("the limit") << u"1000000000"_s << 1e9 << true;
        // Reading and judging are separate steps: the amount still reads as typed, and
        // isUsableAmount() is what refuses anything above 1,000,000,000.
        QTest::newRow("over the limit") << u"1000000000.01"_s << 1000000000.01 << false;
        // Four hundred nines exceed the largest double, about 1.8e308, so the amount reads as
        // infinity and must fail the limit.
        QTest::newRow("hundreds of digits")
            << QString(400, u'9') << std::numeric_limits<double>::infinity() << false;
    }

    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(double, amount);
        QFETCH(bool, usable);
        QCOMPARE(ComposerRules::readAmount(text, u"£"_s), amount);
        QCOMPARE(ComposerRules::isUsableAmount(ComposerRules::readAmount(text, u"£"_s)), usable);
    }

    void amountTexts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // Whole amounts show no decimals and others show two, so 1250.5 gains a zero.
        QTest::newRow("whole") << 1250.0 << u"1250"_s;
        QTest::newRow("fraction") << 1250.5 << u"1250.50"_s;
        QTest::newRow("large, no exponent") << 123456789012.0 << u"123456789012"_s;
        // 0.125 is exact in binary and lies halfway between 0.12 and 0.13; the expected text takes
        // the even last digit.
        QTest::newRow("small fraction") << 0.125 << u"0.12"_s;
    }

    void amountTexts()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(ComposerRules::amountText(amount), text);
    }

    // The expense day: yesterday, today, or the latest typed day and month not after today.
    void expenseDays_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("selection");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("expected");
        const QDate june(2026, 6, 15);
        QTest::newRow("today") << june << 1 << QString() << june;
        QTest::newRow("yesterday") << june << 2 << QString() << QDate(2026, 6, 14);
        QTest::newRow("yesterday across a year end")
            << QDate(2027, 1, 1) << 2 << QString() << QDate(2026, 12, 31);
        // 29 March 2026 lasts 23 hours in London. Going back 24 hours from midnight on the 30th
        // would land at 23:00 on the 28th, so yesterday must be found by calendar day.
        QTest::newRow("yesterday across summer time")
            << QDate(2026, 3, 30) << 2 << QString() << QDate(2026, 3, 29);
        QTest::newRow("yesterday is 29 Feb")
            << QDate(2028, 3, 1) << 2 << QString() << QDate(2028, 2, 29);
        // 31 December 2026 is after 15 June 2026, so the year before is taken.
        QTest::newRow("a later day goes back a year")
            << june << 0 << u"31 Dec"_s << QDate(2025, 12, 31);
        QTest::newRow("31 Dec on 1 Jan")
            << QDate(2027, 1, 1) << 0 << u"31 Dec"_s << QDate(2026, 12, 31);
        QTest::newRow("1 Jan on 31 Dec")
            << QDate(2026, 12, 31) << 0 << u"1 Jan"_s << QDate(2026, 1, 1);
        QTest::newRow("today's own day") << june << 0 << u"15 Jun"_s << june;
        // Neither 2026 nor 2025 has a 29 February, so the search has to step past both to reach
        // 2024.
        QTest::newRow("29 Feb in a common year: the last leap year")
            << QDate(2026, 3, 10) << 0 << u"29 Feb"_s << QDate(2024, 2, 29);
        QTest::newRow("29 Feb just after it")
            << QDate(2028, 3, 1) << 0 << u"29 Feb"_s << QDate(2028, 2, 29);
        // One day before 29 February 2028 that date is still in the future, and the latest earlier
        // one is four years back.
        QTest::newRow("29 Feb the day before it")
            << QDate(2028, 2, 28) << 0 << u"29 Feb"_s << QDate(2024, 2, 29);
        // Typed text that names no real day falls back to today, as do words and an empty field.
        QTest::newRow("30 Feb never reads") << june << 0 << u"30 Feb"_s << june;
        QTest::newRow("words do not read") << june << 0 << u"last Tuesday"_s << june;
        QTest::newRow("empty custom day") << june << 0 << QString() << june;
        // Qt's British locale shortens September to "Sept", but "Sep" must read as well. Both fall
        // after 15 June, so both mean 2025.
        QTest::newRow("British short September") << june << 0 << u"5 Sept"_s << QDate(2025, 9, 5);
        QTest::newRow("common short September") << june << 0 << u"5 Sep"_s << QDate(2025, 9, 5);
        QTest::newRow("spaces around") << june << 0 << u" 2 Jun\t"_s << QDate(2026, 6, 2);
        QTest::newRow("a typed year") << june << 0 << u"3 Mar 2023"_s << QDate(2023, 3, 3);
        // A written year is not moved back to make the day fit. A later day with its own year is
        // refused and today is used.
        QTest::newRow("a typed year's later day is not taken")
            << june << 0 << u"3 Mar 2027"_s << june;
        QTest::newRow("29 Feb of a common year never reads")
            << june << 0 << u"29 Feb 2023"_s << june;
        // Years of one, two or three digits make the whole text unreadable, so "3 Mar 24" becomes
        // today and neither 2024 nor the year 24.
        QTest::newRow("a two-digit year does not read") << june << 0 << u"3 Mar 24"_s << june;
        QTest::newRow("a one-digit year does not read") << june << 0 << u"3 Mar 7"_s << june;
        QTest::newRow("a year of three digits does not read")
            << june << 0 << u"3 Mar 999"_s << june;
        QTest::newRow("other selection: the custom day")
            << june << 7 << u"2 Jun"_s << QDate(2026, 6, 2);
    }

    void expenseDays()
    {
        QFETCH(QDate, today);
        QFETCH(int, selection);
        QFETCH(QString, typed);
        QFETCH(QDate, expected);
        const QLocale british(QLocale::English, QLocale::UnitedKingdom);
        const Date now = at(today.year(), today.month(), today.day(), 18, 30);
        const Date day = ExpenseRules::resolvedDate(selection, typed, now, london, british);
        // Now is 18:30, but the resolved day must be midnight at its start in London.
        QCOMPARE(day.toDateTime(), QDateTime(expected, QTime(0, 0), london));
    }

    // The day shown for an edited expense reads back as the same day and month, 29 Feb too.
    void expenseDayLabels_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("label");
        QTest::newRow("5 Nov") << QDate(2024, 11, 5) << QDate(2024, 12, 1) << u"5 Nov"_s;
        QTest::newRow("29 Feb") << QDate(2024, 2, 29) << QDate(2024, 3, 1) << u"29 Feb"_s;
        QTest::newRow("September") << QDate(2025, 9, 1) << QDate(2025, 9, 1) << u"1 Sept"_s;
        // The year is added when it differs from today's. Without it "5 Nov" would read back as 5
        // November 2025, the latest one before 10 March 2026.
        QTest::newRow("last year's day, with its year")
            << QDate(2024, 11, 5) << QDate(2026, 3, 10) << u"5 Nov 2024"_s;
        QTest::newRow("29 Feb of another year")
            << QDate(2024, 2, 29) << QDate(2025, 1, 1) << u"29 Feb 2024"_s;
    }

    void expenseDayLabels()
    {
        QFETCH(QDate, day);
        QFETCH(QDate, today);
        QFETCH(QString, label);
        const QLocale british(QLocale::English, QLocale::UnitedKingdom);
        const Date date = Date::fromDateTime(QDateTime(day, QTime(0, 0), london));
        const Date now = Date::fromDateTime(QDateTime(today, QTime(18, 30), london));
        QCOMPARE(ExpenseRules::dayLabel(date, now, london, british), label);
        const std::optional<ExpenseRules::DayMonth> read =
            ExpenseRules::parseDayMonth(label, british);
        // QVERIFY leaves the test when nothing was read, so the optional is not dereferenced empty
        // below.
        QVERIFY(read);
        QCOMPARE(read->day, day.day());
        QCOMPARE(read->month, day.month());
        // Read back, the label names the same day.
        QCOMPARE(ExpenseRules::resolvedDate(0, label, now, london, british).toDateTime(),
                 QDateTime(day, QTime(0, 0), london));
    }

    // Generated: the custom field's label for a day, read back as the form reads it, names that
    // day whenever it is not after today, in the field's zone whatever the machine's. The oracle
    // finds both days by Qt's conversion and writes the year itself.
    void expenseDayLabelsReadBackEveryDay_data()
    {
        QTest::addColumn<QByteArray>("zoneId");
        QTest::addColumn<QLocale>("locale");
        const QLocale british(QLocale::English, QLocale::UnitedKingdom);
        QTest::newRow("London") << QByteArrayLiteral("Europe/London") << british;
        QTest::newRow("Auckland") << QByteArrayLiteral("Pacific/Auckland") << british;
        QTest::newRow("Los Angeles, American")
            << QByteArrayLiteral("America/Los_Angeles") << QLocale(QLocale::English);
        QTest::newRow("Berlin, German")
            << QByteArrayLiteral("Europe/Berlin") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("Paris, French")
            << QByteArrayLiteral("Europe/Paris") << QLocale(QLocale::French, QLocale::France);
    }

    void expenseDayLabelsReadBackEveryDay()
    {
        QFETCH(QByteArray, zoneId);
        QFETCH(QLocale, locale);
        const QTimeZone zone(zoneId);
        // A machine without data for this zone fails here, before any misleading date mismatch.
        QVERIFY(zone.isValid());
        // The seed is fixed, so each run of a row draws the same days and a failure can be
        // repeated.
        QRandomGenerator rng(90'4);
        for (int i = 0; i < 120; ++i) {
            const int year = 2024 + int(rng.bounded(5));
            // About one draw in three can be any day of the year. The rest fall between 30
            // December and 3 January, where choosing the wrong year is easiest.
            const QDate todayDay = rng.bounded(3) == 0
                                       ? QDate(year, 1, 1).addDays(rng.bounded(366))
                                       : QDate(year, 1, 1).addDays(int(rng.bounded(5)) - 2);
            // Ten seconds either side of midnight, a conversion in the wrong zone moves now onto
            // another day and shows up as a wrong label.
            const QTime times[] = {QTime(0, 0, 10), QTime(23, 59, 50), QTime(12, 0)};
            const Date now = Date::fromDateTime(QDateTime(todayDay, times[rng.bounded(3)], zone));
            for (int j = 0; j < 40; ++j) {
                // Offsets run from −800 to 399 days, so labels cover past years, the current year
                // and days still to come.
                const QDate day = todayDay.addDays(int(rng.bounded(1200)) - 800);
                const QTime time = QTime::fromMSecsSinceStartOfDay(int(rng.bounded(86'400'000)));
                const Date stored = Date::fromDateTime(QDateTime(day, time, zone));
                const QString label = ExpenseRules::dayLabel(stored, now, zone, locale);
                const QString year4 = QString::number(day.year());
                const QString expectedLabel =
                    QString::number(day.day()) + u' '
                    + locale.monthName(day.month(), QLocale::ShortFormat)
                    + (day.year() != todayDay.year() ? u' ' + year4 : QString());
                QCOMPARE(label, expectedLabel);
                // A later day of this year shows no year, so reads as its last occurrence; a
                // later day of a later year, as written, is not taken.
                QDate expected = day <= todayDay ? day : todayDay;
                if (day > todayDay && day.year() == todayDay.year()) {
                    expected = QDate();
                    // The search steps back until the date exists. With today 10 January 2028 and
                    // a day of 29 February 2028, it rejects 2027, 2026 and 2025 and stops at 2024.
                    for (int y = day.year() - 1; !expected.isValid(); --y)
                        expected = QDate(y, day.month(), day.day());
                }
                QCOMPARE(ExpenseRules::resolvedDate(0, label, now, zone, locale).toDateTime(),
                         QDateTime(expected, QTime(0, 0), zone));
            }
        }
    }

    void expenseAuditSummaries_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("updated");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Whole amounts keep one decimal here, "£12.0", unlike amountText(), which gives "12".
        // With the amount unchanged, the update summary says just that the item was edited.
        QTest::newRow("whole") << 12.0 << 12.0 << u"Figma — £12.0 (Travel)"_s << u"Figma edited"_s;
        QTest::newRow("changed") << 12.0 << 15.0 << u"Figma — £15.0 (Travel)"_s
                                 << u"Figma amount £12.0 → £15.0"_s;
        QTest::newRow("tenths") << 0.1 << 12.5 << u"Figma — £12.5 (Travel)"_s
                                << u"Figma amount £0.1 → £12.5"_s;
        // Amounts are written with as few digits as they need and are not padded to pence: 1250.5
        // stays "1250.5".
        QTest::newRow("shortest form")
            << 1250.5 << 0.3 << u"Figma — £0.3 (Travel)"_s << u"Figma amount £1250.5 → £0.3"_s;
        QTest::newRow("the limit, no exponent")
            << 1e9 << 1e9 << u"Figma — £1000000000.0 (Travel)"_s << u"Figma edited"_s;
        // NaN compares unequal to everything, itself included, so replacing it always reads as a
        // change and the old value prints as "nan".
        QTest::newRow("stored not a number counts as changed")
            << nan << 5.0 << u"Figma — £5.0 (Travel)"_s << u"Figma amount £nan → £5.0"_s;
    }

    void expenseAuditSummaries()
    {
        QFETCH(double, stored);
        QFETCH(double, amount);
        QFETCH(QString, created);
        QFETCH(QString, updated);
        QCOMPARE(ExpenseRules::createdSummary(u"Figma"_s, u"£"_s, amount,
                                              Expense::ExpenseCategory::travel),
                 created);
        QCOMPARE(ExpenseRules::updatedSummary(u"Figma"_s, u"£"_s, stored, amount), updated);
    }

    void expenseCategories()
    {
        using C = Expense::ExpenseCategory;
        // Several categories share a box: software with office, and utilities with insurance. The
        // box text therefore cannot be turned back into a category.
        const QList<std::pair<C, QString>> boxes{
            {C::software, u"Phone, stationery and other office costs"_s},
            {C::equipment, u"Equipment (capital)"_s},
            {C::travel, u"Car, van and travel"_s},
            {C::office, u"Phone, stationery and other office costs"_s},
            {C::marketing, u"Advertising and marketing"_s},
            {C::professional, u"Legal and professional"_s},
            {C::utilities, u"Rent, rates, power and insurance"_s},
            {C::insurance, u"Rent, rates, power and insurance"_s},
            {C::other, u"Other allowable expenses"_s}};
        for (const auto& [category, box] : boxes) {
            QCOMPARE(ExpenseRules::hmrcBoxText(category), box);
            // An icon name that SymbolIcon does not know would otherwise be easy to miss, so the
            // failure message prints it.
            QVERIFY2(SymbolIcon::has(ExpenseRules::categoryIcon(category)),
                     qPrintable(ExpenseRules::categoryIcon(category)));
        }
    }

    void toastFigures_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("fill");
        QTest::newRow("nothing") << 0.0 << u"Another step toward £100k — 0% there"_s << 0.0;
        // The percentage is cut down, not rounded: 45.67 shows as 45%. The bar keeps the exact
        // fraction of its 180 width, here 82.206.
        QTest::newRow("part") << 0.4567 << u"Another step toward £100k — 45% there"_s
                              << 0.4567 * 180;
        // Rounding would show 100% at 99.9, before the goal is reached; cutting down keeps it at
        // 99%.
        QTest::newRow("almost") << 0.999 << u"Another step toward £100k — 99% there"_s
                                << 0.999 * 180;
        // Past the goal the text goes on counting to 150%, while the bar stops at its full width
        // of 180.
        QTest::newRow("beyond") << 1.5 << u"Another step toward £100k — 150% there"_s << 180.0;
        // Progress that is not a number counts as none, so no "nan" reaches the text or the bar's
        // width.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN()
                                      << u"Another step toward £100k — 0% there"_s << 0.0;
    }

    void toastFigures()
    {
        QFETCH(double, progress);
        QFETCH(QString, line);
        QFETCH(double, fill);
        MacGoalToast toast(u"Invoice"_s, progress, u"£100k"_s);
        QCOMPARE(toast.titleText(), u"Invoice created"_s);
        QCOMPARE(toast.goalText(), line);
        QCOMPARE(toast.fillWidth(), fill);
    }
};

WORKLOOM_TEST_MAIN(TestComposerRules)
#include "tst_composerrules.moc"
