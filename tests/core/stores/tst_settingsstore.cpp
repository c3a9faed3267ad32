// The settings store: typed local copies, tab-slot repair, per-column debounced pushes, the
// sync of the "user_settings" row and the account-switch reset, against the local server.
#include "ManualScheduler.h"
#include "MoneyFixture.h"
#include "TestMain.h"
#include "backend/KeychainHelper.h"
#include "models/Preferences.h"
#include "stores/SettingsStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// Each test opens Preferences on its own file and builds a store over it, so local state is fresh
// while the server fixture is shared. Tests that edit settings usually put a ManualScheduler under
// the store, which holds the delayed pushes until runAll() is called, then wait for the requests
// to finish and read what the proxy recorded.
class TestSettingsStore final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void preferencesKeepTheirTypes();
    void startUpReadsLocalCopies();
    void tabSlotRepair_data();
    void tabSlotRepair();
    void currencySymbol_data();
    void currencySymbol();
    void pushesAreDebouncedPerColumn();
    void changesWhileSignedOutStayLocal();
    void syncAppliesTheRowWithoutPushing();
    void missingRowIsCreatedAfterSignedInFetch();
    void emptyReplyWithoutTheSessionLeavesTheRow();
    void replyForAnotherAccountIsDropped();
    void resetForAccountSwitch();
    void onboardingAnswers();
    void goalSetHereOutlivesTheSync();

private:
    // Opening a second Preferences on the same path within a test plays the part of a new start of
    // the app.
    QString prefsPath() const { return m_dir->filePath(u"prefs.ini"_s); }

    MoneyFixture m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsStore::initTestCase()
{
    // A service name of its own keeps these entries apart from those of other test programs that
    // use the Keychain.
    KeychainHelper::setServiceNameForTesting(u"workloom-tests-settings"_s);
    QCoro::waitFor(KeychainHelper::preload());
    QVERIFY(m_fixture.start());
}

void TestSettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The Keychain is not in the temporary folder and outlives it, so the two entries these tests
    // write are blanked by hand. Otherwise a sort code from one test would be found at start-up in
    // the next.
    for (const char* key : {"settings_bankName", "settings_sortCode"})
        KeychainHelper::saveProtected(QString(), QString::fromLatin1(key));
    m_fixture.signIn();
}

void TestSettingsStore::cleanup()
{
    m_fixture.signOut();
}

void TestSettingsStore::preferencesKeepTheirTypes()
{
    {
        // The inner block destroys this object before the file is opened again, so the values
        // below come from a new Preferences.
        Preferences prefs(prefsPath());
        prefs.setInteger(u"int"_s, 42);
        prefs.setBoolean(u"flag"_s, false);
        QVERIFY(prefs.setNumber(u"number"_s, 0.1 + 0.2));
        prefs.setString(u"text"_s, u"5"_s);
        // NaN is refused and leaves no key behind, as the last check of this test confirms.
        QVERIFY(!prefs.setNumber(u"nan"_s, std::nan("")));
    }
    Preferences reopened(prefsPath());
    QCOMPARE(reopened.integer(u"int"_s), std::optional<qint64>(42));
    QCOMPARE(reopened.boolean(u"flag"_s), std::optional<bool>(false));
    QCOMPARE(reopened.number(u"number"_s), std::optional<double>(0.1 + 0.2));
    QCOMPARE(reopened.string(u"text"_s), std::optional<QString>(u"5"_s));
    // A value is only read as the type it was written with.
    QVERIFY(!reopened.integer(u"text"_s));
    // No value is converted on reading: 42 is neither text nor a flag, and the text "5" is not an
    // integer.
    QVERIFY(!reopened.string(u"int"_s));
    QVERIFY(!reopened.boolean(u"int"_s));
    QVERIFY(!reopened.contains(u"nan"_s));
}

void TestSettingsStore::startUpReadsLocalCopies()
{
    {
        Preferences prefs(prefsPath());
        prefs.setString(u"settings_currency"_s, u"USD ($)"_s);
        prefs.setString(u"settings_nextInvoiceNumber"_s, u"7"_s); // not an integer
        prefs.setString(u"settings_businessName"_s, u"Fern Studio"_s);
        prefs.setBoolean(u"settings_hasSeenWelcome"_s, true);
        prefs.setNumber(u"settings_incomeGoal"_s, 42000.5);
        // Slot 1 has the wrong case and slot 3 is not stored at all. Start-up turns them into
        // "tasks" and "finance", keeps "clients" in between and writes the repaired slot back.
        prefs.setString(u"settings_tabSlot1"_s, u"Tasks"_s);
        prefs.setString(u"settings_tabSlot2"_s, u"clients"_s);
    }
    // The sort code is kept in the Keychain and not in the preferences file, so it is prepared
    // separately.
    KeychainHelper::saveProtected(u"12-34-56"_s, u"settings_sortCode"_s);
    Preferences prefs(prefsPath());
    SettingsStore store(prefs);
    // Start-up replaces the stored dollar currency with pounds and also corrects the stored copy.
    QCOMPARE(store.currency(), u"GBP (£)"_s);
    QCOMPARE(prefs.string(u"settings_currency"_s), std::optional<QString>(u"GBP (£)"_s));
    // The number was stored as text, so it does not count as an integer and the default of 1
    // applies.
    QCOMPARE(store.nextInvoiceNumber(), 1);
    QCOMPARE(store.businessName(), u"Fern Studio"_s);
    QCOMPARE(store.sortCode(), u"12-34-56"_s);
    QVERIFY(store.hasSeenWelcome());
    QCOMPARE(store.incomeGoal(), 42000.5);
    QCOMPARE(store.activeTabIdentifiers(), (QStringList{u"tasks"_s, u"clients"_s, u"finance"_s}));
    QCOMPARE(prefs.string(u"settings_tabSlot1"_s), std::optional<QString>(u"tasks"_s));

    store.setNextInvoiceNumber(12);
    QVERIFY(!store.setAnnualEarnings(std::numeric_limits<double>::infinity()));
    Preferences again(prefsPath());
    // The new number can be read through another Preferences while the first is still open.
    QCOMPARE(SettingsStore(again).nextInvoiceNumber(), 12);
    // Start-up pushes nothing.
    QVERIFY(m_fixture.sent("PATCH", "user_settings").isEmpty());
}

// The rows show the rule: a known name keeps its place at its first appearance, and a gap takes
// the default of its own slot, in the order tasks, studio, finance. If that default is already
// used, an unused one fills the gap.
void TestSettingsStore::tabSlotRepair_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("expected");
    const auto l = [](std::initializer_list<const char*> items) {
        QStringList out;
        for (const char* item : items)
            out.append(QString::fromLatin1(item));
        return out;
    };
    QTest::newRow("empty") << QStringList() << l({"tasks", "studio", "finance"});
    QTest::newRow("one") << l({"clients"}) << l({"clients", "studio", "finance"});
    // The second "tasks" leaves slot 2 open. Its default, studio, already stands in slot 3, so
    // finance goes in.
    QTest::newRow("duplicate") << l({"tasks", "tasks", "studio"})
                               << l({"tasks", "finance", "studio"});
    QTest::newRow("unknown first")
        << l({"inbox", "tasks", "studio"}) << l({"finance", "tasks", "studio"});
    QTest::newRow("case counts") << l({"Tasks", "studio", "finance"})
                                 << l({"tasks", "studio", "finance"});
    // Slot 2 takes its default, studio. The default of slot 3 is finance, which is used, so tasks
    // is left for it.
    QTest::newRow("all one") << l({"finance", "finance", "finance"})
                             << l({"finance", "studio", "tasks"});
    // Surplus names are cut off after the third.
    QTest::newRow("four") << l({"marketing", "calendar", "clients", "studio"})
                          << l({"marketing", "calendar", "clients"});
}

void TestSettingsStore::tabSlotRepair()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);
    QCOMPARE(SettingsStore::repairedMobileTabSlots(given), expected);
}

void TestSettingsStore::currencySymbol_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("gbp") << u"GBP (£)"_s << u"£"_s;
    QTest::newRow("usd") << u"USD ($)"_s << u"$"_s;
    QTest::newRow("eur") << u"EUR (€)"_s << u"€"_s;
    QTest::newRow("cad") << u"CAD (C$)"_s << u"C$"_s;
    QTest::newRow("aud") << u"AUD (A$)"_s << u"A$"_s;
    QTest::newRow("empty") << QString() << u"£"_s;
    // The match is exact, so the same currency in lower case is unknown and falls back to the
    // pound sign, as empty text does.
    QTest::newRow("lower case") << u"usd ($)"_s << u"£"_s;
}

void TestSettingsStore::currencySymbol()
{
    QFETCH(QString, currency);
    QFETCH(QString, symbol);
    Preferences prefs(prefsPath());
    SettingsStore store(prefs);
    // Setting a currency keeps it as given; the change to pounds in startUpReadsLocalCopies()
    // belongs to start-up alone.
    store.setCurrency(currency);
    QCOMPARE(store.currencySymbol(), symbol);
}

void TestSettingsStore::pushesAreDebouncedPerColumn()
{
    Preferences prefs(prefsPath());
    SettingsStore store(prefs);
    ManualScheduler timers;
    // With the manual scheduler no real time passes, so the test decides when the delay ends and
    // can look at the state before it.
    store.setSchedulerForTesting(timers.scheduler());
    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    // The first sync finds no row and creates one. Its timers and requests are finished and
    // cleared away, so that only the edits below are counted.
    QCoro::waitFor(store.syncFromSupabase()); // creates the row
    timers.runAll();
    WAIT_REMOTE_IDLE(store);
    m_fixture.backend.proxy->clearRequests();

    // The second edit comes while the first one's push still waits.
    store.setBusinessName(u"Fern"_s);
    store.setBusinessName(u"Fern Studio"_s);
    store.setWebsite(u"fern.example"_s);
    store.setNextInvoiceNumber(40);
    // These three settings stay on the device. That is why six different settings are changed here
    // but only three requests are expected.
    store.setAnnualEarnings(50000);
    store.setGrowthFocus(u"clients"_s);
    store.setHasSeenWelcome(true);
    QVERIFY(store.hasPendingPush(u"business_name"_s));
    QVERIFY(m_fixture.sent("PATCH", "user_settings").isEmpty());
    // Each push waits the same delay, whichever column it is for.
    for (const int delay : timers.delays())
        QCOMPARE(delay, SettingsStore::pushDelayMs);
    timers.runAll();
    QVERIFY(!store.hasPendingPush(u"business_name"_s));
    WAIT_REMOTE_IDLE(store);

    const QList<FaultProxy::Request> patches = m_fixture.sent("PATCH", "user_settings");
    // One request per column: the two edits of the business name became one push with the last
    // value.
    QCOMPARE(patches.size(), 3);
    QHash<QString, QJsonValue> sentValues;
    for (const FaultProxy::Request& patch : patches) {
        const QJsonObject body = MoneyFixture::body(patch);
        // A push carries its own column and nothing else, so it cannot overwrite a column changed
        // on another device.
        QCOMPARE(body.size(), 1);
        sentValues.insert(body.begin().key(), body.begin().value());
    }
    QCOMPARE(sentValues.value(u"business_name"_s), QJsonValue(u"Fern Studio"_s));
    QCOMPARE(sentValues.value(u"website"_s), QJsonValue(u"fern.example"_s));
    // The column needs a JSON number. Reading text with toInt() would give 0, so the type is
    // checked separately for a clear failure.
    QVERIFY(sentValues.value(u"next_invoice_number"_s).isDouble());
    QCOMPARE(sentValues.value(u"next_invoice_number"_s).toInt(), 40);

    const QJsonObject row = m_fixture.rows(u"user_settings"_s).first().toObject();
    QCOMPARE(row.value(u"business_name"_s).toString(), u"Fern Studio"_s);
    QCOMPARE(row.value(u"next_invoice_number"_s).toInt(), 40);

    // Assigning the same value writes again and pushes again.
    m_fixture.backend.proxy->clearRequests();
    // The store does not compare with the old value. Setting the same website again is how a push
    // lost earlier can be repeated.
    store.setWebsite(u"fern.example"_s);
    timers.runAll();
    QTRY_COMPARE(m_fixture.sent("PATCH", "user_settings").size(), 1);
}

void TestSettingsStore::changesWhileSignedOutStayLocal()
{
    Preferences prefs(prefsPath());
    SettingsStore store(prefs);
    ManualScheduler timers;
    store.setSchedulerForTesting(timers.scheduler());
    // The change is saved locally, but with no user there is no row to push it to, and it is not
    // queued for later. Signing in afterwards must not send it on its own.
    store.setDisplayName(u"Ada"_s);
    QVERIFY(!store.hasPendingPush(u"display_name"_s));
    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    // Nothing waits to be pushed, so nothing can go out later either.
    QCOMPARE(timers.waiting(), 0);
    QVERIFY(!store.hasPendingPush(u"display_name"_s));
    QCOMPARE(store.remoteWork().inFlight(), 0);
    QVERIFY(m_fixture.sent("PATCH", "user_settings").isEmpty());
    QCOMPARE(prefs.string(u"settings_displayName"_s), std::optional<QString>(u"Ada"_s));
}

void TestSettingsStore::syncAppliesTheRowWithoutPushing()
{
    // The row mixes cases: an empty currency, a slot named twice and no bank name, next to
    // ordinary values.
    QCOMPARE(m_fixture.insertRow(u"user_settings"_s, {{u"currency"_s, QString()},
                                                      {u"next_invoice_number"_s, 17},
                                                      {u"business_name"_s, u"Remote Ltd"_s},
                                                      {u"tab_slot_1"_s, u"tasks"_s},
                                                      {u"tab_slot_2"_s, u"tasks"_s},
                                                      {u"tab_slot_3"_s, u"studio"_s},
                                                      {u"income_goal"_s, 42000},
                                                      {u"onboarding_completed"_s, true}}),
             201);
    Preferences prefs(prefsPath());
    SettingsStore store(prefs);
    ManualScheduler timers;
    store.setSchedulerForTesting(timers.scheduler());
    store.setBankName(u"Old Bank"_s); // signed out: local only
    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    // The spy is attached after the user is set, so it counts only the change made by the sync.
    QSignalSpy hydrated(&store, &SettingsStore::hydratedChanged);
    QCoro::waitFor(store.syncFromSupabase());
    QVERIFY(store.hasHydrated());
    QCOMPARE(hydrated.size(), 1);
    // An empty currency in the row does not blank the setting; pounds remain.
    QCOMPARE(store.currency(), u"GBP (£)"_s);
    QCOMPARE(store.nextInvoiceNumber(), 17);
    QCOMPARE(store.businessName(), u"Remote Ltd"_s);
    QCOMPARE(store.bankName(), QString()); // null column: empty text, Keychain too
    // The entry is overwritten with empty text and not removed, so loading it gives an empty
    // string instead of nothing.
    QCOMPARE(KeychainHelper::loadProtected(u"settings_bankName"_s),
             std::optional<QString>(QString()));
    QVERIFY(store.onboardingCompleted());
    QCOMPARE(prefs.number(u"mac_annual_income_goal"_s), std::optional<double>(42000));
    // The row had tasks, tasks, studio. The repair puts finance in the repeated slot, as in the
    // "duplicate" row of tabSlotRepair_data().
    QCOMPARE(store.activeTabIdentifiers(), (QStringList{u"tasks"_s, u"finance"_s, u"studio"_s}));

    // Only the repaired slots go back, one request each.
    timers.runAll();
    WAIT_REMOTE_IDLE(store);
    const QList<FaultProxy::Request> patches = m_fixture.sent("PATCH", "user_settings");
    // All three slots are sent although only the second one changed, so the server holds the whole
    // repaired set.
    QCOMPARE(patches.size(), 3);
    QStringList columns;
    for (const FaultProxy::Request& patch : patches)
        columns.append(MoneyFixture::body(patch).keys());
    // The requests may arrive in any order, so the names are sorted before the comparison.
    columns.sort();
    QCOMPARE(columns, (QStringList{u"tab_slot_1"_s, u"tab_slot_2"_s, u"tab_slot_3"_s}));
    QVERIFY(m_fixture.sent("POST", "user_settings").isEmpty());

    // A row with valid slots and no goal: nothing pushed, the goal preference stays.
    m_fixture.patchRows(u"user_settings"_s, u"user_id=eq."_s + m_fixture.user->userId,
                        {{u"income_goal"_s, 0}, {u"tab_slot_2"_s, u"finance"_s}});
    // The row now has valid slots, so any PATCH recorded from here on would be an unwanted echo of
    // the sync.
    m_fixture.backend.proxy->clearRequests();
    QCoro::waitFor(store.syncFromSupabase());
    timers.runAll();
    WAIT_REMOTE_IDLE(store);
    QVERIFY(m_fixture.sent("PATCH", "user_settings").isEmpty());
    // A goal of 0 in the row means that none is set, so the earlier 42000 is kept.
    QCOMPARE(prefs.number(u"mac_annual_income_goal"_s), std::optional<double>(42000));
}

void TestSettingsStore::missingRowIsCreatedAfterSignedInFetch()
{
    Preferences prefs(prefsPath());
    SettingsStore store(prefs);
    store.setBusinessName(u"Made Offline"_s);
    store.setAnnualEarnings(1000);

    // A failed fetch creates nothing, and still counts as hydrated.
    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    // A dropped fetch gives no answer about the row. Creating one on that basis could hide a row
    // that exists, so nothing may be posted.
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::drop);
    QCoro::waitFor(store.syncFromSupabase());
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::forward);
    QVERIFY(store.hasHydrated());
    QVERIFY(m_fixture.sent("POST", "user_settings").isEmpty());
    QVERIFY(m_fixture.rows(u"user_settings"_s).isEmpty());

    QCoro::waitFor(store.syncFromSupabase());
    WAIT_REMOTE_IDLE(store);
    const QList<FaultProxy::Request> posts = m_fixture.sent("POST", "user_settings");
    QCOMPARE(posts.size(), 1);
    QVERIFY(posts.first().target.contains("on_conflict=user_id"));
    // An insert that can never replace a row made elsewhere meanwhile, then read back (the
    // dropped fetch never reached the proxy's record).
    QCOMPARE(posts.first().values("Prefer"),
             QList<QByteArray>{"resolution=ignore-duplicates,return=minimal"});
    // One fetch that found nothing and one that reads the row back after the insert.
    QCOMPARE(m_fixture.sent("GET", "user_settings").size(), 2);
    const QJsonObject sentRow = MoneyFixture::body(posts.first());
    // The whole row is sent, 22 columns. A column added to it changes this number; annual earnings
    // are kept out because they stay on the device.
    QCOMPARE(sentRow.size(), 22);
    QCOMPARE(sentRow.value(u"business_name"_s).toString(), u"Made Offline"_s);
    QVERIFY(!sentRow.contains(u"annual_earnings"_s));
    QCOMPARE(m_fixture.rows(u"user_settings"_s).size(), 1);
}

// A sync that starts before the session's token is there (signing in meanwhile) fetches
// nothing: the anonymous caller's empty reply would say nothing about the row, so nothing is
// written over it.
void TestSettingsStore::emptyReplyWithoutTheSessionLeavesTheRow()
{
    QCOMPARE(m_fixture.insertRow(u"user_settings"_s, {{u"business_name"_s, u"Existing Ltd"_s},
                                                      {u"next_invoice_number"_s, 42}}),
             201);
    // The complete row is kept for comparison, so a change in any column shows, not only in the
    // two set above.
    const QJsonObject before = m_fixture.rows(u"user_settings"_s).first().toObject();
    Preferences prefs(prefsPath());
    SettingsStore store(prefs);
    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    // The user id is set while the token is gone, which is the state in the middle of signing in.
    m_fixture.signOut();
    QCoro::Task<> sync = store.syncFromSupabase();
    // The token arrives when the sync has already started. The sync must still go by the state at
    // its start and not fetch halfway through.
    SupabaseManager::setAccessToken(m_fixture.user->accessToken);
    QCoro::waitFor(std::move(sync));
    WAIT_REMOTE_IDLE(store);
    // A sync that was skipped still counts as hydrated, as a failed one does.
    QVERIFY(store.hasHydrated());
    QVERIFY(m_fixture.sent("GET", "user_settings").isEmpty());
    QVERIFY(m_fixture.sent("POST", "user_settings").isEmpty());
    QCOMPARE(m_fixture.rows(u"user_settings"_s), QJsonArray{before});

    // The next sync carries the session and takes the row.
    QCoro::waitFor(store.syncFromSupabase());
    QCOMPARE(store.businessName(), u"Existing Ltd"_s);
    QCOMPARE(store.nextInvoiceNumber(), 42);
    QVERIFY(m_fixture.sent("POST", "user_settings").isEmpty());
}

void TestSettingsStore::replyForAnotherAccountIsDropped()
{
    QCOMPARE(m_fixture.insertRow(u"user_settings"_s, {{u"business_name"_s, u"Theirs"_s}}), 201);
    Preferences prefs(prefsPath());
    SettingsStore store(prefs);
    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    QCoro::Task<> sync = store.syncFromSupabase(); // the fetch is now on its way
    // The task has already run to its first wait, so the account changes between the request and
    // its reply.
    store.setUserId(QUuid::createUuid());
    QCoro::waitFor(std::move(sync));
    QCOMPARE(store.businessName(), QString());
    // Unlike a failed fetch, a reply for another account does not count as hydrated, because the
    // new account has had no sync of its own.
    QVERIFY(!store.hasHydrated());
    QVERIFY(m_fixture.sent("POST", "user_settings").isEmpty());
}

void TestSettingsStore::resetForAccountSwitch()
{
    Preferences prefs(prefsPath());
    SettingsStore store(prefs);
    ManualScheduler timers;
    store.setSchedulerForTesting(timers.scheduler());
    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.syncFromSupabase());
    timers.runAll();
    WAIT_REMOTE_IDLE(store);
    // These edits leave pushes waiting at the moment of the reset, so the test can show that they
    // are cancelled.
    store.setSortCode(u"12-34-56"_s);
    store.setTabSlot1(u"clients"_s);
    store.setIncomeGoal(9);
    store.setHasCompletedOnboarding(true);
    prefs.setNumber(u"mac_annual_income_goal"_s, 50000);
    m_fixture.backend.proxy->clearRequests();

    store.resetForAccountSwitch();
    QVERIFY(!store.hasHydrated());
    // The goal preference belongs to the account as well and must not pass to the next one.
    QVERIFY(!prefs.contains(u"mac_annual_income_goal"_s));
    QCOMPARE(store.sortCode(), QString());
    QCOMPARE(KeychainHelper::loadProtected(u"settings_sortCode"_s),
             std::optional<QString>(QString()));
    QCOMPARE(store.tabSlot1(), u"tasks"_s);
    QCOMPARE(store.incomeGoal(), 0.0);
    QVERIFY(!store.hasCompletedOnboarding());
    // The reset clears the settings but does not sign out; the user id stays until it is changed
    // separately.
    QCOMPARE(store.userId(), std::optional<QUuid>(BackendFixture::idOf(*m_fixture.user)));
    // The pending pushes were cancelled (their delays passing sends nothing) and the reset
    // sent nothing.
    QVERIFY(!store.hasPendingPush(u"sort_code"_s));
    // The delays still run out, so runAll() counts more than zero, but a cancelled push sends
    // nothing when its turn comes.
    QVERIFY(timers.runAll() > 0);
    QCOMPARE(store.remoteWork().inFlight(), 0);
    QVERIFY(m_fixture.backend.proxy->requests().isEmpty());
    QCOMPARE(m_fixture.rows(u"user_settings"_s).first()[u"sort_code"_s].toString(), QString());
}

void TestSettingsStore::onboardingAnswers()
{
    Preferences prefs(prefsPath());
    SettingsStore store(prefs);
    ManualScheduler timers;
    store.setSchedulerForTesting(timers.scheduler());
    // Signed out, the answers are stored locally and both completion flags are set without a
    // request.
    QCoro::waitFor(store.applyOnboardingAnswers(u"Ada"_s, u"Design"_s, 30000, 45000, u"rates"_s));
    QVERIFY(store.onboardingCompleted());
    QVERIFY(store.hasCompletedOnboarding());
    QCOMPARE(store.displayName(), u"Ada"_s);
    QVERIFY(m_fixture.backend.proxy->requests().isEmpty());

    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.syncFromSupabase()); // the row
    timers.runAll();
    WAIT_REMOTE_IDLE(store);
    // This leaves a push of "Typed" waiting when the answers arrive. It must not go out after
    // them, or it would replace "Grace" on the server.
    store.setDisplayName(u"Typed"_s);
    m_fixture.backend.proxy->clearRequests();
    QCoro::waitFor(store.applyOnboardingAnswers(u"Grace"_s, u"Code"_s, 1, 2, u"time"_s));
    timers.runAll();
    WAIT_REMOTE_IDLE(store);
    const QList<FaultProxy::Request> patches = m_fixture.sent("PATCH", "user_settings");
    // The answers go in one request with six columns, and the waiting push of the name is gone
    // with them.
    QCOMPARE(patches.size(), 1);
    const QJsonObject body = MoneyFixture::body(patches.first());
    QCOMPARE(body.keys().size(), 6);
    QCOMPARE(body.value(u"display_name"_s).toString(), u"Grace"_s);
    QCOMPARE(body.value(u"onboarding_completed"_s), QJsonValue(true));
    QCOMPARE(body.value(u"income_goal"_s).toDouble(), 2.0);
    // The experience level is not among the answers and must stay empty.
    QCOMPARE(store.experienceLevel(), QString());
}

// The goal the user sets is the one goal: the screens' default, the profile's and its
// column. A sync that was on its way meanwhile does not bring back the older goal.
void TestSettingsStore::goalSetHereOutlivesTheSync()
{
    QCOMPARE(m_fixture.insertRow(u"user_settings"_s, {{u"currency"_s, u"GBP (£)"_s},
                                                      {u"next_invoice_number"_s, 1},
                                                      {u"income_goal"_s, 75000}}),
             201);
    Preferences prefs(prefsPath());
    SettingsStore store(prefs);
    ManualScheduler timers;
    store.setSchedulerForTesting(timers.scheduler());
    // Before any goal is known, annualGoal() gives its default of 100000.
    QCOMPARE(store.annualGoal(), 100000.0);
    store.setUserId(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store.syncFromSupabase());
    QCOMPARE(store.annualGoal(), 75000.0);
    QCOMPARE(store.incomeGoal(), 75000.0);

    // Zero, negative and infinite goals are refused, and the goal from the row stays.
    for (const double refused : {0.0, -5.0, std::numeric_limits<double>::infinity()})
        QVERIFY(!store.setAnnualGoal(refused));
    QCOMPARE(store.annualGoal(), 75000.0);

    QSignalSpy changed(&store, &SettingsStore::settingsChanged);
    QVERIFY(store.setAnnualGoal(60000));
    // The goal is kept in two places, the preference and the settings, but listeners hear of one
    // change.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(prefs.number(u"mac_annual_income_goal"_s), std::optional<double>(60000));
    QCOMPARE(store.incomeGoal(), 60000.0);
    QVERIFY(store.hasPendingPush(u"income_goal"_s));
    // A sync while the push still waits keeps the new goal.
    QCoro::waitFor(store.syncFromSupabase());
    QCOMPARE(store.annualGoal(), 60000.0);
    QCOMPARE(store.incomeGoal(), 60000.0);

    // A sync that began before the goal changed keeps it too.
    timers.runAll();
    WAIT_REMOTE_IDLE(store);
    // The server gets the older goal again, so the sync below has an outdated value to bring back.
    m_fixture.patchRows(u"user_settings"_s, u"user_id=eq."_s + m_fixture.user->userId,
                        {{u"income_goal"_s, 75000}});
    // The fetch is on its way before the goal changes, so its reply may carry 75000.
    QCoro::Task<> running = store.syncFromSupabase();
    QVERIFY(store.setAnnualGoal(50000));
    timers.runAll();
    // The push has already left, so a check for waiting pushes no longer protects the goal. The
    // sync also has to notice that the goal changed after it began.
    QVERIFY(!store.hasPendingPush(u"income_goal"_s));
    QCoro::waitFor(std::move(running));
    QCOMPARE(store.annualGoal(), 50000.0);
    WAIT_REMOTE_IDLE(store);
    QCOMPARE(m_fixture.rows(u"user_settings"_s).first().toObject().value(u"income_goal"_s),
             QJsonValue(50000));

    // Once sent, the goal comes back with every sync, here and on a new start.
    QCoro::waitFor(store.syncFromSupabase());
    QCOMPARE(store.annualGoal(), 50000.0);
    // A new Preferences and a new store on the same file stand for the next start of the app.
    Preferences again(prefsPath());
    SettingsStore restarted(again);
    restarted.setUserId(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(restarted.syncFromSupabase());
    QCOMPARE(restarted.annualGoal(), 50000.0);
    QCOMPARE(restarted.incomeGoal(), 50000.0);
}

// Requests and coroutines need an event loop, as in the recurring invoice tests, but no window is
// opened.
WORKLOOM_TEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
