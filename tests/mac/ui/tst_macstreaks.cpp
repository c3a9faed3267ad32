/*
 * Checks the counting of consecutive green days, which keeps the start of the current run and the
 * longest run in settings. Each test fixes the clock, calls update() with a green or red day and
 * compares the current and longest counts, and often the stored values too. Days are calendar days
 * in one fixed zone, the start day included. init() empties the settings and resets the clock, so
 * the tests do not depend on each other.
 */
#include "TestMain.h"
#include "ui/MacStreaks.h"

#include "models/Clock.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestMacStreaks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstGreenDayStartsARun();
    void runCountsCalendarDaysSinceItsStart();
    void redDayEndsTheRunButKeepsTheLongest();
    void longerStoredRunIsNotRewritten();
    void startAfterTodayIsReturnedAsComputed();
    void daylightSavingChangeCountsEachDayOnce();
    void storedStartThatIsNotADateStartsAfresh();

private:
    // Dereferences m_settings on each call, because a test may replace the object to imitate a
    // restart.
    GreenStreakCounts update(bool green)
    {
        return GreenStreak::update(green, *m_settings, m_clock, m_zone);
    }
    // Takes wall-clock time in m_zone, the zone that update() counts in, so the machine's own zone
    // does not matter.
    void setNow(int y, int mo, int d, int h, int mi = 0)
    {
        m_clock.set(Date::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), m_zone)));
    }

    // Declared before m_settings and so destroyed after it: the settings object can still write
    // its file while the directory exists.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    FixedClock m_clock{Date()};
    const QTimeZone m_zone{"Europe/London"};
};

void TestMacStreaks::init()
{
    // The directory outlives a single test, so the file may hold the previous test's values until
    // clear() removes them.
    m_settings = std::make_unique<QSettings>(m_dir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
    m_settings->clear();
    setNow(2024, 6, 10, 9); // a Monday morning
}

void TestMacStreaks::firstGreenDayStartsARun()
{
    QCOMPARE(update(true), (GreenStreakCounts{1, 1}));
    const QVariant start = m_settings->value(GreenStreak::startKey);
    // What is stored is the start of the day, not the 09:00 of the call.
    QCOMPARE(start.toDateTime(), QDate(2024, 6, 10).startOfDay(m_zone));
    QCOMPARE(m_settings->value(GreenStreak::longestKey).toLongLong(), 1);

    setNow(2024, 6, 10, 23, 59);
    QCOMPARE(update(true), (GreenStreakCounts{1, 1}));
    QCOMPARE(m_settings->value(GreenStreak::startKey).toDateTime(), start.toDateTime());
}

void TestMacStreaks::runCountsCalendarDaysSinceItsStart()
{
    update(true);
    m_settings->sync();
    // A restart reads the start back from the file, still as a date.
    m_settings = std::make_unique<QSettings>(m_dir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
    setNow(2024, 6, 12, 8); // two calendar days later, no call in between
    // From the 10th to the 12th is 2 days, and the start day counts as well: 2 + 1 = 3.
    QCOMPARE(update(true), (GreenStreakCounts{3, 3}));
    setNow(2024, 6, 13, 0, 5); // just past midnight counts as the next day
    QCOMPARE(update(true), (GreenStreakCounts{4, 4}));
}

void TestMacStreaks::redDayEndsTheRunButKeepsTheLongest()
{
    update(true);
    setNow(2024, 6, 14, 12);
    QCOMPARE(update(true), (GreenStreakCounts{5, 5}));
    QCOMPARE(update(false), (GreenStreakCounts{0, 5}));
    // With the start gone, the next green day becomes day one instead of continuing from the 10th.
    QVERIFY(!m_settings->contains(GreenStreak::startKey));
    QCOMPARE(update(true), (GreenStreakCounts{1, 5})); // the same day starts a new run
}

void TestMacStreaks::longerStoredRunIsNotRewritten()
{
    m_settings->setValue(GreenStreak::longestKey, u"12"_s); // as written by an older build
    QCOMPARE(update(true), (GreenStreakCounts{1, 12}));
    // The text is read as 12, and a run of 1 does not beat it. The value is still a string, which
    // shows that nothing was written back.
    QCOMPARE(m_settings->value(GreenStreak::longestKey), QVariant(u"12"_s));
}

void TestMacStreaks::startAfterTodayIsReturnedAsComputed()
{
    m_settings->setValue(GreenStreak::longestKey, 2);
    m_settings->setValue(GreenStreak::startKey,
                         QDate(2024, 6, 13).startOfDay(m_zone)); // clock set back
    // The 10th is 3 days before the stored 13th, so the count is -3 + 1 = -2. It is not clamped,
    // and the longest run stays at 2.
    QCOMPARE(update(true), (GreenStreakCounts{-2, 2}));
    QCOMPARE(m_settings->value(GreenStreak::longestKey).toLongLong(), 2);
}

void TestMacStreaks::daylightSavingChangeCountsEachDayOnce()
{
    // Clocks go forward on 31 March 2024: 30 March to 1 April is 47 hours, 3 calendar days.
    setNow(2024, 3, 30, 10);
    update(true);
    setNow(2024, 4, 1, 0, 30);
    // Whole 24-hour periods would give the wrong count: the 47.5 hours since the start of 30 March
    // hold just one, making 2 instead of 3.
    QCOMPARE(update(true), (GreenStreakCounts{3, 3}));
    // And back on 27 October: 49 hours over the same span of days.
    update(false);
    setNow(2024, 10, 26, 0, 10);
    update(true);
    setNow(2024, 10, 28, 23, 50);
    // Here the elapsed time is 72 hours 50 minutes because of the extra hour; dividing by 24 would
    // give 4 instead of 3.
    QCOMPARE(update(true).current, 3);
}

void TestMacStreaks::storedStartThatIsNotADateStartsAfresh()
{
    m_settings->setValue(GreenStreak::startKey, u"yesterday"_s);
    // Text that does not convert to a date is treated like a missing start, and today's start
    // replaces it.
    QCOMPARE(update(true), (GreenStreakCounts{1, 1}));
    QCOMPARE(m_settings->value(GreenStreak::startKey).toDateTime(),
             QDate(2024, 6, 10).startOfDay(m_zone));
}

WORKLOOM_TEST_GUILESS_MAIN(TestMacStreaks)
#include "tst_macstreaks.moc"
