/*
 * Runs MacAccountDeletion against a local backend and checks what is left on the device
 * afterwards. The tests sign in with seeded records, start a deletion and wait for it to succeed
 * or fail, then read the stores, preferences, outbox and keychain. The hooks given to the deletion
 * write to one shared list, which shows both which clean-up steps ran and in what order. A new Rig
 * is built for each test and dropped before the keychain is flushed. The last test drives the same
 * deletion through the settings screen's button and dialogs.
 */
#include "TestMain.h"

#include "ScriptedDialogService.h"
#include "SettingsTestSupport.h"
#include "backend/SupabaseModels.h"
#include "models/Preferences.h"
#include "models/TaskJoin.h"
#include "settings/MacSettingsScreen.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace SettingsTest;

// Deleting the account on the local backend: only a confirmed deletion wipes the device and
// signs out; each refusal keeps everything and says why; a deletion that comes back after
// another account signed in leaves that account alone.
class TestAccountDeletion : public QObject
{
    Q_OBJECT

    std::unique_ptr<Rig> rig;
    // Names of the recording hooks that ran, oldest first; empty means the deletion never got to
    // its clean-up.
    QStringList calls;

    // The hooks only note that they were called, except deleteOnServer, which sends the real
    // request. They hold this, so a deletion using them must not outlive the test object.
    AccountDeletionHooks hooks()
    {
        AccountDeletionHooks h;
        h.forgetLastFullSync = [this] {
            calls.append(u"lastSync"_s);
        };
        // The argument tells whether the feed is set up for somebody or for nobody; a wipe has to
        // leave "bankFeed:none".
        h.configureBankFeed = [this](const std::optional<QUuid>& user) {
            calls.append(user ? u"bankFeed:user"_s : u"bankFeed:none"_s);
        };
        h.disconnectStripe = [this] {
            calls.append(u"stripe"_s);
        };
        h.disconnectHmrc = [this] {
            calls.append(u"hmrc"_s);
        };
        // Leaves no entry in calls, so an attempt the server refuses still ends with an empty
        // list.
        h.deleteOnServer = [] {
            return SupabaseManager::deleteAuthenticatedAccount();
        };
        return h;
    }

    // A signed-in account with records on the device and on the server.
    QUuid signInWithData()
    {
        // QVERIFY returns without a value, which a function returning QUuid can't do, so the
        // lambda gives it a void function to leave. A failure is recorded, but the lines below
        // still run.
        [&] {
            QVERIFY(rig->f.startBackend());
        }();
        // Has to be finished before the next line, which dereferences currentUserId() unchecked.
        QCoro::waitFor(rig->auth.signIn(rig->f.user()->email, rig->f.user()->password));
        const QUuid user = *rig->auth.currentUserId();
        Client c;
        c.id = QUuid::createUuid();
        c.name = u"Northwind"_s;
        [&] {
            QVERIFY(rig->f.store<ClientStore>().addClient(c));
        }();
        FreelanceTask t;
        t.id = QUuid::createUuid();
        t.title = u"Ship it"_s;
        rig->f.store<TaskStore>().addTask(t);
        SettingsStore& settings = rig->f.store<SettingsStore>();
        // These values differ from the reset ones (empty name, number 1), so a wipe can be told
        // from a store that was never filled.
        settings.setBusinessName(u"Engines"_s);
        settings.setAccountNumber(u"12345678"_s);
        settings.setNextInvoiceNumber(42);
        // This key belongs to the account and must go with it; the appearance and accent set next
        // belong to the device and must survive the wipe.
        rig->f.preferences().setString(u"mac_last_user_id"_s, user.toString(QUuid::WithoutBraces));
        rig->f.preferences().setString(u"mac_appearance"_s, u"light"_s);
        rig->f.preferences().setString(u"mac_invoice_accent"_s, u"#111111"_s);
        rig->outbox.append(SyncOutbox::Op{u"PATCH"_s, u"clients?id=eq.1"_s, {}, {}, 0});
        // The stores are tied to the user only after the edits above; a wipe has to undo this too.
        rig->f.store<TaskStore>().setUserId(user);
        rig->f.store<ClientStore>().setUserId(user);
        settings.setUserId(user);
        return user;
    }

    // Compares against exactly what signInWithData() seeds, so the two must change together. A
    // failed check ends only this helper, not the test that called it.
    void expectUntouched()
    {
        QCOMPARE(rig->f.store<ClientStore>().clients().size(), 1);
        QCOMPARE(rig->f.store<TaskStore>().tasks().size(), 1);
        QCOMPARE(rig->f.store<SettingsStore>().businessName(), u"Engines"_s);
        QCOMPARE(rig->f.store<SettingsStore>().nextInvoiceNumber(), 42);
        QCOMPARE(rig->outbox.ops().size(), 1);
        QVERIFY(rig->f.preferences().contains(u"mac_last_user_id"_s));
        QVERIFY(calls.isEmpty());
    }

private slots:
    void init()
    {
        // The fresh keychain is fully loaded before the Rig exists, so the stores never start from
        // the previous test's secrets.
        freshKeychain();
        QCoro::waitFor(KeychainHelper::preload());
        rig = std::make_unique<Rig>();
        calls.clear();
        // The token is set through a static function and not through the Rig, so a new Rig alone
        // would not clear it.
        SupabaseManager::setAccessToken(std::nullopt);
    }
    void cleanup()
    {
        // The rig goes before the flush, so its stores can't queue another keychain write behind
        // it.
        rig.reset();
        // Keychain writes still on their way must land before the next test's service.
        QCoro::waitFor(KeychainHelper::flush());
    }

    void confirmedDeletionWipesTheDevice()
    {
        const QUuid user = signInWithData();
        MacAccountDeletion deletion(rig->stores(), hooks());
        // Connected before the task starts, so that no signal can slip by.
        QSignalSpy deleted(&deletion, &MacAccountDeletion::deleted);
        startDetached(deletion.deleteAccount());
        // deleteAccount() has run as far as its first wait by now, so the flag must be up while
        // the request is under way.
        QVERIFY(deletion.isDeleting());
        QVERIFY(deleted.wait(15000));
        QVERIFY(!deletion.isDeleting());
        QVERIFY(!deletion.deletionError());

        QVERIFY(!rig->auth.isAuthenticated());
        QVERIFY(rig->f.store<ClientStore>().clients().isEmpty());
        QVERIFY(rig->f.store<TaskStore>().tasks().isEmpty());
        QVERIFY(!rig->f.store<ClientStore>().userId());
        QVERIFY(!rig->f.store<SettingsStore>().userId());
        SettingsStore& settings = rig->f.store<SettingsStore>();
        QCOMPARE(settings.nextInvoiceNumber(), 1);
        QCOMPARE(settings.businessName(), QString());
        // Read from the keychain itself: the number could be gone from the store and still be kept
        // there.
        QCOMPARE(KeychainHelper::loadProtected(u"settings_accountNumber"_s), QString());
        // Nothing is pushed for the deleted account, the bank columns least of all.
        QVERIFY(!settings.hasPendingPush(u"account_number"_s));
        QVERIFY(!settings.hasPendingPush(u"next_invoice_number"_s));
        QVERIFY(rig->outbox.ops().isEmpty());
        // The queue file must hold an empty array as well, not just the list in memory.
        rig->outbox.flush();
        QFile queue(rig->outbox.filePath());
        QVERIFY(queue.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(queue.readAll()).array(), QJsonArray());
        QVERIFY(!rig->f.preferences().contains(u"mac_last_user_id"_s));
        QCOMPARE(rig->f.preferences().string(u"mac_appearance"_s), u"light"_s);
        QCOMPARE(rig->f.preferences().string(u"mac_invoice_accent"_s), u"#111111"_s);
        // Comparing the whole list fixes the order and also that each of the four hooks ran
        // exactly once.
        QCOMPARE(calls, (QStringList{u"lastSync"_s, u"bankFeed:none"_s, u"stripe"_s, u"hmrc"_s}));
        // The account is gone on the server.
        const auto again =
            QCoro::waitFor(SupabaseManager::signIn(rig->f.user()->email, rig->f.user()->password));
        QVERIFY(!again);
        Q_UNUSED(user)
    }

    // An empty message means that any error text will do, as long as there is one; only the
    // sign-in sentence is pinned word for word.
    void refusalsKeepEverything_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("no token") << u"no token"_s
                                  << u"Please sign in again before deleting your account."_s;
        QTest::newRow("401") << u"bad token"_s
                             << u"Please sign in again before deleting your account."_s;
        QTest::newRow("no network") << u"no network"_s << QString();
    }
    void refusalsKeepEverything()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        signInWithData();
        calls.clear();
        // Only the token or the server is taken away. The session object still counts as signed
        // in, and must go on doing so after the refusal.
        if (situation == u"no token")
            SupabaseManager::setAccessToken(std::nullopt);
        else if (situation == u"bad token")
            SupabaseManager::setAccessToken(u"not.a.token"_s);
        else
            rig->f.server().stop(); // nobody answers any more

        MacAccountDeletion deletion(rig->stores(), hooks());
        QSignalSpy failed(&deletion, &MacAccountDeletion::failed);
        startDetached(deletion.deleteAccount());
        // Counts signals instead of calling wait(), which returns true only for a signal that
        // arrives during the call. Without a token the failure may already have come before
        // deleteAccount() waits for anything.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
        QVERIFY(deletion.deletionError());
        if (!message.isEmpty())
            QCOMPARE(*deletion.deletionError(), message);
        else
            QVERIFY(!deletion.deletionError()->isEmpty());
        QVERIFY(!deletion.isDeleting());
        QVERIFY(rig->auth.isAuthenticated());
        expectUntouched();
        // Acknowledged, a second attempt starts afresh.
        deletion.clearError();
        QVERIFY(!deletion.deletionError());
    }

    // The deletion succeeds for the first account but comes back to a session of the second. It
    // must still report success, yet neither wipe nor sign out, and call none of the clean-up
    // hooks.
    void anotherAccountSignedInMeanwhile()
    {
        const QUuid first = signInWithData();
        // Registered up front, so that only the sign-in falls within the deletion.
        const std::optional<TestUser> second = rig->f.server().signUp(
            u"second-%1@example.com"_s.arg(QCoreApplication::applicationPid()),
            u"correct horse battery"_s);
        QVERIFY(second);
        AccountDeletionHooks h = hooks();
        // While the server deletes the first account, the second one signs in.
        h.deleteOnServer = [this, second]() -> QCoro::Task<BackendStatus> {
            // The status is taken before the second sign-in and returned after it, so
            // deleteAccount() resumes with a success and a changed currentUserId(). The coroutine
            // reads its captures after each wait, so the lambda object must live until it ends.
            const BackendStatus status = co_await SupabaseManager::deleteAuthenticatedAccount();
            co_await rig->auth.signIn(second->email, second->password);
            co_return status;
        };
        MacAccountDeletion deletion(rig->stores(), h);
        QSignalSpy deleted(&deletion, &MacAccountDeletion::deleted);
        startDetached(deletion.deleteAccount());
        QVERIFY(deleted.wait(15000));
        QVERIFY(rig->auth.isAuthenticated());
        QCOMPARE(rig->auth.currentUserId(), QUuid(second->userId));
        QVERIFY(rig->auth.currentUserId() != first);
        expectUntouched();
    }

    void screenAsksFirstAndTellsTheFailure()
    {
        signInWithData();
        calls.clear();
        // Without a token an attempt that is really made must fail, which tells it apart from a
        // cancelled one.
        SupabaseManager::setAccessToken(std::nullopt);
        MacAccountDeletion deletion(rig->stores(), hooks());
        QNetworkAccessManager network;
        MacUpdateChecker checker(bundle({}), network);
        ScriptedDialogService dialogs;
        // Declared after the objects it is given, so it is destroyed before them.
        auto screen = std::make_unique<MacSettingsScreen>(
            SettingsScreenServices{rig->f.store<SettingsStore>(),
                                   rig->auth,
                                   rig->f.preferences(),
                                   deletion,
                                   checker,
                                   dialogs,
                                   QUrl(),
                                   {}});
        screen->resize(1100, 750);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QCoreApplication::processEvents();
        auto* button = findWidget<QAbstractButton>(screen.get(), u"deleteAccountButton"_s);
        QCOMPARE(ThemeV2::plainButtonText(button), u"Delete Account"_s);
        // Cancel changes nothing.
        dialogs.setNextConfirmation(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().first().confirm.title, u"Delete Account"_s);
        QCOMPARE(dialogs.shown().first().confirm.confirmLabel, u"Delete"_s);
        QVERIFY(dialogs.shown().first().confirm.destructive);
        QCOMPARE(dialogs.shown().first().confirm.text,
                 u"This permanently deletes your account and all Workloom data. This cannot be "
                 u"undone. If you connected Stripe for client payments, your separate Stripe "
                 u"account remains and must be managed in Stripe."_s);
        // Lets the answer reach the screen first; otherwise the checks below could pass before a
        // wrongly started deletion shows.
        QCoreApplication::processEvents();
        QVERIFY(!deletion.isDeleting());
        expectUntouched();

        // Confirmed without a session: the failure alert tells why; leaving Settings while it
        // runs does not stop it.
        dialogs.setNextConfirmation(true);
        QTest::mouseClick(button, Qt::LeftButton);
        // Three in all: the cancelled question, the confirmed one and the failure alert.
        QTRY_COMPARE(dialogs.shown().size(), 3);
        QCOMPARE(dialogs.shown().last().title, u"Account Not Deleted"_s);
        QCOMPARE(dialogs.shown().last().text,
                 u"Please sign in again before deleting your account."_s);
        // "OK" acknowledges it.
        QTRY_VERIFY(!deletion.deletionError());
        QVERIFY(!deletion.isDeleting());
        expectUntouched();
    }
};

WORKLOOM_TEST_MAIN(TestAccountDeletion)
#include "tst_accountdeletion.moc"
