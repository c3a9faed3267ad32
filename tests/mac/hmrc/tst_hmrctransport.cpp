/*
 * Sends requests through HMRCFunctionTransport and checks how each outcome is sorted into either a
 * failure text or a reply object. A missing session, an unacceptable address, a refused session
 * and a lost connection become failures. Other answers, including HTTP errors and bodies that are
 * not JSON objects, come back as a reply for the caller to judge. Most tests use the transport
 * owned by the backend, and those about the address or a stopped server build their own with the
 * same key and session. The last test goes through a whole connection to see which keys are sent
 * and what is written down.
 */
#include "TestMain.h"

#include "HMRCTestBackend.h"

using namespace Qt::StringLiterals;

// The one call to the backend's HMRC function, against the local backend's stand-in.
class TestHMRCTransport : public QObject
{
    Q_OBJECT

    std::unique_ptr<HMRCTestBackend> b;

    // Blocks until the reply or failure is there, so the tests read as plain sequential code.
    HMRCCallResult callWith(const QJsonObject& request)
    {
        return HMRCTestBackend::await(b->transport->call(request));
    }
    // A complete request, so that a failing call is owed to the session, the address or the
    // scripted answer and not to its contents.
    static QJsonObject hello()
    {
        return {{u"action"_s, u"request"_s},
                {u"access_token"_s, u"x"_s},
                {u"method"_s, u"GET"_s},
                {u"path"_s, u"/hello/user"_s},
                {u"accept"_s, u"application/vnd.hmrc.1.0+json"_s},
                {u"fraudHeaders"_s, QJsonObject()}};
    }

private slots:
    // Starts the backend without connecting, so calls() is empty until a test sends something.
    void init()
    {
        b = std::make_unique<HMRCTestBackend>();
        QVERIFY(b->start());
    }
    void cleanup() { b.reset(); }

    void withoutSessionNothingLeaves_data()
    {
        QTest::addColumn<bool>("emptyText");
        QTest::newRow("signed out") << false;
        QTest::newRow("empty token") << true;
    }
    void withoutSessionNothingLeaves()
    {
        QFETCH(bool, emptyText);
        // A token that is present but empty counts as signed out, just like none at all. The check
        // happens before sending, as the empty record of calls shows.
        b->sessionToken = emptyText ? std::optional<QString>(QString()) : std::nullopt;
        const HMRCCallResult result = callWith(hello());
        QVERIFY(!result.ok());
        QCOMPARE(result.failure, u"Please sign in to Workloom again to use HMRC."_s);
        QVERIFY(b->calls().isEmpty());
    }

    void onlyHttpsOrLoopbackCarriesTokens_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << u"https://backend.example/functions/v1/hmrc-mtd"_s << true;
        QTest::newRow("loopback v4") << u"http://127.0.0.1:9/functions/v1/hmrc-mtd"_s << true;
        QTest::newRow("loopback v6") << u"http://[::1]:9/functions/v1/hmrc-mtd"_s << true;
        QTest::newRow("localhost") << u"http://localhost:9/x"_s << true;
        QTest::newRow("plain http") << u"http://backend.example/functions/v1/hmrc-mtd"_s << false;
        QTest::newRow("other scheme") << u"ftp://127.0.0.1/x"_s << false;
        QTest::newRow("no host") << u"https:///x"_s << false;
        QTest::newRow("not a url") << u"http://exa mple.com/%zz"_s << false;
    }
    void onlyHttpsOrLoopbackCarriesTokens()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        // Strict mode makes QUrl reject malformed text, such as the host with a space, where the
        // default mode would try to repair it.
        QCOMPARE(HMRCFunctionTransport::acceptableURL(QUrl(url, QUrl::StrictMode)), accepted);
        // An accepted address must not be called: these rows name hosts and ports where no test
        // server listens.
        if (accepted)
            return;
        HMRCFunctionTransport transport(b->network, url, b->server.anonKey(),
                                        [this] { return b->sessionToken; });
        const HMRCCallResult result = HMRCTestBackend::await(transport.call(hello()));
        QCOMPARE(result.failure, u"Bad function URL."_s);
    }

    void refusedSessionAsksToSignInAgain()
    {
        // The anonymous key is a valid token of no user: the function refuses it.
        b->sessionToken = b->server.anonKey();
        // This refusal comes from the server, not from the check made before sending, yet the user
        // must see the same text.
        const HMRCCallResult result = callWith(hello());
        QCOMPARE(result.failure, u"Please sign in to Workloom again to use HMRC."_s);
    }

    // Only the function's own refusal of the session turns into a failure; a 401 with another
    // error passes through. A body that is missing, is HTML or is a JSON array becomes an empty
    // object, so a caller can look up keys without first checking the type.
    void otherRepliesPassAsObjects_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("401 of another error")
            << QJsonObject{{u"http_status"_s, 401},
                           {u"reply"_s, QJsonObject{{u"error"_s, u"nope"_s}}}}
            << QJsonObject{{u"error"_s, u"nope"_s}};
        QTest::newRow("401 without body")
            << QJsonObject{{u"http_status"_s, 401}, {u"raw"_s, QString()}} << QJsonObject();
        QTest::newRow("500 html page")
            << QJsonObject{{u"http_status"_s, 500}, {u"raw"_s, u"<html>oops</html>"_s}}
            << QJsonObject();
        QTest::newRow("json array") << QJsonObject{{u"raw"_s, u"[1,2]"_s}} << QJsonObject();
        QTest::newRow("hmrc status")
            << QJsonObject{{u"status"_s, 422}, {u"data"_s, QJsonObject{{u"code"_s, u"X"_s}}}}
            << QJsonObject{{u"status"_s, 422}, {u"data"_s, QJsonObject{{u"code"_s, u"X"_s}}}};
    }
    void otherRepliesPassAsObjects()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QJsonObject, expected);
        b->script({rule});
        const HMRCCallResult result = callWith(hello());
        QVERIFY(result.ok());
        QCOMPARE(*result.reply, expected);
    }

    void lostConnectionIsANetworkError()
    {
        const QString url = b->functionURL();
        b->server.stop();
        HMRCFunctionTransport transport(b->network, url, b->server.anonKey(),
                                        [this] { return b->sessionToken; });
        const HMRCCallResult result = HMRCTestBackend::await(transport.call(hello()));
        QVERIFY(!result.ok());
        QVERIFY2(result.failure.startsWith(u"Network error: "_s), qPrintable(result.failure));
        // The prefix "Network error: " is 15 characters long, so a longer text proves that a
        // description follows it.
        QVERIFY(result.failure.size() > 15);
    }

    // A request object without a body has exactly six keys, and no secret reaches the
    // stand-in's record or the server's log.
    void requestsCarryTheirKeysAndNoSecret()
    {
        QVERIFY(b->connectFully());
        HMRCConnection& c = *b->connection;
        HMRCTestBackend::await(c.testConnection());
        QCOMPARE(c.testResult(), u"✓ HMRC replied: Hello User"_s);
        const QList<QJsonObject> calls = b->calls();
        QCOMPARE(calls.size(), 2);
        // The first call is the exchange of the sign-in code, the second the hello request. Both
        // lists are in alphabetical order, and comparing them whole also catches a key that was
        // added.
        QCOMPARE(calls[0].value(u"keys").toArray(),
                 QJsonArray({u"action"_s, u"code"_s, u"fraudHeaders"_s, u"redirect_uri"_s}));
        QCOMPARE(calls[1].value(u"keys").toArray(),
                 QJsonArray({u"accept"_s, u"access_token"_s, u"action"_s, u"fraudHeaders"_s,
                             u"method"_s, u"path"_s}));
        QVERIFY(calls[1].value(u"fraudHeaders").toObject().contains(u"Gov-Client-Device-ID"_s));
        // Reads the raw file rather than calls(), so the search for secrets covers everything that
        // was written.
        QFile record(QDir(b->server.dataDir()).filePath(u"hmrc_requests.jsonl"_s));
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QByteArray recorded = record.readAll();
        const QString log = b->serverLog();
        // Shows that the log really covers these calls. Otherwise the absence checks below would
        // also pass on an empty log.
        QVERIFY(log.contains(u"hmrc-mtd"_s));
        for (const QString& secret : {*c.accessToken(), *c.refreshToken(), b->user->accessToken}) {
            QVERIFY(!recorded.contains(secret.toUtf8()));
            QVERIFY(!log.contains(secret));
        }
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestHMRCTransport)
#include "tst_hmrctransport.moc"
