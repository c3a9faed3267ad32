/*
 * Sends chat messages through the app's client code to a local test backend, which passes them on
 * to a small HTTP server playing the language model, and checks what arrives at either end. The
 * backend gets the model's address, key, timeout and rate once, at its start, while a test sets
 * the model's answer before it calls send(). The model's server runs on the same thread as the
 * tests, so it can answer only while send() waits in the event loop. Requests are counted per
 * user, so a new user signs up before every test function and table row.
 */
#include "TestMain.h"
#include "TestServer.h"
#include "assistant/WrenCalendar.h"
#include "assistant/WrenNetworkPath.h"
#include "assistant/WrenService.h"
#include "backend/SupabaseManager.h"
#include "models/Uuid.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace WrenService;

namespace {

// forwardsTheRequest() looks for this in the header the model receives, and keyNeverLogged() makes
// sure that the log holds neither the whole of it nor its beginning.
const QByteArray chatKey = "sk-test-5f1c0ffee-secret";

// A chat-completions server on loopback that answers what the test sets and keeps what it
// was sent.
class ChatStandIn final : public QObject
{
public:
    // Left as it is, an answer is a 200 with an empty body, sent without delay.
    struct Reply
    {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
    };

    ChatStandIn()
    {
        // No port is named, so the system picks a free one. url() can tell it only after this
        // call, which is why listening starts in the constructor.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Taking connections until none is pending serves both of two that arrive close
            // together.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QString url() const
    {
        return u"http://127.0.0.1:%1/v1/chat/completions"_s.arg(m_server.serverPort());
    }

    // Stays in place until it is changed, so one setting answers several requests, as in
    // rateLimit().
    Reply reply;
    // Counts requests that arrived whole. It runs on from test to test, so tests compare it with
    // an earlier reading.
    int requests = 0;
    QByteArray path;
    QByteArray head; // request line and headers, names as sent
    QByteArray body;

private:
    // Gathers one request, keeps its parts for the tests, then answers and closes. The socket is
    // the context of its own connections, so the handlers end with it.
    void serve(QTcpSocket* socket)
    {
        // A request may come in several pieces. The handler holds this buffer by shared pointer,
        // so the bytes last from one call to the next and go when the handler does.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // The blank line ends the headers, and before it is there the length of the body
            // cannot be read.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray requestHead = buffer->left(end);
            qsizetype length = 0;
            // HTTP ignores the case of header names, so the line is lowered first.
            // "content-length:" has 15 characters, hence mid(15), and trimmed() also drops the
            // carriage return left by splitting at the line feed. Without the header the length
            // stays 0.
            for (const QByteArray& line : requestHead.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // The 4 is the size of the blank line's two breaks. With 200 bytes of headers and a
            // body of 50, the request is whole at 254 bytes.
            if (buffer->size() < end + 4 + length)
                return;
            ++requests;
            head = requestHead;
            // A request line is method, path and version with spaces between, so piece 1 is the
            // path.
            path = requestHead.split(' ').value(1);
            body = buffer->mid(end + 4, length);
            buffer->clear();
            // Copied now, so that a test setting the next reply does not alter an answer still
            // waiting for its delay.
            const Reply answer = reply;
            // The backend may hang up before a slow answer is due. The guard is null once the
            // socket is gone, and the answer is then dropped.
            const QPointer<QTcpSocket> guard(socket);
            // Even a delay of 0 goes through the event loop, so the answer is written after this
            // handler has returned.
            QTimer::singleShot(answer.delayMs, socket, [guard, answer] {
                if (!guard)
                    return;
                guard->write("HTTP/1.1 " + QByteArray::number(answer.status)
                             + " X\r\nContent-Type: application/json\r\nConnection: close\r\n"
                             + "Content-Length: " + QByteArray::number(answer.body.size())
                             + "\r\n\r\n" + answer.body);
                // Closes only after the bytes written above have gone out, so the answer is not
                // cut short.
                guard->disconnectFromHost();
            });
        });
        // Without this, finished sockets would stay until the server that owns them is destroyed.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
};

QByteArray completion(const QString& content)
{
    const QJsonObject message{{u"role"_s, u"assistant"_s}, {u"content"_s, content}};
    return QJsonDocument(
               QJsonObject{{u"choices"_s, QJsonArray{QJsonObject{{u"message"_s, message}}}}})
        .toJson(QJsonDocument::Compact);
}

// A completion whose message carries the model's tool calls, OpenAI style: each call's
// arguments as JSON text.
QByteArray toolCalls(const QJsonValue& content, const QList<std::pair<QString, QString>>& calls)
{
    QJsonArray list;
    for (const auto& call : calls) {
        QJsonObject function;
        function.insert(u"name"_s, call.first);
        // The arguments go in as a string and not as a nested object, so a row can also pass text
        // that is not JSON.
        function.insert(u"arguments"_s, call.second);
        QJsonObject toolCall;
        // The size is read before the append, so the ids run call_0, call_1 and so on.
        toolCall.insert(u"id"_s, QString(u"call_"_s + QString::number(list.size())));
        toolCall.insert(u"type"_s, u"function"_s);
        toolCall.insert(u"function"_s, function);
        list.append(toolCall);
    }
    // The content is any JSON value, so that a row can put null beside the calls.
    const QJsonObject message{
        {u"role"_s, u"assistant"_s}, {u"content"_s, content}, {u"tool_calls"_s, list}};
    return QJsonDocument(
               QJsonObject{{u"choices"_s, QJsonArray{QJsonObject{{u"message"_s, message}}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// The assistant through a language model the local backend forwards to.
class TestWrenModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void forwardsTheRequest();
    void repliesPassThrough_data();
    void repliesPassThrough();
    void failures_data();
    void failures();
    void requestSizeCap();
    void rateLimit();
    void keyNeverLogged();
    void plainHttpOnlyToLoopback_data();
    void plainHttpOnlyToLoopback();

private:
    SendResult send(const QString& userText);

    QTemporaryDir m_dir;
    // Declared before the backend and so destroyed after it: the model is there for as long as the
    // backend runs.
    ChatStandIn m_model;
    TestServer m_server;
    TestUser m_user;
    // Raised before each sign-up, which gives names like model1 and model2. The backend keeps its
    // users for the whole run, so a name cannot serve twice.
    int m_users = 0;
    FixedClock m_clock{*Date::fromWireText(u"2025-03-04T10:00:00Z")};
};

void TestWrenModel::initTestCase()
{
    QFile key(m_dir.filePath(u"chat.key"_s));
    QVERIFY(key.open(QIODevice::WriteOnly));
    // The line break is there on purpose: forwardsTheRequest() expects the header to carry the key
    // without it.
    key.write(chatKey + '\n');
    // The file must be closed before the backend starts, so that the whole key is on disk when it
    // is read.
    key.close();
    // The limits are small to keep the tests short: 2 seconds of waiting, which the "slow" row
    // exceeds, and 3 requests for a user, which rateLimit() uses up.
    QVERIFY(m_server.start({}, 0,
                           {u"--chat-url"_s, m_model.url(), u"--chat-model"_s, u"local-model"_s,
                            u"--chat-key-file"_s, key.fileName(), u"--chat-timeout"_s, u"2"_s,
                            u"--chat-rate"_s, u"3"_s}));
    SupabaseManager::setBaseURLForTesting(m_server.url());
    SupabaseManager::setApiKeyForTesting(m_server.anonKey());
}

void TestWrenModel::init()
{
    // A user of its own for every test, so the per-user rate stays out of the others' way.
    const std::optional<TestUser> user =
        m_server.signUp(u"model%1@example.test"_s.arg(++m_users), u"pass-word-7"_s);
    QVERIFY(user);
    m_user = *user;
    // The field still holds what the last row put there, so a good answer is set again.
    m_model.reply = {200, completion(u"Hello from the model"_s), 0};
    // Fixes the answer to whether there is a network, so the state of the machine does not decide
    // the tests. cleanup() lifts this again.
    WrenNetworkPath::setOnlineForTesting(true);
}

void TestWrenModel::cleanup()
{
    WrenNetworkPath::setOnlineForTesting(std::nullopt);
}

SendResult TestWrenModel::send(const QString& userText)
{
    // Packs the current user, the token and two messages, the system's first. The snapshot is a
    // named local, so it lives through the wait below, during which m_model gets to answer.
    const RequestSnapshot snapshot{
        *Uuid::fromText(m_user.userId), m_user.accessToken,
        encodeChatRequest({{u"system"_s, u"rules"_s}, {u"user"_s, userText}})};
    return QCoro::waitFor(sendMessage(snapshot, WrenCalendar(m_clock)));
}

void TestWrenModel::forwardsTheRequest()
{
    const int before = m_model.requests;
    const SendResult result = send(u"what's on today?"_s);
    QVERIFY(result.hasValue());
    QCOMPARE(result.value().message, u"Hello from the model"_s);
    // One more request and no other: the message is passed on once, without a second try.
    QCOMPARE(m_model.requests, before + 1);
    QCOMPARE(m_model.path, QByteArray("/v1/chat/completions"));
    QVERIFY(m_model.head.startsWith("POST "));
    // The breaks on both sides pin the whole line, so a stray break or extra text after the key
    // would fail. They also need another header to follow, because the kept head stops before the
    // closing blank line.
    QVERIFY(m_model.head.contains(QByteArray("\r\nAuthorization: Bearer " + chatKey + "\r\n")));
    QVERIFY(m_model.head.toLower().contains("\r\ncontent-type: application/json"));
    // The app's own credentials stay with the local backend.
    QVERIFY(!m_model.head.contains(m_user.accessToken.toUtf8()));
    QVERIFY(!m_model.head.contains(m_server.anonKey().toUtf8()));

    const QJsonObject sent = QJsonDocument::fromJson(m_model.body).object();
    // The name given to the backend at its start is the one that reaches the model.
    QCOMPARE(sent.value(u"model"_s).toString(), u"local-model"_s);
    QCOMPARE(sent.value(u"max_tokens"_s).toInt(), 1500);
    QCOMPARE(sent.value(u"temperature"_s).toDouble(), 0.7);
    const QJsonArray messages = sent.value(u"messages"_s).toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(1).toObject().value(u"content"_s).toString(), u"what's on today?"_s);
}

void TestWrenModel::repliesPassThrough_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("actions");
    // Has the shape of a call but is sent as the text of a message, so it has to be shown as it
    // stands and give no action.
    const QByteArray call =
        R"({"type":"function_call","calls":[{"name":"create_task","arguments":{"title":"Call Jo"}}],"message":"On it."})";
    // The tag in square brackets becomes one action and is cut out of the text, which leaves
    // "Done."
    QTest::newRow("tags in a completion")
        << completion(u"Done. [CREATE_TASK: Call Jo | tomorrow | | ]"_s) << u"Done."_s << 1;
    // Calls come from the model's tool calls alone: a message shaped as a call is text.
    QTest::newRow("function call in a completion is text")
        << completion(QString::fromUtf8(call)) << QString::fromUtf8(call) << 0;
    // Two calls give two actions, and the content is shown beside them.
    QTest::newRow("tool calls") << toolCalls(
        u"On it."_s, {{u"create_task"_s, uR"({"title":"Call Jo"})"_s},
                      {u"complete_task"_s, uR"({"titleFragment":"Pay VAT"})"_s}})
                                << u"On it."_s << 2;
    // Nulls read as absent, as the app reads them.
    QTest::newRow("tool calls without content, with nulls") << toolCalls(
        QJsonValue::Null, {{u"create_task"_s, uR"({"title":"Call Jo","dueDate":null})"_s}})
                                                            << u"Done."_s << 1;
    QTest::newRow("several choices, the first shown") << QByteArray(
        R"({"choices":[{"message":{"role":"assistant","content":"First"}},{"message":{"role":"assistant","content":"Second"}}]})")
                                                      << u"First"_s << 0;
}

void TestWrenModel::repliesPassThrough()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(int, actions);
    m_model.reply = {200, body, 0};
    const SendResult result = send(u"call jo"_s);
    // QVERIFY leaves the function when it fails, so value() is read only when there is one.
    QVERIFY(result.hasValue());
    QCOMPARE(result.value().message, message);
    QCOMPARE(result.value().actions.size(), actions);
}

void TestWrenModel::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("shown");
    // The model repeats the key in its error. The shown sentence has the status but none of that
    // body.
    QTest::newRow("key refused") << 401
                                 << QByteArray("{\"error\":\"Incorrect API key " + chatKey + "\"}")
                                 << 0
                                 << u"Server error: The language model refused its key (HTTP 401). "
                                    u"Check the key the local backend was started with."_s;
    // The wording equals that of the backend's own limit in rateLimit(), without "Server error" in
    // front, so both cases look alike to the user.
    QTest::newRow("rate limited") << 429 << QByteArray("{}") << 0
                                  << u"Too many requests. Wait a moment and try again."_s;
    QTest::newRow("model failed")
        << 500 << QByteArray("boom") << 0
        << u"Server error: The language model failed (HTTP 500). Try again in a moment."_s;
    QTest::newRow("redirect") << 302 << QByteArray() << 0
                              << u"Server error: The language model refused the request (HTTP "
                                 u"302)."_s;
    QTest::newRow("not json")
        << 200 << QByteArray("<html>hi</html>") << 0
        << u"Server error: The language model's reply was not a chat completion."_s;
    // Null content is refused here because no tool calls come with it; beside calls,
    // repliesPassThrough() accepts it.
    QTest::newRow("null content")
        << 200 << QByteArray(R"({"choices":[{"message":{"role":"assistant","content":null}}]})")
        << 0 << u"Server error: The language model's reply was not a chat completion."_s;
    // Replies the app would show as raw JSON: every choice and every call must decode.
    const QString unreadable =
        u"Server error: The language model's reply was not a chat completion."_s;
    // The first choice would be fine alone, but one bad choice after it refuses the whole reply.
    QTest::newRow("later choice with null content")
        << 200
        << QByteArray(
               R"({"choices":[{"message":{"role":"assistant","content":"Hi"}},{"message":{"role":"assistant","content":null}}]})")
        << 0 << unreadable;
    QTest::newRow("no choices") << 200 << QByteArray(R"({"choices":[]})") << 0 << unreadable;
    // Inside a completion this same object passes as plain text. As the whole body it has no
    // choices, so it is refused.
    QTest::newRow("a call object as the body, not a tool call")
        << 200
        << QByteArray(
               R"({"type":"function_call","calls":[{"name":"create_task","arguments":{"title":"Call Jo"}}],"message":"On it."})")
        << 0 << unreadable;
    QTest::newRow("tool call arguments that are not JSON")
        << 200 << toolCalls(u"Hi"_s, {{u"create_task"_s, u"title: Call Jo"_s}}) << 0 << unreadable;
    // The amount is the number 500 and not text. One such argument refuses the reply, whereas a
    // null argument is read as absent.
    QTest::newRow("tool call with a number argument")
        << 200
        << toolCalls(u"Hi"_s, {{u"create_invoice"_s, uR"({"clientName":"Jo","amount":500})"_s}})
        << 0 << unreadable;
    // Tool calls excuse null content on the first choice, but not on a later one.
    QTest::newRow("tool calls on a later choice only")
        << 200
        << QByteArray(
               R"({"choices":[{"message":{"role":"assistant","content":"Hi"}},{"message":{"role":"assistant","content":null,"tool_calls":[{"type":"function","function":{"name":"create_task","arguments":"{}"}}]}}]})")
        << 0 << unreadable;
    // From here down to the stray byte, the rows send a bare call object without choices, each
    // with a different flaw, and none may get through as text.
    QTest::newRow("call that does not decode")
        << 200 << QByteArray(R"({"type":"function_call","calls":[{}]})") << 0 << unreadable;
    QTest::newRow("call with misspelt keys")
        << 200
        << QByteArray(
               R"({"type":"function_call","calls":[{"nmae":"create_task","argumnets":{"title":"Call Jo"}}]})")
        << 0 << unreadable;
    QTest::newRow("call with a number argument")
        << 200
        << QByteArray(
               R"({"type":"function_call","calls":[{"name":"create_invoice","arguments":{"clientName":"Jo","amount":500}}]})")
        << 0 << unreadable;
    QTest::newRow("call without arguments")
        << 200 << QByteArray(R"({"type":"function_call","calls":[{"name":"create_task"}]})") << 0
        << unreadable;
    QTest::newRow("calls not a list")
        << 200 << QByteArray(R"({"type":"function_call","calls":null})") << 0 << unreadable;
    QTest::newRow("call message not text")
        << 200 << QByteArray(R"({"type":"function_call","calls":[],"message":5})") << 0
        << unreadable;
    // Bytes that are not UTF-8: the app reads no text from such a body.
    QTest::newRow("call with a stray byte in a key")
        << 200
        << QByteArray(
               "{\"type\":\"function_call\",\"calls\":[{\"name\":\"create_task\",\"arguments\":"
               "{\"ti\xDCtle\":\"Call Jo\"}}]}")
        << 0 << unreadable;
    // ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids. The bytes are put in after
    // the JSON is written, since the writer itself works from text.
    QTest::newRow("completion with an encoded surrogate")
        << 200 << completion(u"Hi "_s).replace("Hi ", "Hi \xED\xA0\x80") << 0 << unreadable;
    // 1100 times 1024 is 1,126,400 bytes of content, a little over one mebibyte.
    QTest::newRow("too large") << 200 << completion(QString(1100 * 1024, u'a')) << 0
                               << u"Server error: The language model's reply was too large."_s;
    // The answer is due after 5 seconds and the backend gives up after 2, so the user gets the
    // timeout sentence and not "late".
    QTest::newRow("slow") << 200 << completion(u"late"_s) << 5000
                          << u"Server error: The language model did not answer within 2 "
                             u"seconds."_s;
}

void TestWrenModel::failures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, delayMs);
    QFETCH(QString, shown);
    m_model.reply = {status, body, delayMs};
    const SendResult result = send(u"hello"_s);
    QVERIFY(!result.hasValue());
    // The whole sentence is compared, so a key or a piece of the model's body inside it would fail
    // the row.
    QCOMPARE(result.error().description(), shown);
}

void TestWrenModel::requestSizeCap()
{
    const int before = m_model.requests;
    const SendResult result = send(QString(1100 * 1024, u'x'));
    QVERIFY(!result.hasValue());
    // An unchanged count shows that the request of over 1,126,400 characters was stopped before
    // the model, whichever side refused it.
    QCOMPARE(m_model.requests, before);
}

void TestWrenModel::rateLimit()
{
    // These use up the 3 requests the backend was started with. The count begins at zero because
    // init() has just signed up a new user.
    for (int i = 0; i < 3; ++i)
        QVERIFY(send(u"hi"_s).hasValue());
    const SendResult limited = send(u"hi"_s);
    QVERIFY(!limited.hasValue());
    QCOMPARE(limited.error().description(), u"Too many requests. Wait a moment and try again."_s);
}

void TestWrenModel::keyNeverLogged()
{
    // The key can reach the log in two ways, from the backend's own key file or from the body the
    // model sends back, and this reply covers both.
    m_model.reply = {401, "{\"error\":\"Incorrect API key " + chatKey + "\"}", 0};
    // The result does not matter here; the call is made for the lines it leaves in the log.
    send(u"log this"_s);
    QFile log(m_server.dataDir() + u"/server.log"_s);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Proves that the request was logged, so the two checks below do not pass merely because the
    // log is empty.
    QVERIFY(text.contains("wren--chat: POST"));
    QVERIFY(!text.contains(chatKey));
    // A shortened key counts too, so its first twelve characters are looked for as well.
    QVERIFY(!text.contains(chatKey.left(12)));
}

void TestWrenModel::plainHttpOnlyToLoopback_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("starts");
    QTest::newRow("http elsewhere") << u"http://models.example.com/v1/chat/completions"_s << false;
    QTest::newRow("not a url") << u"models"_s << false;
    // The host is loopback, yet the scheme is neither http nor https, so the start is refused.
    QTest::newRow("ftp") << u"ftp://127.0.0.1/v1"_s << false;
    QTest::newRow("http on loopback") << u"http://localhost:9/v1/chat/completions"_s << true;
    // No model is set up at these addresses, so a start shows that the option was accepted, not
    // that a model answers.
    QTest::newRow("https elsewhere") << u"https://models.example.com/v1/chat/completions"_s << true;
}

void TestWrenModel::plainHttpOnlyToLoopback()
{
    QFETCH(QString, url);
    QFETCH(bool, starts);
    // A backend of its own, because the address is given at the start and m_server is already
    // running with another.
    TestServer server;
    QCOMPARE(server.start({}, 0, {u"--chat-url"_s, url}), starts);
}

// The sockets and waits above need an event loop, and with it an application object, which a main
// without one could not give them.
WORKLOOM_TEST_GUILESS_MAIN(TestWrenModel)
#include "tst_wrenmodel.moc"
