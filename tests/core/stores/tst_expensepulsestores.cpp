// The expense store (simple printing file, deletes sent signed out, merge by date) and the
// activity store (replace-or-upload sync, the streak in the user's zone, top detail).
#include "MoneyFixture.h"
#include "TestMain.h"
#include "models/StoreFile.h"
#include "stores/ExpenseStore.h"
#include "stores/PulseStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QTimeZone london("Europe/London");
const Date day0 = Date::fromUnixSeconds(1767225600); // 2026-01-01T00:00:00Z

// Each call draws a new id, so two expenses with the same title are still different records. The
// modification time is not set here.
Expense makeExpense(const QString& title, Date date, double amount = 12.5)
{
    Expense e;
    e.id = QUuid::createUuid();
    e.title = title;
    e.amount = amount;
    e.category = Expense::ExpenseCategory::software;
    e.date = date;
    e.isBusinessExpense = true;
    return e;
}

QString idText(const QUuid& id)
{
    // Upper case without braces is the form the tests look for in a request body, where the
    // comparison is byte for byte.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing the result with non-empty bytes also
// proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PulseEvent makeEvent(PulseEvent::PulseEventType type, Date when,
                     std::optional<QString> detail = std::nullopt)
{
    PulseEvent e;
    e.id = QUuid::createUuid();
    e.type = type;
    e.title = u"Event"_s;
    e.detail = std::move(detail);
    e.timestamp = when;
    return e;
}

// The instant that starts the day `offset` days from the given London day.
Date londonDayStart(QDate day, int offset)
{
    // The calendar day is moved first and its start then looked up in the zone, because a day is
    // not always 86400 seconds. From 29 March 2026, offset 1 lands only 23 hours after offset 0,
    // since the clocks go forward that day.
    return Date::fromDateTime(day.addDays(offset).startOfDay(london));
}

} // namespace

class TestExpensePulseStores final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void expenseFileFailuresAreKept();
    void expenseRefusesAbsurdAmounts();
    void expenseRemoteWrites();
    void expenseSyncMergesByDate();
    void expenseSyncFailureChangesNothing();

    void pulseStreak_data();
    void pulseStreak();
    void pulseTodayAndTopClient();
    void pulseSyncReplacesOrUploads();
    void pulseUnreadableFileIsKept();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void writePulseFile(const QList<PulseEvent>& events)
    {
        writeFile(path(u"pulse_events.json"_s), Json::encodeArrayText(events).value());
    }

    MoneyFixture m_fixture;
    // Replaced in init(), which also removes the previous directory, so no test sees files left by
    // another.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Some tests move this clock, and init() puts it back to day0.
    FixedClock m_clock{day0};
};

void TestExpensePulseStores::initTestCase()
{
    QVERIFY(m_fixture.start());
}

void TestExpensePulseStores::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock.set(day0);
    m_fixture.signIn();
}

void TestExpensePulseStores::cleanup()
{
    m_fixture.signOut();
}

void TestExpensePulseStores::expenseFileFailuresAreKept()
{
    {
        // The inner scope destroys the store before the file check, so a write made on destruction
        // would be noticed too.
        ExpenseStore store(m_dir->path(), m_clock);
        QVERIFY(store.expenses().isEmpty());
    }
    QVERIFY(!QFile::exists(path(u"expenses.json"_s))); // a missing file writes nothing

    // This is well-formed JSON, but the id is a number instead of text, so the failure comes from
    // decoding the record and not from parsing.
    writeFile(path(u"expenses.json"_s), "[{\"id\": 1}]");
    // The expected warning has to be announced before the store is constructed, because loading
    // happens in the constructor. The test also fails if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^ExpenseStore load error: "_s));
    {
        ExpenseStore store(m_dir->path(), m_clock);
        QVERIFY(store.expenses().isEmpty());
        store.flush();
        // Kept aside, and not overwritten by the load itself.
        QCOMPARE(readFile(path(u"expenses.json"_s)), QByteArray("[{\"id\": 1}]"));
        QCOMPARE(readFile(path(u"expenses.corrupted.json"_s)), QByteArray("[{\"id\": 1}]"));
        // A failed load does not block the store: it starts empty and accepts new expenses.
        QVERIFY(store.addExpense(makeExpense(u"Laptop"_s, day0)));
    }
    // A later failure with other bytes gets a copy of its own.
    writeFile(path(u"expenses.json"_s), "not json");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^ExpenseStore load error: "_s));
    ExpenseStore again(m_dir->path(), m_clock);
    // The first copy must still hold the first bad content. The second failure has different bytes
    // and therefore goes to a file numbered 2 instead of replacing it.
    QCOMPARE(readFile(path(u"expenses.corrupted.json"_s)), QByteArray("[{\"id\": 1}]"));
    QCOMPARE(readFile(path(u"expenses.corrupted-2.json"_s)), QByteArray("not json"));
}

void TestExpensePulseStores::expenseRefusesAbsurdAmounts()
{
    ExpenseStore store(m_dir->path(), m_clock);
    QVERIFY(store.addExpense(makeExpense(u"Ok"_s, day0)));
    // The values are not-a-number, infinity, and a finite amount whose size alone is out of range.
    // Adding and updating must both refuse them.
    for (const double bad : {std::nan(""), HUGE_VAL, -2.0e9}) {
        QVERIFY(!store.addExpense(makeExpense(u"Bad"_s, day0, bad)));
        // Editing a copy of the stored expense keeps its id, so the update is refused for its
        // amount and not for being unknown.
        Expense edited = store.expenses().first();
        edited.amount = bad;
        QVERIFY(!store.updateExpense(edited));
    }
    QVERIFY(!store.addExpense(makeExpense(u"Bad date"_s, Date(std::nan("")))));
    QVERIFY(store.addExpense(makeExpense(u"Later"_s, day0)));
    // Pending changes must be on disk before a second store reads the same directory.
    store.flush();
    ExpenseStore reopened(m_dir->path(), m_clock);
    // Only "Ok" and "Later" were accepted, so two records come back. A refused one that had
    // slipped into the list would show up here.
    QCOMPARE(reopened.expenses().size(), 2);
    QCOMPARE(reopened.expenses().last().amount, 12.5);
}

void TestExpensePulseStores::expenseRemoteWrites()
{
    ExpenseStore store(m_dir->path(), m_clock);
    const Expense e = makeExpense(u"Train"_s, day0);
    QVERIFY(store.addExpense(e));
    // The new expense has an id the store does not hold, and an update does not add it.
    QVERIFY(!store.updateExpense(makeExpense(u"Unknown"_s, day0)));
    // Signed out: add and update send nothing, the delete is still sent.
    store.deleteExpense(e);
    // Requests run in the background, so the counts below mean something only once none are left
    // running.
    WAIT_REMOTE_IDLE(store);
    QVERIFY(m_fixture.sent("POST", "expenses").isEmpty());
    // A delete goes out as a PATCH because it marks the row as deleted instead of removing it.
    QCOMPARE(m_fixture.sent("PATCH", "expenses").size(), 1);

    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    // The delete sent above is forgotten here, so the counts that follow cover only the signed-in
    // part.
    m_fixture.backend.proxy->clearRequests();
    Expense kept = makeExpense(u"Desk"_s, day0, 250);
    QVERIFY(store.addExpense(kept));
    WAIT_REMOTE_IDLE(store);
    const QList<FaultProxy::Request> posts = m_fixture.sent("POST", "expenses");
    QCOMPARE(posts.size(), 1);
    const QJsonObject body = MoneyFixture::body(posts.first());
    QCOMPARE(body.size(), 8); // no notes, receipt path or tombstone
    // The category travels as its display text, not as the name of the enum value.
    QCOMPARE(body.value(u"category"_s).toString(), u"Software & Subscriptions"_s);
    kept.notes = u"standing"_s;
    // Time moves on so that the edit is made later than the add.
    m_clock.advance(10);
    QVERIFY(store.updateExpense(kept));
    WAIT_REMOTE_IDLE(store);
    // Reading the row back from the server shows that the update was stored there, not merely
    // sent.
    QCOMPARE(m_fixture.rows(u"expenses"_s).first()[u"notes"_s].toString(), u"standing"_s);
}

void TestExpensePulseStores::expenseSyncMergesByDate()
{
    // The store has no user yet, so these adds stay local. The table holds only the rows inserted
    // by hand below.
    ExpenseStore store(m_dir->path(), m_clock);
    const Expense localNewer = makeExpense(u"Local newer"_s, day0.addingSeconds(86400));
    const Expense localOnly = makeExpense(u"Local only"_s, day0.addingSeconds(-86400));
    const Expense tombstoned = makeExpense(u"Gone"_s, day0);
    for (const Expense& e : {localNewer, localOnly, tombstoned})
        QVERIFY(store.addExpense(e));

    // The expense date and the update time are separate arguments because they do different work:
    // the first decides the place in the list, the second which copy of a record wins. The title
    // is fixed to "Row", which makes a record taken from the server easy to tell from a local one.
    const auto row = [&](const QUuid& id, const QString& category, Date date, Date updated,
                         std::optional<Date> deleted) {
        QJsonObject r{{u"id"_s, idText(id)},
                      {u"title"_s, u"Row"_s},
                      {u"amount"_s, 9.5},
                      {u"category"_s, category},
                      {u"date"_s, date.toWireText()},
                      {u"is_business_expense"_s, true},
                      {u"updated_at"_s, updated.toWireText()}};
        if (deleted)
            r.insert(u"deleted_at"_s, deleted->toWireText());
        return r;
    };
    const QUuid unknownCategory = QUuid::createUuid();
    const QUuid office = QUuid::createUuid();
    QCOMPARE(m_fixture.insertRow(u"expenses"_s, row(unknownCategory, u"other"_s,
                                                    day0.addingSeconds(2 * 86400.0), day0, {})),
             201);
    QCOMPARE(m_fixture.insertRow(u"expenses"_s, row(office, u"Office Supplies"_s,
                                                    day0.addingSeconds(-2 * 86400.0), day0, {})),
             201);
    // This row shares its id with a local expense but was updated 60 seconds before day0, the time
    // on the clock when the local one was added. The local copy must win and keep its title.
    QCOMPARE(m_fixture.insertRow(
                 u"expenses"_s, row(localNewer.id, u"Travel"_s, day0, day0.addingSeconds(-60), {})),
             201);
    // The row carries a deletion time, so the local expense with the same id has to disappear,
    // although neither its date nor its update time is later than day0.
    QCOMPARE(m_fixture.insertRow(u"expenses"_s, row(tombstoned.id, u"Travel"_s, day0, day0, day0)),
             201);

    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    // The spy is created after the adds and the sign-in, so it counts only what the sync itself
    // emits.
    QSignalSpy changed(&store, &ExpenseStore::expensesChanged);
    QCoro::waitFor(store.syncFromSupabase());
    WAIT_REMOTE_IDLE(store);
    QCOMPARE(changed.size(), 1); // one assignment
    QStringList titles;
    for (const Expense& e : store.expenses())
        titles.append(e.title);
    // The order is by expense date, newest first: two days after day0, one day after, one day
    // before, two days before. "Gone" is missing because its row was deleted.
    QCOMPARE(titles, (QStringList{u"Row"_s, u"Local newer"_s, u"Local only"_s, u"Row"_s}));
    QCOMPARE(store.expenses().first().category, Expense::ExpenseCategory::other);
    QCOMPARE(store.expenses().last().category, Expense::ExpenseCategory::office);
    // The newer local copy went back once, the local-only one up.
    QCOMPARE(m_fixture.sent("PATCH", "expenses").size(), 1);
    QCOMPARE(m_fixture.sent("POST", "expenses").size(), 1);
    QVERIFY(
        m_fixture.sent("POST", "expenses").first().body.contains(idText(localOnly.id).toUtf8()));
}

void TestExpensePulseStores::expenseSyncFailureChangesNothing()
{
    ExpenseStore store(m_dir->path(), m_clock);
    QVERIFY(store.addExpense(makeExpense(u"Kept"_s, day0)));
    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    // Anything started by signing in finishes while the connection still works, so only the sync
    // below meets the failure.
    WAIT_REMOTE_IDLE(store);
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::drop);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^ExpenseStore sync error: "_s));
    QSignalSpy changed(&store, &ExpenseStore::expensesChanged);
    QCoro::waitFor(store.syncFromSupabase());
    // Forwarding is restored before the comparisons, because a failing QCOMPARE returns at once
    // and would leave the shared proxy dropping requests in later tests.
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::forward);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(store.expenses().size(), 1);
}

void TestExpensePulseStores::pulseStreak_data()
{
    QTest::addColumn<QList<int>>("completedDays"); // offsets from today
    QTest::addColumn<bool>("onlyPaid");
    QTest::addColumn<int>("streak");
    QTest::newRow("none") << QList<int>{} << false << 0;
    // Today and yesterday count, then the gap two days ago ends the run, so the event three days
    // ago adds nothing and the streak is 2.
    QTest::newRow("today and yesterday") << QList<int>{0, -1, -3} << false << 2;
    // A day that is not over does not break the streak: with nothing today, counting starts from
    // yesterday and gives 2.
    QTest::newRow("not yet today") << QList<int>{-1, -2} << false << 2;
    // With neither today nor yesterday covered, the streak is already broken, whatever came
    // before.
    QTest::newRow("gap of a day") << QList<int>{-2} << false << 0;
    // Only completed tasks build a streak. The same days filled with paid invoices give 0.
    QTest::newRow("other types") << QList<int>{0, -1} << true << 0;
    QTest::newRow("across the clock change") << QList<int>{0, -1, -2, -3} << false << 4;
}

void TestExpensePulseStores::pulseStreak()
{
    QFETCH(QList<int>, completedDays);
    QFETCH(bool, onlyPaid);
    QFETCH(int, streak);
    // Noon on the day the clocks go forward in London.
    const QDate today(2026, 3, 29);
    // Noon is 11:00 UTC here, only eleven hours after the day began, so arithmetic with fixed
    // 24-hour days would go wrong around it.
    m_clock.set(Date::fromDateTime(QDateTime(today, QTime(12, 0), london)));
    QList<PulseEvent> events;
    for (int offset : completedDays) {
        // At the very first instant of its day, which counts for that day.
        events.append(makeEvent(onlyPaid ? PulseEvent::PulseEventType::invoicePaid
                                         : PulseEvent::PulseEventType::taskCompleted,
                                londonDayStart(today, offset)));
    }
    // One a second before tomorrow starts still counts for today only.
    if (!onlyPaid && completedDays.contains(0))
        events.append(makeEvent(PulseEvent::PulseEventType::taskCompleted,
                                londonDayStart(today, 1).addingSeconds(-1)));
    // The events must be on disk before the store is constructed, since that is when it loads
    // them.
    writePulseFile(events);
    PulseStore store(m_dir->path(), m_clock, london);
    QCOMPARE(store.currentStreak(), streak);
}

void TestExpensePulseStores::pulseTodayAndTopClient()
{
    const QDate today(2026, 6, 1);
    // London is an hour ahead of UTC in June, so this day starts at 23:00 UTC on 31 May. Counting
    // by UTC days would put the first event below on the wrong day.
    m_clock.set(Date::fromDateTime(QDateTime(today, QTime(9, 0), london)));
    using T = PulseEvent::PulseEventType;
    // The first three events sit on the edges of today: its first instant, one second before it,
    // and the first instant of tomorrow. Only the first belongs to today. For the top client, Acme
    // has two events against one for Birch. The blank and the missing detail must not be taken
    // together as a name, which would tie with Acme at two.
    writePulseFile(
        {makeEvent(T::invoicePaid, londonDayStart(today, 0), u"Acme"_s),
         makeEvent(T::invoiceSent, londonDayStart(today, 0).addingSeconds(-1), u"Acme"_s),
         makeEvent(T::expenseAdded, londonDayStart(today, 1), u"Birch"_s),
         makeEvent(T::taskCompleted, londonDayStart(today, -3), u""_s),
         makeEvent(T::taskCompleted, londonDayStart(today, -3))});
    PulseStore store(m_dir->path(), m_clock, london);
    QCOMPARE(store.eventsToday().size(), 1);
    QCOMPARE(store.topClient(), std::optional<QString>(u"Acme"_s));
    store.deleteAll();
    // With no events left there is no top client at all, rather than an empty name.
    QVERIFY(!store.topClient());
    QCOMPARE(store.currentStreak(), 0);
    store.flush();
    // Deleting everything leaves a file with an empty list, not a missing file.
    QCOMPARE(readFile(path(u"pulse_events.json"_s)), QByteArray("[]"));
}

void TestExpensePulseStores::pulseSyncReplacesOrUploads()
{
    using T = PulseEvent::PulseEventType;
    writePulseFile({makeEvent(T::taskCompleted, day0), makeEvent(T::invoicePaid, day0, u"Acme"_s),
                    makeEvent(T::expenseAdded, day0)});
    PulseStore store(m_dir->path(), m_clock, london);
    QCoro::waitFor(store.syncFromSupabase()); // signed out: nothing
    QVERIFY(m_fixture.backend.proxy->requests().isEmpty());

    // An empty table takes the local list in one request.
    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.syncFromSupabase());
    WAIT_REMOTE_IDLE(store);
    const QList<FaultProxy::Request> posts = m_fixture.sent("POST", "pulse_events");
    QCOMPARE(posts.size(), 1);
    const QJsonArray sentRows = QJsonDocument::fromJson(posts.first().body).array();
    QCOMPARE(sentRows.size(), 3);
    // Both ids are put in upper case because their text may differ in letter case alone.
    QCOMPARE(sentRows.first()[u"user_id"_s].toString().toUpper(), m_fixture.user->userId.toUpper());
    QCOMPARE(store.events().size(), 3);
    QCOMPARE(m_fixture.rows(u"pulse_events"_s).size(), 3);

    // Rows replace the list, newest first; an unknown type reads as a completed task.
    QCOMPARE(m_fixture.insertRow(u"pulse_events"_s,
                                 {{u"id"_s, idText(QUuid::createUuid())},
                                  {u"type"_s, u"somethingNew"_s},
                                  {u"title"_s, u"New"_s},
                                  {u"timestamp"_s, day0.addingSeconds(60).toWireText()}}),
             201);
    QCoro::waitFor(store.syncFromSupabase());
    // The three uploaded events come back from the table together with the new row. Replacing the
    // list with the reply, instead of appending it, keeps them from appearing twice.
    QCOMPARE(store.events().size(), 4);
    // Its timestamp is 60 seconds after that of the other three, which puts it first.
    QCOMPARE(store.events().first().title, u"New"_s);
    QCOMPARE(store.events().first().type, T::taskCompleted);

    // A reply that arrives after the account changed is dropped.
    store.deleteAll();
    // The task starts running when it is created, so the sync begins under the old account. The
    // user changes before the reply is awaited, and as the list was emptied beforehand, any row
    // let through would show.
    QCoro::Task<> sync = store.syncFromSupabase();
    store.setUserId(QUuid::createUuid());
    QCoro::waitFor(std::move(sync));
    QVERIFY(store.events().isEmpty());
}

void TestExpensePulseStores::pulseUnreadableFileIsKept()
{
    // The JSON itself is valid, but its one entry lacks an id, a title and a timestamp, so it
    // cannot be read as an event.
    writeFile(path(u"pulse_events.json"_s), "[{\"type\": \"party\"}]");
    {
        PulseStore store(m_dir->path(), m_clock, london);
        QVERIFY(store.events().isEmpty());
        // A flush after the failed load must not write the empty list over the original bytes.
        store.flush();
    }
    QCOMPARE(readFile(path(u"pulse_events.json"_s)), QByteArray("[{\"type\": \"party\"}]"));
    QCOMPARE(readFile(path(u"pulse_events.corrupted.json"_s)),
             QByteArray("[{\"type\": \"party\"}]"));
}

WORKLOOM_TEST_GUILESS_MAIN(TestExpensePulseStores)
#include "tst_expensepulsestores.moc"
