// Black-box tests of workloom-server's auth service over real sockets.
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <memory>

#include <signal.h>

using namespace Qt::StringLiterals;
using namespace ServerTest;

// Most tests share m_server, started without options, and give their accounts addresses of their
// own. A test that needs special options, or would use up a limit, starts its own server. Qt Test
// runs the slots in the order declared here, and that order matters in one place:
// secretsStayPrivate expects the shared server's log to hold a successful token request already,
// which earlier tests such as userAndLogout make.
class TstServerAuth final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signUpGivesASession();
    void signInErrors_data();
    void signInErrors();
    void errorShapeFollowsApiVersion();
    void passwordsAreStoredHashed();
    void refreshTokensRotate();
    void spentTokenRenewsOnlyWithinTheReuseInterval_data();
    void spentTokenRenewsOnlyWithinTheReuseInterval();
    void reuseAfterTheSuccessorWasUsedEndsTheSession_data();
    void reuseAfterTheSuccessorWasUsedEndsTheSession();
    void parallelRefreshesShareTheirToken();
    void signInRateLimits_data();
    void signInRateLimits();
    void guessesCountHoweverTheyAreDressed();
    void cheapReadsAnswerDuringAGuessingBurst();
    void signInsAreSharedOutByAddress_data();
    void signInsAreSharedOutByAddress();
    void userAndLogout();
    void secretsStayPrivate();
    void browserSignInRedirectsWithTokens();
    void browserSignInRefusals();
    void browserSignInNeedsTheAccountsPassword_data();
    void browserSignInNeedsTheAccountsPassword();
    void pendingSignInsAreCappedPerAddress();

private:
    TestReply auth(const QString& path, const QJsonObject& body,
                   const ServerTest::Headers& extra = {});
    TestReply user(const QString& token);
    static QJsonObject payload(const QString& jwt);
    static TestReply refreshOn(const TestServer& server, const QString& token);
    // A password sign-in sent from the given loopback address; status 0 when it cannot be bound.
    static TestReply signInFrom(const TestServer& server, const QString& address,
                                const QString& email, const QString& password);
    // A provider sign-in page's flow id, or empty when the page was refused.
    QByteArray startFlow(const QString& provider, const QString& redirectTo);
    TestReply submitFlow(const QByteArray& flow, const QString& email, const QString& password);

    // Shared by the tests, so its rate limits and accounts are shared too; a test that floods or
    // guesses uses a local server instead.
    TestServer m_server;
    // Her first session has to stay alive for the whole run. Tests that sign out or rotate tokens
    // use another session or another account.
    TestUser m_alice;
    QString m_hana; // the provider account's user id, once made
};

void TstServerAuth::initTestCase()
{
    QVERIFY(m_server.start());
    // passwordsAreStoredHashed and secretsStayPrivate search the server's files for this very
    // password, so change it there as well if it changes here.
    auto alice = m_server.signUp(u"alice@example.com"_s, u"alice-pass"_s);
    QVERIFY(alice);
    m_alice = *alice;
}

// The path may bring its own query, as in "token?grant_type=password", since it is appended as it
// stands. Extra headers are added after the two standard ones and do not replace them. Inside the
// class this name hides ServerTest::auth, hence the headers built by hand.
TestReply TstServerAuth::auth(const QString& path, const QJsonObject& body,
                              const ServerTest::Headers& extra)
{
    ServerTest::Headers h{{"apikey", m_server.anonKey().toUtf8()},
                          {"Content-Type", "application/json"}};
    h += extra;
    return testRequest("POST", m_server.url() + u"/auth/v1/" + path, json(body), h);
}

// A null token leaves the Authorization header out altogether, which is how userAndLogout reaches
// the no_authorization error. An empty but non-null string would still send the header.
TestReply TstServerAuth::user(const QString& token)
{
    ServerTest::Headers h{{"apikey", m_server.anonKey().toUtf8()}};
    if (!token.isNull())
        h.append({"Authorization", "Bearer " + token.toUtf8()});
    return testRequest("GET", m_server.url() + u"/auth/v1/user", {}, h);
}

// Static and given its server, so that tests with a server of their own can use it as well as
// those on m_server.
TestReply TstServerAuth::refreshOn(const TestServer& server, const QString& token)
{
    return testRequest(
        "POST", server.url() + u"/auth/v1/token?grant_type=refresh_token",
        json(QJsonObject{{u"refresh_token"_s, token}}),
        {{"apikey", server.anonKey().toUtf8()}, {"Content-Type", "application/json"}});
}

namespace authtest {

// Written out by hand for tests that need control of the socket itself: its source address, or
// many requests sent before any reply is read. Content-Length counts the bytes of the encoded
// JSON, and "Connection: close" makes the server end the connection after its reply.
QByteArray signInRequest(const TestServer& server, const QString& email, const QString& password)
{
    const QByteArray body = json(QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    return "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: x\r\napikey: "
           + server.anonKey().toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace authtest

TestReply TstServerAuth::signInFrom(const TestServer& server, const QString& address,
                                    const QString& email, const QString& password)
{
    // The bind has to come before the connect, because it fixes the source address that the server
    // will see as its peer. A failed connect and a reply that does not come whole give the same
    // empty result as a failed bind.
    QTcpSocket socket;
    if (!socket.bind(QHostAddress(address)))
        return {};
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(authtest::signInRequest(server, email, password));
    return readReply(socket);
}

QByteArray TstServerAuth::startFlow(const QString& provider, const QString& redirectTo)
{
    const TestReply page = testRequest(
        "GET", m_server.url() + u"/auth/v1/authorize?provider=" + provider + u"&redirect_to="
                   + QString::fromLatin1(QUrl::toPercentEncoding(redirectTo)));
    // The marker is 19 characters long, so the id starts at at + 19 and runs to the next quote.
    // With the marker at 100 and the closing quote at 151, the id is the 151 - 100 - 19 = 32
    // characters from 119.
    const qsizetype at = page.body.indexOf("name=\"flow\" value=\"");
    if (page.status != 200 || at < 0)
        return {};
    return page.body.mid(at + 19, page.body.indexOf('"', at + 19) - at - 19);
}

// A null password leaves the field out of the form, while an empty one sends "password=" with
// nothing after it; browserSignInNeedsTheAccountsPassword tests both. The address and password are
// percent-encoded, so "@" travels as "%40" and an "&" could not start a new field.
TestReply TstServerAuth::submitFlow(const QByteArray& flow, const QString& email,
                                    const QString& password)
{
    QByteArray form =
        "flow=" + flow + "&email=" + QUrl::toPercentEncoding(email) + "&action=confirm";
    if (!password.isNull())
        form += "&password=" + QUrl::toPercentEncoding(password);
    return testRequest("POST", m_server.url() + u"/auth/v1/authorize", form,
                       {{"Content-Type", "application/x-www-form-urlencoded"}});
}

// Takes the middle of the token's three dot-separated parts, "p" in "h.p.s", and decodes it as
// URL-safe base64 without padding. The signature is not checked here: the tests learn whether the
// server accepts a token by sending it to user().
QJsonObject TstServerAuth::payload(const QString& jwt)
{
    const auto bytes = QByteArray::fromBase64Encoding(jwt.section(u'.', 1, 1).toLatin1(),
                                                      QByteArray::Base64UrlEncoding
                                                          | QByteArray::OmitTrailingEquals);
    return QJsonDocument::fromJson(*bytes).object();
}

void TstServerAuth::signUpGivesASession()
{
    const TestReply r =
        auth(u"signup"_s, {{u"email"_s, u"New.User@Example.com"_s}, {u"password"_s, u"secret1"_s}});
    QCOMPARE(r.status, 200);
    const QJsonObject s = object(r);
    QCOMPARE(s.value(u"token_type"_s).toString(), u"bearer"_s);
    // The lifetime is given in three ways that must agree: expires_in here, exp minus iat inside
    // the token, and expires_at, which must equal exp. A client may go by the reply or by the
    // token and reach the same moment.
    QCOMPARE(s.value(u"expires_in"_s).toInt(), 3600);
    QVERIFY(!s.value(u"refresh_token"_s).toString().isEmpty());
    const QJsonObject u = s.value(u"user"_s).toObject();
    QCOMPARE(u.value(u"email"_s).toString(), u"new.user@example.com"_s);
    const QJsonObject claims = payload(s.value(u"access_token"_s).toString());
    QCOMPARE(claims.value(u"sub"_s).toString(), u.value(u"id"_s).toString());
    QCOMPARE(claims.value(u"email"_s).toString(), u"new.user@example.com"_s);
    QCOMPARE(claims.value(u"role"_s).toString(), u"authenticated"_s);
    QCOMPARE(claims.value(u"aud"_s).toString(), u"authenticated"_s);
    QCOMPARE(claims.value(u"exp"_s).toInteger() - claims.value(u"iat"_s).toInteger(), 3600);
    QCOMPARE(s.value(u"expires_at"_s).toInteger(), claims.value(u"exp"_s).toInteger());
    // The same address, in any case, is taken.
    const TestReply again =
        auth(u"signup"_s, {{u"email"_s, u"new.user@EXAMPLE.com"_s}, {u"password"_s, u"secret2"_s}});
    // The second sign-up differs in both letter case and password, so the address alone decides
    // that the account exists.
    QCOMPARE(again.status, 422);
    QCOMPARE(object(again).value(u"error_code"_s).toString(), u"user_already_exists"_s);
    // Sign-in with the password works, and its token serves the user.
    const TestReply in =
        auth(u"token?grant_type=password"_s,
             {{u"email"_s, u"new.user@example.com"_s}, {u"password"_s, u"secret1"_s}});
    QCOMPARE(in.status, 200);
    QCOMPARE(user(object(in).value(u"access_token"_s).toString()).status, 200);
}

void TstServerAuth::signInErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    const QString password = u"token?grant_type=password"_s;
    // The same status and code as for the unknown user below, so the reply does not tell whether
    // an address has an account.
    QTest::newRow("wrong password")
        << password << QByteArray(R"({"email":"alice@example.com","password":"nope-nope"})") << 400
        << u"invalid_credentials"_s;
    QTest::newRow("unknown user") << password
                                  << QByteArray(
                                         R"({"email":"nobody@example.com","password":"whatever"})")
                                  << 400 << u"invalid_credentials"_s;
    // An empty password at sign-in counts as a wrong one, whereas at sign-up, further down, it is
    // a validation error.
    QTest::newRow("empty password")
        << password << QByteArray(R"({"email":"alice@example.com","password":""})") << 400
        << u"invalid_credentials"_s;
    QTest::newRow("no email") << password << QByteArray(R"({"password":"x"})") << 400
                              << u"validation_failed"_s;
    QTest::newRow("bad json") << password << QByteArray("{oops") << 400 << u"bad_json"_s;
    QTest::newRow("bad grant") << u"token?grant_type=magic"_s << QByteArray("{}") << 400
                               << u"unsupported_grant_type"_s;
    // Too short is 422 weak_password; an empty password in the next row is treated as a missing
    // value and gives 400.
    QTest::newRow("weak password")
        << u"signup"_s << QByteArray(R"({"email":"w@example.com","password":"12345"})") << 422
        << u"weak_password"_s;
    QTest::newRow("signup empty password")
        << u"signup"_s << QByteArray(R"({"email":"w@example.com","password":""})") << 400
        << u"validation_failed"_s;
    QTest::newRow("signup bad email")
        << u"signup"_s << QByteArray(R"({"email":"not-an-email","password":"123456"})") << 400
        << u"validation_failed"_s;
    // A well-formed but unknown token and an empty one fail differently: the first is looked up
    // and not found, the second fails validation.
    QTest::newRow("unknown refresh token")
        << u"token?grant_type=refresh_token"_s << QByteArray(R"({"refresh_token":"abcdefabcdef"})")
        << 400 << u"refresh_token_not_found"_s;
    QTest::newRow("empty refresh token")
        << u"token?grant_type=refresh_token"_s << QByteArray(R"({"refresh_token":""})") << 400
        << u"validation_failed"_s;
}

void TstServerAuth::signInErrors()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    // Calls testRequest directly, not auth(), because the bodies are raw bytes and one of them is
    // deliberately not JSON.
    const TestReply r = testRequest(
        "POST", m_server.url() + u"/auth/v1/" + path, body,
        {{"apikey", m_server.anonKey().toUtf8()}, {"Content-Type", "application/json"}});
    QCOMPARE(r.status, status);
    const QJsonObject error = object(r);
    QCOMPARE(error.value(u"error_code"_s).toString(), code);
    // Without a version header "code" is the numeric HTTP status and "error_code" the name.
    // errorShapeFollowsApiVersion covers the other shape, where "code" is the name itself.
    QCOMPARE(error.value(u"code"_s).toInt(), status);
    QVERIFY(!error.value(u"msg"_s).toString().isEmpty());
    // The name is repeated in a header, so a client can tell the error without parsing the body,
    // and both must say the same.
    QCOMPARE(r.header("x-sb-error-code"), code.toUtf8());
    if (code == u"invalid_credentials")
        QVERIFY(r.body.contains("Invalid login credentials"));
}

void TstServerAuth::errorShapeFollowsApiVersion()
{
    const TestReply r =
        auth(u"token?grant_type=password"_s,
             {{u"email"_s, u"alice@example.com"_s}, {u"password"_s, u"wrong-one"_s}},
             {{"X-Supabase-Api-Version", "2024-01-01"}});
    QCOMPARE(r.status, 400);
    // Comparing the whole object also rules out extra fields such as "msg" or "error_code". The
    // inner parentheses keep the commas of the braced list from being taken as separate macro
    // arguments.
    QCOMPARE(object(r), (QJsonObject{{u"code"_s, u"invalid_credentials"_s},
                                     {u"message"_s, u"Invalid login credentials"_s}}));
    // No apikey, no auth.
    QCOMPARE(testRequest("POST", m_server.url() + u"/auth/v1/signup", "{}").status, 401);
}

void TstServerAuth::passwordsAreStoredHashed()
{
    QByteArray stored;
    // The wildcard takes in the files SQLite keeps beside the database, such as its write-ahead
    // log, where a recent write may sit before it reaches the main file.
    for (const QString& name :
         QDir(m_server.dataDir()).entryList({u"workloom.sqlite3*"_s}, QDir::Files)) {
        QFile f(QDir(m_server.dataDir()).filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        stored += f.readAll();
    }
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains("alice-pass"));
    // Finding the hash prefix proves that the account rows are among the bytes read; without it
    // the two absence checks could pass on the wrong files.
    QVERIFY(stored.contains("pbkdf2_sha256$1000$"));
    QVERIFY(
        !stored.contains(m_alice.refreshToken.toUtf8())); // refresh tokens are kept as hashes too
}

void TstServerAuth::refreshTokensRotate()
{
    // Follows one chain of tokens: the sign-up's token is spent for next, next for third, and
    // third for the last one. It uses its own account, so alice's session is not touched.
    auto alice = m_server.signUp(u"rotate@example.com"_s, u"rotate-pass"_s);
    QVERIFY(alice);
    auto refresh = [&](const QString& token) {
        return refreshOn(m_server, token);
    };
    const TestReply first = refresh(alice->refreshToken);
    QCOMPARE(first.status, 200);
    const QString next = object(first).value(u"refresh_token"_s).toString();
    // A refresh must hand out a new token; getting the old one back would mean that nothing was
    // rotated.
    QVERIFY(!next.isEmpty() && next != alice->refreshToken);
    QCOMPARE(payload(object(first).value(u"access_token"_s).toString()).value(u"sub"_s).toString(),
             alice->userId);
    const TestReply second = refresh(next);
    QCOMPARE(second.status, 200);
    const QString third = object(second).value(u"refresh_token"_s).toString();
    QVERIFY(third != next);
    // Reused within the reuse interval (its reply was lost): the session's current token comes
    // back with a fresh access token, and nothing is revoked. An older token finds it too.
    for (const QString& spent : {next, alice->refreshToken}) {
        // Presenting a spent token must not rotate the chain again. If it did, the second pass
        // would get a newer token than third and the comparison below would fail.
        const TestReply retried = refresh(spent);
        QCOMPARE(retried.status, 200);
        QCOMPARE(object(retried).value(u"refresh_token"_s).toString(), third);
        QCOMPARE(user(object(retried).value(u"access_token"_s).toString()).status, 200);
    }
    QCOMPARE(user(object(second).value(u"access_token"_s).toString()).status, 200);
    // third was handed out three times but has never been presented, so it still rotates in the
    // ordinary way.
    const TestReply fourth = refresh(third);
    QCOMPARE(fourth.status, 200);
    QVERIFY(object(fourth).value(u"refresh_token"_s).toString() != third);
}

void TstServerAuth::spentTokenRenewsOnlyWithinTheReuseInterval_data()
{
    QTest::addColumn<QString>("interval"); // --refresh-reuse-interval
    // Presented again at once, however often: the session's current token each time.
    QTest::newRow("within the interval") << u"10"_s;
    // Past the interval (none at all here), even with its successor still unused: a copy may be
    // in other hands, so the whole session ends, the successor with it.
    QTest::newRow("past the interval") << u"0"_s;
}

void TstServerAuth::spentTokenRenewsOnlyWithinTheReuseInterval()
{
    QFETCH(QString, interval);
    const bool within = interval != u"0";
    // The interval is fixed when the server starts, so each row needs a server of its own.
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--refresh-reuse-interval"_s, interval}));
    auto bea = server.signUp(u"bea@example.com"_s, u"bea-pass-1"_s);
    QVERIFY(bea);
    // This refresh spends the sign-up's token. The loop below then presents that same token as a
    // copy that should no longer be in use.
    const TestReply first = refreshOn(server, bea->refreshToken);
    QCOMPARE(first.status, 200);
    const QString successor = object(first).value(u"refresh_token"_s).toString();
    const QString access = object(first).value(u"access_token"_s).toString();
    // Asks the server, not the token: an access token still inside its lifetime stops working once
    // its session has ended.
    const auto works = [&](const QString& accessToken) {
        return testRequest("GET", server.url() + u"/auth/v1/user", {},
                           {{"apikey", server.anonKey().toUtf8()},
                            {"Authorization", "Bearer " + accessToken.toUtf8()}})
                   .status
               == 200;
    };
    for (int presentation = 0; presentation < 3; ++presentation) {
        const TestReply copy = refreshOn(server, bea->refreshToken);
        if (within) {
            QCOMPARE(copy.status, 200);
            QCOMPARE(object(copy).value(u"refresh_token"_s).toString(), successor);
            QVERIFY(works(object(copy).value(u"access_token"_s).toString()));
            continue;
        }
        // At interval 0 the first copy is recognised as spent and ends the session, giving
        // refresh_token_already_used. The second and third then find no such token left and give
        // refresh_token_not_found.
        QCOMPARE(copy.status, 400);
        QCOMPARE(object(copy).value(u"error_code"_s).toString(),
                 presentation == 0 ? u"refresh_token_already_used"_s
                                   : u"refresh_token_not_found"_s);
    }
    // The access token from the proper refresh shares the session's fate: good at interval 10,
    // dead at interval 0.
    QCOMPARE(works(access), within);
    // This has to come last, because in the case within the interval it spends the successor that
    // the loop expects to be current.
    QCOMPARE(refreshOn(server, successor).status, within ? 200 : 400);
}

void TstServerAuth::reuseAfterTheSuccessorWasUsedEndsTheSession_data()
{
    QTest::addColumn<int>("reusedGeneration"); // 0: the first token, 1: its successor, ...
    QTest::addColumn<int>("rotations");        // refreshes made before the reuse
    // Two rotations leave tokens 0, 1 and 2, of which only 2 is unspent. Reusing 1 presents a
    // token whose successor was never used, and reusing 0 one whose successor was. Three rotations
    // in the last row put the reused token further behind the newest.
    QTest::newRow("spent, successor unused") << 1 << 2;
    QTest::newRow("spent, successor used") << 0 << 2;
    QTest::newRow("two back") << 0 << 3;
}

void TstServerAuth::reuseAfterTheSuccessorWasUsedEndsTheSession()
{
    QFETCH(int, reusedGeneration);
    QFETCH(int, rotations);
    TestServer server;
    // With no reuse interval a spent token is never taken for a retry after a lost reply, so the
    // rows need no waiting.
    QVERIFY(server.start({}, 0, {u"--refresh-reuse-interval"_s, u"0"_s}));
    auto cat = server.signUp(u"cat@example.com"_s, u"cat-pass-1"_s);
    QVERIFY(cat);
    // The index in this list is the generation, with the sign-up's token at 0, so after n
    // rotations the list holds n + 1 tokens and the last is the unspent one.
    QStringList tokens{cat->refreshToken};
    QString access = cat->accessToken;
    for (int i = 0; i < rotations; ++i) {
        const TestReply r = refreshOn(server, tokens.last());
        QCOMPARE(r.status, 200);
        tokens << object(r).value(u"refresh_token"_s).toString();
        access = object(r).value(u"access_token"_s).toString();
    }
    const TestReply reused = refreshOn(server, tokens.at(reusedGeneration));
    // Uses the newest access token, which the loop keeps overwriting, so it asks about the session
    // as it stood just before the reuse.
    const auto sessionAlive = [&] {
        const TestReply me = testRequest("GET", server.url() + u"/auth/v1/user", {},
                                         {{"apikey", server.anonKey().toUtf8()},
                                          {"Authorization", "Bearer " + access.toUtf8()}});
        return me.status == 200;
    };
    // Someone else may hold the chain: the whole session ends, its newest token with it.
    QCOMPARE(reused.status, 400);
    QCOMPARE(object(reused).value(u"error_code"_s).toString(), u"refresh_token_already_used"_s);
    // This token was never presented before, so the refusal can only come from the session having
    // ended.
    QCOMPARE(refreshOn(server, tokens.last()).status, 400);
    QVERIFY(!sessionAlive());
    // Other sessions of the same user are untouched.
    const TestReply in =
        testRequest("POST", server.url() + u"/auth/v1/token?grant_type=password",
                    json(QJsonObject{{u"email"_s, cat->email}, {u"password"_s, cat->password}}),
                    {{"apikey", server.anonKey().toUtf8()}, {"Content-Type", "application/json"}});
    // The password sign-in above comes after the session was ended, so the reuse does not lock the
    // account: a new session starts and refreshes as usual.
    QCOMPARE(refreshOn(server, object(in).value(u"refresh_token"_s).toString()).status, 200);
}

void TstServerAuth::parallelRefreshesShareTheirToken()
{
    auto cai = m_server.signUp(u"parallel@example.com"_s, u"parallel-pass"_s);
    QVERIFY(cai);
    // Two refreshes of the same token in flight at once, each on its own connection.
    constexpr int kRefreshes = 2;
    // Each QNetworkAccessManager keeps its own connections, so separate managers put the two
    // requests on separate ones. They are held by pointer because the class cannot be copied or
    // moved, and they must live until the replies are in.
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    QList<QPair<int, QJsonObject>> replies;
    for (int i = 0; i < kRefreshes; ++i) {
        managers.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkRequest request(QUrl(m_server.url() + u"/auth/v1/token?grant_type=refresh_token"));
        request.setRawHeader("apikey", m_server.anonKey().toUtf8());
        request.setRawHeader("Content-Type", "application/json");
        QNetworkReply* reply = managers.back()->post(
            request, json(QJsonObject{{u"refresh_token"_s, cai->refreshToken}}));
        // Replies are stored in the order they finish, which need not be the order they were sent,
        // so the checks below treat both alike. deleteLater is used because the reply is still
        // emitting its signal at this point.
        connect(reply, &QNetworkReply::finished, this, [reply, &replies] {
            replies.append({reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                            QJsonDocument::fromJson(reply->readAll()).object()});
            reply->deleteLater();
        });
    }
    // The requests move only while the event loop runs, which this macro does between its checks,
    // for up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), kRefreshes, 20000);
    // Both win: the same current token, and access tokens that both work.
    QCOMPARE(replies.at(0).first, 200);
    QCOMPARE(replies.at(1).first, 200);
    const QString shared = replies.at(0).second.value(u"refresh_token"_s).toString();
    QCOMPARE(replies.at(1).second.value(u"refresh_token"_s).toString(), shared);
    for (const auto& r : std::as_const(replies))
        QCOMPARE(user(r.second.value(u"access_token"_s).toString()).status, 200);
    // Neither request may have spent the shared token while handing it out, so it must still
    // refresh.
    QCOMPARE(refreshOn(m_server, shared).status, 200);
}

void TstServerAuth::signInRateLimits_data()
{
    QTest::addColumn<QStringList>("options");
    // "<e-mail> <password> <status>", tried in order against alice (alice-pass-1) and bob
    // (bob-pass-1).
    QTest::addColumn<QStringList>("attempts");
    // A limit of 4 is half used by the two sign-ups in the test body, so two guesses fill it.
    // After that even alice's and bob's right passwords get 429, since the limit goes by address
    // and not by account.
    QTest::newRow("per address") << QStringList{u"--sign-ins-per-minute"_s, u"4"_s}
                                 << QStringList{u"x1@example.com nope 400"_s,
                                                u"x2@example.com nope 400"_s,
                                                u"alice@example.com alice-pass-1 429"_s,
                                                u"bob@example.com bob-pass-1 429"_s};
    // Two wrong guesses use up alice's allowance, and from then on her right password is refused
    // as well. Bob is at the same address and still gets in, and his own first wrong guess is
    // answered 400, as his count starts at zero.
    QTest::newRow("per account") << QStringList{u"--failed-sign-ins-per-minute"_s, u"2"_s}
                                 << QStringList{u"alice@example.com guess-1 400"_s,
                                                u"alice@example.com guess-2 400"_s,
                                                u"alice@example.com guess-3 429"_s,
                                                u"alice@example.com alice-pass-1 429"_s,
                                                u"bob@example.com bob-pass-1 200"_s,
                                                u"bob@example.com guess-1 400"_s};
    // Guesses count per account and address: a stranger's hold up the stranger alone.
    QTest::newRow("per account and address")
        << QStringList{u"--failed-sign-ins-per-minute"_s, u"2"_s}
        << QStringList{u"127.0.0.2 alice@example.com guess-1 400"_s,
                       u"127.0.0.2 alice@example.com guess-2 400"_s,
                       u"127.0.0.2 alice@example.com guess-3 429"_s,
                       u"127.0.0.2 alice@example.com alice-pass-1 429"_s,
                       u"alice@example.com alice-pass-1 200"_s,
                       u"127.0.0.3 alice@example.com alice-pass-1 200"_s};
    // Forty correct sign-ins, together with the two sign-ups, make 42 requests from one address in
    // quick succession, which the default limits have to let through.
    QTest::newRow("defaults let a busy client through")
        << QStringList{} << QStringList(40, u"alice@example.com alice-pass-1 200"_s);
}

void TstServerAuth::signInRateLimits()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, attempts);
    TestServer server;
    // A new server for each row gives the counters a fresh start, so no row can use up another's
    // allowance.
    QVERIFY(server.start({}, 0, options));
    // The two sign-ups count towards the address's rate too.
    QVERIFY(server.signUp(u"alice@example.com"_s, u"alice-pass-1"_s));
    QVERIFY(server.signUp(u"bob@example.com"_s, u"bob-pass-1"_s));
    for (const QString& attempt : std::as_const(attempts)) {
        // Splitting at blanks gives three parts, or four when a source address comes first.
        // takeFirst then removes that address, so parts 0, 1 and 2 are the e-mail, password and
        // status either way. None of them may contain a blank.
        QStringList parts = attempt.split(u' ');
        // "<address> " first for a sign-in from another loopback address.
        const QString from = parts.size() == 4 ? parts.takeFirst() : QString();
        const TestReply r =
            !from.isEmpty()
                ? signInFrom(server, from, parts.at(0), parts.at(1))
                : testRequest(
                    "POST", server.url() + u"/auth/v1/token?grant_type=password",
                    json(QJsonObject{{u"email"_s, parts.at(0)}, {u"password"_s, parts.at(1)}}),
                    {{"apikey", server.anonKey().toUtf8()}, {"Content-Type", "application/json"}});
        if (r.status == 0 && !from.isEmpty())
            QSKIP("this system cannot bind another loopback address");
        // The attempts depend on one another, so the message names the one that went wrong; the
        // first mismatch ends the row.
        QVERIFY2(r.status == parts.at(2).toInt(),
                 qPrintable(attempt + u" got "_s + QString::number(r.status)));
        // A refusal by the limiter must look the same whichever of the two limits was reached.
        if (r.status == 429) {
            QCOMPARE(object(r).value(u"error_code"_s).toString(), u"over_request_rate_limit"_s);
            QCOMPARE(object(r).value(u"msg"_s).toString(), u"Request rate limit reached"_s);
        }
    }
}

// A guesser gets no fresh count by writing the address another way or by naming another
// client in a forwarding header: the server knows its peer only from the connection.
void TstServerAuth::guessesCountHoweverTheyAreDressed()
{
    TestServer server;
    // Two failures are allowed, and the four guesses below differ only in letter case, outer
    // blanks and the claimed client address.
    QVERIFY(server.start({}, 0, {u"--failed-sign-ins-per-minute"_s, u"2"_s}));
    QVERIFY(server.signUp(u"dora@example.com"_s, u"dora-pass-1"_s));
    const QList<std::pair<QString, QByteArray>> guesses{{u"dora@example.com"_s, "10.0.0.1"},
                                                        {u"DORA@Example.com"_s, "10.0.0.2"},
                                                        {u" dora@example.com "_s, "10.0.0.3"},
                                                        {u"Dora@example.COM"_s, "10.0.0.4"}};
    QList<int> statuses;
    for (const auto& [email, forwarded] : guesses) {
        statuses << testRequest("POST", server.url() + u"/auth/v1/token?grant_type=password",
                                json(QJsonObject{{u"email"_s, email}, {u"password"_s, u"nope"_s}}),
                                {{"apikey", server.anonKey().toUtf8()},
                                 {"Content-Type", "application/json"},
                                 {"X-Forwarded-For", forwarded},
                                 {"X-Real-IP", forwarded},
                                 {"Forwarded", "for=" + forwarded}})
                        .status;
    }
    // The first two guesses use up the one shared count and the rest are refused. Had a spelling
    // or a forwarding header opened a new count, a 400 would stand where a 429 is expected.
    QCOMPARE(statuses, (QList<int>{400, 400, 429, 429}));
}

void TstServerAuth::cheapReadsAnswerDuringAGuessingBurst()
{
    // Real-strength hashing and no rate limit: only the thread the hashing runs on is tested.
    TestServer server;
    // The many iterations make each guess slow enough to observe, and the two raised limits keep
    // the burst from being turned away with 429 before any hashing.
    QVERIFY(server.start({}, 0,
                         {u"--hash-iterations"_s, u"100000"_s, u"--sign-ins-per-minute"_s,
                          u"100000"_s, u"--failed-sign-ins-per-minute"_s, u"100000"_s}));
    auto reader = server.signUp(u"reader@example.com"_s, u"reader-pass"_s);
    QVERIFY(reader);
    constexpr int kGuesses = 16;
    const QByteArray body =
        json(QJsonObject{{u"email"_s, u"reader@example.com"_s}, {u"password"_s, u"guess"_s}});
    // The sockets are kept until the end of the test, because destroying one would close its
    // connection and take its guess out of the burst.
    std::vector<std::unique_ptr<QTcpSocket>> guessers;
    for (int i = 0; i < kGuesses; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: x\r\napikey: "
                      + server.anonKey().toUtf8()
                      + "\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Nothing runs the event loop in this setup loop, so this call pushes the request out. It
        // also makes sure that the whole burst has been sent before the read below.
        QVERIFY(socket->waitForBytesWritten(5000));
        guessers.push_back(std::move(socket));
    }
    // Counts a guess as answered when there are bytes to read or the connection is no longer open,
    // as each request asks for it to be closed after the reply.
    auto answered = [&] {
        int n = 0;
        for (const auto& socket : guessers)
            n += socket->bytesAvailable() > 0 || socket->state() != QAbstractSocket::ConnectedState
                     ? 1
                     : 0;
        return n;
    };
    // A cheap read sent after every guess still answers before the guesses are all done.
    const TestReply read = rest(server, "GET", u"clients?select=id"_s, reader->accessToken);
    QCOMPARE(read.status, 200);
    // One guess still open is enough. If the read had to queue behind the hashing, all 16 would be
    // done by now.
    QVERIFY2(answered() < kGuesses, "the read waited for the whole guessing burst");
    // Waits for the rest with a generous limit, as every guess costs a full hash.
    QTRY_COMPARE_WITH_TIMEOUT(answered(), kGuesses, 120000);
    // A 400 means the password was really checked. A 429 here would mean that the limiter had
    // answered and the burst had not loaded the server.
    for (const auto& socket : guessers)
        QVERIFY(socket->readAll().startsWith("HTTP/1.1 400"));
}

void TstServerAuth::signInsAreSharedOutByAddress_data()
{
    QTest::addColumn<int>("addresses"); // flooding, from 127.0.0.2 on
    // Each address sends this many sign-ins at once; the server's queue holds 64.
    QTest::addColumn<int>("perAddress");
    // 8 addresses with 6 sign-ins each make 48, which fits in the queue of 64. 16 with 6 make 96,
    // more than it holds, so part of that flood can be turned away with 429.
    QTest::newRow("within the queue") << 8 << 6;
    QTest::newRow("past the queue") << 16 << 6;
}

// One thread of real-strength hashing: a flood of sign-ins from other addresses is served in
// turn with the owner's, which waits for a round of the addresses, not for the flood.
void TstServerAuth::signInsAreSharedOutByAddress()
{
    QFETCH(int, addresses);
    QFETCH(int, perAddress);
    TestServer server;
    // With a single hashing thread the checks run one after another, so the number finished before
    // the owner's reply shows the order in which they were served. The raised limits leave the
    // queue as the thing under test.
    QVERIFY(server.start({}, 0,
                         {u"--hash-threads"_s, u"1"_s, u"--hash-iterations"_s, u"100000"_s,
                          u"--sign-ins-per-minute"_s, u"100000"_s,
                          u"--failed-sign-ins-per-minute"_s, u"100000"_s}));
    auto owner = server.signUp(u"owner@example.com"_s, u"owner-pass"_s);
    QVERIFY(owner);
    // The server is stopped while the flood arrives, so it finds the whole flood at once and
    // has read all of it before its first check is done.
    QVERIFY(::kill(pid_t(server.processId()), SIGSTOP) == 0);
    // A failed check or a skip returns from the test early. Without this guard it would leave the
    // server process stopped, unable to react to being shut down.
    auto resume = qScopeGuard([&] { ::kill(pid_t(server.processId()), SIGCONT); });
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int a = 0; a < addresses; ++a) {
        for (int i = 0; i < perAddress; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            if (!socket->bind(QHostAddress(u"127.0.0.%1"_s.arg(a + 2))))
                QSKIP("this system cannot bind another loopback address");
            socket->connectToHost(QHostAddress::LocalHost, server.port());
            // This succeeds although the server is stopped: the kernel completes the connection
            // for a listening socket before the process accepts it.
            QVERIFY(socket->waitForConnected(5000));
            // The six names are the same at every address and none of them has an account, so a
            // checked guess always ends in 400.
            socket->write(authtest::signInRequest(server, u"stranger%1@example.com"_s.arg(i),
                                                  u"guess-guess"_s));
            QVERIFY(socket->waitForBytesWritten(5000));
            flood.push_back(std::move(socket));
        }
    }
    // Dismissed first, so that the signal is sent once, by the next line, where its result is
    // checked.
    resume.dismiss();
    QVERIFY(::kill(pid_t(server.processId()), SIGCONT) == 0);
    // The flood's checks made so far (answered 400; a 429 is a refusal, nothing checked).
    std::vector<QByteArray> replies(flood.size());
    // Can be called again and again: it adds whatever has arrived to replies, which has the same
    // index as flood, and counts afresh from the gathered text. A reply that comes in pieces is
    // therefore still counted once.
    const auto collect = [&] {
        int answered = 0;
        int checked = 0;
        for (size_t i = 0; i < flood.size(); ++i) {
            // A timeout of 0 only polls, so a pass over the whole flood does not wait for slow
            // replies.
            if (flood[i]->bytesAvailable() == 0)
                flood[i]->waitForReadyRead(0); // what the kernel holds for it now
            replies[i] += flood[i]->readAll();
            // Any reply counts as answered, but only a 400 as checked. The first number tells when
            // the flood is over, the second how much hashing was done.
            answered += replies[i].isEmpty() ? 0 : 1;
            checked += replies[i].startsWith("HTTP/1.1 400") ? 1 : 0;
        }
        return std::pair<int, int>{answered, checked};
    };
    // Waits for the first finished check, which shows that the flood has been taken in and hashing
    // is under way before the owner joins.
    QTRY_VERIFY_WITH_TIMEOUT(collect().second > 0, 60000);
    QTcpSocket mine;
    mine.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(mine.waitForConnected(5000));
    mine.write(authtest::signInRequest(server, owner->email, owner->password));
    const TestReply in = readReply(mine);
    QCOMPARE(in.status, 200);
    // Each address has its turn: the owner's came within the first round of the flood's
    // addresses (and the check running as it arrived), not after the flood.
    const int checkedFirst = collect().second;
    // With 8 addresses at most 10 of the 48 checks may come before the owner's; with 16 addresses,
    // at most 18. Serving in order of arrival would put the whole queued flood first and go far
    // past either bound.
    QVERIFY2(
        checkedFirst <= addresses + 2,
        qPrintable(u"%1 of the flood's checks were made before the owner's"_s.arg(checkedFirst)));
    // Being turned away still means getting an answer: every connection of the flood must receive
    // a reply, not just be dropped or left waiting.
    QTRY_COMPARE_WITH_TIMEOUT(collect().first, int(flood.size()), 120000);
    for (const QByteArray& reply : replies)
        QVERIFY2(reply.startsWith("HTTP/1.1 400") || reply.startsWith("HTTP/1.1 429"),
                 reply.left(40).constData());
}

void TstServerAuth::userAndLogout()
{
    // Signs in again instead of using m_alice's tokens, because the sign-out below ends this
    // session and later checks still need hers.
    const TestReply in = auth(u"token?grant_type=password"_s, {{u"email"_s, u"alice@example.com"_s},
                                                               {u"password"_s, u"alice-pass"_s}});
    const QString token = object(in).value(u"access_token"_s).toString();
    const QString refreshToken = object(in).value(u"refresh_token"_s).toString();
    TestReply r = user(token);
    QCOMPARE(r.status, 200);
    QCOMPARE(object(r).value(u"id"_s).toString(), m_alice.userId);
    // A null token means no Authorization header at all, which is a 401.
    r = user(QString());
    QCOMPARE(r.status, 401);
    QCOMPARE(object(r).value(u"error_code"_s).toString(), u"no_authorization"_s);
    // The anon key is good enough for the apikey header but does not stand for a user, so as a
    // bearer token it gives 403 bad_jwt and not 401.
    r = user(m_server.anonKey());
    QCOMPARE(r.status, 403);
    QCOMPARE(object(r).value(u"error_code"_s).toString(), u"bad_jwt"_s);

    r = testRequest(
        "POST", m_server.url() + u"/auth/v1/logout?scope=local", {},
        {{"apikey", m_server.anonKey().toUtf8()}, {"Authorization", "Bearer " + token.toUtf8()}});
    QCOMPARE(r.status, 204);
    // The token was issued moments ago and has not expired, so the server must look up the session
    // and not rely on the token alone.
    QCOMPARE(object(user(token)).value(u"error_code"_s).toString(), u"session_not_found"_s);
    // The sign-out also ends the session's refresh token; otherwise the client could simply renew
    // itself back in.
    QCOMPARE(auth(u"token?grant_type=refresh_token"_s, {{u"refresh_token"_s, refreshToken}}).status,
             400);
    QCOMPARE(user(m_alice.accessToken).status, 200); // a local sign-out leaves other sessions
}

void TstServerAuth::secretsStayPrivate()
{
    const QDir dir(m_server.dataDir());
    for (const QString& name : {u"jwt_secret"_s, u"anon_key"_s}) {
        const QFileInfo info(dir.filePath(name));
        QVERIFY(info.exists());
        // Qt reports the current user's rights alongside the owner's, so the two User flags are
        // masked out first. What is left must be exactly read and write for the owner, which fails
        // if the group or others have any right.
        QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QFile log(dir.filePath(u"server.log"_s));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Shows that requests are being logged, so the absences below mean something. It also shows
    // the path without its grant_type query, and it needs an earlier test to have made a
    // successful token request.
    QVERIFY(text.contains("POST /auth/v1/token 200"));
    QVERIFY(!text.contains(m_server.jwtSecret()));
    QVERIFY(!text.contains(m_server.anonKey().toUtf8()));
    QVERIFY(!text.contains(m_alice.accessToken.toUtf8()));
    QVERIFY(!text.contains(m_alice.refreshToken.toUtf8()));
    QVERIFY(!text.contains("alice-pass"));
}

void TstServerAuth::browserSignInRedirectsWithTokens()
{
    // The callback has a query of its own, as the app's does, to check that the state survives the
    // trip through the sign-in page.
    const QString callback = u"app.workloom.desktop://login-callback?state=abc"_s;
    const QString start = m_server.url()
                          + u"/auth/v1/authorize?provider=google&prompt=select_account&redirect_to="
                          + QString::fromLatin1(QUrl::toPercentEncoding(callback));
    TestReply page = testRequest("GET", start);
    QCOMPARE(page.status, 200);
    QVERIFY(page.header("Content-Type").startsWith("text/html"));
    QVERIFY(page.body.contains("Sign in with Google"));
    // Skips the 19 characters of the marker to reach the id, as startFlow does. The page is
    // fetched by hand here because its type and text are checked too.
    const qsizetype at = page.body.indexOf("name=\"flow\" value=\"") + 19;
    const QByteArray flow = page.body.mid(at, page.body.indexOf('"', at) - at);
    QVERIFY(flow.size() >= 32);

    // Kept in a variable because the same form is posted a second time further down, to show that
    // the flow has been used up.
    const QByteArray form =
        "flow=" + flow + "&email=gina%40example.com&password=gina-pass&action=confirm";
    const ServerTest::Headers formHeaders{{"Content-Type", "application/x-www-form-urlencoded"}};
    const TestReply done =
        testRequest("POST", m_server.url() + u"/auth/v1/authorize", form, formHeaders);
    QCOMPARE(done.status, 302);
    const QString location = QString::fromUtf8(done.header("Location"));
    // The address must come back unchanged, state included, with the tokens after the "#". A
    // browser does not send the fragment on to a web server.
    QVERIFY2(location.startsWith(callback + u'#'), qPrintable(location));
    const QUrlQuery fragment(location.section(u'#', 1));
    QStringList keys;
    for (const auto& item : fragment.queryItems())
        keys << item.first;
    // Compares the full list in order, so a parameter that is added, missing or moved fails here.
    QCOMPARE(keys,
             (QStringList{u"access_token"_s, u"expires_at"_s, u"expires_in"_s, u"provider_token"_s,
                          u"refresh_token"_s, u"sb"_s, u"token_type"_s}));
    const QString token = fragment.queryItemValue(u"access_token"_s);
    // No test signs this address up beforehand, so the page itself makes the account on its first
    // sign-in.
    QCOMPARE(payload(token).value(u"email"_s).toString(), u"gina@example.com"_s);
    QCOMPARE(user(token).status, 200);
    // Tokens from the page are ordinary session tokens: they renew at the same endpoint as those
    // from a password sign-in.
    QCOMPARE(auth(u"token?grant_type=refresh_token"_s,
                  {{u"refresh_token"_s, fragment.queryItemValue(u"refresh_token"_s)}})
                 .status,
             200);
    // A flow is good for one sign-in only.
    QCOMPARE(testRequest("POST", m_server.url() + u"/auth/v1/authorize", form, formHeaders).status,
             400);
    // Loopback literals are allowed callbacks too.
    QCOMPARE(
        testRequest(
            "GET", m_server.url()
                       + u"/auth/v1/"
                         u"authorize?provider=apple&redirect_to=http%3A%2F%2F127.0.0.1%3A5000%2Fcb")
            .status,
        200);
}

void TstServerAuth::browserSignInRefusals()
{
    const QString base = m_server.url() + u"/auth/v1/authorize?provider=";
    auto redirectTo = [](const QString& url) {
        return QString::fromLatin1(QUrl::toPercentEncoding(url));
    };
    // Tokens never go to an address outside the app and this machine.
    for (const QString& target :
         {u"https://evil.example/cb"_s, u"http://localhost.evil.example/cb"_s,
          u"http://10.0.0.5/cb"_s, u"javascript:alert(1)"_s, u"app.workloom.desktop://elsewhere"_s,
          u""_s}) {
        // The targets are near misses on purpose: a host that only begins with "localhost", a
        // private address that is not loopback, a script URL, the app's own scheme with another
        // host, and an empty value. A check by prefix or by scheme alone would let some of them
        // through.
        const TestReply r = testRequest("GET", base + u"google&redirect_to=" + redirectTo(target));
        QVERIFY2(r.status == 400, qPrintable(target));
    }
    // The callback is one that is accepted elsewhere, so the unknown provider is the only reason
    // left for the refusal.
    QCOMPARE(testRequest("GET", base + u"github&redirect_to="
                                    + redirectTo(u"app.workloom.desktop://login-callback"_s))
                 .status,
             400);

    const ServerTest::Headers formHeaders{{"Content-Type", "application/x-www-form-urlencoded"}};
    const QString post = m_server.url() + u"/auth/v1/authorize";
    // The page proves nothing about an address, so it never opens a password account.
    QByteArray flow = startFlow(u"apple"_s, u"app.workloom.desktop://login-callback"_s);
    // Even alice's right password is refused, because her account was made by an ordinary sign-up.
    // The same flow is used by the next two requests, so a refusal must not use it up.
    TestReply r = testRequest("POST", post,
                              "flow=" + flow
                                  + "&email=alice%40example.com&password=alice-pass&action=confirm",
                              formHeaders);
    QCOMPARE(r.status, 400);
    QVERIFY(r.header("Location").isEmpty());
    QVERIFY(r.body.contains("Sign in with your password instead"));
    // What the user typed comes back escaped.
    r = testRequest("POST", post,
                    "flow=" + flow + "&email=%3Cscript%3Ex%3C%2Fscript%3E&action=confirm",
                    formHeaders);
    QCOMPARE(r.status, 400);
    // Both checks are needed: the raw tag must be absent, and the escaped text present to show
    // that the input was echoed at all.
    QVERIFY(!r.body.contains("<script>"));
    QVERIFY(r.body.contains("&lt;script&gt;"));
    // Cancelling hands an error back to the app.
    r = testRequest("POST", post, "flow=" + flow + "&action=cancel", formHeaders);
    // Cancelling is a redirect like a success, so the app learns of it, but the error travels in
    // the query and no token is handed out.
    QCOMPARE(r.status, 302);
    QVERIFY(r.header("Location")
                .startsWith("app.workloom.desktop://login-callback?error=access_denied"));
    QVERIFY(!r.header("Location").contains("access_token"));
    // A flow id that the server never issued is refused even when the rest of the form is in
    // order.
    QCOMPARE(
        testRequest("POST", post, "flow=forged&email=x%40example.com&action=confirm", formHeaders)
            .status,
        400);
}

void TstServerAuth::browserSignInNeedsTheAccountsPassword_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password"); // null: left out of the form
    QTest::addColumn<QString>("redirectTo");
    QTest::addColumn<int>("status");
    const QString app = u"app.workloom.desktop://login-callback"_s;
    const QString elsewhere = u"http://127.0.0.1:9/attacker"_s; // another local process's listener
    QTest::newRow("the owner, with the password")
        << u"hana@example.com"_s << u"hana-provider-pass"_s << app << 302;
    // No password and an empty one are separate rows because the form differs: the first leaves
    // the field out, the second sends it without a value.
    QTest::newRow("no password") << u"hana@example.com"_s << QString() << elsewhere << 400;
    QTest::newRow("empty password") << u"hana@example.com"_s << u""_s << elsewhere << 400;
    QTest::newRow("wrong password")
        << u"hana@example.com"_s << u"guess-guess"_s << elsewhere << 400;
    // The guess is the beginning of the real password, and the address is written in capitals.
    // Neither a partial match nor another spelling may open the account or pass for a new one.
    QTest::newRow("address in other case, wrong password")
        << u"HANA@example.com"_s << u"hana-provider"_s << elsewhere << 400;
    // Nobody has used this address before, so the row tests the rule for making an account and not
    // a password comparison.
    QTest::newRow("new account, short password")
        << u"ivo@example.com"_s << u"12345"_s << app << 400;
}

void TstServerAuth::browserSignInNeedsTheAccountsPassword()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, redirectTo);
    QFETCH(int, status);
    // Done by whichever row runs first, so that each row also works when run alone. Later rows
    // find m_hana set and go on with the existing account.
    if (m_hana.isEmpty()) { // the provider account, made by its owner's first sign-in here
        const TestReply made =
            submitFlow(startFlow(u"google"_s, u"app.workloom.desktop://login-callback"_s),
                       u"hana@example.com"_s, u"hana-provider-pass"_s);
        QCOMPARE(made.status, 302);
        // Reads the user id from the redirect: the fragment holds the access token, and the
        // token's sub claim holds the id.
        m_hana = payload(QUrlQuery(QString::fromUtf8(made.header("Location")).section(u'#', 1))
                             .queryItemValue(u"access_token"_s))
                     .value(u"sub"_s)
                     .toString();
        QVERIFY(!m_hana.isEmpty());
    }
    const QByteArray flow = startFlow(u"google"_s, redirectTo);
    // The page itself opens for each of these callbacks, so any refusal below comes from the
    // submitted form.
    QVERIFY(!flow.isEmpty());
    const TestReply r = submitFlow(flow, email, password);
    QCOMPARE(r.status, status);
    const QString location = QString::fromUtf8(r.header("Location"));
    // A refusal shows the form again, password field included, so the user can retry, and it must
    // neither redirect nor mention a token.
    if (status != 302) {
        QVERIFY(location.isEmpty());
        QVERIFY(!r.body.contains("access_token"));
        QVERIFY(r.body.contains("name=\"password\""));
        return;
    }
    QVERIFY(location.startsWith(redirectTo + u'#'));
    const QString token = QUrlQuery(location.section(u'#', 1)).queryItemValue(u"access_token"_s);
    // The same id as at the first sign-in: the page opened the existing account and did not make a
    // second one.
    QCOMPARE(payload(token).value(u"sub"_s).toString(), m_hana);
    // The provider account's password opens only this page, not the password grant.
    QCOMPARE(object(auth(u"token?grant_type=password"_s,
                         {{u"email"_s, email}, {u"password"_s, password}}))
                 .value(u"error_code"_s)
                 .toString(),
             u"invalid_credentials"_s);
}

void TstServerAuth::pendingSignInsAreCappedPerAddress()
{
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--pending-sign-ins-per-address"_s, u"3"_s}));
    const QByteArray redirect = QUrl::toPercentEncoding(u"app.workloom.desktop://login-callback"_s);
    // One page request over its own connection, from the given loopback address.
    auto open = [&](const QString& from) -> QByteArray {
        QTcpSocket socket;
        // A failed bind returns a text of its own, so that the caller can skip the test and not
        // mistake it for a missing reply.
        if (!socket.bind(QHostAddress(from)))
            return "no bind";
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        if (!socket.waitForConnected(5000))
            return {};
        socket.write("GET /auth/v1/authorize?provider=google&redirect_to=" + redirect
                     + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        // Reads until the server closes, which the "Connection: close" header asks for. On a
        // connection kept open, each call would sit out the full 5 seconds.
        while (socket.waitForReadyRead(5000))
            reply += socket.readAll();
        return reply + socket.readAll(); // what came in with the close
    };
    // Opened before the flood, so that there is a pending sign-in which the flood could push out.
    const QByteArray mine = open(u"127.0.0.1"_s);
    QVERIFY(mine.startsWith("HTTP/1.1 200"));
    const qsizetype at = mine.indexOf("name=\"flow\" value=\"") + 19;
    const QByteArray flow = mine.mid(at, mine.indexOf('"', at) - at);
    // A flood from another address fills its own share and is refused past it.
    int opened = 0;
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        const QByteArray reply = open(u"127.0.0.2"_s);
        if (reply == "no bind")
            QSKIP("this system cannot bind 127.0.0.2");
        // Counts the two expected answers separately, so that a reply of any other kind is missing
        // from both sums.
        opened += reply.startsWith("HTTP/1.1 200") ? 1 : 0;
        refused += reply.startsWith("HTTP/1.1 429") ? 1 : 0;
    }
    QCOMPARE(opened, 3);
    QCOMPARE(refused, 7);
    // The first address's pending sign-in survived the flood and completes.
    const TestReply done =
        testRequest("POST", server.url() + u"/auth/v1/authorize",
                    "flow=" + flow + "&email=jo%40example.com&password=jo-password&action=confirm",
                    {{"Content-Type", "application/x-www-form-urlencoded"}});
    QCOMPARE(done.status, 302);
    QVERIFY(done.header("Location").contains("access_token="));
    // The first address can still open a page although the other one is at its cap.
    QVERIFY(open(u"127.0.0.1"_s).startsWith("HTTP/1.1 200"));
}

WORKLOOM_TEST_GUILESS_MAIN(TstServerAuth)
#include "tst_server_auth.moc"
