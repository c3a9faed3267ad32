/*
 * Checks how typed phrases for a day, a time or an invoice due term are read, with the current
 * moment fixed and London as the reference zone. Tables of rows feed test functions that build a
 * FixedClock and a WrenCalendar, call one WrenService parser and compare its result as text, where
 * "-" stands for no reading. The machine's own zone is moved to Los Angeles before any row runs,
 * so a reading that leaned on it would land on the wrong hour or day. The last test skips the
 * parsers and checks the calendar's day arithmetic directly.
 */
#include "ActionText.h"
#include "TestMain.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenPhrases.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// The parse result is dereferenced unchecked, so wireText must be an instant that fromWireText
// accepts.
Date at(const char* wireText)
{
    return *Date::fromWireText(QString::fromLatin1(wireText));
}

// A Friday, 20 March 2026, 10:00 in London (GMT, so UTC and London agree until the 29th).
const char* const friday = "2026-03-20T10:00:00Z";

// Lets a row tell a missing value from an empty string, which a plain QString column cannot do;
// text is ignored when absent is true.
std::optional<QString> input(const QString& text, bool absent)
{
    // The explicit optional gives both branches a common type; std::nullopt and a bare QString
    // have none.
    return absent ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs each test with its rows by the
// _data suffix, so renaming one of a pair means renaming the other. Because a Q_OBJECT class is
// defined in a .cpp, the moc output has to be included after it.
class TestWrenPhrases : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parseDate_data();
    void parseDate();
    void readerMonthWords_data();
    void readerMonthWords();
    void parseTime_data();
    void parseTime();
    void parseInvoiceDueInstruction_data();
    void parseInvoiceDueInstruction();
    void dayTermsInTheReadersWords_data();
    void dayTermsInTheReadersWords();
    void addingDaysKeepsTheWallClockAcrossTheClockChange();
};

// Qt Test runs this slot before the others, and a failure here stops the remaining tests from
// running.
void TestWrenPhrases::initTestCase()
{
    // Every reading must be London's whatever the machine's zone; run far from it.
    qputenv("TZ", "America/Los_Angeles");
    // Makes the C library take up the new TZ value before anything asks for local time.
    tzset();
    // Proves that the change took hold; otherwise the London checks could pass merely because the
    // machine already runs on London time.
    QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("America/Los_Angeles"));
}

// Expected values are the UTC instant at which the named day begins in London: the same date at
// 00:00Z in winter, 23:00Z on the day before in summer time.
void TestWrenPhrases::parseDate_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("absentInput");
    QTest::addColumn<QString>("expected");

    const QString fri = QString::fromLatin1(friday);
    QTest::newRow("absent") << fri << QString() << true << "-";
    QTest::newRow("empty") << fri << "" << false << "-";
    QTest::newRow("today, any case") << fri << "Today" << false << "2026-03-20T00:00:00Z";
    QTest::newRow("tomorrow, upper case") << fri << "TOMORROW" << false << "2026-03-21T00:00:00Z";
    // Surrounding blanks make the day unreadable here, whereas the parseTime rows accept them.
    QTest::newRow("not trimmed") << fri << " today" << false << "-";
    // The clock stands on Friday the 20th, so the same weekday means seven days on, the 27th, and
    // not today.
    QTest::newRow("today's weekday is a week on")
        << fri << "friday" << false << "2026-03-27T00:00:00Z";
    QTest::newRow("next friday") << fri << "next friday" << false << "2026-03-27T00:00:00Z";
    // The weekday is ignored: the result is today plus seven days, Friday the 27th, and neither
    // Monday the 23rd nor the 30th.
    QTest::newRow("next week wins over weekday")
        << fri << "next week monday" << false << "2026-03-27T00:00:00Z";
    QTest::newRow("monday") << fri << "Monday" << false << "2026-03-23T00:00:00Z";
    QTest::newRow("sunday") << fri << "sunday" << false << "2026-03-22T00:00:00Z";
    // Without a year, the next occurrence counts. By 20 March 2026 the 15th has passed, so the
    // year becomes 2027.
    QTest::newRow("past day-month rolls to next year")
        << fri << "15 March" << false << "2027-03-15T00:00:00Z";
    QTest::newRow("later this month") << fri << "25 March" << false << "2026-03-25T00:00:00Z";
    // The rolling rule compares days, not instants: midnight on the 20th is already ten hours
    // past, yet the year stays 2026.
    QTest::newRow("today's date counts") << fri << "20 March" << false << "2026-03-20T00:00:00Z";
    QTest::newRow("month first, BST midnight")
        << fri << "April 15" << false << "2026-04-14T23:00:00Z";
    QTest::newRow("short month") << fri << "3 Jun" << false << "2026-06-02T23:00:00Z";
    QTest::newRow("lower-case month") << fri << "4 july" << false << "2026-07-03T23:00:00Z";
    QTest::newRow("en_GB short September") << fri << "15 Sept" << false << "2026-09-14T23:00:00Z";
    // Both numbers could be a month, so the first is taken as the day: 5 June, not 6 May.
    QTest::newRow("day first numeric") << fri << "5/6" << false << "2026-06-04T23:00:00Z";
    // 15 cannot be a month, so the order flips to 15 March, which has passed and rolls to 2027.
    QTest::newRow("month first numeric") << fri << "3/15" << false << "2027-03-15T00:00:00Z";
    QTest::newRow("a year is not read") << fri << "2026-08-31" << false << "-";
    // Neither 2026 nor 2027 has this day, so the search must go further than one year ahead.
    QTest::newRow("29 February waits for a leap year")
        << fri << "29 February" << false << "2028-02-29T00:00:00Z";
    QTest::newRow("words") << fri << "someday" << false << "-";
    // Past midnight in London while Los Angeles is still on the 20th.
    QTest::newRow("London's today, not the machine's")
        << "2026-03-21T00:30:00Z"
        << "today" << false << "2026-03-21T00:00:00Z";
}

// Rendering the result as text lets a missing reading and an instant share one string column.
void TestWrenPhrases::parseDate()
{
    QFETCH(QString, now);
    QFETCH(QString, text);
    QFETCH(bool, absentInput);
    QFETCH(QString, expected);

    const FixedClock clock(*Date::fromWireText(now));
    const WrenCalendar calendar(clock, QLocale(QLocale::English, QLocale::UnitedKingdom));
    QCOMPARE(ActionText::instant(WrenService::parseDate(input(text, absentInput), calendar)),
             expected);
}

// The month words the backend's offline reader passes on as the user wrote them read in every
// locale, and a day the month lacks reads as no date.
void TestWrenPhrases::readerMonthWords_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Midnight on 5 September falls in BST, hence 23:00Z on the 4th.
    const QString fifth = u"2026-09-04T23:00:00Z"_s;
    // The locale varies while the expected instants do not: English month words must read even
    // under German, and the day still starts at London midnight.
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedKingdom),
                                  QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c(),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        // Prefixing the locale name keeps row names distinct, since every locale repeats the same
        // phrases.
        const QByteArray name = locale.name().toLatin1();
        for (const QString& text : {u"5 sept"_s, u"5 Sep"_s, u"5 september"_s, u"sept 5"_s,
                                    u"5th Sept"_s, u"September 5th"_s})
            QTest::addRow("%s: %s", name.constData(), qPrintable(text)) << locale << text << fifth;
        // No year has this day, so it must give no date instead of spilling over into March.
        QTest::addRow("%s: 31 feb", name.constData()) << locale << u"31 feb"_s << u"-"_s;
        QTest::addRow("%s: 29 feb", name.constData())
            << locale << u"29 feb"_s << u"2028-02-29T00:00:00Z"_s;
        QTest::addRow("%s: mar 3", name.constData())
            << locale << u"mar 3"_s << u"2027-03-03T00:00:00Z"_s;
    }
}

void TestWrenPhrases::readerMonthWords()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const FixedClock clock(at(friday));
    const WrenCalendar calendar(clock, locale);
    QCOMPARE(ActionText::instant(WrenService::parseDate(text, calendar)), expected);
}

// A time is placed on London's current date, and the expected value is that moment in UTC.
void TestWrenPhrases::parseTime_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString fri = QString::fromLatin1(friday);
    QTest::newRow("2pm") << fri << "2pm"
                         << "2026-03-20T14:00:00Z";
    QTest::newRow("3:30 PM") << fri << "3:30 PM"
                             << "2026-03-20T15:30:00Z";
    QTest::newRow("12pm") << fri << "12pm"
                          << "2026-03-20T12:00:00Z";
    // Noon and midnight are the special cases of the 12-hour clock: 12am is hour 0. The result
    // lies ten hours before the clock's 10:00 and is still today's, so past times do not move to
    // tomorrow.
    QTest::newRow("12am") << fri << "12am"
                          << "2026-03-20T00:00:00Z";
    QTest::newRow("0:30") << fri << "0:30"
                          << "2026-03-20T00:30:00Z";
    QTest::newRow("14:00") << fri << "14:00"
                           << "2026-03-20T14:00:00Z";
    QTest::newRow("9:05") << fri << "9:05"
                          << "2026-03-20T09:05:00Z";
    QTest::newRow("spaces and tabs trimmed") << fri << " \t7 pm\t"
                                             << "2026-03-20T19:00:00Z";
    // Adding twelve for pm would give hour 26; an hour already past noon is left alone.
    QTest::newRow("24-hour hour with pm stays") << fri << "14:00 pm"
                                                << "2026-03-20T14:00:00Z";
    QTest::newRow("empty") << fri << ""
                           << "-";
    QTest::newRow("noon") << fri << "noon"
                          << "-";
    QTest::newRow("at 10") << fri << "at 10"
                           << "-";
    QTest::newRow("3.30pm reads hour 30") << fri << "3.30pm"
                                          << "-";
    QTest::newRow("hour out of range") << fri << "25:00"
                                       << "-";
    QTest::newRow("minute out of range") << fri << "10:75"
                                         << "-";
    // The digit is the Arabic-Indic three, which Unicode counts as a decimal digit, so a general
    // digit test would let it through.
    QTest::newRow("other digits do not read") << fri << u"\u0663pm"_s << "-";
    // 29 March 2026: London's clocks go from 01:00 GMT to 02:00 BST.
    QTest::newRow("in the spring gap: first time after it") << "2026-03-29T12:00:00Z"
                                                            << "1:30am"
                                                            << "2026-03-29T01:00:00Z";
    // 2:30 is already BST, so it is 01:30Z; using the offset in force at midnight would give
    // 02:30Z.
    QTest::newRow("after the spring change") << "2026-03-29T12:00:00Z"
                                             << "2:30am"
                                             << "2026-03-29T01:30:00Z";
    // 25 October 2026: 01:00 to 02:00 happens twice; the first (BST) counts.
    QTest::newRow("autumn repeat: first occurrence") << "2026-10-25T12:00:00Z"
                                                     << "1:30am"
                                                     << "2026-10-25T00:30:00Z";
    // At this moment Los Angeles is still at 17:30 on the 20th, so the machine's date would put
    // the result a day early.
    QTest::newRow("London's today, not the machine's") << "2026-03-21T00:30:00Z"
                                                       << "2pm"
                                                       << "2026-03-21T14:00:00Z";
}

void TestWrenPhrases::parseTime()
{
    QFETCH(QString, now);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const FixedClock clock(*Date::fromWireText(now));
    const WrenCalendar calendar(clock, QLocale(QLocale::English, QLocale::UnitedKingdom));
    QCOMPARE(ActionText::instant(WrenService::parseTime(text, calendar)), expected);
}

// Expected values take four shapes: "days" with a count for the 15, 30 and 60 day terms,
// "onReceipt", "on" with an instant, and "-" for no reading.
void TestWrenPhrases::parseInvoiceDueInstruction_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Net-30") << "Net-30"
                            << "days30";
    QTest::newRow("NET30") << "NET30"
                           << "days30";
    QTest::newRow("bare count") << "30"
                                << "days30";
    QTest::newRow("blanks around and inside") << "  30  DAYS \n"
                                              << "days30";
    QTest::newRow("due in 30 days") << "due in 30 days"
                                    << "days30";
    QTest::newRow("within 30 days") << "within 30 days"
                                    << "days30";
    QTest::newRow("15 day") << "15 day"
                            << "days15";
    QTest::newRow("net 60") << "net 60"
                            << "days60";
    // Any other count is due that many days on, at the same London wall-clock time (BST
    // from 29 March).
    QTest::newRow("net 45") << "net 45"
                            << "on 2026-05-04T09:00:00Z";
    QTest::newRow("45 days") << "45 days"
                             << "on 2026-05-04T09:00:00Z";
    // Counts stop at four digits; 9999 is still accepted in dayTermsInTheReadersWords.
    QTest::newRow("five digits") << "net 10000"
                                 << "-";
    QTest::newRow("Due on receipt") << "Due on receipt"
                                    << "onReceipt";
    QTest::newRow("due-upon-receipt") << "due-upon-receipt"
                                      << "onReceipt";
    QTest::newRow("immediately") << "immediately"
                                 << "onReceipt";
    QTest::newRow("phrase must match whole") << "payment due on receipt"
                                             << "-";
    // A written year is read here, although parseDate gives nothing for the same ISO day. The due
    // instant is London midnight, 23:00Z on the 30th in BST.
    QTest::newRow("due + ISO day") << "due 2026-08-31"
                                   << "on 2026-08-30T23:00:00Z";
    QTest::newRow("by + day-first") << "by 31/08/2026"
                                    << "on 2026-08-30T23:00:00Z";
    QTest::newRow("on + short month") << "on 31 Aug 2026"
                                      << "on 2026-08-30T23:00:00Z";
    QTest::newRow("month first with comma") << "August 31, 2026"
                                            << "on 2026-08-30T23:00:00Z";
    QTest::newRow("two-digit year") << "31/08/26"
                                    << "on 2026-08-30T23:00:00Z";
    QTest::newRow("winter day") << "2026-12-01"
                                << "on 2026-12-01T00:00:00Z";
    // A full date-time keeps its own hour and is not moved to London midnight as a bare day is.
    QTest::newRow("instant kept exactly") << "2026-08-31T09:00:00Z"
                                          << "on 2026-08-31T09:00:00Z";
    // The offset is applied, so 09:00 at +02:00 becomes 07:00Z.
    QTest::newRow("instant with offset") << "2026-08-31T09:00:00+02:00"
                                         << "on 2026-08-31T07:00:00Z";
    QTest::newRow("fraction is not an internet date-time") << "2026-08-31T09:00:00.5Z"
                                                           << "-";
    QTest::newRow("Tomorrow falls through to parseDate") << "Tomorrow"
                                                         << "on 2026-03-21T00:00:00Z";
    // Once the prefix is set aside, the yearless day follows parseDate's rule and rolls to 2027.
    QTest::newRow("due date prefix") << "due date 15 March"
                                     << "on 2027-03-15T00:00:00Z";
    QTest::newRow("impossible day") << "2026-02-30"
                                    << "-";
    QTest::newRow("empty") << ""
                           << "-";
    QTest::newRow("blank") << " \n\t"
                           << "-";
}

void TestWrenPhrases::parseInvoiceDueInstruction()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const FixedClock clock(at(friday));
    const WrenCalendar calendar(clock, QLocale(QLocale::English, QLocale::UnitedKingdom));
    QCOMPARE(ActionText::due(WrenService::parseInvoiceDueInstruction(text, calendar)), expected);
    // A missing instruction must give no term. The check does not depend on the row, so it needs
    // no column of its own.
    QCOMPARE(ActionText::due(WrenService::parseInvoiceDueInstruction(std::nullopt, calendar)),
             u"-"_s);
}

// Every wording of a number of days the offline reader passes on reads as that many days; the
// due instant is worked out here on London's own calendar, apart from the app's.
void TestWrenPhrases::dayTermsInTheReadersWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QStringList wordings{u"net %1"_s,        u"NET%1"_s,       u"net-%1"_s,
                               u"%1 days"_s,       u"%1 day"_s,      u"in %1 days"_s,
                               u"due in %1 day"_s, u"due %1 days"_s, u"within  %1 days"_s};
    const QTimeZone london("Europe/London");
    // Converting to London first makes date() and time() below the London wall clock, 20 March at
    // 10:00, which the day count is added to.
    const QDateTime start =
        QDateTime::fromString(QString::fromLatin1(friday), Qt::ISODate).toTimeZone(london);
    // 0 and 9999 are the ends of the accepted range; 15, 30 and 60 have a term of their own, and
    // the rest must become a dated instant.
    for (const int days : {0, 1, 7, 14, 15, 20, 30, 45, 60, 90, 365, 9999}) {
        QString expected;
        // For other counts the date moves and the time of day stays: 14 days gives 3 April at
        // 10:00 BST, so 09:00Z. Adding 14 times 24 hours would give 10:00Z instead.
        if (days == 15 || days == 30 || days == 60)
            expected = u"days"_s + QString::number(days);
        else
            expected = u"on "_s
                       + QDateTime(start.date().addDays(days), start.time(), london)
                             .toUTC()
                             .toString(Qt::ISODate);
        for (const QString& wording : wordings)
            QTest::newRow(qPrintable(wording.arg(days))) << wording.arg(days) << expected;
    }
}

void TestWrenPhrases::dayTermsInTheReadersWords()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const FixedClock clock(at(friday));
    const WrenCalendar calendar(clock, QLocale(QLocale::English, QLocale::UnitedKingdom));
    QCOMPARE(ActionText::due(WrenService::parseInvoiceDueInstruction(text, calendar)), expected);
}

void TestWrenPhrases::addingDaysKeepsTheWallClockAcrossTheClockChange()
{
    const FixedClock clock(at(friday));
    const WrenCalendar calendar(clock);
    // 10:00 GMT plus 30 days is 10:00 BST.
    QCOMPARE(ActionText::instant(calendar.addingDays(at(friday), 30)), u"2026-04-19T09:00:00Z"_s);
    // 00:30 GMT is half an hour before the clocks go forward. One day on is 00:30 BST on the 30th,
    // only 23 hours later, hence 23:30Z on the 29th.
    QCOMPARE(ActionText::instant(calendar.addingDays(at("2026-03-29T00:30:00Z"), 1)),
             u"2026-03-29T23:30:00Z"_s);
}

WORKLOOM_TEST_APPLESS_MAIN(TestWrenPhrases)
#include "tst_wrenphrases.moc"
