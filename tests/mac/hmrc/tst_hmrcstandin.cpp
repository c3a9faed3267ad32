/*
 * Talks to the local backend over plain HTTP and checks how its HMRC function answers, including
 * requests that the app's own connection class would not send. A test first walks through consent
 * to obtain a code, trades the code for an access and refresh token, and then spends those tokens.
 * Each of these calls also carries the session of a backend user, which is what ties tokens to
 * their owner. Every test starts its own backend, so codes, tokens and users do not carry over.
 */
#include "TestMain.h"

#include "HMRCTestBackend.h"

using namespace Qt::StringLiterals;

// The local backend's hmrc-mtd stand-in on its own: the consent page, codes, tokens and who
// may use them.
class TestHMRCStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<HMRCTestBackend> b;

    // Two identities travel in a request: the backend user's session goes in the Authorization
    // header, while any HMRC token belongs in the JSON body. Mixing them up would test the wrong
    // check.
    TestReply post(const QJsonObject& body, const QString& token)
    {
        return testRequest("POST", b->functionURL(), QJsonDocument(body).toJson(),
                           {{"Content-Type", "application/json"},
                            {"Authorization", "Bearer " + token.toUtf8()},
                            {"apikey", b->server.anonKey().toUtf8()}});
    }
    // Runs the whole sign-in: asks the connection for the consent address, grants it, takes the
    // code from the callback's query and exchanges it under the given session. A refused exchange
    // gives an object without tokens, so callers get empty strings rather than an error.
    QJsonObject tokens(const QString& session)
    {
        // Reuses the backend's connection if there is one and makes it otherwise, so this can be
        // called first in a test.
        HMRCConnection& c = b->connection ? *b->connection : b->make();
        const QUrl callback = b->grant(*c.authURL(u"s"_s));
        const QString code = QUrlQuery(callback).queryItemValue(u"code"_s);
        const TestReply reply = post({{u"action"_s, u"token"_s},
                                      {u"code"_s, code},
                                      {u"redirect_uri"_s, b->functionURL()},
                                      {u"fraudHeaders"_s, QJsonObject()}},
                                     session);
        return QJsonDocument::fromJson(reply.body).object();
    }
    // Returns the function's JSON envelope. The status that callers read is the member inside it,
    // not the HTTP status of the reply, which is not looked at here.
    QJsonObject hello(const QString& access, const QString& session)
    {
        return QJsonDocument::fromJson(post({{u"action"_s, u"request"_s},
                                             {u"access_token"_s, access},
                                             {u"method"_s, u"GET"_s},
                                             {u"path"_s, u"/hello/user"_s},
                                             {u"accept"_s, u"application/vnd.hmrc.1.0+json"_s},
                                             {u"fraudHeaders"_s, QJsonObject()}},
                                            session)
                                           .body)
            .object();
    }

private slots:
    void init()
    {
        b = std::make_unique<HMRCTestBackend>();
        QVERIFY(b->start());
    }
    void cleanup() { b.reset(); }

    void consentRefusesOtherRedirects_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("responseType");
        // Each row has one thing wrong: a foreign host, another function on the right host, or the
        // right redirect with a response type other than code.
        QTest::newRow("elsewhere") << u"https://evil.example/cb"_s << u"code"_s;
        QTest::newRow("other path") << u"/functions/v1/stripe-connect"_s << u"code"_s;
        QTest::newRow("token flow") << u"/functions/v1/hmrc-mtd"_s << u"token"_s;
    }
    void consentRefusesOtherRedirects()
    {
        QFETCH(QString, redirect);
        QFETCH(QString, responseType);
        // The server's address is not available to the data rows, so a row starting with a slash
        // is completed here.
        const QString target = redirect.startsWith(u'/') ? b->server.url() + redirect : redirect;
        QUrlQuery query;
        query.addQueryItem(u"response_type"_s, responseType);
        query.addQueryItem(u"client_id"_s, u"x"_s);
        query.addQueryItem(u"scope"_s, u"read:self-assessment write:self-assessment"_s);
        query.addQueryItem(u"state"_s, u"s"_s);
        // QUrlQuery expects its items already percent-encoded, so the address is encoded before it
        // is added.
        query.addQueryItem(u"redirect_uri"_s, QString::fromLatin1(QUrl::toPercentEncoding(target)));
        const QString page = b->server.url() + u"/hmrc-stand-in/oauth/authorize?"_s
                             + query.query(QUrl::FullyEncoded);
        // Both the page and the decision must refuse. Otherwise a form posted directly, without
        // loading the page first, would get round the check on the redirect.
        QCOMPARE(testRequest("GET", page).status, 400);
        QCOMPARE(testRequest("POST", b->server.url() + u"/hmrc-stand-in/oauth/authorize"_s,
                             (query.query(QUrl::FullyEncoded) + u"&decision=grant"_s).toUtf8(),
                             {{"Content-Type", "application/x-www-form-urlencoded"}})
                     .status,
                 400);
    }

    void deniedConsentReachesTheAppWithoutCode()
    {
        HMRCConnection& c = b->make();
        const QUrl url = *c.authURL(u"st"_s);
        // The consent form repeats the parameters of the address and adds the decision. They move
        // into the body, which is why the query is cleared from the address below.
        QUrlQuery form(url.query(QUrl::FullyEncoded));
        form.addQueryItem(u"decision"_s, u"deny"_s);
        QUrl post = url;
        post.setQuery(QString());
        const TestReply denied =
            testRequest("POST", post.toString(), form.query(QUrl::FullyEncoded).toUtf8(),
                        {{"Content-Type", "application/x-www-form-urlencoded"}});
        // The answer takes two hops, followed by hand so that each can be seen: the first redirect
        // leads to an address that redirects again, this time to the app's own hmrc-callback
        // address.
        QCOMPARE(denied.status, 302);
        const TestReply forwarded =
            testRequest("GET", QString::fromUtf8(denied.header("Location")));
        const QUrl app(QString::fromUtf8(forwarded.header("Location")));
        QCOMPARE(app.host(), u"hmrc-callback"_s);
        QCOMPARE(QUrlQuery(app).queryItemValue(u"error"_s), u"access_denied"_s);
        // The state comes back unchanged even on a denial, so the app can match the answer to the
        // request it made.
        QCOMPARE(QUrlQuery(app).queryItemValue(u"state"_s), u"st"_s);
        QVERIFY(!QUrlQuery(app).hasQueryItem(u"code"_s));
    }

    // Tokens belong to the backend user who got them, and a refresh token works once.
    void tokensAreBoundAndRotate()
    {
        const QJsonObject pair = tokens(b->user->accessToken);
        const QString access = pair.value(u"access_token"_s).toString();
        const QString refresh = pair.value(u"refresh_token"_s).toString();
        QVERIFY(!access.isEmpty());
        QCOMPARE(hello(access, b->user->accessToken).value(u"status"_s).toInt(), 200);

        const std::optional<TestUser> other =
            b->server.signUp(u"other-hmrc@example.com"_s, u"correct horse battery"_s);
        QVERIFY(other);
        // The same access token worked a moment ago for its owner, so the 401 can only come from
        // the different session.
        QCOMPARE(hello(access, other->accessToken).value(u"status"_s).toInt(), 401);

        // One request is sent three times and the order matters. The other user goes first, while
        // the token is still unused, so that refusal is about ownership and not about a spent
        // token. The owner then renews, and the owner's second try gets 400 because the token has
        // been used.
        const QJsonObject refreshRequest{{u"action"_s, u"refresh"_s},
                                         {u"refresh_token"_s, refresh},
                                         {u"fraudHeaders"_s, QJsonObject()}};
        QCOMPARE(QJsonDocument::fromJson(post(refreshRequest, other->accessToken).body)
                     .object()
                     .value(u"status"_s)
                     .toInt(),
                 400);
        const QJsonObject renewed =
            QJsonDocument::fromJson(post(refreshRequest, b->user->accessToken).body).object();
        // Renewing hands out a new refresh token as well, so a client has to store it in place of
        // the old one.
        QVERIFY(renewed.value(u"refresh_token"_s).toString() != refresh);
        QCOMPARE(QJsonDocument::fromJson(post(refreshRequest, b->user->accessToken).body)
                     .object()
                     .value(u"status"_s)
                     .toInt(),
                 400);
    }

    void unknownRoutesAndBadNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // The rows fail at different stages: a path that matches no route gives 404, while a known
        // route with a malformed part gives 400 and names that part. In the last row the number is
        // accepted, but 2025-27 does not join two consecutive years.
        QTest::newRow("outside the routes")
            << u"/individuals/admin/all"_s << 404 << u"MATCHING_RESOURCE_NOT_FOUND"_s;
        QTest::newRow("bad number")
            << u"/individuals/business/details/A1/list"_s << 400 << u"FORMAT_NINO"_s;
        QTest::newRow("bad year")
            << u"/individuals/calculations/AA123456A/self-assessment/2025-27"_s << 400
            << u"FORMAT_TAX_YEAR"_s;
    }
    void unknownRoutesAndBadNumbersAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, code);
        // A working token is fetched first, so that the refusal comes from the path and not from
        // the sign-in.
        const QString access = tokens(b->user->accessToken).value(u"access_token"_s).toString();
        const QJsonObject reply =
            QJsonDocument::fromJson(post({{u"action"_s, u"request"_s},
                                          {u"access_token"_s, access},
                                          {u"method"_s, u"GET"_s},
                                          {u"path"_s, path},
                                          {u"accept"_s, u"application/vnd.hmrc.2.0+json"_s},
                                          {u"fraudHeaders"_s, QJsonObject()}},
                                         b->user->accessToken)
                                        .body)
                .object();
        QCOMPARE(reply.value(u"status"_s).toInt(), status);
        // The error code sits one level down, inside data, next to the status in the envelope.
        QCOMPARE(reply.value(u"data"_s).toObject().value(u"code"_s).toString(), code);
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestHMRCStandIn)
#include "tst_hmrcstandin.moc"
