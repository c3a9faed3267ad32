// Black-box tests of what workloom-server holds for clients that read slowly or not at all: a
// failed commit stays failed whatever readers are open, the database's log stays small, and the
// bytes kept for clients (spooled replies, streamed rows, the kernel's send queues) are bounded.
#include "ConnectionTest.h"
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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
                     const QByteArray& target)
{
    if (!client.connectTo(server.port(), 4096) || !client.send(rawGet(server, user, target)))
        return false;
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (!got.contains("\r\n\r\n") && clock.elapsed() < 10000) {
        got += client.readSome(4096);
        QTest::qWait(10);
    }
    return got.startsWith("HTTP/1.1 200");
}

} // namespace held

class TstServerHeld final : public QObject
{
    Q_OBJECT

private slots:
    void failedDeleteStaysFailedWithAReaderOpen_data();
    void failedDeleteStaysFailedWithAReaderOpen();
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

WORKLOOM_TEST_GUILESS_MAIN(TstServerHeld)
#include "tst_server_held.moc"
