// Black-box tests of what a download answers besides the bytes: conditional and resumed
// requests against an object that changed, and an object the server cannot open just now.
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace ServerTest;

namespace {

const QByteArray kOldBytes = "0123456789";
const QByteArray kNewBytes = "abcdefghijklmnopqrst";

QByteArray quotedMd5(const QByteArray& bytes)
{
    return '"' + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() + '"';
}

// The lowest file descriptor the process does not hold: a limit there lets it open nothing.
int lowestFreeDescriptor(qint64 pid)
{
    const QStringList held = QDir(u"/proc/%1/fd"_s.arg(pid)).entryList(QDir::Files | QDir::System);
    QSet<int> numbers;
    for (const QString& fd : held)
        numbers.insert(fd.toInt());
    int free = 0;
    while (numbers.contains(free))
        ++free;
    return free;
}

} // namespace

class TstServerStorageDownloads final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void conditionsNameTheObjectAsItIsNow_data();
    void conditionsNameTheObjectAsItIsNow();
    void aRepeatedIfRangeResumesNothing_data();
    void aRepeatedIfRangeResumesNothing();
    void aDateNeverJoinsTwoObjects();
    void anObjectThatCannotBeOpenedIsNotMissing();

private:
    QString objectUrl(const QString& name) const;
    TestReply upload(const QString& name, const QByteArray& bytes);

    TestServer m_server;
    TestUser m_alice;
};

void TstServerStorageDownloads::initTestCase()
{
    QVERIFY(m_server.start());
    const auto alice = m_server.signUp(u"alice@example.com"_s, u"alice-pass"_s);
    QVERIFY(alice);
    m_alice = *alice;
}

QString TstServerStorageDownloads::objectUrl(const QString& name) const
{
    return m_server.url() + u"/storage/v1/object/authenticated/studio-files/"_s + name;
}

TestReply TstServerStorageDownloads::upload(const QString& name, const QByteArray& bytes)
{
    return testRequest("POST", m_server.url() + u"/storage/v1/object/studio-files/"_s + name, bytes,
                       {{"apikey", m_server.anonKey().toUtf8()},
                        {"Authorization", "Bearer " + m_alice.accessToken.toUtf8()},
                        {"Content-Type", "text/plain"},
                        {"x-upsert", "true"}});
}

void TstServerStorageDownloads::conditionsNameTheObjectAsItIsNow_data()
{
    // The object holds kNewBytes; `replaced`: it held kOldBytes before. In the headers {old}
    // and {new} stand for the two versions' ETags, {date} for the object's Last-Modified.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const QByteArray tail = kNewBytes.mid(5);
    const Headers resume{{"Range", "bytes=5-"}};
    auto with = [](Headers h, const QByteArray& name, const QByteArray& value) {
        h.append({name, value});
        return h;
    };
    QTest::newRow("resumed with the old ETag: the new object whole")
        << QByteArray("GET") << true << with(resume, "If-Range", "{old}") << 200 << kNewBytes;
    QTest::newRow("resumed with the current ETag: the rest")
        << QByteArray("GET") << true << with(resume, "If-Range", "{new}") << 206 << tail;
    QTest::newRow("resumed with a weak ETag: whole")
        << QByteArray("GET") << true << with(resume, "If-Range", "W/{new}") << 200 << kNewBytes;
    // A malformed validator names no version: the tag with more after it, or in a list.
    QTest::newRow("resumed with the current ETag and more: whole")
        << QByteArray("GET") << false << with(resume, "If-Range", "{new}x") << 200 << kNewBytes;
    QTest::newRow("resumed with the current ETag in a list: whole")
        << QByteArray("GET") << false << with(resume, "If-Range", "{new}, \"other\"") << 200
        << kNewBytes;
    QTest::newRow("resumed with the date, never replaced: the rest")
        << QByteArray("GET") << false << with(resume, "If-Range", "{date}") << 206 << tail;
    QTest::newRow("resumed with the date, replaced: whole")
        << QByteArray("GET") << true << with(resume, "If-Range", "{date}") << 200 << kNewBytes;
    QTest::newRow("resumed with another date: whole")
        << QByteArray("GET") << false << with(resume, "If-Range", "Sun, 06 Nov 1994 08:49:37 GMT")
        << 200 << kNewBytes;
    QTest::newRow("if-match current")
        << QByteArray("GET") << true << Headers{{"If-Match", "{new}"}} << 200 << kNewBytes;
    QTest::newRow("if-match in a list")
        << QByteArray("GET") << true << Headers{{"If-Match", "\"other\", {new}"}} << 200
        << kNewBytes;
    QTest::newRow("if-match any") << QByteArray("GET") << true << Headers{{"If-Match", "*"}} << 200
                                  << kNewBytes;
    QTest::newRow("if-match old") << QByteArray("GET") << true << Headers{{"If-Match", "{old}"}}
                                  << 412 << QByteArray();
    QTest::newRow("if-match weak, compared strongly")
        << QByteArray("GET") << false << Headers{{"If-Match", "W/{new}"}} << 412 << QByteArray();
    QTest::newRow("if-match old, ranged")
        << QByteArray("GET") << true << with(resume, "If-Match", "{old}") << 412 << QByteArray();
    QTest::newRow("if-none-match current")
        << QByteArray("GET") << false << Headers{{"If-None-Match", "{new}"}} << 304 << QByteArray();
    QTest::newRow("if-none-match weak, compared weakly")
        << QByteArray("GET") << false << Headers{{"If-None-Match", "W/{new}"}} << 304
        << QByteArray();
    QTest::newRow("if-none-match in a list")
        << QByteArray("GET") << true << Headers{{"If-None-Match", "{old}, {new}"}} << 304
        << QByteArray();
    QTest::newRow("if-none-match any")
        << QByteArray("GET") << false << Headers{{"If-None-Match", "*"}} << 304 << QByteArray();
    QTest::newRow("if-none-match old")
        << QByteArray("GET") << true << Headers{{"If-None-Match", "{old}"}} << 200 << kNewBytes;
    QTest::newRow("if-none-match current, head")
        << QByteArray("HEAD") << false << Headers{{"If-None-Match", "{new}"}} << 304
        << QByteArray();
    QTest::newRow("if-match fails before if-none-match")
        << QByteArray("GET") << true << Headers{{"If-Match", "{old}"}, {"If-None-Match", "{old}"}}
        << 412 << QByteArray();
}

// A resumed download of an object that changed gets the new object whole, never a tail of it
// after the client's old head; If-Match and If-None-Match answer 412 and 304 as HTTP says.
void TstServerStorageDownloads::conditionsNameTheObjectAsItIsNow()
{
    QFETCH(QByteArray, method);
    QFETCH(bool, replaced);
    QFETCH(Headers, headers);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const QString name = m_alice.userId + u"/conditions/"_s + newId() + u".txt"_s;
    if (replaced)
        QCOMPARE(upload(name, kOldBytes).status, 200);
    QCOMPARE(upload(name, kNewBytes).status, 200);
    const Headers bearer{{"Authorization", "Bearer " + m_alice.accessToken.toUtf8()}};
    const TestReply plain = testRequest("GET", objectUrl(name), {}, bearer);
    QCOMPARE(plain.body, kNewBytes);
    const QByteArray date = plain.header("Last-Modified");
    QVERIFY(!date.isEmpty());
    QCOMPARE(plain.header("ETag"), quotedMd5(kNewBytes));

    Headers sent = bearer;
    for (auto [field, value] : headers) {
        value.replace("{old}", quotedMd5(kOldBytes))
            .replace("{new}", quotedMd5(kNewBytes))
            .replace("{date}", date);
        sent.append({field, value});
    }
    const TestReply r = testRequest(method, objectUrl(name), {}, sent);
    QCOMPARE(r.status, status);
    if (status == 412) {
        QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"412"_s);
        return;
    }
    QCOMPARE(r.body, method == "HEAD" ? QByteArray() : body);
    QCOMPARE(r.header("ETag"), quotedMd5(kNewBytes));
    QCOMPARE(r.header("Last-Modified"), date);
    if (status == 206)
        QCOMPARE(r.header("Content-Range"), "bytes 5-19/20");
    else
        QVERIFY(r.header("Content-Range").isEmpty());
}

void TstServerStorageDownloads::aRepeatedIfRangeResumesNothing_data()
{
    QTest::addColumn<QByteArrayList>("validators");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("one field: the rest") << QByteArrayList{"{new}"} << QByteArray("206");
    QTest::newRow("the current tag twice: whole")
        << QByteArrayList{"{new}", "{new}"} << QByteArray("200");
    QTest::newRow("the current tag, then another: whole")
        << QByteArrayList{"{new}", "\"other\""} << QByteArray("200");
}

// If-Range holds one validator; sent as two fields it is a list, which names no version, so
// the download starts over rather than join a tail to what the client holds.
void TstServerStorageDownloads::aRepeatedIfRangeResumesNothing()
{
    QFETCH(QByteArrayList, validators);
    QFETCH(QByteArray, status);
    const QString name = m_alice.userId + u"/repeated/"_s + newId() + u".txt"_s;
    QCOMPARE(upload(name, kNewBytes).status, 200);
    QByteArray request = "GET " + QUrl(objectUrl(name)).path(QUrl::FullyEncoded).toUtf8()
                         + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                         + "Authorization: Bearer " + m_alice.accessToken.toUtf8()
                         + "\r\nRange: bytes=5-\r\n";
    for (QByteArray v : validators)
        request += "If-Range: " + v.replace("{new}", quotedMd5(kNewBytes)) + "\r\n";
    request += "\r\n";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(request);
    QByteArray reply;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        reply += socket.readAll();
    reply += socket.readAll();
    const QByteArray statusLine = "HTTP/1.1 " + status + ' ';
    QVERIFY2(reply.startsWith(statusLine), reply.constData());
    QVERIFY(reply.endsWith(status == "206" ? kNewBytes.mid(5) : kNewBytes));
}

// An object deleted and uploaded anew within one second has the first one's Last-Modified: a
// download resumed with that date gets the new object whole, never the old head and a new tail.
void TstServerStorageDownloads::aDateNeverJoinsTwoObjects()
{
    const Headers bearer{{"Authorization", "Bearer " + m_alice.accessToken.toUtf8()}};
    const QString remove = m_server.url() + u"/storage/v1/object/studio-files/"_s;
    // Loopback does the three steps in milliseconds; a try that straddles a second boundary
    // is made again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString name = m_alice.userId + u"/reused/"_s + newId() + u".txt"_s;
        QCOMPARE(upload(name, kNewBytes.left(10)).status, 200);
        const TestReply first = testRequest("GET", objectUrl(name), {}, bearer);
        QCOMPARE(first.body, kNewBytes.left(10));
        QCOMPARE(testRequest("DELETE", remove + name, {}, bearer).status, 200);
        QCOMPARE(upload(name, kNewBytes).status, 200);
        Headers resume = bearer;
        resume.append(std::pair<QByteArray, QByteArray>("Range", "bytes=5-"));
        resume.append(std::pair<QByteArray, QByteArray>("If-Range", first.header("Last-Modified")));
        const TestReply resumed = testRequest("GET", objectUrl(name), {}, resume);
        if (resumed.header("Last-Modified") != first.header("Last-Modified"))
            continue;
        QCOMPARE(resumed.status, 200);
        QCOMPARE(resumed.body, kNewBytes);
        QVERIFY(resumed.header("Content-Range").isEmpty());
        return;
    }
    QFAIL("no try fitted in one second");
}

// At the open-file limit an object that is there answers 503 with Retry-After, so a client
// tries again rather than take it for deleted; an object that is not there is still missing,
// and once files can be opened again the object is served.
void TstServerStorageDownloads::anObjectThatCannotBeOpenedIsNotMissing()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens a pipe of its own to check memory, which fails at the limit.
    QSKIP("a sanitized server cannot run at its open-file limit");
#endif
    TestServer server;
    QVERIFY(server.start());
    const auto dan = server.signUp(u"dan@example.com"_s, u"dan-pass"_s);
    QVERIFY(dan);
    const QByteArray target =
        "/storage/v1/object/authenticated/studio-files/" + dan->userId.toUtf8();
    const TestReply uploaded = testRequest(
        "POST", server.url() + u"/storage/v1/object/studio-files/"_s + dan->userId + u"/held.txt"_s,
        kNewBytes,
        {{"Authorization", "Bearer " + dan->accessToken.toUtf8()}, {"Content-Type", "text/plain"}});
    QCOMPARE(uploaded.status, 200);
    auto get = [&](const QByteArray& file) -> QByteArray {
        return "GET " + target + '/' + file + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
               + dan->accessToken.toUtf8() + "\r\n\r\n";
    };
    // The connection is taken before the limit, so the requests need no new descriptor.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(get("missing.txt"));
    QCOMPARE(object(readReply(socket)).value(u"code"_s).toString(), u"NoSuchKey"_s);

    rlimit original{};
    QCOMPARE(::prlimit(pid_t(server.processId()), RLIMIT_NOFILE, nullptr, &original), 0);
    rlimit lowered = original;
    lowered.rlim_cur = rlim_t(lowestFreeDescriptor(server.processId()));
    QCOMPARE(::prlimit(pid_t(server.processId()), RLIMIT_NOFILE, &lowered, nullptr), 0);

    socket.write(get("held.txt"));
    const TestReply busy = readReply(socket);
    QCOMPARE(busy.status, 503);
    QCOMPARE(busy.header("Retry-After"), QByteArray("1"));
    QCOMPARE(object(busy).value(u"statusCode"_s).toString(), u"503"_s);
    socket.write(get("missing.txt"));
    QCOMPARE(object(readReply(socket)).value(u"code"_s).toString(), u"NoSuchKey"_s);

    QCOMPARE(::prlimit(pid_t(server.processId()), RLIMIT_NOFILE, &original, nullptr), 0);
    socket.write(get("held.txt"));
    const TestReply served = readReply(socket);
    QCOMPARE(served.status, 200);
    QCOMPARE(served.body, kNewBytes);
}

WORKLOOM_TEST_GUILESS_MAIN(TstServerStorageDownloads)
#include "tst_server_storage_downloads.moc"
