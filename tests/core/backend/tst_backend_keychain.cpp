// The Keychain facade over the Secret Service. Run under a private D-Bus session with an
// unlocked gnome-keyring; with WORKLOOM_EXPECT_NO_SECRET_SERVICE set, run with no bus at all.
#include "TestMain.h"
#include "backend/KeychainHelper.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

// Runs against a Secret Service or with none, and m_noBackend tells the tests which. Every test
// starts from init() with a service name of its own and a cache loaded for it, and cleanup()
// empties that service again.
class TestBackendKeychain final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void saveLoadDelete();
    void survivesRestart();
    void writeDuringPreloadWins();
    void unknownKeyIsRefused();
    void noSecretServiceKeepsSecretsForTheRun();

private:
    // Forget the cache as a new process would, and load again.
    void restart();
    // Set once, before the first test; it decides which tests are skipped and which half of the
    // last one runs.
    bool m_noBackend = false;
};

void TestBackendKeychain::initTestCase()
{
    // Only the variable's presence counts: an empty value or "0" also selects the run without a
    // service.
    m_noBackend = qEnvironmentVariableIsSet("WORKLOOM_EXPECT_NO_SECRET_SERVICE");
}

void TestBackendKeychain::init()
{
    // A fresh service per test, so runs never see each other's items.
    KeychainHelper::setServiceNameForTesting(QStringLiteral("app.workloom.test.")
                                             + QUuid::createUuid().toString(QUuid::Id128));
    // The reset comes after the new name and before the load, so nothing cached under the previous
    // name is carried over.
    KeychainHelper::resetForTesting();
    QCoro::waitFor(KeychainHelper::preload());
}

void TestBackendKeychain::cleanup()
{
    // Goes by the helper's own list of keys, so a test that stopped at a failed check is tidied up
    // too.
    for (const QString& key : KeychainHelper::keys())
        KeychainHelper::deleteProtected(key);
    // The deletes must be finished before the next init() changes the service name.
    QCoro::waitFor(KeychainHelper::flush());
}

void TestBackendKeychain::restart()
{
    // Pending writes have to reach the store before the cache is dropped, or the reload could miss
    // them.
    QCoro::waitFor(KeychainHelper::flush());
    KeychainHelper::resetForTesting();
    QCoro::waitFor(KeychainHelper::preload());
}

void TestBackendKeychain::saveLoadDelete()
{
    const QString nino = QStringLiteral("hmrc_nino");
    const QString access = QStringLiteral("hmrc_access_token");
    QVERIFY(!KeychainHelper::loadProtected(nino));

    // One key is written twice with another in between: the second value must replace the first
    // and leave the other key alone. The reads follow without a flush, so a save has to be visible
    // at once.
    KeychainHelper::saveProtected(QStringLiteral("QQ123456C"), nino);
    KeychainHelper::saveProtected(QStringLiteral("access-1"), access);
    KeychainHelper::saveProtected(QStringLiteral("QQ654321A"), nino);
    QCOMPARE(KeychainHelper::loadProtected(nino),
             std::optional<QString>(QStringLiteral("QQ654321A")));
    QCOMPARE(KeychainHelper::loadProtected(access),
             std::optional<QString>(QStringLiteral("access-1")));

    KeychainHelper::deleteProtected(nino);
    KeychainHelper::deleteProtected(nino); // nothing there: silent
    QVERIFY(!KeychainHelper::loadProtected(nino));
    QCOMPARE(KeychainHelper::loadProtected(access),
             std::optional<QString>(QStringLiteral("access-1")));
}

void TestBackendKeychain::survivesRestart()
{
    if (m_noBackend)
        QSKIP("Nothing survives a restart without a Secret Service");
    // Accents, a stroked letter and Japanese characters show that text outside ASCII comes back
    // from the store unchanged.
    const QString name = QStringLiteral("Zoë Ångström-Łukasz 名前");
    KeychainHelper::saveProtected(name, QStringLiteral("settings_accountName"));
    KeychainHelper::saveProtected(QStringLiteral("first"),
                                  QStringLiteral("supabase_refresh_token"));
    KeychainHelper::saveProtected(QStringLiteral("second"),
                                  QStringLiteral("supabase_refresh_token"));
    // Saved and deleted with no flush between: if the delete reached the store before the save,
    // the value would be back after the restart.
    KeychainHelper::saveProtected(QStringLiteral("gone"), QStringLiteral("stripe_account_id"));
    KeychainHelper::deleteProtected(QStringLiteral("stripe_account_id"));
    restart();

    QVERIFY(KeychainHelper::isPersistent());
    // Writes reached the store in order: the last write of each key wins.
    QCOMPARE(KeychainHelper::loadProtected(QStringLiteral("settings_accountName")),
             std::optional<QString>(name));
    QCOMPARE(KeychainHelper::loadProtected(QStringLiteral("supabase_refresh_token")),
             std::optional<QString>(QStringLiteral("second")));
    QVERIFY(!KeychainHelper::loadProtected(QStringLiteral("stripe_account_id")));
}

void TestBackendKeychain::writeDuringPreloadWins()
{
    if (m_noBackend)
        QSKIP("Needs a Secret Service");
    // Flushed and then dropped from the cache, so "old" is in the store alone and the load below
    // has a stale value to bring back.
    KeychainHelper::saveProtected(QStringLiteral("old"), QStringLiteral("hmrc_refresh_token"));
    QCoro::waitFor(KeychainHelper::flush());
    KeychainHelper::resetForTesting();

    // A QCoro task starts running when called, so the load is already begun but not yet awaited
    // when "new" is saved. The value it finds must not replace the newer one.
    QCoro::Task<> loading = KeychainHelper::preload();
    KeychainHelper::saveProtected(QStringLiteral("new"), QStringLiteral("hmrc_refresh_token"));
    QCoro::waitFor(loading);
    QCOMPARE(KeychainHelper::loadProtected(QStringLiteral("hmrc_refresh_token")),
             std::optional<QString>(QStringLiteral("new")));
    // The check above could be met by the cache alone; reading after a restart shows that "new"
    // reached the store as well.
    restart();
    QCOMPARE(KeychainHelper::loadProtected(QStringLiteral("hmrc_refresh_token")),
             std::optional<QString>(QStringLiteral("new")));
}

void TestBackendKeychain::unknownKeyIsRefused()
{
    // Must be set before the call that warns. Qt Test also fails the test if this exact message
    // never comes, so the warning itself is checked.
    QTest::ignoreMessage(QtWarningMsg, "KeychainHelper: refusing unknown key not_a_key");
    KeychainHelper::saveProtected(QStringLiteral("x"), QStringLiteral("not_a_key"));
    QVERIFY(!KeychainHelper::loadProtected(QStringLiteral("not_a_key")));
}

void TestBackendKeychain::noSecretServiceKeepsSecretsForTheRun()
{
    // With a service there is only persistence to confirm; the steps below need the run without
    // one.
    if (!m_noBackend) {
        QVERIFY(KeychainHelper::isPersistent());
        return;
    }
    // init() has already loaded once, before any spy existed. Resetting and loading again under
    // the spy makes the signal countable, so the spy must be made before preload().
    KeychainHelper::resetForTesting();
    QSignalSpy unavailable(&KeychainHelper::instance(), &KeychainHelper::persistenceUnavailable);
    QCoro::waitFor(KeychainHelper::preload());
    QVERIFY(!KeychainHelper::isPersistent());
    QCOMPARE(unavailable.count(), 1);

    KeychainHelper::saveProtected(QStringLiteral("kept"), QStringLiteral("supabase_refresh_token"));
    // The flush must finish even with no store to write to, and the value must still be readable
    // from memory afterwards.
    QCoro::waitFor(KeychainHelper::flush());
    QCOMPARE(KeychainHelper::loadProtected(QStringLiteral("supabase_refresh_token")),
             std::optional<QString>(QStringLiteral("kept")));
    KeychainHelper::saveProtected(QStringLiteral("again"),
                                  QStringLiteral("supabase_refresh_token"));
    // Told once only.
    QCOMPARE(unavailable.count(), 1);
}

WORKLOOM_TEST_GUILESS_MAIN(TestBackendKeychain)
#include "tst_backend_keychain.moc"
