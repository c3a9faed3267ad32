// Black-box tests of how workloom-server makes table replies larger than it makes at once: as
// their clients take them, with the same rows, status and headers as a reply made whole.
#include "ConnectionTest.h"
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace ServerTest;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Posts `rows` clients in batches that fit one request body.
bool addClients(const TestServer& server, const TestUser& user, int rows, const QString& notes)
{
    constexpr int kBatch = 5000;
    for (int first = 0; first < rows; first += kBatch) {
        QJsonArray batch;
        for (int i = first; i < std::min(rows, first + kBatch); ++i) {
            QJsonObject row = clientRow(newId(), user.userId, u"Client %1"_s.arg(i));
            row[u"notes"_s] = notes;
            batch.append(row);
        }
        if (rest(server, "POST", u"clients"_s, user.accessToken, json(batch)).status != 201)
            return false;
    }
    return true;
}

TestReply read(const TestServer& server, const TestUser& user, const QString& path,
               const QByteArray& prefer = {}, const QByteArray& range = {},
               const QByteArray& accept = {})
{
    Headers headers = auth(server, user.accessToken, prefer);
    if (!range.isEmpty())
        headers.append({"Range", range});
    if (!accept.isEmpty())
        headers.append({"Accept", accept});
    return testRequest("GET", server.url() + u"/rest/v1/"_s + path, {}, headers, 60000);
}

} // namespace

class TstServerReplies final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void largeReadsKeepTheirShape_data();
    void largeReadsKeepTheirShape();
    void largeReadsAreTheSumOfSmallOnes();
    void largeSingleObject();
    void largeReadForHttp10EndsWithTheConnection();
    void silentReadersHoldLittle_data();
    void silentReadersHoldLittle();

private:
    TestServer m_server;
    TestUser m_user;
    static constexpr int kRows = 100000;
};

void TstServerReplies::initTestCase()
{
    QVERIFY(m_server.start());
    const auto user = m_server.signUp(u"ivy@example.com"_s, u"ivy-pass"_s);
    QVERIFY(user);
    m_user = *user;
    QVERIFY(addClients(m_server, m_user, kRows, u"Some notes about this client"_s));
}

// A whole table of 100,000 rows (about 25 MB) reads as the app reads it; ranges, counts and the
// single-object form are judged on the whole result though its rows are made as they are sent.
void TstServerReplies::largeReadsKeepTheirShape_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("prefer");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArray>("accept");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<int>("rows"); // -1: an error body

    QTest::newRow("whole table") << u"clients?select=*"_s << QByteArray() << QByteArray()
                                 << QByteArray() << 200 << QByteArray("0-99999/*") << kRows;
    QTest::newRow("counted") << u"clients?select=*"_s << QByteArray("count=exact") << QByteArray()
                             << QByteArray() << 200 << QByteArray("0-99999/100000") << kRows;
    QTest::newRow("counted range")
        << u"clients?select=id,name"_s << QByteArray("count=exact") << QByteArray("10-60009")
        << QByteArray() << 206 << QByteArray("10-60009/100000") << 60000;
    QTest::newRow("offset and limit")
        << u"clients?select=*&offset=99000&limit=5000"_s << QByteArray() << QByteArray()
        << QByteArray() << 200 << QByteArray("99000-99999/*") << 1000;
    QTest::newRow("single object of many rows")
        << u"clients?select=*"_s << QByteArray() << QByteArray()
        << QByteArray("application/vnd.pgrst.object+json") << 406 << QByteArray() << -1;
}

void TstServerReplies::largeReadsKeepTheirShape()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, prefer);
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, accept);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(int, rows);
    const TestReply r = read(m_server, m_user, path, prefer, range, accept);
    QCOMPARE(r.status, status);
    if (rows < 0) {
        QCOMPARE(object(r).value(u"code"_s).toString(), u"PGRST116"_s);
        QCOMPARE(object(r).value(u"details"_s).toString(),
                 u"The result contains %1 rows"_s.arg(kRows));
        return;
    }
    QCOMPARE(r.header("Content-Range"), contentRange);
    QVERIFY(r.header("Content-Type").startsWith("application/json"));
    const QJsonArray got = array(r);
    QCOMPARE(got.size(), rows);
    QVERIFY(!got.last().toObject().value(u"id"_s).toString().isEmpty());
}

// The bytes of a streamed read are those of the pages a client would read one by one, each
// small enough to be made whole.
void TstServerReplies::largeReadsAreTheSumOfSmallOnes()
{
    constexpr int kPage = 1000;
    const TestReply whole = read(m_server, m_user, u"clients?select=*&order=name,id&limit=20000"_s);
    QCOMPARE(whole.status, 200);
    QByteArray pages = "[";
    for (int offset = 0; offset < 20000; offset += kPage) {
        const TestReply page =
            read(m_server, m_user,
                 u"clients?select=*&order=name,id&limit=%1&offset=%2"_s.arg(kPage).arg(offset));
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Length").toLongLong() == page.body.size());
        pages += page.body.mid(1, page.body.size() - 2) + (offset + kPage < 20000 ? "," : "]");
    }
    QVERIFY(whole.body.size() > 2 * kMiB);
    QVERIFY(whole.body == pages);
}

// One row larger than a reply made at once still reads as a single object when asked so.
void TstServerReplies::largeSingleObject()
{
    const auto kit = m_server.signUp(u"kit@example.com"_s, u"kit-pass"_s);
    QVERIFY(kit);
    const QString notes(1024 * 1024, u'k');
    QVERIFY(addClients(m_server, *kit, 1, notes));
    const TestReply r = read(m_server, *kit, u"clients?select=name,first:notes,second:notes"_s, {},
                             {}, "application/vnd.pgrst.object+json");
    QCOMPARE(r.status, 200);
    QVERIFY(r.header("Content-Type").startsWith("application/vnd.pgrst.object+json"));
    QCOMPARE(r.header("Content-Range"), QByteArray("0-0/*"));
    QVERIFY(r.body.startsWith("{\"name\":\"Client 0\",\"first\":\"kkk"));
    const QJsonObject row = object(r);
    QCOMPARE(row.size(), 3);
    QCOMPARE(row.value(u"first"_s).toString(), notes);
    QCOMPARE(row.value(u"second"_s).toString(), notes);
}

// HTTP/1.0 has no chunks: a large read is sent as it is made and ends with the connection.
void TstServerReplies::largeReadForHttp10EndsWithTheConnection()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server.port());
    QVERIFY(socket.waitForConnected(5000));
    QByteArray get = rawGet(m_server, m_user, "/rest/v1/clients?select=*");
    get.replace("HTTP/1.1", "HTTP/1.0");
    socket.write(get);
    QByteArray reply;
    QTRY_VERIFY_WITH_TIMEOUT(
        (reply += socket.readAll(), socket.state() == QAbstractSocket::UnconnectedState), 30000);
    reply += socket.readAll();
    const qsizetype headEnd = reply.indexOf("\r\n\r\n");
    QVERIFY(headEnd > 0);
    const QByteArray head = reply.left(headEnd).toLower();
    QVERIFY(head.startsWith("http/1.1 200"));
    QVERIFY(!head.contains("transfer-encoding") && !head.contains("content-length"));
    QVERIFY(head.contains("connection: close"));
    QCOMPARE(QJsonDocument::fromJson(reply.mid(headEnd + 4)).array().size(), kRows);
}

// Clients that ask for large reads and take nothing hold a window of their replies each, not
// the replies: the server grows by far less than they asked for, a select list that repeats a
// large column included, and it answers others meanwhile.
void TstServerReplies::silentReadersHoldLittle_data()
{
    QTest::addColumn<int>("clients");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("select");
    QTest::addColumn<qint64>("replyBytes");
    QStringList aliases;
    for (int i = 0; i < 100; ++i)
        aliases << u"a%1:notes"_s.arg(i);
    // 32 rows of 256 KiB notes.
    QTest::newRow("whole rows") << 32 << QByteArray("GET") << u"*"_s << 8 * kMiB;
    QTest::newRow("one column a hundred times")
        << 4 << QByteArray("GET") << QString(aliases.join(u',') + u"&limit=1"_s) << 25 * kMiB;
    // A write's rows are made before its transaction ends, so they wait in a file instead.
    QTest::newRow("rows a write returns") << 16 << QByteArray("PATCH") << u"*"_s << 8 * kMiB;
}

void TstServerReplies::silentReadersHoldLittle()
{
    QFETCH(int, clients);
    QFETCH(QByteArray, method);
    QFETCH(QString, select);
    QFETCH(qint64, replyBytes);
    TestServer server;
    // What they hold is measured here, not how long they may hold it: on a slow build the
    // replies must not be cut for their rate before all are made.
    QVERIFY(
        startMeasured(server, {u"--reply-rate-grace"_s, u"600"_s, u"--idle-timeout"_s, u"600"_s}));
    const auto fay = server.signUp(u"fay@example.com"_s, u"fay-pass"_s);
    QVERIFY(fay);
    QVERIFY(addClients(server, *fay, 32, QString(256 * 1024, u'n')));
    const qint64 before = residentBytes(server.processId());
    QVERIFY(before > 0);

    QByteArray get = rawGet(server, *fay, "/rest/v1/clients?select=" + select.toUtf8());
    if (method != "GET") {
        const QByteArray body = R"({"website":"https://example.com"})";
        get.replace(0, 3, method);
        get.insert(get.size() - 2, "Prefer: return=representation\r\nContent-Type: "
                                   "application/json\r\nContent-Length: "
                                       + QByteArray::number(body.size()) + "\r\n");
        get += body;
    }
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < clients; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        QVERIFY(silent.back()->connectTo(server.port()));
        QVERIFY(silent.back()->send(get));
    }
    QTRY_VERIFY_WITH_TIMEOUT(logged(server, method + " /rest/v1/clients 200 ") >= clients, 60000);
    qint64 peak = residentBytes(server.processId());
    QCOMPARE(rest(server, "GET", u"clients?select=id"_s, fay->accessToken).status, 200);
    peak = std::max(peak, residentBytes(server.processId()));

    QVERIFY(std::none_of(silent.begin(), silent.end(),
                         [](const auto& client) { return client->dropped(); }));
    const qint64 asked = clients * replyBytes;
    QVERIFY2(
        peak - before < std::min<qint64>(asked / 4, 48 * kMiB),
        qPrintable(u"the server grew by %1 MiB for replies of %2 MiB"_s.arg((peak - before) / kMiB)
                       .arg(asked / kMiB)));
}

WORKLOOM_TEST_GUILESS_MAIN(TstServerReplies)
#include "tst_server_replies.moc"
