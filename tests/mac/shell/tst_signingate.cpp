/*
 * Tests the sign-in gate at two levels. The table-driven tests build a bare SignInGateController
 * over their own AuthStore and BrowserSignIn to pin the submit rule and the parsing of callback
 * addresses. The others open the real window through one shared fixture, type and click or call
 * the controller, and wait for the content to move from the gate to the shell. The server starts
 * once, before the first test; the fixture is reset before each test and the window destroyed
 * after it, so a window test must open its own. The access token is static in SupabaseManager and
 * outlives these objects.
 */
#include "ShellFixture.h"
#include "TestMain.h"
#include "shell/LaunchTasks.h"
#include "shell/MacAuthGateView.h"
#include "shell/MacSync.h"
#include "shell/SignInGateController.h"
#include "ui/SturdyButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

class TestSignInGate : public QObject
{
    Q_OBJECT

private:
    ShellFixture f;

    // Returns null when the gate doesn't show in time, so callers check the result before using
    // it. QVERIFY can't do that check in here: on failure it returns without a value, which only a
    // void function allows.
    MacAuthGateView* waitForGate()
    {
        f.openWindow();
        if (!waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }))
            return nullptr;
        return f.content().gate();
    }

    // What the system browser and the provider's page would do: give the e-mail address and
    // the provider account's password (set by its first sign-in) and follow the redirect back.
    std::optional<QUrl> completeInBrowser(const QUrl& authorize, const QString& email)
    {
        const TestReply page = testRequest("GET", authorize.toString());
        if (page.status != 200)
            return std::nullopt;
        // The flow value ties the POST below to this page. The pattern needs name and value side
        // by side in this order: name="flow" value="abc" captures abc.
        const QRegularExpression flow(u"name=\"flow\" value=\"([^\"]+)\""_s);
        const QRegularExpressionMatch match = flow.match(QString::fromUtf8(page.body));
        if (!match.hasMatch())
            return std::nullopt;
        QUrlQuery form;
        form.addQueryItem(u"flow"_s, match.captured(1));
        // QUrlQuery leaves a plain + as it is, and a form decoder reads that as a space, so the
        // address is percent-encoded before it goes in.
        form.addQueryItem(u"email"_s, QString::fromLatin1(QUrl::toPercentEncoding(email)));
        form.addQueryItem(u"password"_s, u"provider-pass"_s);
        form.addQueryItem(u"action"_s, u"confirm"_s);
        const TestReply done = testRequest("POST", f.server.url() + u"/auth/v1/authorize"_s,
                                           form.toString(QUrl::FullyEncoded).toUtf8(),
                                           {{"Content-Type", "application/x-www-form-urlencoded"}});
        // Here 302 is the success answer: its Location is the callback address a browser would
        // hand to the app, so it is returned to the caller and not followed.
        if (done.status != 302)
            return std::nullopt;
        return QUrl(QString::fromUtf8(done.header("Location")));
    }

private slots:
    // When this fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(f.startServer()); }
    // Runs before each test function and each data row. The warning pattern is set here because Qt
    // Test drops it when a test function ends.
    void init()
    {
        // A painter fight loses pixels: the screens paint without one.
        QTest::failOnWarning(QRegularExpression(u"QPainter|Painter not active"_s));
        f.reset();
    }
    // Runs even when a failed check has returned early from the test, so no window is left over
    // for the next one.
    void cleanup() { f.window.reset(); }

    // The rows fix a loose rule: an @ anywhere in the address and at least six characters in the
    // password, with nothing trimmed. The first row sits on both limits, with nothing after the @
    // and exactly six characters; the second is one character short.
    void canSubmit_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("expected");
        QTest::newRow("one letter and @, six characters") << u"a@"_s << u"123456"_s << true;
        QTest::newRow("five characters") << u"a@b.c"_s << u"12345"_s << false;
        QTest::newRow("no @") << u"ab.c"_s << u"123456"_s << false;
        QTest::newRow("untrimmed spaces count") << u" @ "_s << u"      "_s << true;
        // Six code units but five user-perceived characters.
        QTest::newRow("graphemes") << u"a@b"_s << u"abcde\u0301"_s << false;
    }

    void canSubmit()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, expected);
        AuthStore auth;
        BrowserSignIn browser;
        SignInGateController gate(auth, browser);
        gate.setEmail(email);
        gate.setPassword(password);
        QCOMPARE(gate.canSubmit(), expected);
        // The button's look follows the same rule: half opacity exactly when a submit would be
        // refused.
        QCOMPARE(gate.primaryOpacity(), expected ? 1.0 : 0.5);
    }

    void modeTextsAndRefusedSubmit()
    {
        MacAuthGateView* view = waitForGate();
        QVERIFY(view);
        auto* primary = findNamed<SturdyButton>(view, u"primaryButton"_s);
        auto* forgot = findNamed<QWidget>(view, u"forgotPasswordButton"_s);
        auto* modeSwitch = findNamed<QAbstractButton>(view, u"modeSwitchButton"_s);
        auto* email = findNamed<QLineEdit>(view, u"emailLineEdit"_s);
        auto* password = findNamed<QLineEdit>(view, u"passwordLineEdit"_s);
        // The pointers are used without further checks, so a renamed widget fails here and doesn't
        // crash the test.
        QVERIFY(primary && forgot && modeSwitch && email && password);
        QCOMPARE(primary->label(), u"Sign In"_s);
        QCOMPARE(ThemeV2::plainButtonText(modeSwitch), u"New here? Create an account"_s);
        QVERIFY(forgot->isVisible());

        // "x@" is enough for the address, so the five-character password alone causes the refusal.
        QTest::keyClicks(email, u"x@"_s);
        QTest::keyClicks(password, u"12345"_s);
        QTest::keyClick(password, Qt::Key_Return);
        // No wait is needed: an accepted submit sets isWorking at once, as
        // signUpLandsInCommandCentreOnce checks, so false here means that no request began.
        QVERIFY(!view->controller().isWorking());
        QTest::mouseClick(primary, Qt::LeftButton);
        QVERIFY(!view->controller().isWorking());

        // Switching the mode changes the texts and hides the forgotten-password button, but must
        // keep what was typed in both fields.
        QTest::mouseClick(modeSwitch, Qt::LeftButton);
        QCOMPARE(primary->label(), u"Create Account"_s);
        QCOMPARE(ThemeV2::plainButtonText(modeSwitch), u"Already have an account? Sign in"_s);
        QVERIFY(!forgot->isVisible());
        QCOMPARE(email->text(), u"x@"_s);
        QCOMPARE(password->text(), u"12345"_s);
        QTest::mouseClick(modeSwitch, Qt::LeftButton);
        QVERIFY(forgot->isVisible());
    }

    void signUpLandsInCommandCentreOnce()
    {
        MacAuthGateView* view = waitForGate();
        QVERIFY(view);
        QTest::mouseClick(findNamed<QAbstractButton>(view, u"modeSwitchButton"_s), Qt::LeftButton);
        // The process id keeps test processes running side by side from signing up the same
        // address.
        const QString address = u"newcomer%1@example.com"_s.arg(QCoreApplication::applicationPid());
        QTest::keyClicks(findNamed<QLineEdit>(view, u"emailLineEdit"_s), address);
        QTest::keyClicks(findNamed<QLineEdit>(view, u"passwordLineEdit"_s), u"a fine password"_s);
        auto* primary = findNamed<SturdyButton>(view, u"primaryButton"_s);
        // Two quick clicks: the second is ignored while the first runs.
        QTest::mouseClick(primary, Qt::LeftButton);
        QVERIFY(view->controller().isWorking());
        QCOMPARE(primary->label(), u"One moment…"_s);
        QTest::mouseClick(primary, Qt::LeftButton);
        // A Google click during the request does nothing either.
        view->controller().signInWithProvider(u"google"_s);
        QVERIFY(!f.browser->isPending());

        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        QVERIFY(f.content().commandCenter());
        QCOMPARE(f.stores().authStore.userEmail(), std::optional<QString>(address));
        // A second sign-up of the same address would have set an error.
        QVERIFY(!waitUntil([&] { return f.stores().authStore.errorMessage().has_value(); }, 500));
        // The user id is read only after the shell is up, as it is dereferenced here. The
        // preference and the task store must both name the same user as the auth store.
        QCOMPARE(f.preferences->string(u"mac_last_user_id"_s),
                 std::optional<QString>(Uuid::toText(*f.stores().authStore.currentUserId())));
        QCOMPARE(f.stores().taskStore().userId(), f.stores().authStore.currentUserId());
    }

    void signInWithPasswordAndWrongPassword()
    {
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        MacAuthGateView* view = waitForGate();
        QVERIFY(view);
        auto* email = findNamed<QLineEdit>(view, u"emailLineEdit"_s);
        auto* password = findNamed<QLineEdit>(view, u"passwordLineEdit"_s);
        auto* error = findNamed<QLabel>(view, u"errorLabel"_s);
        QVERIFY(!error->isVisible());
        QTest::keyClicks(email, user->email);
        QTest::keyClicks(password, u"not the password"_s);
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return error->isVisible(); }));
        QCOMPARE(error->text(), u"Wrong email or password."_s);
        // The gate must be idle again after a failure, or the second attempt below would be
        // ignored.
        QVERIFY(!view->controller().isWorking());
        QCOMPARE(f.content().screen(), ContentView::Screen::gate);

        password->clear();
        // QLineEdit::clear() emits textChanged but not textEdited, so the controller's copy is
        // emptied by hand and the right password starts from nothing in both places.
        view->controller().setPassword(QString());
        QTest::keyClicks(password, user->password);
        // Return submits from the e-mail field as well as from the password field.
        QTest::keyClick(email, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        QCOMPARE(f.stores().authStore.currentUserId(), Uuid::fromText(user->userId));
    }

    void storedSessionReopensInTheCommandCentre()
    {
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        MacAuthGateView* view = waitForGate();
        QVERIFY(view);
        view->controller().setEmail(user->email);
        view->controller().setPassword(user->password);
        view->controller().submit();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        // Waits for the pending Keychain writes; without it the reopened window could look for a
        // session that isn't stored yet.
        QCoro::waitFor(KeychainHelper::flush());

        // A new process: the Keychain cache is forgotten, the stored token stays.
        f.window.reset();
        SupabaseManager::setAccessToken(std::nullopt);
        KeychainHelper::resetForTesting();
        f.openWindow();
        // Read straight after opening, while the stored session is still being checked: the gate
        // must not flash up for a user who is signed in.
        QCOMPARE(f.content().screen(), ContentView::Screen::checking);
        // The spy needs the new window's launch tasks, so it can't be made earlier, and it must be
        // connected before the wait below runs the event loop, or the signal could be missed.
        QSignalSpy refreshSync(&f.content().launchTasks(), &LaunchTasks::refreshSyncFinished);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        QCOMPARE(f.stores().authStore.currentUserId(), Uuid::fromText(user->userId));
        // The refresh at launch ran the refreshed-session callback's full sync.
        QVERIFY(waitUntil([&] { return refreshSync.size() >= 1; }));
        QVERIFY(waitUntil([&] { return f.content().sync().lastFullSync().has_value(); }));
        // The shell preference is set every time the root comes on screen.
        QCOMPARE(f.preferences->boolean(u"mac_v2_shell"_s), std::optional<bool>(true));
    }

    void browserSignInEndToEnd()
    {
        MacAuthGateView* view = waitForGate();
        QVERIFY(view);
        const QString address = u"browser%1@example.com"_s.arg(QCoreApplication::applicationPid());
        std::optional<QUrl> callback;
        // The opener answers true at once and the zero timer does the browser's part on a later
        // turn, so the callback arrives after the sign-in call has returned. The address is
        // captured by value because the reference is gone by then, and the browser object as
        // context cancels the timer if it is destroyed first.
        f.browser->setUrlOpener([&](const QUrl& url) {
            QTimer::singleShot(0, f.browser.get(), [&, url] {
                callback = completeInBrowser(url, address);
                if (callback)
                    f.browser->handleCallback(*callback);
            });
            return true;
        });
        QTest::mouseClick(findNamed<QAbstractButton>(view, u"googleButton"_s), Qt::LeftButton);
        QVERIFY(view->controller().isWorking());
        const QUrl authorize = f.browser->lastAuthorizeURL();
        const QString text = authorize.toString(QUrl::FullyEncoded);
        // Matched as one piece, so the order of the parameters is fixed too. The prompt is for
        // Google: browserCancelAndAppleLink checks that Apple's address has none.
        QVERIFY(text.contains(u"provider=google&prompt=select_account&redirect_to="_s));

        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        QVERIFY(callback);
        QCOMPARE(f.stores().authStore.userEmail(), std::optional<QString>(address));
        QVERIFY(SupabaseManager::accessToken().has_value());
    }

    void browserCancelAndAppleLink()
    {
        MacAuthGateView* view = waitForGate();
        QVERIFY(view);
        QList<QUrl> opened;
        // This opener only records the address and no callback follows, so the sign-in stays
        // pending until it is cancelled.
        f.browser->setUrlOpener([&](const QUrl& url) {
            opened.append(url);
            return true;
        });
        view->controller().signInWithProvider(u"apple"_s);
        QCOMPARE(opened.size(), 1);
        QVERIFY(!opened.first().toString(QUrl::FullyEncoded).contains(u"prompt="_s));
        auto* cancel = findNamed<QAbstractButton>(view, u"cancelBrowserButton"_s);
        QVERIFY(cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!view->controller().isWorking());
        // Cancelling is the user's choice and must not show as an error.
        QCOMPARE(f.stores().authStore.errorMessage(), std::nullopt);
        // Both ways in work again.
        view->controller().signInWithProvider(u"google"_s);
        QCOMPARE(opened.size(), 2);

        // False means the page could not be opened. The Google attempt above is still pending, so
        // it is cancelled first and the next one starts from an idle gate.
        f.browser->setUrlOpener([](const QUrl&) { return false; });
        view->controller().cancelBrowserSignIn();
        view->controller().signInWithProvider(u"google"_s);
        QCOMPARE(f.stores().authStore.errorMessage(),
                 std::optional<QString>(u"Couldn't start sign-in."_s));
        QVERIFY(!view->controller().isWorking());
    }

    // An empty error means the callback must sign in with the given access token. Two messages are
    // told apart: one for an address with no fragment, the other for a fragment that lacks a
    // usable token.
    void callbackParsing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("access");
        QTest::newRow("tokens and other keys")
            << u"app.workloom.desktop://login-callback#access_token=a.b.c&token_type=bearer&refresh_token=r1&expires_in=3600"_s
            << QString() << u"a.b.c"_s;
        // Pieces are split at = before they are decoded: r%3D1 holds no literal = and becomes r=1,
        // and a%2Eb%2Ec becomes a.b.c.
        QTest::newRow("percent-encoded value")
            << u"x://login-callback#access_token=a%2Eb%2Ec&refresh_token=r%3D1"_s << QString()
            << u"a.b.c"_s;
        QTest::newRow("later wins") << u"x://c#access_token=old&access_token=new&refresh_token=r"_s
                                    << QString() << u"new"_s;
        // The byte FF is never valid UTF-8, so the second value can't be decoded. It must remove
        // the first one, not let "old" through, and the refresh token alone is not enough.
        QTest::newRow("undecodable later removes")
            << u"x://c#access_token=old&access_token=%FF&refresh_token=r"_s
            << u"Sign-in didn't return tokens."_s << QString();
        // Only the part after # is read; the same keys after ? don't count.
        QTest::newRow("tokens in the query") << u"x://c?access_token=a&refresh_token=r"_s
                                             << u"Sign-in returned no tokens."_s << QString();
        // Splitting access_token=a=b gives three parts, so the whole piece is dropped and is not
        // read as "a" or "a=b".
        QTest::newRow("piece with two =") << u"x://c#access_token=a=b&refresh_token=r"_s
                                          << u"Sign-in didn't return tokens."_s << QString();
    }

    void callbackParsing()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        QFETCH(QString, access);
        // Locals are destroyed in reverse order, so the gate goes before the auth store it writes
        // to.
        AuthStore auth;
        BrowserSignIn browser;
        SignInGateController gate(auth, browser);
        gate.handleOAuthCallback(QUrl(url));
        if (error.isEmpty()) {
            // Parsing errors are set before handleOAuthCallback returns, so they are compared at
            // once; signing in finishes later and has to be waited for.
            QCOMPARE(auth.errorMessage(), std::nullopt);
            QVERIFY(waitUntil([&] { return auth.isAuthenticated(); }));
            QCOMPARE(SupabaseManager::accessToken(), std::optional<QString>(access));
        } else {
            QCOMPARE(auth.errorMessage(), std::optional<QString>(error));
            QVERIFY(!auth.isAuthenticated());
        }
        // The static token outlives this row's auth store, so it is cleared for the next row.
        SupabaseManager::setAccessToken(std::nullopt);
    }
};

WORKLOOM_TEST_MAIN(TestSignInGate)
#include "tst_signingate.moc"
