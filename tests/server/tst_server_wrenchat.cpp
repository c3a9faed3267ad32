#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;
using namespace ServerTest;

class TestServerWrenChat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void refusals_data();
    void refusals();
    void defaultReply();
    void scriptedReplies_data();
    void scriptedReplies();
    void logHasNoCredentials();
    void offlineReaderKeepsPace_data();
    void offlineReaderKeepsPace();
    void unreachableModelNamedWithoutCredentials();

private:
    TestReply chat(const QByteArray& body, const QString& token) const;
    void writeScript(const QJsonArray& rules) const;

    TestServer m_server;
    TestUser m_user;
};

void TestServerWrenChat::initTestCase()
{
    QVERIFY(m_server.start());
    const std::optional<TestUser> user =
        m_server.signUp(u"wren@example.test"_s, u"secret-pass-1"_s);
    QVERIFY(user);
    m_user = *user;
}

TestReply TestServerWrenChat::chat(const QByteArray& body, const QString& token) const
{
    return testRequest("POST", m_server.url() + u"/functions/v1/wren--chat", body,
                       auth(m_server, token));
}

void TestServerWrenChat::writeScript(const QJsonArray& rules) const
{
    QFile file(m_server.dataDir() + u"/wren_script.json");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json(rules));
}

void TestServerWrenChat::refusals_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status");

    const QByteArray good = chatBody({turn(u"system"_s, u"s"_s), turn(u"user"_s, u"hi"_s)});
    QTest::newRow("no token") << QByteArray("POST") << good << QString() << 401;
    QTest::newRow("anon key as token") << QByteArray("POST") << good << u"anon"_s << 401;
    QTest::newRow("forged token") << QByteArray("POST") << good << u"a.b.c"_s << 401;
    QTest::newRow("GET") << QByteArray("GET") << QByteArray() << u"user"_s << 405;
    QTest::newRow("not JSON") << QByteArray("POST") << QByteArray("{") << u"user"_s << 400;
    QTest::newRow("no messages") << QByteArray("POST") << chatBody({}) << u"user"_s << 400;
    QTest::newRow("unknown role") << QByteArray("POST") << chatBody({turn(u"tool"_s, u"x"_s)})
                                  << u"user"_s << 400;
    QTest::newRow("no user turn") << QByteArray("POST") << chatBody({turn(u"system"_s, u"x"_s)})
                                  << u"user"_s << 400;
    QTest::newRow("content not a string")
        << QByteArray("POST")
        << chatBody({QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, QJsonArray{}}}})
        << u"user"_s << 400;
    QTest::newRow("max_tokens not an integer")
        << QByteArray("POST")
        << json(QJsonObject{{u"model"_s, u"m"_s},
                            {u"messages"_s, QJsonArray{turn(u"user"_s, u"x"_s)}},
                            {u"max_tokens"_s, 1.5},
                            {u"temperature"_s, 0.7}})
        << u"user"_s << 400;
}

void TestServerWrenChat::refusals()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(QString, token);
    QFETCH(int, status);
    const QString bearer = token == u"user"   ? m_user.accessToken
                           : token == u"anon" ? m_server.anonKey()
                                              : token;
    const TestReply reply = testRequest(method, m_server.url() + u"/functions/v1/wren--chat", body,
                                        auth(m_server, bearer));
    QCOMPARE(reply.status, status);
}

void TestServerWrenChat::defaultReply()
{
    writeScript({});
    const TestReply reply = chat(chatBody({turn(u"system"_s, u"s"_s), turn(u"user"_s, u"hello"_s)}),
                                 m_user.accessToken);
    QCOMPARE(reply.status, 200);
    const QJsonObject message =
        object(reply).value(u"choices"_s).toArray().at(0).toObject().value(u"message"_s).toObject();
    QCOMPARE(message.value(u"role"_s).toString(), u"assistant"_s);
    QVERIFY(
        message.value(u"content"_s)
            .toString()
            .startsWith(
                u"I'm working without a language model, so I can only follow short commands"_s));
}

void TestServerWrenChat::scriptedReplies_data()
{
    QTest::addColumn<QString>("lastUser");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QByteArray>("rawBody");

    QTest::newRow("contains, chat shape")
        << u"please invoice acme"_s << 200 << u"Invoice made"_s << QByteArray();
    QTest::newRow("regex, raw body with status")
        << u"order 42 now"_s << 503 << QString() << QByteArray("overloaded");
    QTest::newRow("base64 body") << u"bytes please"_s << 500 << QString()
                                 << QByteArray("\xff\xfe", 2);
    QTest::newRow("only the last user turn counts")
        << u"something else"_s << 200 << u"fallback"_s << QByteArray();
}

void TestServerWrenChat::scriptedReplies()
{
    QFETCH(QString, lastUser);
    QFETCH(int, status);
    QFETCH(QString, content);
    QFETCH(QByteArray, rawBody);

    writeScript(
        {QJsonObject{{u"contains"_s, u"invoice"_s}, {u"content"_s, u"Invoice made"_s}},
         QJsonObject{
             {u"regex"_s, u"order \\d+"_s}, {u"status"_s, 503}, {u"body"_s, u"overloaded"_s}},
         QJsonObject{{u"contains"_s, u"bytes"_s},
                     {u"status"_s, 500},
                     {u"body_base64"_s, QString::fromLatin1(QByteArray("\xff\xfe", 2).toBase64())}},
         QJsonObject{{u"content"_s, u"fallback"_s}}});
    // An earlier user turn that would match a rule is not looked at.
    const TestReply reply =
        chat(chatBody({turn(u"user"_s, u"invoice"_s), turn(u"assistant"_s, u"ok"_s),
                       turn(u"user"_s, lastUser)}),
             m_user.accessToken);
    QCOMPARE(reply.status, status);
    if (rawBody.isNull())
        QCOMPARE(replyContent(reply), content);
    else
        QCOMPARE(reply.body, rawBody);
}

void TestServerWrenChat::logHasNoCredentials()
{
    chat(chatBody({turn(u"user"_s, u"log me"_s)}), m_user.accessToken);
    QFile log(m_server.dataDir() + u"/server.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    const QByteArray line = "wren--chat: POST user=" + m_user.userId.toUtf8();
    QVERIFY(text.contains(line));
    QVERIFY(text.contains("authorization=[redacted]"));
    QVERIFY(!text.contains(m_user.accessToken.toUtf8()));
    QVERIFY(!text.contains(m_server.anonKey().toUtf8()));
}

// The reader shares the server's one request thread, so a long message must cost time in
// proportion to its length, not its square: bench_server measures that, 4 KB against 64 KB.
// Here: past the length of one command a message is a conversation, answered as such whatever
// its length or its marks, and well inside a deadline however large.
void TestServerWrenChat::offlineReaderKeepsPace_data()
{
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("end");
    QTest::newRow("dots") << QString() << u"."_s << u"x"_s;
    QTest::newRow("exclamation marks") << QString() << u"!"_s << u"x"_s;
    QTest::newRow("courtesies") << u"please "_s << u", please"_s << u"x"_s;
    QTest::newRow("an address-like word") << u"add a client "_s << u"a."_s << u"@x"_s;
}

void TestServerWrenChat::offlineReaderKeepsPace()
{
    QFETCH(QString, lead);
    QFETCH(QString, fill);
    QFETCH(QString, end);
    writeScript({});
    const auto body = [&](qsizetype size) {
        QString text = lead;
        while (text.size() < size)
            text += fill;
        return chatBody({turn(u"user"_s, text + end)});
    };
    const TestReply conversation =
        chat(chatBody({turn(u"user"_s, u"hello"_s)}), m_user.accessToken);
    QCOMPARE(conversation.status, 200);
    for (const qsizetype size : {qsizetype(400), qsizetype(4 * 1024), qsizetype(256 * 1024)}) {
        // A reader in linear time answers 256 KB in tens of milliseconds, one in quadratic
        // time in a minute; the deadline is far from both.
        const TestReply reply = testRequest("POST", m_server.url() + u"/functions/v1/wren--chat",
                                            body(size), auth(m_server, m_user.accessToken), 5000);
        QCOMPARE(reply.status, 200);
        QCOMPARE(replyContent(reply), replyContent(conversation));
    }
}

// An address with a user name and password in it is named by host and port only.
void TestServerWrenChat::unreachableModelNamedWithoutCredentials()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TestServer server;
    QVERIFY(server.start(
        {}, 0,
        {u"--chat-url"_s,
         u"http://wren-user:hunter2-secret@127.0.0.1:%1/v1/chat/completions"_s.arg(port)}));
    const std::optional<TestUser> user =
        server.signUp(u"unreachable@example.test"_s, u"secret-pass-2"_s);
    QVERIFY(user);
    const TestReply reply =
        testRequest("POST", server.url() + u"/functions/v1/wren--chat",
                    chatBody({turn(u"user"_s, u"hello"_s)}), auth(server, user->accessToken));
    QCOMPARE(reply.status, 502);
    QCOMPARE(QString::fromUtf8(reply.body),
             u"Could not reach the language model at 127.0.0.1:%1."_s.arg(port));
    QFile log(server.dataDir() + u"/server.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(!text.contains("hunter2-secret"));
    QVERIFY(!text.contains("wren-user"));
}

WORKLOOM_TEST_GUILESS_MAIN(TestServerWrenChat)
#include "tst_server_wrenchat.moc"
