// Whole reads of a table behind a server that caps its reads, through the recording proxy: the
// rows come page after page, by id, until they add up to the count the server gave; a table
// that changes between two pages fails the read, and a store's sync that read it changes
// nothing.
#include "BackendFixture.h"
#include "BenchRecords.h"
#include "TestMain.h"
#include "backend/SupabaseModels.h"
#include "models/JsonCoding.h"
#include "stores/TaskStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// `count` task rows of the user, straight on the server in one batch; their ids.
QList<QUuid> seedTasks(const TestServer& server, const TestUser& user, int count, int from = 0)
{
    QJsonArray rows;
    QList<QUuid> ids;
    for (int i = 0; i < count; ++i) {
        const QUuid id = Uuid::random();
        ids.append(id);
        rows.append(QJsonObject{{u"id"_s, Uuid::toText(id)},
                                {u"user_id"_s, user.userId},
                                {u"title"_s, u"Task %1"_s.arg(from + i)},
                                {u"updated_at"_s, u"2026-01-01T00:00:00Z"_s}});
    }
    const TestReply reply = testRequest("POST", server.url() + u"/rest/v1/tasks"_s,
                                        QJsonDocument(rows).toJson(QJsonDocument::Compact),
                                        {{"apikey", server.anonKey().toUtf8()},
                                         {"Authorization", "Bearer " + user.accessToken.toUtf8()},
                                         {"Content-Type", "application/json"}});
    if (reply.status != 201)
        qWarning() << "seeding tasks answered" << reply.status << reply.body;
    return ids;
}

} // namespace

class TestStorePages : public QObject
{
    Q_OBJECT

private:
    BackendFixture m_fixture;
    std::optional<TestUser> m_user;
    std::optional<QTemporaryDir> m_documents;

    void startServer(int cap)
    {
        QStringList options;
        if (cap > 0)
            options << u"--max-rows"_s << QString::number(cap);
        QVERIFY(m_fixture.start(options));
        m_user = m_fixture.signInNewUser();
        QVERIFY(m_user);
        m_documents.emplace();
    }

    QList<FaultProxy::Request> reads(const QByteArray& table) const
    {
        QList<FaultProxy::Request> out;
        for (const FaultProxy::Request& r : m_fixture.proxy->requests()) {
            if (r.method == "GET" && r.target.startsWith(QByteArray("/rest/v1/" + table + '?')))
                out.append(r);
        }
        return out;
    }

    // A row made, or one removed outright, on the server when the read asks for its second
    // page: the count the pages add up to is not the table's any more.
    void changeOnSecondPage(bool add, const QUuid& removed)
    {
        m_fixture.proxy->setBeforeForward([this, add, removed](const FaultProxy::Request& r) {
            if (r.method != "GET" || !r.target.startsWith("/rest/v1/tasks?")
                || !r.target.contains("&offset=2"))
                return;
            m_fixture.proxy->setBeforeForward({});
            if (add) {
                seedTasks(m_fixture.server, *m_user, 1, 100);
                return;
            }
            const TestReply gone = testRequest(
                "DELETE",
                m_fixture.server.url() + u"/rest/v1/tasks?id=eq."_s + Uuid::toText(removed), {},
                {{"apikey", m_fixture.server.anonKey().toUtf8()},
                 {"Authorization", "Bearer " + m_user->accessToken.toUtf8()}});
            if (gone.status != 204)
                qWarning() << "removing a task answered" << gone.status;
        });
    }

private Q_SLOTS:
    void cleanup() { m_fixture.proxy->setBeforeForward({}); }

    void wholeTableBehindACap_data()
    {
        QTest::addColumn<int>("cap"); // 0: none
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::newRow("no cap") << 0 << 2003 << 3;
        QTest::newRow("2 rows") << 2 << 5 << 3;
        QTest::newRow("2 rows, exactly two pages") << 2 << 4 << 2;
        QTest::newRow("999 rows") << 999 << 2003 << 3;
        QTest::newRow("1,000 rows") << 1000 << 2003 << 3;
        QTest::newRow("1,000 rows, exactly one page") << 1000 << 1000 << 1;
        QTest::newRow("1,001 rows") << 1001 << 1004 << 2;
        QTest::newRow("empty table") << 2 << 0 << 1;
    }

    void wholeTableBehindACap()
    {
        QFETCH(int, cap);
        QFETCH(int, rows);
        QFETCH(int, pages);
        startServer(cap);
        const QList<QUuid> ids = seedTasks(m_fixture.server, *m_user, rows);
        m_fixture.proxy->clearRequests();

        const BackendResult<QList<DBTask>> read = QCoro::waitFor(
            SupabaseManager::fetchAll<DBTask>(u"tasks"_s, u"select=*&order=id.asc"_s));
        QVERIFY2(read, read ? "" : qPrintable(read.error().description()));
        QCOMPARE(read->size(), qsizetype(rows));
        QSet<QUuid> seen;
        QStringList order;
        for (const DBTask& row : *read) {
            seen.insert(row.id);
            order.append(Uuid::toText(row.id));
        }
        QCOMPARE(seen, QSet<QUuid>(ids.cbegin(), ids.cend()));
        QStringList sorted = order;
        sorted.sort();
        QCOMPARE(order, sorted);
        const QList<FaultProxy::Request> sent = reads("tasks");
        QCOMPARE(sent.size(), qsizetype(pages));
        for (const FaultProxy::Request& r : sent)
            QCOMPARE(r.values("Prefer"), QList<QByteArray>{"count=exact"});
    }

    // The server's own headers for a capped read, as the client reads them.
    void cappedReadSaysSo()
    {
        startServer(2);
        seedTasks(m_fixture.server, *m_user, 5);
        const auto get = [this](const QByteArray& prefer, const QString& query) {
            QList<QPair<QByteArray, QByteArray>> headers{
                {"apikey", m_fixture.server.anonKey().toUtf8()},
                {"Authorization", "Bearer " + m_user->accessToken.toUtf8()}};
            if (!prefer.isEmpty())
                headers.append({"Prefer", prefer});
            return testRequest(
                "GET", m_fixture.server.url() + u"/rest/v1/tasks?select=id"_s + query, {}, headers);
        };
        TestReply first = get("count=exact", u"&order=id.asc&limit=1000&offset=0"_s);
        QCOMPARE(first.status, 206);
        QCOMPARE(first.header("Content-Range"), QByteArray("0-1/5"));
        QCOMPARE(QJsonDocument::fromJson(first.body).array().size(), 2);
        TestReply last = get("count=exact", u"&order=id.asc&offset=4"_s);
        QCOMPARE(last.status, 206);
        QCOMPARE(last.header("Content-Range"), QByteArray("4-4/5"));
        TestReply uncounted = get({}, {});
        QCOMPARE(uncounted.status, 200);
        QCOMPARE(uncounted.header("Content-Range"), QByteArray("0-1/*"));
    }

    void changedTableFailsTheRead_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("a row made between two pages") << true;
        QTest::newRow("a row removed between two pages") << false;
    }

    // The pages no longer add up to the table: the read fails, and the sync that made it
    // changes nothing (a tombstone past the first page is not applied, no record is sent up
    // for want of its row); the next sync reads it whole.
    void changedTableFailsTheRead()
    {
        QFETCH(bool, add);
        startServer(2);
        const QList<QUuid> ids = seedTasks(m_fixture.server, *m_user, 5);
        TaskStore store(m_documents->path());
        store.setUserId(Uuid::fromText(m_user->userId));
        QCoro::waitFor(store.syncFromSupabase());
        QCOMPARE(store.tasks().size(), qsizetype(5));
        QCOMPARE(store.remoteWork().started(), 0);

        QList<QUuid> byPage = ids;
        std::sort(byPage.begin(), byPage.end(),
                  [](const QUuid& a, const QUuid& b) { return Uuid::toText(a) < Uuid::toText(b); });
        QVERIFY(QCoro::waitFor(SupabaseManager::softDelete(u"tasks"_s, byPage.last())));
        changeOnSecondPage(add, byPage.first());
        m_fixture.proxy->clearRequests();
        const BackendResult<QList<DBTask>> read = QCoro::waitFor(
            SupabaseManager::fetchAll<DBTask>(u"tasks"_s, u"select=*&order=id.asc"_s));
        QVERIFY(!read);
        QCOMPARE(reads("tasks").size(), qsizetype(2));

        changeOnSecondPage(add, byPage.at(1));
        QCoro::waitFor(store.syncFromSupabase());
        QCOMPARE(store.tasks().size(), qsizetype(5));
        QCOMPARE(store.remoteWork().started(), 0);

        QCoro::waitFor(store.syncFromSupabase());
        QTRY_COMPARE_WITH_TIMEOUT(store.remoteWork().inFlight(), 0, 10000);
        QSet<QUuid> held;
        for (const FreelanceTask& task : store.tasks())
            held.insert(task.id);
        QVERIFY(!held.contains(byPage.last()));
        // A row removed outright is sent again by the computer that holds it.
        QCOMPARE(held.size(), qsizetype(add ? 6 : 4));
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestStorePages)
#include "tst_storepages.moc"
