/*
 * Tests a timer store that keeps its entries in a local folder and mirrors them to a backend
 * table. The tests share one fixture, which supplies the folder, the user id and the table's rows,
 * and a fresh account is requested before each test. Where durations matter, a hand-moved clock is
 * advanced between start, tick and stop, so the expected values are exact. Where the backend
 * matters, the test signs in with setUserId, waits for the remote work and then compares the
 * store's list with the rows.
 */
#include "TestMain.h"
#include "WorkStoreFixture.h"
#include "backend/SupabaseModels.h"
#include "stores/TimeTrackingStore.h"

#include <QFile>

#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Midnight UTC on 1 January 2026; tests that need another time of day add seconds to it.
const Date dayOne = Date::fromUnixSeconds(1767225600);
}

class TestTimeTrackingStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, and a failure here keeps the whole class from running.
    void initTestCase() { QVERIFY(m_fixture.start()); }
    void init() { QVERIFY(m_fixture.freshAccount()); }

    // The restart is played by destroying one store and building another on the same folder and
    // clock, so whatever the second one knows came from disk.
    void runningTimerResumesAfterARestart()
    {
        FixedClock clock(dayOne);
        QUuid id;
        {
            TimeTrackingStore store(m_fixture.folder(), clock);
            store.startTimer({u"Design"_s, {}, {}, {}, {}, {}, {}, 60.0, true});
            id = store.activeEntry()->id;
            clock.advance(30);
            store.tick(); // memory only
            QCOMPARE(store.activeEntry()->duration, 30.0);
            // The tick moved the active entry to 30 seconds but left the listed one at 0, so the
            // two durations differ while a timer runs.
            QCOMPARE(store.entries().first().duration, 0.0);
        }
        // Time passes while no store exists. It must still count: 30 + 7200 = 7230 seconds, shown
        // below as 2:00:30, which means the duration comes from the start time and not from adding
        // up ticks.
        clock.advance(7200);
        TimeTrackingStore store(m_fixture.folder(), clock);
        QVERIFY(store.activeEntry());
        QCOMPARE(store.activeEntry()->id, id);
        QVERIFY(store.isTimerScheduled());
        QCOMPARE(store.formattedCurrentDuration(), u"2:00:30"_s);
        clock.advance(1);
        store.tick();
        QCOMPARE(store.activeEntry()->duration, 7231.0);
        QVERIFY(store.entries().first().isRunning);

        store.stopTimer();
        QVERIFY(!store.activeEntry());
        // Stopping copies the final duration into the list: 30 + 7200 + 1 = 7231 seconds.
        QCOMPARE(store.entries().first().duration, 7231.0);
        QVERIFY(!store.entries().first().isRunning);
        QCOMPARE(store.formattedCurrentDuration(), u"00:00"_s);
    }

    void startingASecondTimerFinishesTheFirst()
    {
        FixedClock clock(dayOne);
        TimeTrackingStore store(m_fixture.folder(), clock);
        store.setUserId(m_fixture.userId());
        store.startTimer({u"One"_s, {}, {}, {}, {}, {}, {}, {}, false});
        clock.advance(90);
        store.startTimer({u"Two"_s, {}, {}, {}, {}, {}, {}, {}, false});
        // Both starts send work in the background, so the table is read only after that work has
        // been waited for.
        WAIT_REMOTE(store);
        QCOMPARE(store.entries().size(), 2);
        QCOMPARE(store.activeEntry()->description, u"Two"_s);
        // The newest entry comes first, so the timer started earlier is now at index 1.
        const TimeEntry first = store.entries().at(1);
        QCOMPARE(first.duration, 90.0);
        QCOMPARE(first.endTime, std::optional<Date>(clock.now()));
        for (const DBTimeEntry& row : m_fixture.rows<DBTimeEntry>(u"time_entries"_s)) {
            if (row.id == first.id)
                QVERIFY(!row.is_running && row.duration == 90.0);
        }
    }

    // A local wipe never deletes a row on the backend, the running entry's included.
    void wipeWithARunningTimerSendsNothing()
    {
        TimeTrackingStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        store.startTimer({u"Running"_s, {}, {}, {}, {}, {}, {}, {}, false});
        WAIT_REMOTE(store);
        // The count of remote jobs begun so far; if it is unchanged after the wipe, nothing was
        // even queued, which reading the table straight away could not prove.
        const int sent = store.remoteWork().started();
        store.deleteAll();
        QVERIFY(!store.activeEntry());
        QVERIFY(!store.isTimerScheduled());
        QVERIFY(store.entries().isEmpty());
        QCOMPARE(store.remoteWork().started(), sent);
        const QList<DBTimeEntry> rows = m_fixture.rows<DBTimeEntry>(u"time_entries"_s);
        QCOMPARE(rows.size(), 1);
        // An unset deleted_at means the row is still live, so the wipe did not leave a soft delete
        // behind either.
        QVERIFY(!rows.first().deleted_at);
    }

    void discardSoftDeletesAndSyncUploadsLocalOnly()
    {
        FixedClock clock(dayOne);
        TimeTrackingStore store(m_fixture.folder(), clock);
        store.startTimer({u"Offline"_s, {}, {}, {}, {}, {}, {}, {}, false});
        clock.advance(60);
        store.stopTimer(); // signed out: nothing sent
        QCOMPARE(store.remoteWork().started(), 0);
        // Signing in comes after the first entry has been stopped, so that entry exists only
        // locally until the sync below.
        store.setUserId(m_fixture.userId());
        store.startTimer({u"Thrown away"_s, {}, {}, {}, {}, {}, {}, {}, false});
        WAIT_REMOTE(store);
        store.discardTimer();
        WAIT_REMOTE(store);
        // The wait covers the sync itself; the WAIT_REMOTE after it covers uploads that the sync
        // may have started.
        QCoro::waitFor(store.syncFromSupabase());
        WAIT_REMOTE(store);
        QCOMPARE(store.entries().size(), 1); // the local-only entry stays and goes up
        QCOMPARE(store.entries().first().description, u"Offline"_s);
        const QList<DBTimeEntry> rows = m_fixture.rows<DBTimeEntry>(u"time_entries"_s);
        QCOMPARE(rows.size(), 2);
        // Comparing two booleans checks both rows at once: the row matching the remaining local
        // entry must be live, and the other, discarded one must carry a deletion time.
        for (const DBTimeEntry& row : rows)
            QCOMPARE(row.id == store.entries().first().id, !row.deleted_at);
    }

    void deleteIsSentWhileSignedOut()
    {
        // The store sends an entry's delete whoever is signed in: a delete made after signing
        // out still reaches the table, where an add would wait.
        FixedClock clock(dayOne);
        TimeTrackingStore store(m_fixture.folder(), clock);
        store.setUserId(m_fixture.userId());
        store.startTimer({u"Sent"_s, {}, {}, {}, {}, {}, {}, {}, false});
        clock.advance(60);
        store.stopTimer();
        WAIT_REMOTE(store);
        // From here the store has no user, so the next entry stays local while the delete of the
        // earlier one must still go out.
        store.setUserId(std::nullopt);
        store.startTimer({u"Kept here"_s, {}, {}, {}, {}, {}, {}, {}, false});
        clock.advance(60);
        store.stopTimer();
        QCOMPARE(store.entries().size(), 2);
        // The loop walks its own copy of the list, because deleteEntry changes the store's list
        // during the iteration.
        const QList<TimeEntry> entries = store.entries();
        for (const TimeEntry& entry : entries) {
            if (entry.description == u"Sent"_s)
                store.deleteEntry(entry);
        }
        QCOMPARE(store.entries().size(), 1);
        WAIT_REMOTE(store);
        const QList<DBTimeEntry> rows = m_fixture.rows<DBTimeEntry>(u"time_entries"_s);
        // One row, not two: the entry made after signing out was never sent.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().description, u"Sent"_s);
        QVERIFY(rows.first().deleted_at);
    }

    void queriesLeaveRunningEntriesOut()
    {
        // Starting at noon and fixing the zone to UTC keeps the ten minutes of work well inside
        // one day, whatever zone the machine is in.
        FixedClock clock(dayOne.addingSeconds(12 * 3600));
        TimeTrackingStore store(m_fixture.folder(), clock);
        store.setTimeZone(QTimeZone::utc());
        store.startTimer({u"Done"_s, {}, {}, {}, {}, {}, {}, {}, false});
        clock.advance(600);
        store.stopTimer();
        store.startTimer({u"Running"_s, {}, {}, {}, {}, {}, {}, {}, false});
        // Two entries exist at this point, but only the finished one is counted, with its 600
        // seconds.
        QCOMPARE(store.todayEntries().size(), 1);
        QCOMPARE(store.todayTotalDuration(), 600.0);
        QCOMPARE(store.thisWeekEntries().size(), 1);
        const auto days = store.entriesByDate();
        QCOMPARE(days.size(), 1);
        QCOMPARE(days.first().entries.first().description, u"Done"_s);
    }

    // An edit in place tells its listeners which entry it was and what it held, only while
    // it is being announced; any other change, even one made from inside that announcement,
    // tells nothing.
    void oneEditIsToldAsThatEdit()
    {
        FixedClock clock(dayOne);
        TimeTrackingStore store(m_fixture.folder(), clock);
        store.startTimer({u"First"_s, {}, {}, {}, {}, {}, {}, {}, false});
        store.stopTimer();
        store.startTimer({u"Second"_s, {}, {}, {}, {}, {}, {}, {}, false});
        store.stopTimer();
        QVERIFY(!store.currentEdit());
        // Index 1 is "First", since "Second" was started later. This is a copy, so changing its
        // description does nothing to the store until updateEntry is called.
        TimeEntry edited = store.entries().at(1);
        edited.description = u"First, edited"_s;

        QList<std::optional<TimeTrackingStore::EntryEdit>> told;
        bool deleteInside = false;
        connect(&store, &TimeTrackingStore::entriesChanged, this, [&] {
            told.append(store.currentEdit());
            // The flag is cleared before the delete, because the delete emits entriesChanged again
            // and re-enters this lambda; otherwise the nested call would delete once more.
            if (std::exchange(deleteInside, false))
                store.deleteEntry(store.entries().at(0));
        });
        store.updateEntry(edited);
        QCOMPARE(told.size(), 1);
        QVERIFY(told.at(0));
        QCOMPARE(told.at(0)->index, 1);
        QCOMPARE(told.at(0)->before.description, u"First"_s);
        QCOMPARE(store.entries().at(1).description, u"First, edited"_s);
        QVERIFY(!store.currentEdit());

        deleteInside = true;
        edited.description = u"Edited again"_s;
        store.updateEntry(edited);
        // One announcement from the first edit, then two from this one: the edit itself, and the
        // delete made inside it. The edit is recorded first because the lambda appends before it
        // deletes.
        QCOMPARE(told.size(), 3);
        QVERIFY(told.at(1));
        QVERIFY(!told.at(2));
        QVERIFY(!store.currentEdit());
        QCOMPARE(store.entries().size(), 1);
        QCOMPARE(store.entries().at(0).description, u"Edited again"_s);
    }

    void unreadableFileIsKeptAndReported()
    {
        QFile file(m_fixture.documents->filePath(u"time_entries.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // This is well-formed JSON, but the id is a number where entries use a UUID, so it is the
        // entry that fails to load and not the parsing of the text.
        file.write("[{\"id\": 3}]");
        file.close();
        // Has to be registered before the store is built, because loading happens in the
        // constructor. The test also fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"^TimeTrackingStore load error: "_s));
        TimeTrackingStore store(m_fixture.folder());
        QVERIFY(store.entries().isEmpty());
        QVERIFY(QFile::exists(m_fixture.documents->filePath(u"time_entries.corrupted.json"_s)));
    }

private:
    WorkStoreFixture m_fixture;
};

WORKLOOM_TEST_GUILESS_MAIN(TestTimeTrackingStore)
#include "tst_timetrackingstore.moc"
