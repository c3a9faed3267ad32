/*
 * Exercises the task and calendar stores against one shared fixture, which supplies the documents
 * folder, a user id and the remote rows to compare with. Each test builds its own store on that
 * folder; those that check remote rows also set a user id, which is what turns on remote work.
 * Remote calls and file writes finish later than the call that starts them, so a test waits with
 * WAIT_REMOTE or flush() before it reads rows or files. Tests that depend on elapsed time move a
 * FixedClock by hand rather than sleeping.
 */
#include "TestMain.h"
#include "WorkStoreFixture.h"
#include "backend/SupabaseModels.h"
#include "stores/CalendarEventStore.h"
#include "stores/TaskStore.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

const Date base = Date::fromUnixSeconds(1767225600); // 2026-01-01T00:00:00Z

// The random id is what ties a local task to its remote row later, so two tasks with the same
// title would still be distinct.
FreelanceTask makeTask(const QString& title)
{
    FreelanceTask t;
    t.id = Uuid::random();
    t.title = title;
    return t;
}

QStringList titles(const QList<FreelanceTask>& tasks)
{
    QStringList out;
    for (const FreelanceTask& t : tasks)
        out.append(t.title);
    return out;
}

} // namespace

class TestTaskStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test and init() before each one; a failed QVERIFY
    // here stops the tests from running, so none meets a fixture that did not start.
    void initTestCase() { QVERIFY(m_fixture.start()); }
    void init() { QVERIFY(m_fixture.freshAccount()); }

    void toggleFlipsTheStoredTask()
    {
        FixedClock clock(base);
        TaskStore store(m_fixture.folder(), clock);
        store.addTask(makeTask(u"Write"_s));
        // Copied while the task is open and never refreshed, so both toggles below pass
        // isCompleted == false. The store has to look the task up and flip its own flag: open to
        // done, then done to open.
        const FreelanceTask stale = store.tasks().first();
        clock.advance(10);
        store.toggleComplete(stale);
        QVERIFY(store.tasks().first().isCompleted);
        // The store was built before the clock moved, so this match also shows that the time is
        // read at the moment of the toggle.
        QCOMPARE(store.tasks().first().completedAt, std::optional<Date>(clock.now()));
        clock.advance(10);
        store.toggleComplete(stale); // the copy still says open: the stored flag flips back
        QVERIFY(!store.tasks().first().isCompleted);
        QVERIFY(!store.tasks().first().completedAt);
        QCOMPARE(store.tasks().first().updatedAt, std::optional<Date>(clock.now()));
    }

    void cleanupRemovesTasksCompletedOverAWeekAgo()
    {
        FixedClock clock(base);
        TaskStore store(m_fixture.folder(), clock);
        store.setTimeZone(QTimeZone::utc());
        store.setUserId(m_fixture.userId());
        FreelanceTask old = makeTask(u"Old"_s);
        old.isCompleted = true;
        // Eight days is past the one-week limit and the six days below is inside it. A completed
        // task with no completion date has no age to judge, so it must stay.
        old.completedAt = base.addingSeconds(-8 * 86400);
        FreelanceTask recent = makeTask(u"Recent"_s);
        recent.isCompleted = true;
        recent.completedAt = base.addingSeconds(-6 * 86400);
        FreelanceTask undated = makeTask(u"Undated"_s);
        undated.isCompleted = true;
        store.addTask(old);
        store.addTask(recent);
        store.addTask(undated);
        // The three rows must have reached the server before cleanup, since the later check reads
        // them back from there.
        WAIT_REMOTE(store);
        QSignalSpy changed(&store, &TaskStore::tasksChanged);
        store.cleanupOldCompletedTasks();
        WAIT_REMOTE(store);
        // addTask puts new tasks at the front, so Old, Recent, Undated are held as Undated,
        // Recent, Old, and dropping Old leaves this order.
        QCOMPARE(titles(store.tasks()), (QStringList{u"Undated"_s, u"Recent"_s}));
        QCOMPARE(changed.count(), 1);
        // Removal is a soft delete on the server: the row stays and gets a deleted_at, and only
        // Old's row may have one.
        for (const DBTask& row : m_fixture.rows<DBTask>(u"tasks"_s))
            QCOMPARE(row.deleted_at.has_value(), row.id == old.id);
        store.cleanupOldCompletedTasks(); // nothing to remove: the file is still written
        QCOMPARE(changed.count(), 2);
    }

    void tasksForDateUsesTheCalendarDay()
    {
        TaskStore store(m_fixture.folder());
        store.setTimeZone(QTimeZone(QByteArrayLiteral("Europe/London")));
        FreelanceTask late = makeTask(u"Late"_s);
        late.dueDate = Date::fromUnixSeconds(1751409000); // 2025-07-01 23:30 in London (BST)
        late.isCompleted = true;
        store.addTask(late);
        store.addTask(makeTask(u"Undated"_s));
        // Noon UTC on 1 July is 13:00 in London, the same calendar day as the 23:30 due time. The
        // completed task is still returned, and the undated one belongs to no day.
        QCOMPARE(titles(store.tasksForDate(Date::fromUnixSeconds(1751328000 + 43200))),
                 QStringList{u"Late"_s});
        // One hour after the due time is 00:30 on 2 July in London but still 23:30 on 1 July in
        // UTC, so a store that compared UTC days would fail here.
        QVERIFY(store.tasksForDate(Date::fromUnixSeconds(1751409000 + 3600)).isEmpty());
    }

    void syncKeepsLocalOrderAndAppendsNewestRemoteFirst()
    {
        FixedClock clock(base);
        // A separate folder makes this store act as a second device on the same account: its tasks
        // can reach the other store only through the server.
        QTemporaryDir otherFolder;
        TaskStore other(otherFolder.path(), clock);
        other.setUserId(m_fixture.userId());
        other.addTask(makeTask(u"B"_s));
        clock.advance(86400);
        other.addTask(makeTask(u"C"_s));
        WAIT_REMOTE(other);

        TaskStore store(m_fixture.folder(), clock);
        // Added before a user id is set, so Y and X exist only locally until the sync uploads
        // them.
        store.addTask(makeTask(u"Y"_s));
        store.addTask(makeTask(u"X"_s));
        store.setUserId(m_fixture.userId());
        QCoro::waitFor(store.syncFromSupabase());
        WAIT_REMOTE(store);
        // Local tasks keep their order at the front. B was added at base and C a day later, so the
        // remote pair follows as C, B. The four rows below show that X and Y were uploaded too.
        QCOMPARE(titles(store.tasks()), (QStringList{u"X"_s, u"Y"_s, u"C"_s, u"B"_s}));
        QCOMPARE(m_fixture.rows<DBTask>(u"tasks"_s).size(), 4);

        // Nothing changed: no file write, nothing sent.
        QSignalSpy changed(&store, &TaskStore::tasksChanged);
        // Taken after WAIT_REMOTE, so work from the first sync is already counted and any rise
        // comes from the second.
        const int sent = store.remoteWork().started();
        QCoro::waitFor(store.syncFromSupabase());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(store.remoteWork().started(), sent);
    }

    void calendarSyncPostsLocalOnlyEventsAndSortsByDate()
    {
        CalendarEventStore store(m_fixture.folder());
        for (int i = 0; i < 3; ++i) {
            CalendarEventItem e;
            e.id = Uuid::random();
            e.title = QString::number(i);
            e.date = base.addingSeconds(i * 86400.0);
            e.createdAt = base;
            store.addEvent(e);
        }
        // Events are held latest date first, so last() is "0", dated at base; "2" and "1" remain
        // and are the two rows posted.
        store.deleteEvent(store.events().last()); // signed out: no tombstone
        store.setUserId(m_fixture.userId());
        QCoro::waitFor(store.syncFromSupabase());
        WAIT_REMOTE(store);
        QCOMPARE(store.events().size(), 2);
        QCOMPARE(store.events().first().title, u"2"_s);
        QCOMPARE(m_fixture.rows<DBCalendarEvent>(u"calendar_events"_s).size(), 2);
    }

    void calendarSkipsWritesWhenTheDiskIsNearlyFull()
    {
        // The store's space probe captures this variable by reference, so assigning to it changes
        // the free space seen by the next save. It is declared outside the store's scope so that
        // it outlives the store.
        qint64 free = 1'000'000'000;
        {
            CalendarEventStore store(m_fixture.folder(), Clock::system(),
                                     [&free] { return std::optional<qint64>(free); });
            store.flush();
            // Two bytes are the empty array "[]", the content that must survive the skipped saves
            // below.
            QCOMPARE(QFile(m_fixture.documents->filePath(u"calendarEvents.json"_s)).size(), 2);
            QSignalSpy skipped(&store, &CalendarEventStore::savesSkippedForLowSpace);
            const QRegularExpression logged(u"^CalendarEventStore save skipped: "_s);
            // The skip is reported from the file's thread: delivered once the write is done.
            auto change = [&](const QString& title) {
                CalendarEventItem e;
                e.id = Uuid::random();
                e.title = title;
                store.addEvent(e);
                store.flush();
                // No event loop runs here, so the queued call that carries the report to this
                // thread has to be delivered by hand before the spy is read.
                QCoreApplication::sendPostedEvents(&store, QEvent::MetaCall);
            };

            free = 100'000'010;
            // Qt Test fails the test if an expected message never arrives, so this line also
            // asserts that the skip is logged.
            QTest::ignoreMessage(QtWarningMsg, logged);
            change(u"Kept in memory"_s);
            change(u"Also kept"_s); // the same shortage: not logged or told again
            QCOMPARE(store.events().size(), 2);
            QCOMPARE(skipped.size(), 1);
            QFile file(m_fixture.documents->filePath(u"calendarEvents.json"_s));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("[]"));

            // Space again: everything is written; a later shortage is logged, but the user
            // has been told already.
            free = 1'000'000'000;
            change(u"Written"_s);
            // The count is 3 because the save writes the whole list: the two events kept in memory
            // during the shortage plus the new one.
            QCOMPARE(Json::decodeArray<CalendarEventItem>(
                         StoreFiles::read(file.fileName()).value_or(QByteArray()))
                         ->size(),
                     3);
            free = 100'000'010;
            // The successful save re-arms the log warning but not the signal, so a message is
            // expected again while the spy stays at 1.
            QTest::ignoreMessage(QtWarningMsg, logged);
            change(u"Kept again"_s);
            QCOMPARE(skipped.size(), 1);
        }
    }

private:
    WorkStoreFixture m_fixture;
};

WORKLOOM_TEST_GUILESS_MAIN(TestTaskStore)
#include "tst_taskstore.moc"
