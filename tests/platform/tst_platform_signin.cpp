/*
 * Drives BrowserSignIn and SignInHandoff through their public calls, with a lambda in place of the
 * browser. The lambda keeps the authorize address that start() hands it, stateOf() digs the state
 * out of that address, and callback() builds the address a browser would open afterwards, with
 * that state or a wrong one. The last test adds real processes: the forwarder sends a callback to
 * a listening SignInHandoff, whose signal feeds BrowserSignIn. There the listener must be up
 * before a forwarder starts, and the event loop must run for the delivery to arrive.
 */
#include "TestMain.h"
#include "backend/Config.h"
#include "platform/BrowserSignIn.h"
#include "platform/SignInHandoff.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

// ForwarderPath.cpp
const char* signinForwarderPath();

namespace {

// Unwraps two layers: redirect_to holds the callback address percent-encoded, and the state sits
// in that inner address's own query. FullyDecoded restores the inner delimiters, without which the
// second query could not be split out.
QString stateOf(const QUrl& authorize)
{
    const QUrl redirect(
        QUrlQuery(authorize).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    return QUrlQuery(redirect).queryItemValue(QStringLiteral("state"));
}

// State goes in the query and the tokens in the fragment, so state "s" gives an address ending in
// "?state=s#access_token=a&refresh_token=r".
QUrl callback(const QString& state)
{
    return QUrl(Config::signInCallbackScheme() + QStringLiteral("://login-callback?state=") + state
                + QStringLiteral("#access_token=a&refresh_token=r"));
}

} // namespace

class TestPlatformSignIn final : public QObject
{
    Q_OBJECT

private slots:
    void authorizeAddress_data();
    void authorizeAddress();
    void onlyThePendingRequestIsAccepted();
    void cancelAndFailedStart();
    void secondProcessHandsOverTheCallback();
};

void TestPlatformSignIn::authorizeAddress_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("prompt");
    QTest::newRow("google") << QStringLiteral("google") << true;
    QTest::newRow("apple") << QStringLiteral("apple") << false;
}

void TestPlatformSignIn::authorizeAddress()
{
    QFETCH(QString, provider);
    QFETCH(bool, prompt);
    BrowserSignIn signIn;
    QUrl opened;
    signIn.setUrlOpener([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    signIn.setBaseURL(QStringLiteral("http://127.0.0.1:54321"));
    QCOMPARE(signIn.start(provider), BrowserSignIn::StartResult::started);
    const QString text = opened.toString(QUrl::FullyEncoded);
    QVERIFY(text.startsWith(QStringLiteral("http://127.0.0.1:54321/auth/v1/authorize?provider=")
                            + provider));
    // Comparing with the flag checks both ways: google must have the prompt parameter, apple must
    // not. The text searched for also fixes the order provider, prompt, redirect_to.
    QCOMPARE(text.contains(provider + QStringLiteral("&prompt=select_account&redirect_to=")),
             prompt);
    const QUrl redirect(
        QUrlQuery(opened).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    QCOMPARE(redirect.scheme(), Config::signInCallbackScheme());
    QCOMPARE(redirect.host(), QStringLiteral("login-callback"));
    QVERIFY(stateOf(opened).size() >= 20);
}

void TestPlatformSignIn::onlyThePendingRequestIsAccepted()
{
    BrowserSignIn signIn;
    QUrl opened;
    signIn.setUrlOpener([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    QSignalSpy completed(&signIn, &BrowserSignIn::completed);

    // Nothing pending: any callback is ignored.
    QVERIFY(!signIn.handleCallback(callback(QStringLiteral("whatever"))));
    signIn.start(QStringLiteral("google"));
    const QString first = stateOf(opened);
    signIn.start(QStringLiteral("apple")); // replaces the first request
    const QString second = stateOf(opened);
    QVERIFY(first != second);

    QVERIFY(!signIn.handleCallback(callback(first)));
    QVERIFY(
        !signIn.handleCallback(QUrl(QStringLiteral("https://login-callback/?state=") + second)));
    QVERIFY(!signIn.handleCallback(
        QUrl(Config::signInCallbackScheme() + QStringLiteral("://login-callback#access_token=a"))));
    QCOMPARE(completed.count(), 0);
    // The three refusals above must leave the pending request in place, or the genuine callback
    // would fail here.
    QVERIFY(signIn.handleCallback(callback(second)));
    QCOMPARE(completed.count(), 1);
    QCOMPARE(completed.first().first().toUrl().fragment(),
             QStringLiteral("access_token=a&refresh_token=r"));
    // Used once.
    QVERIFY(!signIn.handleCallback(callback(second)));
    QVERIFY(!signIn.isPending());
}

void TestPlatformSignIn::cancelAndFailedStart()
{
    BrowserSignIn signIn;
    QUrl opened;
    signIn.setUrlOpener([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    QSignalSpy cancelled(&signIn, &BrowserSignIn::cancelled);
    signIn.start(QStringLiteral("google"));
    signIn.cancel();
    QCOMPARE(cancelled.count(), 1);
    // The opener's copy still holds the cancelled request's real state, so only the cancel can be
    // the reason for the refusal.
    QVERIFY(!signIn.handleCallback(callback(stateOf(opened))));

    signIn.setUrlOpener([](const QUrl&) { return false; });
    QCOMPARE(signIn.start(QStringLiteral("google")), BrowserSignIn::StartResult::cannotStart);
    QCOMPARE(BrowserSignIn::message(BrowserSignIn::StartResult::cannotStart),
             QStringLiteral("Couldn't start sign-in."));
    QVERIFY(!signIn.isPending());
    // The opener still returns false here, so getting cannotBuildLink shows that the link is built
    // before the opener is tried.
    signIn.setBaseURL(QStringLiteral("not a url"));
    QCOMPARE(signIn.start(QStringLiteral("google")), BrowserSignIn::StartResult::cannotBuildLink);
    QCOMPARE(BrowserSignIn::message(BrowserSignIn::StartResult::cannotBuildLink),
             QStringLiteral("Couldn't build the sign-in link."));
}

void TestPlatformSignIn::secondProcessHandsOverTheCallback()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("signin.sock"));
    SignInHandoff running(name);
    QVERIFY(running.listen());
    SignInHandoff another(name);
    QVERIFY(!another.listen()); // the first instance owns it

    BrowserSignIn signIn;
    QUrl opened;
    signIn.setUrlOpener([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    // Connected before the spy below. Slots run in the order they were connected, so once received
    // counts 1, handleCallback has already seen the address and the check that completed is still
    // 0 means something.
    connect(&running, &SignInHandoff::callbackReceived, &signIn, &BrowserSignIn::handleCallback);
    QSignalSpy received(&running, &SignInHandoff::callbackReceived);
    QSignalSpy completed(&signIn, &BrowserSignIn::completed);
    signIn.start(QStringLiteral("google"));

    QProcess stray;
    stray.start(QString::fromUtf8(signinForwarderPath()),
                {name, callback(QStringLiteral("forged")).toString()});
    QVERIFY(stray.waitForFinished(10000));
    QCOMPARE(stray.exitCode(), 0);
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(completed.count(), 0); // not the pending request's callback

    QProcess forwarder;
    forwarder.start(QString::fromUtf8(signinForwarderPath()),
                    {name, callback(stateOf(opened)).toString()});
    QVERIFY(forwarder.waitForFinished(10000));
    QCOMPARE(forwarder.exitCode(), 0);
    QTRY_COMPARE(completed.count(), 1);

    QProcess nobody;
    nobody.start(
        QString::fromUtf8(signinForwarderPath()),
        {dir.filePath(QStringLiteral("none.sock")), callback(QStringLiteral("x")).toString()});
    QVERIFY(nobody.waitForFinished(10000));
    // The forwarder exits with 2 or 3 for bad arguments, so 1 says the URL was accepted and only
    // the delivery failed.
    QCOMPARE(nobody.exitCode(), 1);
}

WORKLOOM_TEST_MAIN(TestPlatformSignIn)
#include "tst_platform_signin.moc"
