/*
 * Sends chat requests through WrenService::sendMessage to a local test server and checks what
 * comes back as a parsed reply or as an error. A test writes the server's answer into a script
 * file, then calls send(), which builds a RequestSnapshot and waits for the coroutine to end. One
 * server and one signed-up user, made in initTestCase(), serve all the tests. Overrides of network
 * state and timeout are static settings, so cleanup() clears them after each test.
 */
#include "TestMain.h"
#include "TestServer.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenNetworkPath.h"
#include "assistant/WrenService.h"
#include "backend/SupabaseManager.h"
#include "models/Uuid.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace WrenService;

namespace {

// QJsonDocument wraps arrays and objects through separate constructors, hence the choice. A value
// that is neither comes out as an empty object.
QByteArray jsonText(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Answers a request with this status and raw body. The reply cases use "x" for `contains`, which
// is also the text they send.
QJsonObject rule(const QString& contains, int status, const QString& body)
{
    return {{u"contains"_s, contains}, {u"status"_s, status}, {u"body"_s, body}};
}

} // namespace

class TestWrenTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void requestBody();
    void replies_data();
    void replies();
    void offlineSendsNothing();
    void timeout();
    void snapshotTokenIsSent();
    void unreachableServer();

private:
    // Leaving the token out sends the signed-up user's own token.
    SendResult send(const QString& userText, const QString& token = {});
    void writeScript(const QJsonArray& rules);
    int loggedRequests() const;

    TestServer m_server;
    TestUser m_user;
    FixedClock m_clock{*Date::fromWireText(u"2025-03-04T10:00:00Z")};
};

// The server must be running before the sign-up, and the base URL and key must be set before the
// first send.
void TestWrenTransport::initTestCase()
{
    QVERIFY(m_server.start());
    const std::optional<TestUser> user =
        m_server.signUp(u"transport@example.test"_s, u"pass-word-9"_s);
    QVERIFY(user);
    m_user = *user;
    SupabaseManager::setBaseURLForTesting(m_server.url());
    SupabaseManager::setApiKeyForTesting(m_server.anonKey());
}

// Runs after a failed test as well, so a forced offline state or a short timeout cannot reach the
// next one.
void TestWrenTransport::cleanup()
{
    WrenNetworkPath::setOnlineForTesting(std::nullopt);
    setRequestTimeoutForTesting(std::nullopt);
}

void TestWrenTransport::writeScript(const QJsonArray& rules)
{
    // The file is flushed and closed when it goes out of scope, so the whole script is on disk
    // before the caller sends.
    QFile file(m_server.dataDir() + u"/wren_script.json");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(jsonText(rules));
}

// The log covers the whole run of the server, so compare counts from before and after rather than
// against a fixed number. A log that cannot be opened counts as no requests.
int TestWrenTransport::loggedRequests() const
{
    QFile log(m_server.dataDir() + u"/server.log");
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count("wren--chat: POST"));
}

SendResult TestWrenTransport::send(const QString& userText, const QString& token)
{
    // The test is for a null token, not an empty one: an empty but non-null string would be sent
    // as it is.
    const RequestSnapshot snapshot{
        *Uuid::fromText(m_user.userId), token.isNull() ? m_user.accessToken : token,
        encodeChatRequest({{u"system"_s, u"rules"_s}, {u"user"_s, userText}})};
    // Runs an event loop until the coroutine has finished, so the tests can read as straight-line
    // code.
    return QCoro::waitFor(sendMessage(snapshot, WrenCalendar(m_clock)));
}

void TestWrenTransport::requestBody()
{
    const QByteArray body =
        encodeChatRequest({{u"system"_s, u"S"_s}, {u"user"_s, u"hi"_s}, {u"assistant"_s, u"yo"_s}});
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    // QJsonObject::keys() is sorted, so the list is alphabetical, and one key more or less fails.
    // The extra parentheses keep the list's commas from splitting the macro's arguments.
    QCOMPARE(request.keys(),
             (QStringList{u"max_tokens"_s, u"messages"_s, u"model"_s, u"temperature"_s}));
    QCOMPARE(request.value(u"model"_s).toString(), u"gpt-4o-mini"_s);
    // Searched in the raw bytes, which also fixes the compact form with no space after the colon.
    QVERIFY(body.contains("\"max_tokens\":1500"));
    QCOMPARE(request.value(u"temperature"_s).toDouble(), 0.7);
    const QJsonArray messages = request.value(u"messages"_s).toArray();
    QCOMPARE(messages.size(), 3);
    QCOMPARE(messages.at(2).toObject(),
             (QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, u"yo"_s}}));
}

// Each row scripts one answer. Here a 200 with readable text succeeds even when it holds no usable
// choice, since the body itself then becomes the message; the other statuses, and a 200 that
// cannot be decoded, give an error.
void TestWrenTransport::replies_data()
{
    QTest::addColumn<QJsonObject>("scriptRule");
    QTest::addColumn<bool>("succeeds");
    // The parsed message on success, the error's description otherwise.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("actionCount");

    const QString choices =
        u"{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":\"One\"}},"
        u"{\"message\":{\"role\":\"assistant\",\"content\":\"Two\"}}]}"_s;
    QTest::newRow("first of several choices")
        << rule(u"x"_s, 200, choices) << true << u"One"_s << 0;
    QTest::newRow("empty choices: the body is the text")
        << rule(u"x"_s, 200, u"{\"choices\":[]}"_s) << true << u"{\"choices\":[]}"_s << 0;
    const QString nullContent =
        u"{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":null}}]}"_s;
    QTest::newRow("null content: the body is the text")
        << rule(u"x"_s, 200, nullContent) << true << nullContent << 0;
    QTest::newRow("empty body") << rule(u"x"_s, 200, QString()) << true << QString() << 0;
    // The tag is taken out of the text along with the space before it, and counted as one action.
    QTest::newRow("plain text with a tag")
        << rule(u"x"_s, 200, u"Done. [CREATE_TASK: Call Bolt]"_s) << true << u"Done."_s << 1;
    QTest::newRow("429 whatever the body says")
        << rule(u"x"_s, 429, u"slow down"_s) << false
        << u"Too many requests. Wait a moment and try again."_s << 0;
    QTest::newRow("503 with a text body")
        << rule(u"x"_s, 503, u"overloaded"_s) << false << u"Server error: overloaded"_s << 0;
    // The byte 0xC3 must be followed by a continuation byte and 0x28 is not one. A JSON string
    // cannot carry such bytes, so the body travels as Base64.
    QTest::newRow("500 with a body that is not UTF-8")
        << QJsonObject{{u"contains"_s, u"x"_s},
                       {u"status"_s, 500},
                       {u"body_base64"_s, QString::fromLatin1(QByteArray("\xc3\x28").toBase64())}}
        << false << u"Server error: Unknown error"_s << 0;
    QTest::newRow("401 body as it is")
        << rule(u"x"_s, 401, u"{\"error\":\"nope\"}"_s) << false << u"{\"error\":\"nope\"}"_s << 0;
    QTest::newRow("404 body as it is")
        << rule(u"x"_s, 404, u"missing"_s) << false << u"missing"_s << 0;
    QTest::newRow("200 body that is not UTF-8")
        << QJsonObject{{u"contains"_s, u"x"_s},
                       {u"status"_s, 200},
                       {u"body_base64"_s, QString::fromLatin1(QByteArray("\xff").toBase64())}}
        << false << u"No response from Wren"_s << 0;
}

void TestWrenTransport::replies()
{
    QFETCH(QJsonObject, scriptRule);
    QFETCH(bool, succeeds);
    QFETCH(QString, text);
    QFETCH(int, actionCount);

    writeScript({scriptRule});
    const SendResult result = send(u"x"_s);
    // Compared first, because a value may be read only on success and an error only on failure.
    QCOMPARE(result.hasValue(), succeeds);
    if (succeeds) {
        QCOMPARE(result->message, text);
        QCOMPARE(result->actions.size(), actionCount);
    } else {
        QCOMPARE(result.error().description(), text);
    }
}

void TestWrenTransport::offlineSendsNothing()
{
    writeScript({});
    const int before = loggedRequests();
    WrenNetworkPath::setOnlineForTesting(false);
    const SendResult result = send(u"hello"_s);
    QVERIFY(!result);
    QCOMPARE(result.error(), WrenError::offline());
    QCOMPARE(result.error().description(),
             u"You're offline. Connect to the internet to chat with Wren."_s);
    // An unchanged count shows that the request was stopped before it reached the server.
    QCOMPARE(loggedRequests(), before);
}

void TestWrenTransport::timeout()
{
    // The answer is held for 1500 ms against a limit of 300 ms. Only a text containing "slow"
    // meets the delay, so the second send below is not held by this rule itself.
    writeScript({QJsonObject{
        {u"contains"_s, u"slow"_s}, {u"delay_ms"_s, 1500}, {u"content"_s, u"late"_s}}});
    setRequestTimeoutForTesting(300);
    const SendResult result = send(u"slow"_s);
    QVERIFY(!result);
    QCOMPARE(result.error().description(), u"Request timed out. Try again."_s);
    // The server answers one request at a time: this answer comes once the held one is done,
    // so the next test finds it free.
    setRequestTimeoutForTesting(std::nullopt);
    QVERIFY(send(u"after the held one"_s));
}

void TestWrenTransport::snapshotTokenIsSent()
{
    writeScript({});
    // The session holds a valid token, but the snapshot's own (forged) token is what goes out.
    SupabaseManager::setAccessToken(m_user.accessToken);
    const SendResult result = send(u"hi"_s, u"not.a.token"_s);
    // Cleared before the first check, because a failing QVERIFY leaves the function at once and
    // cleanup() does not reset the token.
    SupabaseManager::setAccessToken(std::nullopt);
    QVERIFY(!result);
    QCOMPARE(result.error().kind(), WrenError::Kind::requestFailed);
    // This rejection shows which token went out: the valid session token would not have drawn it.
    QVERIFY(result.error().description().contains(u"Invalid JWT"_s));
}

void TestWrenTransport::unreachableServer()
{
    m_server.stop();
    const SendResult result = send(u"hi"_s);
    // Restarted before the result is checked, so a failed check does not leave the server down.
    QVERIFY(m_server.restart());
    QVERIFY(!result);
    QCOMPARE(result.error().kind(), WrenError::Kind::requestFailed);
    // The wording comes from the network layer and may differ between systems, so it is only
    // required not to be empty.
    QVERIFY(!result.error().description().isEmpty());
}

WORKLOOM_TEST_GUILESS_MAIN(TestWrenTransport)
#include "tst_wrentransport.moc"
