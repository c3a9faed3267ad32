// The first session of a computer with years of local records: the records the table lacks go
// up in batch inserts, one batch at a time, against the local server behind the recording
// proxy.
#include "BenchRecords.h"
#include "FaultProxy.h"
#include "TestMain.h"
#include "TestServer.h"
#include "backend/SupabaseModels.h"
#include "backend/SyncOutbox.h"
#include "models/Clock.h"
#include "models/JsonCoding.h"
#include "stores/ExpenseStore.h"
#include "stores/TaskStore.h"
#include "stores/TimeTrackingStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// The values depend only on the index, apart from the random id, so a run of any size has the same
// content each time.
QList<Expense> makeExpenses(int count)
{
    QList<Expense> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Expense e;
        e.id = Uuid::random();
        e.title = BenchRecords::text("Expense", i, 30);
        e.amount = 12.5 + i;
        e.date = BenchRecords::when(i);
        e.isBusinessExpense = i % 2 == 0;
        e.updatedAt = BenchRecords::when(i);
        out.append(e);
    }
    return out;
}

} // namespace

class TestFirstUpload : public QObject
{
    Q_OBJECT

private:
    TestServer m_server;
    // Declared after the server it forwards to, so it is destroyed first.
    std::unique_ptr<FaultProxy> m_proxy;
    std::optional<QTemporaryDir> m_dir;
    std::optional<TestUser> m_user;
    // Never reset, so each sign-up in a run gets a name of its own. The process id in the name
    // keeps separate runs apart.
    int m_accounts = 0;

    std::optional<TestUser> newUser()
    {
        return m_server.signUp(
            u"upload%1-%2@example.com"_s.arg(QCoreApplication::applicationPid()).arg(++m_accounts),
            u"correct horse battery"_s);
    }

    // Callers pass the store's own file name and must call this before constructing the store,
    // which reads the file at that point.
    template <typename T>
    void writeLocal(const char16_t* fileName, const QList<T>& records)
    {
        QFile file(m_dir->filePath(QString::fromUtf16(fileName)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Json::encodeArrayText(records).value());
    }

    // The POSTs that reached the table, each with the number of rows it carried.
    QList<qsizetype> postsTo(const QByteArray& table) const
    {
        QList<qsizetype> out;
        for (const FaultProxy::Request& r : m_proxy->requests()) {
            // Matching the start of the target lets a query string follow the table name.
            if (r.method != "POST"
                || !r.target.startsWith(QByteArray(QByteArray("/rest/v1/") + table)))
                continue;
            const QJsonDocument body = QJsonDocument::fromJson(r.body);
            // An array counts its elements and a single object counts as one row, so a batch of
            // 500 gives 500 and a lone insert gives 1.
            out.append(body.isArray() ? body.array().size() : 1);
        }
        return out;
    }

    template <typename Row>
    qsizetype serverRows(const QString& table)
    {
        BackendResult<QList<Row>> rows =
            QCoro::waitFor(SupabaseManager::fetch<Row>(table, u"select=*"_s));
        // A failed fetch gives -1, which cannot be mistaken for an empty table.
        return rows ? rows->size() : -1;
    }

private Q_SLOTS:
    // The order matters: the proxy needs the port of a running server, and its own address is
    // handed to the backend only once it listens.
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_proxy = std::make_unique<FaultProxy>(m_server.port());
        QVERIFY(m_proxy->listen());
        SupabaseManager::setBaseURLForTesting(m_proxy->url());
        SupabaseManager::setApiKeyForTesting(m_server.anonKey());
    }

    void init()
    {
        m_dir.emplace();
        // The outbox is shared by the whole process. Pointing it at the new directory keeps
        // operations queued by one test out of the next, and it needs that directory to exist
        // first.
        SyncOutbox::resetSharedForTesting(m_dir->filePath(u"sync_outbox.json"_s));
        m_user = newUser();
        QVERIFY(m_user);
        SupabaseManager::setAccessToken(m_user->accessToken);
        // Cleared last, so a test counts only the requests made after its setup.
        m_proxy->clearRequests();
    }

    void timeEntriesGoUpInBatches_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<qsizetype>>("posts"); // rows per POST, in order
        QTest::newRow("one entry, one insert") << 1 << QList<qsizetype>{1};
        QTest::newRow("two entries, one batch") << 2 << QList<qsizetype>{2};
        QTest::newRow("one batch exactly") << 500 << QList<qsizetype>{500};
        // The limit is 500 rows: 501 entries leave a second request with a single row, and 2300
        // make four full batches and one of 300.
        QTest::newRow("one over") << 501 << QList<qsizetype>{500, 1};
        QTest::newRow("years of entries") << 2300 << QList<qsizetype>{500, 500, 500, 500, 300};
    }

    void timeEntriesGoUpInBatches()
    {
        QFETCH(int, count);
        QFETCH(QList<qsizetype>, posts);
        writeLocal(TimeTrackingStore::fileName, BenchRecords::make<TimeEntry>(count));
        FixedClock clock(BenchRecords::when(count + 10));
        TimeTrackingStore store(m_dir->path(), clock);
        QCOMPARE(store.entries().size(), count);
        store.setUserId(*Uuid::fromText(m_user->userId));
        QCoro::waitFor(store.syncFromSupabase());
        // The sync can finish while uploads are still running, so the test waits for the count of
        // running requests to reach zero before looking at the results.
        QTRY_COMPARE_WITH_TIMEOUT(store.remoteWork().inFlight(), 0, 60000);
        QCOMPARE(postsTo("time_entries"), posts);
        QCOMPARE(serverRows<DBTimeEntry>(u"time_entries"_s), qsizetype(count));
        // An empty outbox shows that no insert was left waiting for another try.
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
        // Everything is there: the next sync sends nothing.
        m_proxy->clearRequests();
        QCoro::waitFor(store.syncFromSupabase());
        QTRY_COMPARE_WITH_TIMEOUT(store.remoteWork().inFlight(), 0, 60000);
        QVERIFY(postsTo("time_entries").isEmpty());
    }

    void expensesGoUpInBatches()
    {
        writeLocal(ExpenseStore::fileName, makeExpenses(1200));
        ExpenseStore store(m_dir->path());
        QCOMPARE(store.expenses().size(), 1200);
        store.setUserId(*Uuid::fromText(m_user->userId));
        QCoro::waitFor(store.syncFromSupabase());
        QTRY_COMPARE_WITH_TIMEOUT(store.remoteWork().inFlight(), 0, 60000);
        // The 1200 records split into two full batches and a rest of 200, in that order.
        QCOMPARE(postsTo("expenses"), (QList<qsizetype>{500, 500, 200}));
        QCOMPARE(serverRows<DBExpense>(u"expenses"_s), qsizetype(1200));
    }

    // An empty table takes the local records as a migration: batches too, never one request
    // of everything.
    void tasksMigrateInBatches()
    {
        writeLocal(TaskStore::fileName, BenchRecords::make<FreelanceTask>(1200));
        TaskStore store(m_dir->path());
        QCOMPARE(store.tasks().size(), 1200);
        store.setUserId(*Uuid::fromText(m_user->userId));
        QCoro::waitFor(store.syncFromSupabase());
        QTRY_COMPARE_WITH_TIMEOUT(store.remoteWork().inFlight(), 0, 60000);
        QCOMPARE(postsTo("tasks"), (QList<qsizetype>{500, 500, 200}));
        QCOMPARE(serverRows<DBTask>(u"tasks"_s), qsizetype(1200));
        // The migration sends the local tasks up without dropping or doubling them in the store.
        QCOMPARE(store.tasks().size(), 1200);
    }

    // One entry whose id another account's row holds: its batch is refused, and goes again an
    // entry at a time; every other entry arrives, the next batch too.
    void aRefusedRecordHoldsBackNoOther()
    {
        QList<TimeEntry> entries = BenchRecords::make<TimeEntry>(700);
        // Signing up a second account does not change the access token set in init(), so the store
        // still works as the first user.
        const std::optional<TestUser> other = newUser();
        QVERIFY(other);
        // Index 3 lies in the first batch of 500, which leaves the second batch of 200 without a
        // conflict.
        const QUuid taken = entries.at(3).id;
        const QByteArray row = u"{\"id\":\"%1\",\"user_id\":\"%2\",\"description\":\"Theirs\","
                               "\"duration\":60,\"date\":\"2026-01-01T00:00:00Z\"}"_s
                                   .arg(Uuid::toText(taken), other->userId)
                                   .toUtf8();
        // This request goes straight to the server and not through the proxy, so it does not
        // appear among the counted POSTs. The other account's token makes the row theirs.
        const TestReply made =
            testRequest("POST", m_server.url() + u"/rest/v1/time_entries"_s, row,
                        {{"apikey", m_server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + other->accessToken.toUtf8()},
                         {"Content-Type", "application/json"}});
        // Without this row in place nothing would be refused, and the test would prove nothing.
        QVERIFY2(made.status == 201, made.body.constData());

        writeLocal(TimeTrackingStore::fileName, entries);
        FixedClock clock(BenchRecords::when(800));
        TimeTrackingStore store(m_dir->path(), clock);
        store.setUserId(*Uuid::fromText(m_user->userId));
        QCoro::waitFor(store.syncFromSupabase());
        QTRY_COMPARE_WITH_TIMEOUT(store.remoteWork().inFlight(), 0, 60000);
        const QList<qsizetype> posts = postsTo("time_entries");
        // The first batch, its 500 entries one by one, then the second batch.
        QCOMPARE(posts.size(), 1 + 500 + 1);
        QCOMPARE(posts.first(), qsizetype(500));
        QCOMPARE(posts.last(), qsizetype(200));
        // Of the 700 entries, only the one with the taken id is missing. The fetch runs as the
        // first user, and the other account's row is not counted.
        QCOMPARE(serverRows<DBTimeEntry>(u"time_entries"_s), qsizetype(699));
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestFirstUpload)
#include "tst_firstupload.moc"
