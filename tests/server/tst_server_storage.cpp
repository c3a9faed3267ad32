// Black-box tests of workloom-server's storage bucket and HTTP framing over real sockets.
#include "TestMain.h"
#include "ServerTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace ServerTest;

class TstServerStorage final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadDownloadDelete();
    void ownersAreIsolated();
    void pathsStayInTheOwnersFolder_data();
    void pathsStayInTheOwnersFolder();
    void linksCannotLeaveTheBucket();
    void sizeLimit();
    void credentials();
    void malformedHttp_data();
    void malformedHttp();

private:
    TestReply upload(const TestUser& who, const QString& name, const QByteArray& bytes, bool upsert = true,
                     const QByteArray& type = "application/pdf");
    TestReply download(const QString& token, const QString& name);
    QByteArray raw(const QByteArray& request);
    QString objectUrl(const QString& name) const;

    TestServer m_server;
    TestUser m_alice;
    TestUser m_bob;
};

void TstServerStorage::initTestCase()
{
    QVERIFY(m_server.start());
    auto alice = m_server.signUp(u"alice@example.com"_s, u"alice-pass"_s);
    auto bob = m_server.signUp(u"bob@example.com"_s, u"bob-pass"_s);
    QVERIFY(alice && bob);
    m_alice = *alice;
    m_bob = *bob;
}

QString TstServerStorage::objectUrl(const QString& name) const
{
    return m_server.url() + u"/storage/v1/object/studio-files/"
        + QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
}

TestReply TstServerStorage::upload(const TestUser& who, const QString& name, const QByteArray& bytes,
                                   bool upsert, const QByteArray& type)
{
    Headers h{{"apikey", m_server.anonKey().toUtf8()}, {"Authorization", "Bearer " + who.accessToken.toUtf8()},
              {"Content-Type", type}};
    if (upsert)
        h.append(qMakePair(QByteArray("x-upsert"), QByteArray("true")));
    return testRequest("POST", objectUrl(name), bytes, h);
}

TestReply TstServerStorage::download(const QString& token, const QString& name)
{
    return testRequest("GET", m_server.url() + u"/storage/v1/object/authenticated/studio-files/"
                                  + QString::fromLatin1(QUrl::toPercentEncoding(name, "/")),
                       {}, {{"apikey", m_server.anonKey().toUtf8()}, {"Authorization", "Bearer " + token.toUtf8()}});
}

QByteArray TstServerStorage::raw(const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server.port());
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray reply;
    while (socket.waitForReadyRead(3000)) {
        reply += socket.readAll();
        if (reply.contains("\r\n\r\n"))
            break;
    }
    return reply;
}

void TstServerStorage::uploadDownloadDelete()
{
    const QString name = m_alice.userId + u"/" + newId().toLower() + u"/" + newId().toLower() + u"_Résumé -final-.pdf";
    TestReply r = upload(m_alice, name, "%PDF-1 first");
    QCOMPARE(r.status, 200);
    QCOMPARE(object(r).value(u"Key"_s).toString(), u"studio-files/"_s + name);
    QVERIFY(!object(r).value(u"Id"_s).toString().isEmpty());
    r = download(m_alice.accessToken, name);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("%PDF-1 first"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/pdf"));
    // Without x-upsert an existing object stays; with it the object is replaced.
    r = upload(m_alice, name, "other", false);
    QCOMPARE(r.status, 400);
    QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"409"_s);
    QCOMPARE(upload(m_alice, name, "%PDF-1 second").status, 200);
    QCOMPARE(download(m_alice.accessToken, name).body, QByteArray("%PDF-1 second"));

    r = testRequest("DELETE", m_server.url() + u"/storage/v1/object/studio-files",
                    json(QJsonObject{{u"prefixes"_s, QJsonArray{name, QString(m_alice.userId + u"/missing.pdf")}}}),
                    auth(m_server, m_alice.accessToken));
    QCOMPARE(r.status, 200);
    QCOMPARE(array(r).size(), 1);
    QCOMPARE(array(r).at(0).toObject().value(u"name"_s).toString(), name);
    r = download(m_alice.accessToken, name);
    QCOMPARE(r.status, 400);
    QCOMPARE(object(r).value(u"code"_s).toString(), u"NoSuchKey"_s);
}

void TstServerStorage::ownersAreIsolated()
{
    const QString name = m_alice.userId + u"/doc/secret.txt";
    QCOMPARE(upload(m_alice, name, "alice only").status, 200);
    TestReply r = download(m_bob.accessToken, name);
    QCOMPARE(object(r).value(u"code"_s).toString(), u"NoSuchKey"_s);
    QVERIFY(!r.body.contains("alice only"));
    r = upload(m_bob, name, "overwritten by bob");
    QCOMPARE(r.status, 400);
    QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"403"_s);
    r = testRequest("DELETE", m_server.url() + u"/storage/v1/object/studio-files",
                    json(QJsonObject{{u"prefixes"_s, QJsonArray{name}}}), auth(m_server, m_bob.accessToken));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("[]"));
    QCOMPARE(testRequest("DELETE", objectUrl(name), {}, auth(m_server, m_bob.accessToken)).status, 400);
    QCOMPARE(download(m_alice.accessToken, name).body, QByteArray("alice only"));
}

void TstServerStorage::pathsStayInTheOwnersFolder_data()
{
    QTest::addColumn<QByteArray>("path"); // as sent on the wire, after the bucket
    QTest::newRow("dot-dot") << QByteArray("{me}/../{other}/x.txt");
    QTest::newRow("encoded dot-dot") << QByteArray("{me}/%2e%2e/%2e%2e/%2e%2e/escape.txt");
    QTest::newRow("encoded slash dot-dot") << QByteArray("{me}%2F..%2F..%2Fescape.txt");
    QTest::newRow("absolute") << QByteArray("%2Fetc%2Fescape.txt");
    QTest::newRow("backslash") << QByteArray("{me}/..%5C..%5Cescape.txt");
    QTest::newRow("nul") << QByteArray("{me}/a%00.txt");
    QTest::newRow("empty segment") << QByteArray("{me}//x.txt");
    QTest::newRow("dot segment") << QByteArray("{me}/./x.txt");
    QTest::newRow("other owner") << QByteArray("{other}/x.txt");
    QTest::newRow("no folder") << QByteArray("x.txt");
}

void TstServerStorage::pathsStayInTheOwnersFolder()
{
    QFETCH(QByteArray, path);
    path.replace("{me}", m_alice.userId.toUtf8()).replace("{other}", m_bob.userId.toUtf8());
    // Raw requests, so no client library tidies the path first.
    const QByteArray reply = raw("POST /storage/v1/object/studio-files/" + path + " HTTP/1.1\r\nHost: x\r\n"
                                 "Authorization: Bearer " + m_alice.accessToken.toUtf8()
                                 + "\r\nx-upsert: true\r\nContent-Length: 4\r\nConnection: close\r\n\r\nevil");
    QVERIFY2(reply.startsWith("HTTP/1.1 400"), reply.constData());
    QVERIFY(reply.contains("\"statusCode\""));
    const QDir data(m_server.dataDir());
    QVERIFY(!QFile::exists(data.filePath(u"escape.txt"_s)));
    QVERIFY(!QFile::exists(data.filePath(u"storage/escape.txt"_s)));
    QVERIFY(!QFile::exists(data.filePath(u"storage/studio-files/"_s + m_bob.userId + u"/x.txt")));
}

void TstServerStorage::linksCannotLeaveTheBucket()
{
    QTemporaryDir outside;
    const QString folder = QDir(m_server.dataDir()).filePath(u"storage/studio-files/"_s + m_alice.userId);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::link(outside.path(), folder + u"/link"));
    const TestReply r = upload(m_alice, m_alice.userId + u"/link/planted.txt", "evil");
    QCOMPARE(r.status, 400);
    QVERIFY(!QFile::exists(outside.filePath(u"planted.txt"_s)));
}

void TstServerStorage::sizeLimit()
{
    const QString name = m_alice.userId + u"/big.bin";
    QCOMPARE(upload(m_alice, name, QByteArray(50 * 1024 * 1024, 'a'), true, "application/octet-stream").status, 200);
    const TestReply r = upload(m_alice, name, QByteArray(50 * 1024 * 1024 + 1, 'b'), true, "application/octet-stream");
    QCOMPARE(r.status, 400);
    QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"413"_s);
    QCOMPARE(download(m_alice.accessToken, name).body.left(1), QByteArray("a"));
}

void TstServerStorage::credentials()
{
    const QString name = m_alice.userId + u"/creds.txt";
    TestReply r = testRequest("POST", objectUrl(name), "x", {{"apikey", m_server.anonKey().toUtf8()}});
    QCOMPARE(object(r).value(u"statusCode"_s).toString(), u"403"_s);
    r = download(u"not.a.token"_s, name);
    QCOMPARE(r.status, 400);
    QCOMPARE(object(r).value(u"code"_s).toString(), u"AccessDenied"_s);
    r = testRequest("GET", m_server.url() + u"/storage/v1/object/authenticated/other-bucket/" + name, {},
                    auth(m_server, m_alice.accessToken));
    QCOMPARE(object(r).value(u"code"_s).toString(), u"NoSuchBucket"_s);
}

void TstServerStorage::malformedHttp_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("garbage") << QByteArray("NOT HTTP AT ALL\r\n\r\n") << QByteArray("400");
    QTest::newRow("bad version") << QByteArray("GET / HTTP/9.9\r\n\r\n") << QByteArray("505");
    QTest::newRow("chunked") << QByteArray("POST /rest/v1/clients HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << QByteArray("411");
    QTest::newRow("bad length") << QByteArray("POST /rest/v1/clients HTTP/1.1\r\nContent-Length: -4\r\n\r\n") << QByteArray("400");
    QTest::newRow("huge headers") << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(40000, 'x') + "\r\n\r\n") << QByteArray("431");
    QTest::newRow("unknown route") << QByteArray("GET /nowhere HTTP/1.1\r\nConnection: close\r\n\r\n") << QByteArray("404");
}

void TstServerStorage::malformedHttp()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    const QByteArray reply = raw(request);
    QVERIFY2(reply.startsWith(QByteArray("HTTP/1.1 " + status)), reply.left(80).constData());
    QVERIFY(m_server.isRunning());
}

WORKLOOM_TEST_GUILESS_MAIN(TstServerStorage)
#include "tst_server_storage.moc"
