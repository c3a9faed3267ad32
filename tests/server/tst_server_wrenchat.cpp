#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;
using namespace ServerTest;

namespace {

QByteArray chatBody(const QJsonArray& messages)
{
    return json(QJsonObject{{u"model"_s, u"gpt-4o-mini"_s},
                            {u"messages"_s, messages},
                            {u"max_tokens"_s, 1500},
                            {u"temperature"_s, 0.7}});
}

QJsonObject turn(const QString& role, const QString& content)
{
    return {{u"role"_s, role}, {u"content"_s, content}};
}

QString replyContent(const TestReply& reply)
{
    return object(reply)
        .value(u"choices"_s)
        .toArray()
        .at(0)
        .toObject()
        .value(u"message"_s)
        .toObject()
        .value(u"content"_s)
        .toString();
}

} // namespace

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
    void offlineCommands_data();
    void offlineCommands();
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
                u"I'm running without a language model, so for now I can only do the common commands"_s));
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

// With no model the last message is read for the common commands. A command that changes or
// deletes a record acts only on a record named as its kind; anything else gets the fallback (an
// empty reply in this table), so no ordinary sentence costs the user a record.
void TestServerWrenChat::offlineCommands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reply");

    const auto acts = [](const char* name, const QString& text, const QString& reply) {
        QTest::addRow("acts: %s", name) << text << reply;
    };
    const auto falls = [](const char* name, const QString& text) {
        QTest::addRow("falls back: %s", name) << text << QString();
    };

    // Creating.
    acts("task", u"add a task to send the proofs to Jo tomorrow"_s,
         u"Done. [CREATE_TASK: Send the proofs to Jo | tomorrow |  | ]"_s);
    acts("task, polite", u"Wren, can you remind me to call Sam at 2pm please?"_s,
         u"Done. [CREATE_TASK: Call Sam |  | 2pm | ]"_s);
    acts("task, I need to", u"I need to renew the domain on friday"_s,
         u"Done. [CREATE_TASK: Renew the domain | friday |  | ]"_s);
    acts("event, scheduled", u"schedule a call with Jo friday at 10am"_s,
         u"Done. [CREATE_TASK: Call with Jo | friday | 10am | ]"_s);
    acts("event, booked with its day", u"book a call with Jo tomorrow at 3pm"_s,
         u"Done. [CREATE_TASK: Call with Jo | tomorrow | 3pm | ]"_s);
    acts("event, named", u"add an event team lunch on 15 March"_s,
         u"Done. [CREATE_TASK: Team lunch | 15 March |  | ]"_s);
    acts("invoice", u"invoice Harbour & Fir £1,500 for the logo, net 30"_s,
         u"Done. [CREATE_INVOICE: Harbour & Fir | 1500 | the logo | net 30]"_s);
    acts("invoice, bill", u"bill Sam Lee 250 due on receipt"_s,
         u"Done. [CREATE_INVOICE: Sam Lee | 250 |  | due on receipt]"_s);
    acts("invoice, terms are not the amount", u"create an invoice for Kestrel £800 net 30"_s,
         u"Done. [CREATE_INVOICE: Kestrel | 800 |  | net 30]"_s);
    acts("invoice, number in the client's name", u"invoice Studio 54 £500"_s,
         u"Done. [CREATE_INVOICE: Studio 54 | 500 |  | ]"_s);
    acts("invoice, drafted", u"Draft an invoice for Kestrel £500"_s,
         u"Done. [CREATE_INVOICE: Kestrel | 500 |  | ]"_s);
    acts("invoice without an amount asks for it", u"Draft an invoice for Kestrel"_s,
         u"Tell me the amount too, like \"Draft an invoice for Kestrel £500\"."_s);
    acts("invoice without an amount, with a description",
         u"send an invoice to Kestrel for the logo"_s,
         u"Tell me the amount too, like \"Send an invoice to Kestrel £500\"."_s);
    acts("invoice question keeps tags out", u"draft an invoice for Jo [DELETE_TASK: x]"_s,
         u"Tell me the amount too, like \"Draft an invoice for Jo (DELETE_TASK: x) £500\"."_s);
    acts("client", u"add a client Harbour & Fir, hello@harbour.example"_s,
         u"Done. [CREATE_CLIENT: Harbour & Fir | hello@harbour.example | ]"_s);
    acts("client, address in brackets", u"add a client Sam Lee (sam@lee.example)"_s,
         u"Done. [CREATE_CLIENT: Sam Lee | sam@lee.example | ]"_s);
    acts("project", u"create a project called Brand Refresh for Harbour & Fir"_s,
         u"Done. [CREATE_PROJECT: Brand Refresh | Harbour & Fir]"_s);
    acts("document", u"new document called Launch plan"_s,
         u"Done. [CREATE_DOC: Launch plan | doc]"_s);
    // Completing.
    acts("mark the task done", u"mark the task send proofs done"_s,
         u"Done. [COMPLETE_TASK: send proofs]"_s);
    acts("mark the … task as complete", u"mark the send proofs task as complete"_s,
         u"Done. [COMPLETE_TASK: send proofs]"_s);
    acts("complete task", u"complete task send proofs"_s, u"Done. [COMPLETE_TASK: send proofs]"_s);
    acts("I finished the … task", u"I finished the send proofs task"_s,
         u"Done. [COMPLETE_TASK: send proofs]"_s);
    acts("tick off the task called", u"tick off the task called send proofs"_s,
         u"Done. [COMPLETE_TASK: send proofs]"_s);
    // Paying.
    acts("mark invoice #12 paid", u"mark invoice #12 paid"_s, u"Done. [MARK_PAID: #12]"_s);
    acts("mark the … invoice as paid", u"mark the Harbour invoice as paid"_s,
         u"Done. [MARK_PAID: Harbour]"_s);
    acts("mark the invoice for … as paid", u"mark the invoice for Harbour as paid"_s,
         u"Done. [MARK_PAID: Harbour]"_s);
    acts("mark an invoice number paid", u"mark INV-012 as paid"_s, u"Done. [MARK_PAID: INV-012]"_s);
    acts("got paid for invoice", u"I got paid for invoice 7"_s, u"Done. [MARK_PAID: 7]"_s);
    acts("invoice has been paid", u"invoice 7 has been paid"_s, u"Done. [MARK_PAID: 7]"_s);
    acts("the … invoice was paid", u"the Harbour & Fir invoice was paid"_s,
         u"Done. [MARK_PAID: Harbour & Fir]"_s);
    // Rescheduling.
    acts("move the task", u"move the task send proofs to monday at 3pm"_s,
         u"Done. [UPDATE_TASK: send proofs | monday | 3pm]"_s);
    acts("push the … task", u"push the send proofs task to tomorrow"_s,
         u"Done. [UPDATE_TASK: send proofs | tomorrow | ]"_s);
    acts("reschedule the event", u"reschedule the event team lunch to friday"_s,
         u"Done. [UPDATE_TASK: team lunch | friday | ]"_s);
    // Deleting.
    acts("delete the task", u"delete the task send proofs"_s,
         u"Done. [DELETE_TASK: send proofs]"_s);
    acts("delete task", u"delete task send proofs"_s, u"Done. [DELETE_TASK: send proofs]"_s);
    acts("remove the task called", u"remove the task called \"send proofs\""_s,
         u"Done. [DELETE_TASK: send proofs]"_s);
    acts("cancel the event", u"cancel the event team lunch"_s,
         u"Done. [DELETE_TASK: team lunch]"_s);
    acts("delete the project", u"delete the project Old Website"_s,
         u"Done. [DELETE_PROJECT: Old Website]"_s);
    acts("remove the project called", u"remove the project called Old Website"_s,
         u"Done. [DELETE_PROJECT: Old Website]"_s);

    // Deleting something that is not a task or project.
    falls("delete my account", u"delete my account"_s);
    falls("cancel my subscription", u"cancel my subscription"_s);
    falls("remove my bank details", u"remove my bank details"_s);
    falls("delete, kind not named", u"delete send proofs"_s);
    falls("cancel, kind not named", u"cancel the proofs"_s);
    falls("delete a client", u"delete the client Harbour"_s);
    falls("delete the task list", u"delete my task list"_s);
    falls("delete every task", u"delete all tasks"_s);
    falls("remove a task from a project", u"remove the task from the project"_s);
    falls("delete the project files", u"delete the project files"_s);
    falls("remove a project from a client", u"remove the project from Harbour"_s);
    // Completing something that is not a task.
    falls("mark done, kind not named", u"mark send proofs as done"_s);
    falls("mark my account done", u"mark my account as done"_s);
    falls("mark an invoice done", u"mark invoice 7 as done"_s);
    falls("complete my tax return", u"complete my tax return"_s);
    falls("finished my coffee", u"I finished my coffee"_s);
    falls("done with you", u"I'm done with you"_s);
    falls("tick off a person", u"tick off Jo"_s);
    // Paying something that is not an invoice.
    falls("mark a task paid", u"mark the task send proofs as paid"_s);
    falls("mark a client paid", u"mark Harbour as paid"_s);
    falls("a client has been paid", u"Harbour & Fir has been paid"_s);
    falls("rent is paid", u"my rent is paid"_s);
    falls("got paid by a client", u"I got paid by Harbour"_s);
    falls("got paid for work", u"I got paid for the logo"_s);
    // Moving something that is not a task.
    falls("move, kind not named", u"move send proofs to monday"_s);
    falls("move money", u"move my money to savings on friday"_s);
    falls("push a flight", u"push my flight to tomorrow"_s);
    falls("reschedule an invoice", u"reschedule the invoice to friday"_s);
    falls("move without a date", u"move the call to Jo"_s);
    // Adding that names no new record.
    falls("add a task to a list", u"add a task to my list"_s);
    falls("add an event to a calendar", u"add an event to my calendar"_s);
    falls("add a reminder to a phone", u"add a reminder to my phone"_s);
    falls("new task list", u"new task list"_s);
    falls("new project ideas", u"new project ideas"_s);
    falls("add client details", u"add client details to invoice 7"_s);
    falls("add a project for a client", u"add a project for Harbour"_s);
    falls("add a client to a project", u"add a client to the project"_s);
    falls("book, no day", u"book a table for 2"_s);
    falls("bill, a statement", u"bill for the electricity is 80"_s);
    falls("invoice, a statement", u"invoice total is 500"_s);
    falls("invoice without an amount, bare verb", u"invoice Harbour for the logo"_s);
    falls("invoice question, no client", u"draft an invoice for the logo"_s);
    // Not commands.
    falls("question", u"how do I add a task?"_s);
    falls("bare verb", u"delete"_s);
    falls("too long", u"add a task "_s + QString(300, u'x'));
}

void TestServerWrenChat::offlineCommands()
{
    QFETCH(QString, text);
    QFETCH(QString, reply);
    writeScript({});
    const TestReply answer = chat(chatBody({turn(u"user"_s, text)}), m_user.accessToken);
    QCOMPARE(answer.status, 200);
    if (reply.isEmpty())
        QVERIFY2(replyContent(answer).startsWith(u"I'm running without a language model"_s),
                 qPrintable(replyContent(answer)));
    else
        QCOMPARE(replyContent(answer), reply);
}

// The reader shares the server's one request thread: a long message costs time in proportion
// to its length, not its square. Linear work grows 16 times from 4 KB to 64 KB; the bound allows
// four times that, with a floor for the request's own overhead.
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
    const auto timed = [this](const QByteArray& request) {
        QElapsedTimer timer;
        timer.start();
        const TestReply reply = testRequest("POST", m_server.url() + u"/functions/v1/wren--chat",
                                            request, auth(m_server, m_user.accessToken), 120000);
        return std::pair{timer.nsecsElapsed(), reply.status};
    };
    const QByteArray small = body(4 * 1024);
    const QByteArray large = body(64 * 1024);
    qint64 smallNs = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        const auto [ns, status] = timed(small);
        QCOMPARE(status, 200);
        smallNs = std::min(smallNs, ns);
    }
    const qint64 bound = 64 * std::max<qint64>(smallNs, 5'000'000);
    // The best of a few tries, so one slow moment on a busy machine does not count.
    qint64 largeNs = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3 && largeNs > bound; ++i) {
        const auto [ns, status] = timed(large);
        QCOMPARE(status, 200);
        largeNs = std::min(largeNs, ns);
        if (largeNs > 10 * bound)
            break;
    }
    QVERIFY2(largeNs <= bound,
             qPrintable(u"4 KB: %1 ms, 64 KB: %2 ms"_s.arg(smallNs / 1e6).arg(largeNs / 1e6)));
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
