// Black-box tests of workloom-server's auth service over real sockets.
#include "TestMain.h"
#include "ServerTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace ServerTest;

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
    void userAndLogout();
    void secretsStayPrivate();
    void browserSignInRedirectsWithTokens();
    void browserSignInRefusals();

private:
    TestReply auth(const QString& path, const QJsonObject& body, const ServerTest::Headers& extra = {});
    TestReply user(const QString& token);
    static QJsonObject payload(const QString& jwt);

    TestServer m_server;
    TestUser m_alice;
};

void TstServerAuth::initTestCase()
{
    QVERIFY(m_server.start());
    auto alice = m_server.signUp(u"alice@example.com"_s, u"alice-pass"_s);
    QVERIFY(alice);
    m_alice = *alice;
}

TestReply TstServerAuth::auth(const QString& path, const QJsonObject& body, const ServerTest::Headers& extra)
{
    ServerTest::Headers h{{"apikey", m_server.anonKey().toUtf8()}, {"Content-Type", "application/json"}};
    h += extra;
    return testRequest("POST", m_server.url() + u"/auth/v1/" + path, json(body), h);
}

TestReply TstServerAuth::user(const QString& token)
{
    ServerTest::Headers h{{"apikey", m_server.anonKey().toUtf8()}};
    if (!token.isNull())
        h.append({"Authorization", "Bearer " + token.toUtf8()});
    return testRequest("GET", m_server.url() + u"/auth/v1/user", {}, h);
}

QJsonObject TstServerAuth::payload(const QString& jwt)
{
    const auto bytes = QByteArray::fromBase64Encoding(jwt.section(u'.', 1, 1).toLatin1(),
                                                      QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QJsonDocument::fromJson(*bytes).object();
}

void TstServerAuth::signUpGivesASession()
{
    const TestReply r = auth(u"signup"_s, {{u"email"_s, u"New.User@Example.com"_s}, {u"password"_s, u"secret1"_s}});
    QCOMPARE(r.status, 200);
    const QJsonObject s = object(r);
    QCOMPARE(s.value(u"token_type"_s).toString(), u"bearer"_s);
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
    const TestReply again = auth(u"signup"_s, {{u"email"_s, u"new.user@EXAMPLE.com"_s}, {u"password"_s, u"secret2"_s}});
    QCOMPARE(again.status, 422);
    QCOMPARE(object(again).value(u"error_code"_s).toString(), u"user_already_exists"_s);
    // Sign-in with the password works, and its token serves the user.
    const TestReply in = auth(u"token?grant_type=password"_s, {{u"email"_s, u"new.user@example.com"_s}, {u"password"_s, u"secret1"_s}});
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
    QTest::newRow("wrong password") << password << QByteArray(R"({"email":"alice@example.com","password":"nope-nope"})") << 400 << u"invalid_credentials"_s;
    QTest::newRow("unknown user") << password << QByteArray(R"({"email":"nobody@example.com","password":"whatever"})") << 400 << u"invalid_credentials"_s;
    QTest::newRow("empty password") << password << QByteArray(R"({"email":"alice@example.com","password":""})") << 400 << u"invalid_credentials"_s;
    QTest::newRow("no email") << password << QByteArray(R"({"password":"x"})") << 400 << u"validation_failed"_s;
    QTest::newRow("bad json") << password << QByteArray("{oops") << 400 << u"bad_json"_s;
    QTest::newRow("bad grant") << u"token?grant_type=magic"_s << QByteArray("{}") << 400 << u"unsupported_grant_type"_s;
    QTest::newRow("weak password") << u"signup"_s << QByteArray(R"({"email":"w@example.com","password":"12345"})") << 422 << u"weak_password"_s;
    QTest::newRow("signup empty password") << u"signup"_s << QByteArray(R"({"email":"w@example.com","password":""})") << 400 << u"validation_failed"_s;
    QTest::newRow("signup bad email") << u"signup"_s << QByteArray(R"({"email":"not-an-email","password":"123456"})") << 400 << u"validation_failed"_s;
    QTest::newRow("unknown refresh token") << u"token?grant_type=refresh_token"_s << QByteArray(R"({"refresh_token":"abcdefabcdef"})") << 400 << u"refresh_token_not_found"_s;
    QTest::newRow("empty refresh token") << u"token?grant_type=refresh_token"_s << QByteArray(R"({"refresh_token":""})") << 400 << u"validation_failed"_s;
}

void TstServerAuth::signInErrors()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    const TestReply r = testRequest("POST", m_server.url() + u"/auth/v1/" + path, body,
                                    {{"apikey", m_server.anonKey().toUtf8()}, {"Content-Type", "application/json"}});
    QCOMPARE(r.status, status);
    const QJsonObject error = object(r);
    QCOMPARE(error.value(u"error_code"_s).toString(), code);
    QCOMPARE(error.value(u"code"_s).toInt(), status);
    QVERIFY(!error.value(u"msg"_s).toString().isEmpty());
    QCOMPARE(r.header("x-sb-error-code"), code.toUtf8());
    if (code == u"invalid_credentials")
        QVERIFY(r.body.contains("Invalid login credentials"));
}

void TstServerAuth::errorShapeFollowsApiVersion()
{
    const TestReply r = auth(u"token?grant_type=password"_s, {{u"email"_s, u"alice@example.com"_s}, {u"password"_s, u"wrong-one"_s}},
                             {{"X-Supabase-Api-Version", "2024-01-01"}});
    QCOMPARE(r.status, 400);
    QCOMPARE(object(r), (QJsonObject{{u"code"_s, u"invalid_credentials"_s}, {u"message"_s, u"Invalid login credentials"_s}}));
    // No apikey, no auth.
    QCOMPARE(testRequest("POST", m_server.url() + u"/auth/v1/signup", "{}").status, 401);
}

void TstServerAuth::passwordsAreStoredHashed()
{
    QByteArray stored;
    for (const QString& name : QDir(m_server.dataDir()).entryList({u"workloom.sqlite3*"_s}, QDir::Files)) {
        QFile f(QDir(m_server.dataDir()).filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        stored += f.readAll();
    }
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains("alice-pass"));
    QVERIFY(stored.contains("pbkdf2_sha256$1000$"));
    QVERIFY(!stored.contains(m_alice.refreshToken.toUtf8())); // refresh tokens are kept as hashes too
}

void TstServerAuth::refreshTokensRotate()
{
    auto alice = m_server.signUp(u"rotate@example.com"_s, u"rotate-pass"_s);
    QVERIFY(alice);
    auto refresh = [&](const QString& token) {
        return auth(u"token?grant_type=refresh_token"_s, {{u"refresh_token"_s, token}});
    };
    const TestReply first = refresh(alice->refreshToken);
    QCOMPARE(first.status, 200);
    const QString next = object(first).value(u"refresh_token"_s).toString();
    QVERIFY(!next.isEmpty() && next != alice->refreshToken);
    QCOMPARE(payload(object(first).value(u"access_token"_s).toString()).value(u"sub"_s).toString(), alice->userId);
    const TestReply second = refresh(next);
    QCOMPARE(second.status, 200);
    const QString third = object(second).value(u"refresh_token"_s).toString();
    // Reusing a spent token is refused and ends the session: its newest token dies with it.
    const TestReply reused = refresh(alice->refreshToken);
    QCOMPARE(reused.status, 400);
    QCOMPARE(object(reused).value(u"error_code"_s).toString(), u"refresh_token_already_used"_s);
    QCOMPARE(refresh(third).status, 400);
    // Other sessions of the same user are untouched.
    const TestReply in = auth(u"token?grant_type=password"_s, {{u"email"_s, u"rotate@example.com"_s}, {u"password"_s, u"rotate-pass"_s}});
    QCOMPARE(refresh(object(in).value(u"refresh_token"_s).toString()).status, 200);
}

void TstServerAuth::userAndLogout()
{
    const TestReply in = auth(u"token?grant_type=password"_s, {{u"email"_s, u"alice@example.com"_s}, {u"password"_s, u"alice-pass"_s}});
    const QString token = object(in).value(u"access_token"_s).toString();
    const QString refreshToken = object(in).value(u"refresh_token"_s).toString();
    TestReply r = user(token);
    QCOMPARE(r.status, 200);
    QCOMPARE(object(r).value(u"id"_s).toString(), m_alice.userId);
    r = user(QString());
    QCOMPARE(r.status, 401);
    QCOMPARE(object(r).value(u"error_code"_s).toString(), u"no_authorization"_s);
    r = user(m_server.anonKey());
    QCOMPARE(r.status, 403);
    QCOMPARE(object(r).value(u"error_code"_s).toString(), u"bad_jwt"_s);

    r = testRequest("POST", m_server.url() + u"/auth/v1/logout?scope=local", {},
                    {{"apikey", m_server.anonKey().toUtf8()}, {"Authorization", "Bearer " + token.toUtf8()}});
    QCOMPARE(r.status, 204);
    QCOMPARE(object(user(token)).value(u"error_code"_s).toString(), u"session_not_found"_s);
    QCOMPARE(auth(u"token?grant_type=refresh_token"_s, {{u"refresh_token"_s, refreshToken}}).status, 400);
    QCOMPARE(user(m_alice.accessToken).status, 200); // a local sign-out leaves other sessions
}

void TstServerAuth::secretsStayPrivate()
{
    const QDir dir(m_server.dataDir());
    for (const QString& name : {u"jwt_secret"_s, u"anon_key"_s}) {
        const QFileInfo info(dir.filePath(name));
        QVERIFY(info.exists());
        QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QFile log(dir.filePath(u"server.log"_s));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("POST /auth/v1/token 200"));
    QVERIFY(!text.contains(m_server.jwtSecret()));
    QVERIFY(!text.contains(m_server.anonKey().toUtf8()));
    QVERIFY(!text.contains(m_alice.accessToken.toUtf8()));
    QVERIFY(!text.contains(m_alice.refreshToken.toUtf8()));
    QVERIFY(!text.contains("alice-pass"));
}

void TstServerAuth::browserSignInRedirectsWithTokens()
{
    const QString callback = u"app.workloom.desktop://login-callback?state=abc"_s;
    const QString start = m_server.url() + u"/auth/v1/authorize?provider=google&prompt=select_account&redirect_to="
        + QString::fromLatin1(QUrl::toPercentEncoding(callback));
    TestReply page = testRequest("GET", start);
    QCOMPARE(page.status, 200);
    QVERIFY(page.header("Content-Type").startsWith("text/html"));
    QVERIFY(page.body.contains("Sign in with Google"));
    const qsizetype at = page.body.indexOf("name=\"flow\" value=\"") + 19;
    const QByteArray flow = page.body.mid(at, page.body.indexOf('"', at) - at);
    QVERIFY(flow.size() >= 32);

    const QByteArray form = "flow=" + flow + "&email=gina%40example.com&action=confirm";
    const ServerTest::Headers formHeaders{{"Content-Type", "application/x-www-form-urlencoded"}};
    const TestReply done = testRequest("POST", m_server.url() + u"/auth/v1/authorize", form, formHeaders);
    QCOMPARE(done.status, 302);
    const QString location = QString::fromUtf8(done.header("Location"));
    QVERIFY2(location.startsWith(callback + u'#'), qPrintable(location));
    const QUrlQuery fragment(location.section(u'#', 1));
    QStringList keys;
    for (const auto& item : fragment.queryItems())
        keys << item.first;
    QCOMPARE(keys, (QStringList{u"access_token"_s, u"expires_at"_s, u"expires_in"_s, u"provider_token"_s,
                                u"refresh_token"_s, u"sb"_s, u"token_type"_s}));
    const QString token = fragment.queryItemValue(u"access_token"_s);
    QCOMPARE(payload(token).value(u"email"_s).toString(), u"gina@example.com"_s);
    QCOMPARE(user(token).status, 200);
    QCOMPARE(auth(u"token?grant_type=refresh_token"_s, {{u"refresh_token"_s, fragment.queryItemValue(u"refresh_token"_s)}}).status, 200);
    // A flow is good for one sign-in only.
    QCOMPARE(testRequest("POST", m_server.url() + u"/auth/v1/authorize", form, formHeaders).status, 400);
    // Loopback literals are allowed callbacks too.
    QCOMPARE(testRequest("GET", m_server.url() + u"/auth/v1/authorize?provider=apple&redirect_to=http%3A%2F%2F127.0.0.1%3A5000%2Fcb").status, 200);
}

void TstServerAuth::browserSignInRefusals()
{
    const QString base = m_server.url() + u"/auth/v1/authorize?provider=";
    auto redirectTo = [](const QString& url) { return QString::fromLatin1(QUrl::toPercentEncoding(url)); };
    // Tokens never go to an address outside the app and this machine.
    for (const QString& target : {u"https://evil.example/cb"_s, u"http://localhost.evil.example/cb"_s,
                                  u"http://10.0.0.5/cb"_s, u"javascript:alert(1)"_s,
                                  u"app.workloom.desktop://elsewhere"_s, u""_s}) {
        const TestReply r = testRequest("GET", base + u"google&redirect_to=" + redirectTo(target));
        QVERIFY2(r.status == 400, qPrintable(target));
    }
    QCOMPARE(testRequest("GET", base + u"github&redirect_to=" + redirectTo(u"app.workloom.desktop://login-callback"_s)).status, 400);

    auto startFlow = [&] {
        const TestReply page = testRequest("GET", base + u"apple&redirect_to=" + redirectTo(u"app.workloom.desktop://login-callback"_s));
        const qsizetype at = page.body.indexOf("name=\"flow\" value=\"") + 19;
        return page.body.mid(at, page.body.indexOf('"', at) - at);
    };
    const ServerTest::Headers formHeaders{{"Content-Type", "application/x-www-form-urlencoded"}};
    const QString post = m_server.url() + u"/auth/v1/authorize";
    // The page proves nothing about an address, so it never opens a password account.
    QByteArray flow = startFlow();
    TestReply r = testRequest("POST", post, "flow=" + flow + "&email=alice%40example.com&action=confirm", formHeaders);
    QCOMPARE(r.status, 400);
    QVERIFY(r.header("Location").isEmpty());
    // What the user typed comes back escaped.
    r = testRequest("POST", post, "flow=" + flow + "&email=%3Cscript%3Ex%3C%2Fscript%3E&action=confirm", formHeaders);
    QCOMPARE(r.status, 400);
    QVERIFY(!r.body.contains("<script>"));
    QVERIFY(r.body.contains("&lt;script&gt;"));
    // Cancelling hands an error back to the app.
    r = testRequest("POST", post, "flow=" + flow + "&action=cancel", formHeaders);
    QCOMPARE(r.status, 302);
    QVERIFY(r.header("Location").startsWith("app.workloom.desktop://login-callback?error=access_denied"));
    QVERIFY(!r.header("Location").contains("access_token"));
    QCOMPARE(testRequest("POST", post, "flow=forged&email=x%40example.com&action=confirm", formHeaders).status, 400);
}

WORKLOOM_TEST_GUILESS_MAIN(TstServerAuth)
#include "tst_server_auth.moc"
