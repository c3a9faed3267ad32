// Black-box tests of what workloom-server holds for clients that read slowly or not at all: a
// failed commit stays failed whatever readers are open, the database's log stays small, and the
// bytes kept for clients (spooled replies, streamed rows, the kernel's send queues) are bounded.
#include "ConnectionTest.h"
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace ServerTest;

// Named, as the test sources are compiled together.
namespace held {

constexpr qint64 kMiB = 1024 * 1024;

QString objectUrl(const TestServer& server, const QString& name)
{
    return server.url() + u"/storage/v1/object/studio-files/"_s
           + QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
}

Headers bearer(const TestServer& server, const TestUser& user)
{
    return {{"apikey", server.anonKey().toUtf8()},
            {"Authorization", "Bearer " + user.accessToken.toUtf8()}};
}

// Posts `rows` clients with the same notes, in batches that fit one request body.
bool addClients(const TestServer& server, const TestUser& user, int rows, const QString& notes)
{
    const int batchRows = std::max(1, int(4 * held::kMiB / std::max<qsizetype>(1, notes.size())));
    for (int first = 0; first < rows; first += batchRows) {
        QJsonArray batch;
        for (int i = first; i < std::min(rows, first + batchRows); ++i) {
            QJsonObject row = clientRow(newId(), user.userId, u"Client %1"_s.arg(i));
            row[u"notes"_s] = notes;
            batch.append(row);
        }
        if (rest(server, "POST", u"clients"_s, user.accessToken, json(batch)).status != 201)
            return false;
    }
    return true;
}

// Kills the server outright, as a crash would, and starts it again on the same data folder.
bool crashAndRestart(TestServer& server)
{
    if (::kill(pid_t(server.processId()), SIGKILL) != 0)
        return false;
    return server.restart();
}

// A reader that asks for a large table reply and takes only its first bytes: the reply is made
// as it is taken, so its rows stay to come.
bool openStalledRead(RawClient& client, const TestServer& server, const TestUser& user,
                     const QByteArray& target, QByteArray* received = nullptr)
{
    if (!client.connectTo(server.port(), 4096) || !client.send(rawGet(server, user, target)))
        return false;
    QByteArray local;
    QByteArray& got = received ? *received : local;
    QElapsedTimer clock;
    clock.start();
    while (!got.contains("\r\n\r\n") && clock.elapsed() < 10000) {
        got += client.readSome(4096);
        QTest::qWait(10);
    }
    return got.startsWith("HTTP/1.1 200");
}

// The size of the database's log file; 0 when there is none.
qint64 logBytes(const TestServer& server)
{
    return QFileInfo(QDir(server.dataDir()).filePath(u"workloom.sqlite3-wal"_s)).size();
}

// Descriptors the server process holds open on its database file.
int databaseDescriptors(qint64 pid)
{
    const QDir fds(u"/proc/%1/fd"_s.arg(pid));
    int count = 0;
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().endsWith(u"/workloom.sqlite3"_s))
            ++count;
    }
    return count;
}

// Bytes the kernel holds to send on the server's side of its connections (not yet taken by
// the clients), from the kernel's table of TCP sockets.
qint64 serverSendQueues(quint16 port)
{
    QFile table(u"/proc/net/tcp"_s);
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    qint64 total = 0;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines.at(i).simplified().split(' ');
        // sl local remote state tx_queue:rx_queue ...
        if (f.size() > 4 && f.at(1).endsWith(local))
            total += f.at(4).split(':').first().toLongLong(nullptr, 16);
    }
    return total;
}

// The body of a chunked reply whose head ends at `headEnd`; empty when it is not whole.
QByteArray unchunk(const QByteArray& reply, qsizetype headEnd)
{
    QByteArray body;
    qsizetype at = headEnd + 4;
    while (true) {
        const qsizetype lineEnd = reply.indexOf("\r\n", at);
        if (lineEnd < 0)
            return {};
        bool ok = false;
        const qsizetype size = reply.mid(at, lineEnd - at).toLongLong(&ok, 16);
        if (!ok || lineEnd + 2 + size + 2 > reply.size())
            return {};
        if (size == 0)
            return body;
        body += reply.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

} // namespace held

class TstServerHeld final : public QObject
{
    Q_OBJECT

private slots:
    void failedDeleteStaysFailedWithAReaderOpen_data();
    void failedDeleteStaysFailedWithAReaderOpen();
    void logStaysSmallWhileAClientReadsSlowly();
    void spooledRepliesAreCountedBeforeAnythingCommits();
    void oneUsersSilentReadsLeaveOthersServed();
    void oneUsersUnreadRepliesLeaveOthersRoom();
    void streamedReadersAreBounded_data();
    void streamedReadersAreBounded();
    void unreadRepliesStayInTheUnsentBudget();
    void wideValuesComeBackWhole_data();
    void wideValuesComeBackWhole();
};

void TstServerHeld::failedDeleteStaysFailedWithAReaderOpen_data()
{
    QTest::addColumn<bool>("readerEndsFirst"); // the reader is gone before the crash, else open
    QTest::newRow("reader open at the crash") << false;
    QTest::newRow("reader ended, reads since") << true;
}

// The database reports a failed sync as a delete commits, while a large table reply is being
// made for a reader that takes nothing: the delete answers 500 without waiting on the reader,
// and after a crash the object is still there.
void TstServerHeld::failedDeleteStaysFailedWithAReaderOpen()
{
    QFETCH(bool, readerEndsFirst);
    TestServer server;
    qputenv("WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT", "removal-recorded");
    const bool started = server.start();
    qunsetenv("WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT");
    QVERIFY(started);
    const auto user = server.signUp(u"failed-delete@example.com"_s, u"failed-delete-pass"_s);
    QVERIFY(user);
    const QString name = user->userId + u"/kept.txt"_s;
    QCOMPARE(testRequest("POST", held::objectUrl(server, name), "kept bytes",
                         held::bearer(server, *user) + Headers{{"Content-Type", "text/plain"}})
                 .status,
             200);
    QVERIFY(held::addClients(server, *user, 3000, QString(4096, u'n')));

    auto reader = std::make_unique<RawClient>();
    QVERIFY(held::openStalledRead(*reader, server, *user, "/rest/v1/clients?select=*"));
    QElapsedTimer clock;
    clock.start();
    const TestReply refused = testRequest("DELETE", held::objectUrl(server, name), {},
                                          held::bearer(server, *user), 20000);
    const qint64 tookMs = clock.elapsed();
    QCOMPARE(refused.status, 500);
    // The database's busy wait is 5 s: a delete that waited on the reader takes all of it.
    QVERIFY2(tookMs < 4000, qPrintable(QString::number(tookMs)));
    QCOMPARE(
        testRequest("GET", held::objectUrl(server, name), {}, held::bearer(server, *user)).body,
        QByteArray("kept bytes"));
    if (readerEndsFirst) {
        reader.reset();
        QCOMPARE(rest(server, "GET", u"clients?select=id&limit=1"_s, user->accessToken).status,
                 200);
    }

    QVERIFY(held::crashAndRestart(server));
    QCOMPARE(
        testRequest("GET", held::objectUrl(server, name), {}, held::bearer(server, *user)).body,
        QByteArray("kept bytes"));
    QCOMPARE(testRequest("DELETE", held::objectUrl(server, name), {}, held::bearer(server, *user))
                 .status,
             200);
    QVERIFY(held::crashAndRestart(server));
    QCOMPARE(
        object(testRequest("GET", held::objectUrl(server, name), {}, held::bearer(server, *user)))
            .value(u"code"_s)
            .toString(),
        u"NoSuchKey"_s);
}

// One client reads a large table reply at 8 KiB/s while another rewrites a wide row of that
// table 600 times: the reply keeps its snapshot for a second at most, so the log stays small
// while it is read, shrinks back once the writes stop, and the reply is still every row as it
// stood when it began.
void TstServerHeld::logStaysSmallWhileAClientReadsSlowly()
{
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--reader-hold"_s, u"1"_s}));
    const auto user = server.signUp(u"slow-log@example.com"_s, u"slow-log-pass"_s);
    QVERIFY(user);
    constexpr int kRows = 2000;
    QVERIFY(held::addClients(server, *user, kRows, QString(4096, u'o')));
    const QJsonArray first =
        array(rest(server, "GET", u"clients?select=id&order=name&limit=1"_s, user->accessToken));
    QCOMPARE(first.size(), 1);
    const QString rewritten = first.at(0).toObject().value(u"id"_s).toString();

    RawClient reader;
    QByteArray received;
    QVERIFY(held::openStalledRead(reader, server, *user,
                                  "/rest/v1/clients?select=id,notes&order=name", &received));
    QElapsedTimer clock;
    clock.start();
    qint64 nextTake = 0;
    qint64 peak = 0;
    for (int i = 0; i < 600; ++i) {
        const QString notes = QString(60 * 1024, QChar(u'a' + i % 26));
        QCOMPARE(rest(server, "PATCH", u"clients?id=eq."_s + rewritten, user->accessToken,
                      json(QJsonObject{{u"notes"_s, notes}}))
                     .status,
                 204);
        peak = std::max(peak, held::logBytes(server));
        if (clock.elapsed() >= nextTake) {
            received += reader.readSome(8 * 1024);
            nextTake += 1000;
        }
    }
    // Unbounded, the log holds every one of the 600 rewrites: about 40 MB.
    QVERIFY2(peak < 16 * held::kMiB, qPrintable(QString::number(peak)));

    // The rest of the reply, taken at once, is the table as it stood when the reply began.
    clock.restart();
    qsizetype headEnd = -1;
    QByteArray body;
    while (body.isEmpty() && clock.elapsed() < 30000) {
        const QByteArray got = reader.readSome(1024 * 1024);
        received += got;
        if (headEnd < 0)
            headEnd = received.indexOf("\r\n\r\n");
        if (got.isEmpty())
            QTest::qWait(5);
        else if (received.endsWith("0\r\n\r\n"))
            body = held::unchunk(received, headEnd);
    }
    QVERIFY(!body.isEmpty());
    const QJsonArray rows = QJsonDocument::fromJson(body).array();
    QCOMPARE(rows.size(), kRows);
    for (const QJsonValue& row : rows)
        QCOMPARE(row.toObject().value(u"notes"_s).toString(), QString(4096, u'o'));

    // With no reader left, the log is cut back once a checkpoint has emptied it.
    for (int i = 0; i < 200; ++i) {
        QCOMPARE(rest(server, "PATCH", u"clients?id=eq."_s + rewritten, user->accessToken,
                      json(QJsonObject{{u"notes"_s, QString(60 * 1024, QChar(u'A' + i % 26))}}))
                     .status,
                 204);
    }
    QVERIFY2(held::logBytes(server) <= 6 * held::kMiB,
             qPrintable(QString::number(held::logBytes(server))));
}

// A write's reply too large to send at once waits in a temporary file, counted against a
// budget (1 MiB here): clients that leave such replies unread hold it, and a write whose reply
// would pass it is refused with a 503 before it is made, a procedure too. Once the held replies
// are taken, the same writes go through.
void TstServerHeld::spooledRepliesAreCountedBeforeAnythingCommits()
{
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--max-spool-mb"_s, u"1"_s}));
    const auto user = server.signUp(u"spooled@example.com"_s, u"spooled-pass"_s);
    QVERIFY(user);
    // 160 rows of 4 KiB: a PATCH returning them all is about 700 KB, past what is held in memory.
    QVERIFY(held::addClients(server, *user, 160, QString(4096, u's')));
    const QByteArray patch =
        "PATCH /rest/v1/clients?select=id,notes HTTP/1.1\r\nHost: x\r\napikey: "
        + server.anonKey().toUtf8() + "\r\nAuthorization: Bearer " + user->accessToken.toUtf8()
        + "\r\nContent-Type: application/json\r\nPrefer: return=representation\r\n";
    auto patchBody = [](const QString& website) {
        return json(QJsonObject{{u"website"_s, website}});
    };
    auto rawPatch = [&](const QString& website) -> QByteArray {
        const QByteArray body = patchBody(website);
        return patch + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    auto websites = [&] {
        QSet<QString> seen;
        for (const QJsonValue& row :
             array(rest(server, "GET", u"clients?select=website"_s, user->accessToken)))
            seen.insert(row.toObject().value(u"website"_s).toString());
        return seen;
    };

    RawClient holder;
    QVERIFY(holder.connectTo(server.port(), 4096));
    QVERIFY(holder.send(rawPatch(u"one"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(websites(), QSet<QString>{u"one"_s}, 10000);

    const TestReply refused = rest(server, "PATCH", u"clients?select=id,notes"_s, user->accessToken,
                                   patchBody(u"two"_s), "return=representation");
    QCOMPARE(refused.status, 503);
    QCOMPARE(object(refused).value(u"message"_s).toString(),
             u"The server holds too many replies; try again shortly"_s);
    QCOMPARE(refused.header("Retry-After"), QByteArray("1"));
    QCOMPARE(websites(), QSet<QString>{u"one"_s});

    // An invoice whose row is as large: refused, and not made.
    const QString invoiceId = newId();
    QJsonArray lines;
    for (int i = 0; i < 40; ++i)
        lines.append(QJsonObject{{u"id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {u"description"_s, QString(16 * 1024, u'd')},
                                 {u"amount"_s, 10}});
    const QByteArray invoice = json(QJsonObject{{u"p_invoice_id"_s, invoiceId},
                                                {u"p_requested_invoice_number"_s, 1},
                                                {u"p_client_name"_s, u"Big"_s},
                                                {u"p_line_items"_s, lines},
                                                {u"p_status"_s, u"Draft"_s},
                                                {u"p_date"_s, u"2025-03-01T10:15:30Z"_s},
                                                {u"p_payment_terms"_s, u"Net 30"_s}});
    const TestReply rpc =
        rest(server, "POST", u"rpc/create_workloom_invoice"_s, user->accessToken, invoice);
    QCOMPARE(rpc.status, 503);
    QCOMPARE(array(rest(server, "GET", u"invoices?select=id"_s, user->accessToken)).size(), 0);

    // The held reply taken, both go through.
    QByteArray taken;
    QTRY_VERIFY_WITH_TIMEOUT((taken += holder.readSome(1024 * 1024)).endsWith("]"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rest(server, "PATCH", u"clients?select=id,notes"_s, user->accessToken,
                                   patchBody(u"two"_s), "return=representation")
                                  .status,
                              200, 10000);
    QCOMPARE(websites(), QSet<QString>{u"two"_s});
    const TestReply made =
        rest(server, "POST", u"rpc/create_workloom_invoice"_s, user->accessToken, invoice);
    QCOMPARE(made.status, 200);
    QCOMPARE(array(made).size(), 1);
}

// One user's clients that ask for large reads and take nothing hold that user's share of the
// read connections (two here, replies keeping their snapshot for long) and of the queue for
// them: another user's large read is served at once, and only the crowd's reads past their own
// share of the queue are refused.
void TstServerHeld::oneUsersSilentReadsLeaveOthersServed()
{
    constexpr int kQueued = 64; // one user's replies that may wait for a read connection
    constexpr int kRefused = 5;
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--readers"_s, u"2"_s, u"--reader-hold"_s, u"120"_s}));
    const auto hog = server.signUp(u"hog@example.com"_s, u"hog-pass-1"_s);
    const auto ivy = server.signUp(u"ivy@example.com"_s, u"ivy-pass-1"_s);
    QVERIFY(hog && ivy);
    // 1 MiB each: past what is answered from memory, so each read takes a read connection.
    QVERIFY(held::addClients(server, *hog, 8, QString(128 * 1024, u'h')));
    QVERIFY(held::addClients(server, *ivy, 8, QString(128 * 1024, u'i')));

    const QByteArray get = rawGet(server, *hog, "/rest/v1/clients?select=*");
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 1 + kQueued + kRefused; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        QVERIFY(silent.back()->connectTo(server.port(), 4096));
        QVERIFY(silent.back()->send(get));
    }
    // The crowd has filled the queue (the first refusals are out) before the other user asks.
    QTRY_VERIFY_WITH_TIMEOUT(logged(server, "GET /rest/v1/clients 503 ") >= kRefused - 1, 30000);

    const TestReply read = testRequest("GET", server.url() + u"/rest/v1/clients?select=*"_s, {},
                                       held::bearer(server, *ivy), 15000);
    QCOMPARE(read.status, 200);
    QCOMPARE(array(read).size(), 8);
    // Of the crowd, one reply is being made and its share of the queue waits; the rest were
    // refused.
    QTRY_COMPARE_WITH_TIMEOUT(logged(server, "GET /rest/v1/clients 503 "), kRefused, 30000);
    QCOMPARE(logged(server, "GET /rest/v1/clients 200 "), 2);
    QVERIFY(std::none_of(silent.begin(), silent.end(),
                         [](const auto& client) { return client->dropped(); }));
}

// A write's rows that wait in a temporary file count against the writer's share of that budget
// (three quarters of 4 MiB here): one user's unread replies are refused past it, and another
// user's reply of the same size is still kept and answered.
void TstServerHeld::oneUsersUnreadRepliesLeaveOthersRoom()
{
    constexpr int kHolders = 6;
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--max-spool-mb"_s, u"4"_s}));
    const auto hog = server.signUp(u"hog@example.com"_s, u"hog-pass-1"_s);
    const auto ivy = server.signUp(u"ivy@example.com"_s, u"ivy-pass-1"_s);
    QVERIFY(hog && ivy);
    // A PATCH returning 210 rows of 4 KiB notes: a reply of about 0.9 MB, kept in a file.
    QVERIFY(held::addClients(server, *hog, 210, QString(4096, u'h')));
    QVERIFY(held::addClients(server, *ivy, 210, QString(4096, u'i')));
    const QByteArray body = json(QJsonObject{{u"website"_s, u"https://example.com"_s}});
    const QByteArray patch =
        "PATCH /rest/v1/clients?select=id,notes HTTP/1.1\r\nHost: x\r\napikey: "
        + server.anonKey().toUtf8() + "\r\nAuthorization: Bearer " + hog->accessToken.toUtf8()
        + "\r\nContent-Type: application/json\r\nPrefer: return=representation\r\n"
          "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    std::vector<std::unique_ptr<RawClient>> holders;
    for (int i = 0; i < kHolders; ++i) {
        holders.push_back(std::make_unique<RawClient>());
        QVERIFY(holders.back()->connectTo(server.port(), 4096));
        QVERIFY(holders.back()->send(patch));
    }
    QTRY_COMPARE_WITH_TIMEOUT(logged(server, "PATCH /rest/v1/clients "), kHolders, 30000);

    const TestReply mine = rest(server, "PATCH", u"clients?select=id,notes"_s, ivy->accessToken,
                                body, "return=representation");
    QCOMPARE(mine.status, 200);
    QCOMPARE(array(mine).size(), 210);
    // Three of the crowd's fit their share; the rest were refused.
    QCOMPARE(logged(server, "PATCH /rest/v1/clients 503 "), kHolders - 3);
}

void TstServerHeld::streamedReadersAreBounded_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("notesBytes");
    QTest::addColumn<int>("readers");
    QTest::newRow("32 readers of 8 MB") << 2000 << 4096 << 32;
    QTest::newRow("24 readers of one 9 MiB row") << 1 << 9 * 1024 * 1024 << 24;
}

// Many clients ask for a large table reply and read none of it: the replies are made on a few
// read connections at a time, a wide value a piece at a time, so the server's memory and its
// descriptors on the database stay small.
void TstServerHeld::streamedReadersAreBounded()
{
    QFETCH(int, rows);
    QFETCH(int, notesBytes);
    QFETCH(int, readers);
    TestServer server;
    QVERIFY(startMeasured(server, {u"--max-unsent-mb"_s, u"32"_s, u"--max-spool-mb"_s, u"1024"_s,
                                   u"--reader-hold"_s, u"1"_s}));
    const auto user = server.signUp(u"many-readers@example.com"_s, u"many-readers-pass"_s);
    QVERIFY(user);
    QVERIFY(held::addClients(server, *user, rows, QString(notesBytes, u'w')));
    const qint64 pid = server.processId();
    const qint64 before = residentBytes(pid);
    QVERIFY(before > 0);
    const int atRest = held::databaseDescriptors(pid);

    std::vector<std::unique_ptr<RawClient>> clients;
    const QByteArray get = rawGet(server, *user, "/rest/v1/clients?select=*");
    for (int i = 0; i < readers; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        QVERIFY(clients.back()->connectTo(server.port(), 4096));
        QVERIFY(clients.back()->send(get));
    }
    qint64 peak = 0;
    int descriptors = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 6000) {
        peak = std::max(peak, residentBytes(pid));
        descriptors = std::max(descriptors, held::databaseDescriptors(pid));
        QTest::qWait(20);
    }
    QVERIFY2(peak - before < 96 * held::kMiB, qPrintable(QString::number(peak - before)));
    // The server's own connections and the few read connections.
    QVERIFY2(descriptors <= atRest + 4, qPrintable(u"%1 %2"_s.arg(descriptors).arg(atRest)));

    // SQLite keeps a closed connection's descriptor while another holds a lock on the file,
    // for the next connection to take: they stay as many as were ever open at once.
    clients.clear();
    QCOMPARE(rest(server, "GET", u"clients?select=id&limit=1"_s, user->accessToken).status, 200);
    QVERIFY(held::databaseDescriptors(pid) <= atRest + 4);
}

// Sixty clients ask for a 2 MB table reply on connections that close after it and read none of
// it: what the server hands the kernel for them stays near the unsent budget (16 MiB).
void TstServerHeld::unreadRepliesStayInTheUnsentBudget()
{
    TestServer server;
    QVERIFY(startMeasured(server, {u"--max-unsent-mb"_s, u"16"_s}));
    const auto user = server.signUp(u"unread@example.com"_s, u"unread-pass"_s);
    QVERIFY(user);
    QVERIFY(held::addClients(server, *user, 480, QString(4096, u'u')));
    const qint64 pid = server.processId();
    const qint64 before = residentBytes(pid);
    QVERIFY(before > 0);

    std::vector<std::unique_ptr<RawClient>> clients;
    QByteArray get = rawGet(server, *user, "/rest/v1/clients?select=*");
    get.insert(get.size() - 2, "Connection: close\r\n");
    for (int i = 0; i < 60; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        QVERIFY(clients.back()->connectTo(server.port(), 4096));
        QVERIFY(clients.back()->send(get));
    }
    qint64 kernelPeak = 0;
    qint64 peak = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 8000) {
        kernelPeak = std::max(kernelPeak, held::serverSendQueues(server.port()));
        peak = std::max(peak, residentBytes(pid));
        QTest::qWait(20);
    }
    QVERIFY2(kernelPeak < 24 * held::kMiB, qPrintable(QString::number(kernelPeak)));
    QVERIFY2(kernelPeak + peak - before < 64 * held::kMiB,
             qPrintable(u"%1 %2"_s.arg(kernelPeak).arg(peak - before)));
}

void TstServerHeld::wideValuesComeBackWhole_data()
{
    QTest::addColumn<int>("bytes"); // about this much text, in UTF-8
    QTest::newRow("a reply made whole") << 200 * 1024;
    QTest::newRow("a reply made as it is taken") << 3 * 1024 * 1024;
}

// A value wider than a piece is written a piece at a time, the pieces ending anywhere: inside
// a character of several bytes, between an escape's bytes. Read back from a table and from a
// write's own reply, it is the text that was stored, and the JSON around it holds.
void TstServerHeld::wideValuesComeBackWhole()
{
    QFETCH(int, bytes);
    TestServer server;
    QVERIFY(server.start());
    const auto user = server.signUp(u"wide@example.com"_s, u"wide-pass"_s);
    QVERIFY(user);
    // 21 bytes of UTF-8: a quote, a two-byte letter, a backslash, a four-byte emoji, a newline and
    // twelve letters. Pieces of 64 KiB end 16 bytes further into it each time, at every offset in
    // turn.
    const QString unit = u"\"é\\😀\nabcdefghijkl"_s;
    const QString text = unit.repeated(bytes / int(unit.toUtf8().size()) + 1);
    const QString id = newId();
    QJsonObject row = clientRow(id, user->userId, u"Wide"_s);
    row[u"notes"_s] = text;
    QCOMPARE(rest(server, "POST", u"clients"_s, user->accessToken, json(row)).status, 201);

    const TestReply read =
        testRequest("GET", server.url() + u"/rest/v1/clients?select=id,notes,name"_s, {},
                    held::bearer(server, *user), 60000);
    QCOMPARE(read.status, 200);
    const QJsonArray rows = array(read);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toObject().value(u"notes"_s).toString(), text);
    QCOMPARE(rows.at(0).toObject().value(u"name"_s).toString(), u"Wide"_s);

    const TestReply written =
        rest(server, "PATCH", u"clients?id=eq."_s + id, user->accessToken,
             json(QJsonObject{{u"name"_s, u"Wider"_s}}), "return=representation");
    QCOMPARE(written.status, 200);
    QCOMPARE(array(written).at(0).toObject().value(u"notes"_s).toString(), text);
    QCOMPARE(array(written).at(0).toObject().value(u"name"_s).toString(), u"Wider"_s);
}

WORKLOOM_TEST_GUILESS_MAIN(TstServerHeld)
#include "tst_server_held.moc"
