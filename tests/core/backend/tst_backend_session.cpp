// The whole session life against the local server: sign-up, sign-in, launch with refresh
// rotation, offline launch, a dead refresh token and sign-out. Needs a Secret Service (the
// harness runs a private gnome-keyring).
#include "BackendFixture.h"
#include "TestMain.h"
#include "backend/AuthStore.h"
#include "backend/KeychainHelper.h"
#include "models/Preferences.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>

#include <array>

// Drives AuthStore against a local test server behind a FaultProxy and checks what each session
// event leaves in the store itself, the static access token of SupabaseManager, the keychain, the
// cached identity in Preferences and the SyncOutbox queue. The process shares everything but the
// store, so init() resets it before each test and cleanup() restarts a server that a test stopped.
// A launch is played by clearing the access token and building another AuthStore, which then has
// to work from the stored refresh token and identity. Tests that need a server of their own
// repoint SupabaseManager and put it back through a scope guard.
class TestBackendSession final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void launchWithoutTokenMakesNoCall();
    void signUpAndSignInErrors();
    void launchRefreshesAndRotates();
    void offlineLaunchUsesCachedIdentity_data();
    void offlineLaunchUsesCachedIdentity();
    void deadRefreshTokenSignsOut();
    void lostRenewalReplyKeepsTheSession_data();
    void lostRenewalReplyKeepsTheSession();
    void renewalLostTwiceEndsTheSessionKeepingTheQueue();
    void sessionEndedByTheServerKeepsTheQueue();
    void signOutClearsQueueAndIdentity();
    void lateRefreshAfterSignOutIsIgnored();
    void browserTokensWithUnreadableToken();

private:
    // Asks the keychain helper and not a store, so a test sees what a later launch would work
    // from; nullopt means no token is kept. Tests that dereference it directly have checked first
    // that a sign-up succeeded.
    std::optional<QString> storedRefreshToken() const
    {
        return KeychainHelper::loadProtected(AuthStore::refreshTokenKey());
    }
    // Id128 gives 32 hex digits without braces or hyphens, so each call yields a new valid address
    // and a sign-up cannot meet a user left by another test.
    QString newEmail() const
    {
        return QStringLiteral("s%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128));
    }
    // Started once and shared by all the tests, so users registered in one are not removed before
    // the next.
    BackendFixture m_fixture;
};

void TestBackendSession::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions.
    QVERIFY(m_fixture.start());
}

void TestBackendSession::init()
{
    // A fresh service name for each test keeps its entries apart from other tests' and from a real
    // app's. It is set before the reset and the preload, so that both work under the new name.
    KeychainHelper::setServiceNameForTesting(QStringLiteral("app.workloom.test.")
                                             + QUuid::createUuid().toString(QUuid::Id128));
    KeychainHelper::resetForTesting();
    QCoro::waitFor(KeychainHelper::preload());
    QVERIFY2(KeychainHelper::isPersistent(), "needs a Secret Service (run under the harness)");
    QSettings().clear();
    // The token is static: one left by the previous test would make a launch that got nothing look
    // online.
    SupabaseManager::setAccessToken(std::nullopt);
    SyncOutbox::shared().clear();
    // Tests that count requests, such as the launch without a token, rely on starting from an
    // empty list.
    m_fixture.proxy->clearRequests();
}

void TestBackendSession::cleanup()
{
    // A failed check returns from the test function at once, so a test that stopped the server may
    // never reach its own restart. Doing it here covers that too.
    if (!m_fixture.server.isRunning())
        QVERIFY(m_fixture.server.restart());
    KeychainHelper::deleteProtected(AuthStore::refreshTokenKey());
    // Waits for the removal to be carried out before the next init() changes the service name.
    QCoro::waitFor(KeychainHelper::flush());
}

// A cached user id without a refresh token: the id alone must neither sign the user in nor cause a
// request.
void TestBackendSession::launchWithoutTokenMakesNoCall()
{
    Preferences().setString(AuthStore::userIdPreferenceKey(), Uuid::toText(QUuid::createUuid()));
    AuthStore store;
    // A store is loading from its construction until the session check ends, also when that check
    // finds nothing.
    QVERIFY(store.isLoading());
    QCoro::waitFor(store.checkSessionForProtectedLaunch());
    QVERIFY(!store.isLoading());
    QVERIFY(!store.isAuthenticated());
    QVERIFY(!SupabaseManager::accessToken());
    QVERIFY(m_fixture.proxy->requests().isEmpty());
    QVERIFY(Preferences().contains(AuthStore::userIdPreferenceKey())); // left in place
}

void TestBackendSession::signUpAndSignInErrors()
{
    const QString email = newEmail();
    AuthStore store;
    // Counts the changes, so a sign-up that passed through an extra signed-in or signed-out state
    // would fail here.
    QSignalSpy authenticated(&store, &AuthStore::isAuthenticatedChanged);
    QCoro::waitFor(store.signUp(email, QStringLiteral("password-123")));
    QVERIFY(!store.errorMessage());
    QVERIFY(store.isAuthenticated());
    QCOMPARE(authenticated.count(), 1);
    QVERIFY(store.currentUserId());
    QCOMPARE(store.userEmail(), std::optional<QString>(email));
    QVERIFY(SupabaseManager::accessToken());
    QVERIFY(storedRefreshToken());
    // Ids are kept as text, upper case, so they read back as the same value.
    QCOMPARE(Preferences().string(AuthStore::userIdPreferenceKey()).value_or(QString()),
             Uuid::toText(*store.currentUserId()));

    // Being signed in is each store's own state: this one stays signed out after its refusals
    // although the first has signed in within the same process. The refusals run on one store, so
    // each message must replace the one before.
    AuthStore second;
    QCoro::waitFor(second.signUp(email, QStringLiteral("password-123")));
    QCOMPARE(second.errorMessage(), std::optional<QString>(QStringLiteral(
                                        "That email is already registered. Try logging in.")));
    QVERIFY(!second.isAuthenticated());
    QCoro::waitFor(second.signIn(email, QStringLiteral("wrong-password")));
    QCOMPARE(second.errorMessage(),
             std::optional<QString>(QStringLiteral("Wrong email or password.")));
    // Five characters, one short of the six the message asks for. The address is new, so that it
    // cannot be refused as already registered instead.
    QCoro::waitFor(second.signUp(newEmail(), QStringLiteral("12345")));
    QCOMPARE(second.errorMessage(),
             std::optional<QString>(QStringLiteral("Password must be at least 6 characters.")));
    QCoro::waitFor(second.signIn(email, QStringLiteral("password-123")));
    // A success also clears the message left by the last refusal.
    QVERIFY(!second.errorMessage());
    QVERIFY(second.isAuthenticated());
    QCOMPARE(second.currentUserId(), store.currentUserId());

    m_fixture.server.stop();
    AuthStore offline;
    QCoro::waitFor(offline.signIn(email, QStringLiteral("password-123")));
    // Only the prefix is fixed, since the rest depends on the network error. With the same server
    // down, sign-up below reports a general sentence instead.
    QVERIFY(offline.errorMessage()->startsWith(QStringLiteral("Network error: ")));
    QCoro::waitFor(offline.signUp(newEmail(), QStringLiteral("password-123")));
    QCOMPARE(offline.errorMessage(),
             std::optional<QString>(QStringLiteral("Something went wrong. Try again.")));
}

void TestBackendSession::launchRefreshesAndRotates()
{
    AuthStore first;
    QCoro::waitFor(first.signUp(newEmail(), QStringLiteral("password-123")));
    QVERIFY(first.isAuthenticated());
    // Copied now because the launch replaces the stored token; the end of the test needs this
    // spent one.
    const QString issued = *storedRefreshToken();

    // The next launch: a new store, the access token gone with the old process.
    SupabaseManager::setAccessToken(std::nullopt);
    AuthStore launch;
    int refreshed = 0;
    // Counts completed refreshes: 1 after the launch, then 2 after the overlapping pair below,
    // which must count once.
    launch.onSessionRefreshed = [&refreshed] {
        ++refreshed;
    };
    QCoro::waitFor(launch.checkSessionForProtectedLaunch());
    QVERIFY(launch.isAuthenticated());
    QVERIFY(!launch.isLoading());
    QCOMPARE(refreshed, 1);
    QCOMPARE(launch.currentUserId(), first.currentUserId());
    QVERIFY(SupabaseManager::accessToken());
    const QString rotated = *storedRefreshToken();
    QVERIFY(rotated != issued);

    // A later refresh rotates again; a second one while it runs sends nothing.
    m_fixture.proxy->clearRequests();
    // A QCoro task starts running when it is called, not when it is awaited, so this refresh is
    // already under way when the next line asks for another. The task is kept so that it can be
    // awaited afterwards.
    QCoro::Task<> running = launch.refreshSessionIfPossible();
    QCoro::waitFor(launch.refreshSessionIfPossible());
    QCoro::waitFor(running);
    QCOMPARE(m_fixture.proxy->requests().size(), 1);
    QCOMPARE(refreshed, 2);
    QVERIFY(*storedRefreshToken() != rotated);

    // Used again within the server's reuse interval (as after a lost reply), the rotated-away
    // token gets the session's current token back instead of ending the session.
    const auto old = QCoro::waitFor(SupabaseManager::refreshToken(issued));
    QVERIFY(old);
    // By now the token has moved on twice: issued, then rotated at the launch, then the current
    // one. Presenting the first must give back the third.
    QCOMPARE(old->refresh_token, storedRefreshToken());
    QVERIFY(old->hasUsableAccessToken());
}

void TestBackendSession::offlineLaunchUsesCachedIdentity_data()
{
    QTest::addColumn<bool>("validCachedId");
    QTest::newRow("cached id") << true;
    QTest::newRow("cached id not a UUID") << false;
}

void TestBackendSession::offlineLaunchUsesCachedIdentity()
{
    QFETCH(bool, validCachedId);
    AuthStore first;
    const QString email = newEmail();
    QCoro::waitFor(first.signUp(email, QStringLiteral("password-123")));
    QVERIFY(first.isAuthenticated());
    const QString token = *storedRefreshToken();
    // Sign-up has just cached a good id, so it is overwritten here. The refresh token stays good
    // in both rows, which leaves the id as the only difference.
    if (!validCachedId)
        Preferences().setString(AuthStore::userIdPreferenceKey(), QStringLiteral("not-a-uuid"));

    m_fixture.server.stop();
    SupabaseManager::setAccessToken(std::nullopt);
    AuthStore launch;
    QCoro::waitFor(launch.checkSessionForProtectedLaunch());
    QVERIFY(!launch.isLoading());
    // Offline, the cached id is what lets the launch count as signed in; without a readable one it
    // ends signed out, but no longer loading.
    QCOMPARE(launch.isAuthenticated(), validCachedId);
    if (validCachedId) {
        QCOMPARE(launch.currentUserId(), first.currentUserId());
        QCOMPARE(launch.userEmail(), std::optional<QString>(email));
    }
    QVERIFY(!SupabaseManager::accessToken());
    // An unreachable server says nothing about the token, so it must be kept in both rows. Only a
    // refusal removes it, as in deadRefreshTokenSignsOut().
    QCOMPARE(storedRefreshToken(), std::optional<QString>(token));

    // Back online, a refresh brings the session online.
    QVERIFY(m_fixture.server.restart());
    // In the row with the unreadable id this takes the store from signed out to the right user, so
    // the id has to come from the renewed session and not from the cache.
    QCoro::waitFor(launch.refreshSessionIfPossible());
    QVERIFY(SupabaseManager::accessToken());
    QCOMPARE(launch.currentUserId(), first.currentUserId());
}

void TestBackendSession::deadRefreshTokenSignsOut()
{
    // Sets up the traces of an earlier session by hand: a token this server never issued, a cached
    // identity and one queued change.
    KeychainHelper::saveProtected(QStringLiteral("dead-token"), AuthStore::refreshTokenKey());
    Preferences().setString(AuthStore::userIdPreferenceKey(), Uuid::toText(QUuid::createUuid()));
    Preferences().setString(AuthStore::userEmailPreferenceKey(), QStringLiteral("old@example.com"));
    SyncOutbox::shared().append(
        {QStringLiteral("POST"), QStringLiteral("clients"), std::nullopt, std::nullopt, 0});
    AuthStore launch;
    QCoro::waitFor(launch.checkSessionForProtectedLaunch());
    QVERIFY(!launch.isAuthenticated());
    QVERIFY(!launch.isLoading());
    QVERIFY(!storedRefreshToken());
    QVERIFY(!Preferences().contains(AuthStore::userIdPreferenceKey()));
    QVERIFY(!Preferences().contains(AuthStore::userEmailPreferenceKey()));
    // The server ended the session, not the user: the queue stays for the same user.
    QCoreApplication::sendPostedEvents();
    // Signing out by choice clears the queue only after signOut() has returned, so pending events
    // are run before counting. Without this, a clearing still to come would go unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(SyncOutbox::shared().ops().size(), 1);
}

namespace {

// The renewals the app makes, by what it was doing.
enum class RenewalPath
{
    launch,   // the launch's session check
    periodic, // the sync loop's renewal of an old session
    after401, // a replay the server refused for an expired token
    signOut,  // the send of the queue before signing out, with no access token
};

// The token's claims again, signed, with an expiry gone by: the server answers 401.
QString expiredCopy(const QString& token, const QByteArray& secret)
{
    // A JWT is header, claims and signature joined by dots. The header is reused, the claims are
    // changed, and the old signature is dropped because it no longer fits.
    const QList<QByteArray> parts = token.toLatin1().split('.');
    // JWTs use the URL-safe alphabet without padding, for decoding as well as encoding.
    const auto options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts.value(1), options)).object();
    // Replaces the expiry with one a minute ago and leaves the other claims as they were.
    claims.insert(QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() - 60);
    // The signature covers exactly these bytes, so the same text must go into the token. Signing
    // with the server's own secret leaves the expiry as the only reason to refuse it.
    const QByteArray input =
        parts.value(0) + '.'
        + QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(options);
    return QString::fromLatin1(
        input + '.'
        + QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256)
              .toBase64(options));
}

} // namespace

void TestBackendSession::lostRenewalReplyKeepsTheSession_data()
{
    // The enum travels as an int and is cast back in the test.
    QTest::addColumn<int>("path");
    // The reply's head arrives before the connection drops (else nothing does).
    QTest::addColumn<bool>("cutInBody");
    const std::array<std::pair<RenewalPath, const char*>, 4> paths{{
        {RenewalPath::launch, "the launch check"},
        {RenewalPath::periodic, "the periodic renewal"},
        {RenewalPath::after401, "the renewal after a 401"},
        {RenewalPath::signOut, "the renewal at sign-out"},
    }};
    // Four paths, each with the reply lost whole and cut in its body, make eight rows.
    for (const auto& [path, name] : paths) {
        QTest::addRow("%s, nothing arrives", name) << int(path) << false;
        QTest::addRow("%s, cut in its body", name) << int(path) << true;
    }
}

void TestBackendSession::lostRenewalReplyKeepsTheSession()
{
    QFETCH(int, path);
    QFETCH(bool, cutInBody);
    const auto renewal = RenewalPath(path);
    // The server's reuse interval as the hosted service's: a spent token asked again at once
    // gets the session's current one.
    TestServer server;
    QVERIFY(server.start());
    FaultProxy proxy(server.port());
    QVERIFY(proxy.listen());
    // The address and the key belong to one server, so they are changed together and restored
    // together.
    SupabaseManager::setBaseURLForTesting(proxy.url());
    SupabaseManager::setApiKeyForTesting(server.anonKey());
    // Runs on every way out, a failed check included. Declared after the server and the proxy, it
    // runs before they are destroyed, so SupabaseManager is not left pointing at them.
    const auto restore = qScopeGuard([this] {
        SupabaseManager::setBaseURLForTesting(m_fixture.proxy->url());
        SupabaseManager::setApiKeyForTesting(m_fixture.server.anonKey());
    });

    AuthStore first;
    QCoro::waitFor(first.signUp(newEmail(), QStringLiteral("password-123")));
    QVERIFY(first.isAuthenticated());
    const QString held = *storedRefreshToken();
    // Shows whether a renewal disturbs the queue, and gives the after401 path something to send
    // and have refused.
    SyncOutbox::shared().append({QStringLiteral("PATCH"), QStringLiteral("clients?id=eq.X"),
                                 QByteArray("{}"), std::nullopt, 0});

    // The server renews, and that reply never arrives: the app asks again at once, with the
    // token it still holds, and gets the successor the lost reply carried.
    std::unique_ptr<AuthStore> launch;
    // Points at the store that does the renewal: the first one, or the new one on the launch path.
    // The checks after the switch go through it.
    AuthStore* store = &first;
    int refreshed = 0;
    const auto count = [&refreshed] {
        ++refreshed;
    };
    store->onSessionRefreshed = count;
    switch (renewal) {
    case RenewalPath::launch:
        SupabaseManager::setAccessToken(std::nullopt);
        launch = std::make_unique<AuthStore>();
        store = launch.get();
        store->onSessionRefreshed = count;
        proxy.clearRequests();
        // Armed just before the renewal, on this path and the others, so that the reply lost is
        // the renewal's and not that of an earlier request.
        proxy.loseNextReplies(1, cutInBody);
        QCoro::waitFor(launch->checkSessionForProtectedLaunch());
        break;
    case RenewalPath::periodic:
        proxy.clearRequests();
        proxy.loseNextReplies(1, cutInBody);
        QCoro::waitFor(first.refreshSessionIfPossible());
        break;
    case RenewalPath::after401:
        // The drain sends the queued change with this expired token and is refused, which leaves
        // the queue waiting for a session. That must happen before the loss is armed, or the 401
        // itself would be lost.
        SupabaseManager::setAccessToken(
            expiredCopy(*SupabaseManager::accessToken(), server.jwtSecret()));
        QCoro::waitFor(SyncOutbox::shared().drain());
        QVERIFY(SyncOutbox::shared().waitsForSession());
        proxy.clearRequests();
        proxy.loseNextReplies(1, cutInBody);
        QCoro::waitFor(first.refreshSessionIfPossible());
        break;
    case RenewalPath::signOut:
        // With no access token, sending the queue has to renew the session first.
        SupabaseManager::setAccessToken(std::nullopt);
        proxy.clearRequests();
        proxy.loseNextReplies(1, cutInBody);
        QCoro::waitFor(first.sendQueuedChanges());
        break;
    }
    const QList<FaultProxy::Request> sent = proxy.requests();
    // One request whose reply was lost and one asked again. They are picked out by target because
    // the sign-out path sends the queued change as well.
    QCOMPARE(std::count_if(sent.cbegin(), sent.cend(),
                           [](const FaultProxy::Request& r) {
                               return r.target.contains("grant_type=refresh_token");
                           }),
             2);
    // Two requests, but one renewal as far as the app is told.
    QCOMPARE(refreshed, 1);
    QVERIFY(store->isAuthenticated());
    QCOMPARE(store->currentUserId(), first.currentUserId());
    QVERIFY(SupabaseManager::hasAccessToken());
    const std::optional<QString> renewed = storedRefreshToken();
    QVERIFY(renewed && *renewed != held);
    // Goes straight to the server, past the proxy, to show that the new access token is accepted
    // and not merely present.
    const TestReply me =
        testRequest("GET", server.url() + QStringLiteral("/auth/v1/user"), {},
                    {{"apikey", server.anonKey().toUtf8()},
                     {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()}});
    QCOMPARE(me.status, 200);
    // And it goes on rotating.
    QCoro::waitFor(store->refreshSessionIfPossible());
    QCOMPARE(refreshed, 2);
    QVERIFY(storedRefreshToken() != renewed);
    // The queue stays, but where signing out sent it (the server refused its bad row).
    QCOMPARE(SyncOutbox::shared().ops().size(), renewal == RenewalPath::signOut ? 0 : 1);
}

// The renewal's reply and the one asked again are both lost, with no reuse interval: the spent
// token asked again ends the session on the server, and the next renewal with it is refused.
// The app then signs out as the server ended it, keeping the queue for the same user.
void TestBackendSession::renewalLostTwiceEndsTheSessionKeepingTheQueue()
{
    TestServer server;
    QVERIFY(server.start({}, 0, {QStringLiteral("--refresh-reuse-interval"), QStringLiteral("0")}));
    FaultProxy proxy(server.port());
    QVERIFY(proxy.listen());
    SupabaseManager::setBaseURLForTesting(proxy.url());
    SupabaseManager::setApiKeyForTesting(server.anonKey());
    const auto restore = qScopeGuard([this] {
        SupabaseManager::setBaseURLForTesting(m_fixture.proxy->url());
        SupabaseManager::setApiKeyForTesting(m_fixture.server.anonKey());
    });
    AuthStore store;
    const QString email = newEmail();
    QCoro::waitFor(store.signUp(email, QStringLiteral("password-123")));
    QVERIFY(store.isAuthenticated());
    const QString held = *storedRefreshToken();
    SyncOutbox::shared().append({QStringLiteral("PATCH"), QStringLiteral("clients?id=eq.X"),
                                 QByteArray("{}"), std::nullopt, 0});

    // Two losses cover the renewal and its immediate retry, both with the head of the reply
    // arriving.
    proxy.loseNextReplies(2, true);
    QCoro::waitFor(store.refreshSessionIfPossible());
    // Heard nothing usable yet: the session stands, with the token the app holds, until the
    // next renewal hears that the server ended it.
    if (store.isAuthenticated()) {
        QCOMPARE(storedRefreshToken(), std::optional<QString>(held));
        // Both losses are used up, so this time the server's refusal reaches the app.
        QCoro::waitFor(store.refreshSessionIfPossible());
    }
    QVERIFY(!store.isAuthenticated());
    QVERIFY(!storedRefreshToken());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(SyncOutbox::shared().ops().size(), 1);
    // Signing in again as the same user must not clear the queue either.
    QCoro::waitFor(store.signIn(email, QStringLiteral("password-123")));
    QVERIFY(store.isAuthenticated());
    QCOMPARE(SyncOutbox::shared().ops().size(), 1);
}

void TestBackendSession::sessionEndedByTheServerKeepsTheQueue()
{
    AuthStore store;
    const QString email = newEmail();
    QCoro::waitFor(store.signUp(email, QStringLiteral("password-123")));
    QVERIFY(store.isAuthenticated());
    // Copied while signed in, since the store forgets the id when the session ends.
    const QUuid userId = *store.currentUserId();
    const QUuid clientId = QUuid::createUuid();
    const QByteArray row = QStringLiteral(R"({"id":"%1","user_id":"%2","name":"Acme"})")
                               .arg(Uuid::toText(clientId), Uuid::toText(userId))
                               .toUtf8();
    // The row goes to the server directly and not through the queue, so the queue will hold
    // nothing but the delete.
    QVERIFY(QCoro::waitFor(SupabaseManager::rawMutate(
        QStringLiteral("POST"), QStringLiteral("clients"), row, std::nullopt)));
    // A delete that waits in the queue (its network failed).
    const QString path = QStringLiteral("clients") + SupabaseManager::idFilter(clientId);
    // The delete is a PATCH that sets deleted_at. It is appended without draining, so it waits,
    // and its odd time is the mark looked for at the end.
    SyncOutbox::shared().append({QStringLiteral("PATCH"), path,
                                 QByteArray(R"({"deleted_at":"2026-01-02T03:04:05Z"})"),
                                 std::nullopt, 0});

    // The session ends on the server (signed out everywhere from another computer).
    const QByteArray bearer = "Bearer " + SupabaseManager::accessToken()->toUtf8();
    // Sent outside the app's client, so the store knows nothing of it until its next refresh is
    // refused.
    const TestReply out = testRequest(
        "POST", m_fixture.server.url() + QStringLiteral("/auth/v1/logout?scope=global"), {},
        {{"apikey", m_fixture.server.anonKey().toUtf8()}, {"Authorization", bearer}});
    QCOMPARE(out.status, 204);
    QCoro::waitFor(store.refreshSessionIfPossible());
    QVERIFY(!store.isAuthenticated());
    QVERIFY(!store.currentUserId());
    QVERIFY(!SupabaseManager::accessToken());
    QVERIFY(!storedRefreshToken());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(SyncOutbox::shared().ops().size(), 1);
    // A second outbox opened on the same file shows that the change is kept on disk too, not just
    // in memory.
    QCOMPARE(SyncOutbox(m_fixture.outboxPath()).ops().size(), 1);

    // The same user signs in again: the delete goes out.
    QCoro::waitFor(store.signIn(email, QStringLiteral("password-123")));
    QVERIFY(store.isAuthenticated());
    QCOMPARE(SyncOutbox::shared().ops().size(), 1);
    QCoro::waitFor(SyncOutbox::shared().drainWaiting());
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
    const TestReply rows = testRequest(
        "GET",
        m_fixture.server.url() + QStringLiteral("/rest/v1/clients?select=deleted_at&id=eq.")
            + Uuid::toText(clientId),
        {},
        {{"apikey", m_fixture.server.anonKey().toUtf8()},
         {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()}});
    QCOMPARE(rows.status, 200);
    // A 200 alone would not prove that the delete arrived, so the time is looked for in the body.
    // The match stops at the seconds and leaves the zone's form open.
    QVERIFY2(rows.body.contains("2026-01-02T03:04:05"), rows.body.constData());
}

void TestBackendSession::signOutClearsQueueAndIdentity()
{
    AuthStore store;
    QCoro::waitFor(
        store.signIn(QStringLiteral("nobody@example.com"), QStringLiteral("password-123")));
    QCoro::waitFor(store.signUp(newEmail(), QStringLiteral("password-123")));
    QVERIFY(store.isAuthenticated());
    SyncOutbox::shared().append({QStringLiteral("PATCH"), QStringLiteral("clients?id=eq.X"),
                                 QByteArray("{}"), std::nullopt, 0});
    // Taken before signing out, to check that signOut() leaves the message as it is.
    const std::optional<QString> error = store.errorMessage();

    store.signOut();
    QVERIFY(!store.isAuthenticated());
    QVERIFY(!store.currentUserId());
    QVERIFY(!store.userEmail());
    QVERIFY(!SupabaseManager::accessToken());
    QVERIFY(!storedRefreshToken());
    QVERIFY(!Preferences().contains(AuthStore::userIdPreferenceKey()));
    QCOMPARE(store.errorMessage(), error);
    QCOMPARE(SyncOutbox::shared().ops().size(), 1); // not yet: after sign-out returns
    // Runs the event loop until the deferred clearing has happened or the wait times out. A user's
    // own sign-out drops the queue, unlike a session ended by the server.
    QTRY_VERIFY(SyncOutbox::shared().ops().isEmpty());
    QCOMPARE(SyncOutbox(m_fixture.outboxPath()).ops().size(), 0);

    // Signed out stays signed out across a launch.
    QCoro::waitFor(KeychainHelper::flush());
    // Makes the helper load from the keychain again, as a new process would. The flush comes
    // first, so that the token's removal has been carried out by then.
    KeychainHelper::resetForTesting();
    QCoro::waitFor(KeychainHelper::preload());
    AuthStore launch;
    QCoro::waitFor(launch.checkSessionForProtectedLaunch());
    QVERIFY(!launch.isAuthenticated());
}

void TestBackendSession::lateRefreshAfterSignOutIsIgnored()
{
    AuthStore store;
    QCoro::waitFor(store.signUp(newEmail(), QStringLiteral("password-123")));
    QVERIFY(store.isAuthenticated());
    // The refresh has started and is left unfinished while the user signs out; awaiting it
    // afterwards lets its late result arrive.
    QCoro::Task<> refresh = store.refreshSessionIfPossible();
    store.signOut();
    QCoro::waitFor(refresh);
    QVERIFY(!store.isAuthenticated());
    QVERIFY(!store.currentUserId());
    // A refresh that completed as usual would set both this token and the stored one, so both must
    // still be absent.
    QVERIFY(!SupabaseManager::accessToken());
    QVERIFY(!storedRefreshToken());
}

void TestBackendSession::browserTokensWithUnreadableToken()
{
    AuthStore store;
    QCoro::waitFor(
        store.handleOAuthTokens(QStringLiteral("not-a-jwt"), QStringLiteral("refresh-1")));
    // The store takes the tokens as given, but no id can be read from this one: signed in, with
    // the user unknown.
    QVERIFY(store.isAuthenticated());
    QVERIFY(!store.currentUserId());
    QCOMPARE(storedRefreshToken(), std::optional<QString>(QStringLiteral("refresh-1")));
    QCOMPARE(SupabaseManager::accessToken(), std::optional<QString>(QStringLiteral("not-a-jwt")));

    const std::optional<TestUser> user =
        m_fixture.server.signUp(newEmail(), QStringLiteral("password-123"));
    QVERIFY(user);
    // A real pair given to the same store replaces the unreadable one, and now the id and the
    // email are known.
    QCoro::waitFor(store.handleOAuthTokens(user->accessToken, user->refreshToken));
    QCOMPARE(store.currentUserId(), std::optional<QUuid>(BackendFixture::idOf(*user)));
    QCOMPARE(store.userEmail(), std::optional<QString>(user->email));
}

WORKLOOM_TEST_GUILESS_MAIN(TestBackendSession)
#include "tst_backend_session.moc"
