// The recurring templates and their generator against the local server: due selection, the
// compare-and-set on the expected date, the single-flight guard, failures, and the sync.
#include "MoneyFixture.h"
#include "TestMain.h"
#include "backend/KeychainHelper.h"
#include "models/Preferences.h"
#include "stores/InvoiceStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// A fixed zone for the stores and the expected dates, so that the month steps do not depend on the
// zone of the machine running the tests.
const QTimeZone ukZone("Europe/London");

// Client id and project stay unset; syncMergesAndSorts() relies on the missing project. The single
// line of 500.0 is the amount that generatesOnceAndMovesOn() looks for in the invoice.
RecurringInvoice makeTemplate(Date next, bool active = true)
{
    RecurringInvoice t;
    t.id = QUuid::createUuid();
    t.clientName = u"Acme"_s;
    t.lineItems = {InvoiceLineItem{QUuid::createUuid(), u"Retainer"_s, 500.0}};
    t.frequency = RecurringInvoice::RecurringFrequency::monthly;
    t.nextGenerateDate = next;
    t.isActive = active;
    return t;
}

// Upper case without braces is the form the store sends, and the tests compare request bodies with
// it as plain text.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// Each test makes its own stores in a fresh folder, while the server fixture lives for the whole
// class. Most tests follow the same path: add a template, wait until the server has it, run the
// generator, then compare the requests, the server rows and the local lists.
class TestRecurringInvoiceStore final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nothingDueSendsNothing();
    void generatesOnceAndMovesOn();
    void staleExpectedDateGeneratesNothing();
    void twoTriggersGenerateOnce();
    void failedCallLeavesTemplateDue();
    void answerAfterAccountSwitchIsDropped();
    void syncMergesAndSorts();

private:
    // The settings store is built from *prefs, so prefs is declared first and destroyed last. The
    // pointers also keep each store at a fixed address when the struct is returned or moved.
    struct Stores
    {
        std::unique_ptr<Preferences> prefs;
        std::unique_ptr<InvoiceStore> invoices;
        std::unique_ptr<SettingsStore> settings;
        std::unique_ptr<RecurringInvoiceStore> templates;
    };

    Stores makeStores(const QString& folder, bool signedIn = true)
    {
        return makeStores(folder, m_clock, signedIn);
    }
    // The clock is passed by reference, so a caller with its own clock declares it before the
    // stores and it outlives them.
    Stores makeStores(const QString& folder, const Clock& clock, bool signedIn = true)
    {
        Stores s;
        s.prefs = std::make_unique<Preferences>(folder + u"/prefs.ini");
        s.invoices = std::make_unique<InvoiceStore>(folder, clock, ukZone);
        s.settings = std::make_unique<SettingsStore>(*s.prefs);
        s.templates = std::make_unique<RecurringInvoiceStore>(folder, clock, ukZone);
        // Without a user id the stores work on local data alone, which syncMergesAndSorts() uses
        // to prepare templates before it signs in.
        if (signedIn) {
            const QUuid id = BackendFixture::idOf(*m_fixture.user);
            s.invoices->setUserId(id);
            s.settings->setUserId(id);
            s.templates->setUserId(id);
        }
        return s;
    }

    // A template that the server holds too.
    RecurringInvoice addSynced(Stores& s, Date next)
    {
        const RecurringInvoice t = makeTemplate(next);
        if (!s.templates->addTemplate(t))
            qFatal("template refused");
        // The generator asks the server to act on its own copy of the template, so the insert has
        // to arrive first. After ten seconds the helper only warns, and the test then fails on its
        // own checks.
        if (!QTest::qWaitFor([&] { return s.templates->remoteWork().inFlight() == 0; }, 10000))
            qWarning("template insert still on its way");
        // Returns the store's copy and not t, so later comparisons of dates and updatedAt start
        // from what the store really holds.
        return *s.templates->findTemplate(t.id);
    }

    int serverInvoiceCount() const { return m_fixture.rows(u"invoices"_s).size(); }

    MoneyFixture m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The server's own time is the real one; local time follows it closely.
    SystemClock m_clock;
};

void TestRecurringInvoiceStore::initTestCase()
{
    // The tests keep their Keychain entries under a separate service name, which is set before
    // anything is loaded.
    KeychainHelper::setServiceNameForTesting(u"workloom-tests-recurring"_s);
    QCoro::waitFor(KeychainHelper::preload());
    QVERIFY(m_fixture.start());
}

void TestRecurringInvoiceStore::init()
{
    // The new folder replaces the previous test's one, which QTemporaryDir deletes, so no template
    // or preference carries over.
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture.signIn();
}

// Qt Test calls this after a failed test as well, so the next one starts signed out.
void TestRecurringInvoiceStore::cleanup()
{
    m_fixture.signOut();
}

void TestRecurringInvoiceStore::nothingDueSendsNothing()
{
    Stores s = makeStores(m_dir->path());
    const Date now = m_clock.now();
    // A paused template a year overdue must be passed over, and an active one due tomorrow is too
    // early. Together they show that both the flag and the date are checked.
    QVERIFY(s.templates->addTemplate(makeTemplate(now.addingSeconds(-365 * 86400.0), false)));
    QVERIFY(s.templates->addTemplate(makeTemplate(now.addingSeconds(86400))));
    // The two inserts must finish before the record of requests is cleared, or a late one would be
    // counted against the generator.
    WAIT_REMOTE_IDLE(*s.templates);
    m_fixture.backend.proxy->clearRequests();

    const QList<Invoice> generated =
        QCoro::waitFor(s.templates->generateDueInvoices(*s.invoices, *s.settings));
    QVERIFY(generated.isEmpty());
    QVERIFY(m_fixture.backend.proxy->requests().isEmpty()); // no call, no sync
    // Only tomorrow's template counts as due soon; the paused one appears in its own list, however
    // late it is.
    QCOMPARE(s.templates->templatesDueSoon().size(), 1);
    QCOMPARE(s.templates->pausedTemplates().size(), 1);
}

void TestRecurringInvoiceStore::generatesOnceAndMovesOn()
{
    Stores s = makeStores(m_dir->path());
    // Three months overdue: one invoice, and the next date counts from the run.
    const RecurringInvoice late = addSynced(s, m_clock.now().addingSeconds(-90 * 86400.0));
    m_fixture.backend.proxy->clearRequests();

    // The generator reads the clock somewhere between these two times, so its exact moment is
    // unknown and the next date is checked against a range.
    const Date before = m_clock.now();
    const QList<Invoice> generated =
        QCoro::waitFor(s.templates->generateDueInvoices(*s.invoices, *s.settings));
    const Date after = m_clock.now();
    QCOMPARE(generated.size(), 1);
    QCOMPARE(s.invoices->invoices().size(), 1);
    QCOMPARE(s.invoices->invoices().first().id, generated.first().id);
    QCOMPARE(s.invoices->invoices().first().lineItems.first().amount, 500.0);

    const QList<FaultProxy::Request> calls =
        m_fixture.sent("POST", "rpc/generate_recurring_invoice");
    QCOMPARE(calls.size(), 1);
    const QJsonObject payload = MoneyFixture::body(calls.first());
    QCOMPARE(payload.value(u"p_template_id"_s).toString(), idText(late.id));
    // The date sent is the one the template had before the run. The server compares it with its
    // own and generates only when they agree.
    QCOMPARE(payload.value(u"p_expected_next_generate_date"_s).toString(),
             late.nextGenerateDate.toWireText());

    const RecurringInvoice moved = *s.templates->findTemplate(late.id);
    // Wire dates have whole seconds, so the lower bound drops the fraction: a run begun at
    // 12:00:00.4 may give a date at 12:00:00. The upper bound allows one second more.
    QVERIFY(moved.nextGenerateDate >= late.nextDate(before, ukZone).wholeSecond());
    QVERIFY(moved.nextGenerateDate <= late.nextDate(after, ukZone).addingSeconds(1));
    QVERIFY(moved.lastGeneratedDate);
    // Both syncs ran after the generation.
    QCOMPARE(m_fixture.sent("GET", "recurring_invoices").size(), 1);
    // The settings sync: the fetch, and the read-back of the new account's row it made.
    QCOMPARE(m_fixture.sent("GET", "user_settings").size(), 2);

    // Not due any more.
    m_fixture.backend.proxy->clearRequests();
    QVERIFY(QCoro::waitFor(s.templates->generateDueInvoices(*s.invoices, *s.settings)).isEmpty());
    QVERIFY(m_fixture.sent("POST", "rpc/generate_recurring_invoice").isEmpty());
    // The second run neither called the server nor made another invoice, although the template had
    // been three periods behind.
    QCOMPARE(serverInvoiceCount(), 1);
}

void TestRecurringInvoiceStore::staleExpectedDateGeneratesNothing()
{
    // The wire keeps whole seconds: with both devices' clocks a minute behind the server's,
    // the server's change lands in a later second than the template's own time.
    FixedClock behind(m_clock.now().addingSeconds(-60));
    Stores first = makeStores(m_dir->path(), behind);
    const RecurringInvoice t = addSynced(first, behind.now().addingSeconds(-86400));

    // A second device holds the same template with the period still due.
    QTemporaryDir otherFolder;
    // A separate folder stands for the second device, with its own templates and preferences but
    // the same account.
    Stores second = makeStores(otherFolder.path(), behind);
    QCoro::waitFor(second.templates->syncFromSupabase());
    QCOMPARE(second.templates->templates().size(), 1);

    QCOMPARE(QCoro::waitFor(first.templates->generateDueInvoices(*first.invoices, *first.settings))
                 .size(),
             1);
    // The second device still believes the period is due and sends the old date. By now the server
    // has moved on, so the dates differ and nothing is generated.
    const QList<Invoice> late =
        QCoro::waitFor(second.templates->generateDueInvoices(*second.invoices, *second.settings));
    QVERIFY(late.isEmpty());
    QCOMPARE(serverInvoiceCount(), 1);
    // Its own sync then brings the server's next date.
    QCOMPARE(second.templates->findTemplate(t.id)->nextGenerateDate.wholeSecond(),
             first.templates->findTemplate(t.id)->nextGenerateDate.wholeSecond());
    // The second device neither makes an invoice itself nor fetches the one made by the first.
    QVERIFY(second.invoices->invoices().isEmpty());
}

void TestRecurringInvoiceStore::twoTriggersGenerateOnce()
{
    Stores s = makeStores(m_dir->path());
    addSynced(s, m_clock.now().addingSeconds(-3600));
    addSynced(s, m_clock.now().addingSeconds(-7200));
    m_fixture.backend.proxy->clearRequests();

    // A QCoro task starts running when it is called and returns at its first wait. The first run
    // is therefore already under way here, which isGenerating() confirms before the second
    // trigger.
    QCoro::Task<QList<Invoice>> firstRun =
        s.templates->generateDueInvoices(*s.invoices, *s.settings);
    QVERIFY(s.templates->isGenerating());
    const QList<Invoice> secondRun =
        QCoro::waitFor(s.templates->generateDueInvoices(*s.invoices, *s.settings));
    // The second trigger returns an empty list; it does not wait for the first run or share its
    // result.
    QVERIFY(secondRun.isEmpty());
    const QList<Invoice> generated = QCoro::waitFor(std::move(firstRun));
    QCOMPARE(generated.size(), 2);
    QVERIFY(!s.templates->isGenerating());
    // Two calls for two due templates. Without the guard both runs would ask for both, giving
    // four.
    QCOMPARE(m_fixture.sent("POST", "rpc/generate_recurring_invoice").size(), 2);
    QCOMPARE(serverInvoiceCount(), 2);
    QCOMPARE(s.invoices->invoices().size(), 2);
}

void TestRecurringInvoiceStore::failedCallLeavesTemplateDue()
{
    Stores s = makeStores(m_dir->path());
    const RecurringInvoice t = addSynced(s, m_clock.now().addingSeconds(-60));
    // The proxy starts dropping only after addSynced(), because the template itself has to reach
    // the server.
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::drop);
    const QList<Invoice> generated =
        QCoro::waitFor(s.templates->generateDueInvoices(*s.invoices, *s.settings));
    // Forwarding is restored before the first check. A failed check leaves the function at once,
    // and the shared proxy would otherwise stay in drop mode for the next test.
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::forward);
    QVERIFY(generated.isEmpty());
    const RecurringInvoice unchanged = *s.templates->findTemplate(t.id);
    // A failed call must leave no trace: if the date had moved on locally, this period would never
    // be invoiced.
    QCOMPARE(unchanged.nextGenerateDate, t.nextGenerateDate);
    QCOMPARE(unchanged.updatedAt, t.updatedAt);
    QVERIFY(!unchanged.lastGeneratedDate);
    // The next run asks again with the same expected date, and succeeds.
    QCOMPARE(QCoro::waitFor(s.templates->generateDueInvoices(*s.invoices, *s.settings)).size(), 1);
}

void TestRecurringInvoiceStore::answerAfterAccountSwitchIsDropped()
{
    Stores s = makeStores(m_dir->path());
    const RecurringInvoice t = addSynced(s, m_clock.now().addingSeconds(-60));
    QCoro::Task<QList<Invoice>> run = s.templates->generateDueInvoices(*s.invoices, *s.settings);
    const QUuid other = QUuid::createUuid();
    // The run is waiting for its answer when the account changes in both stores. Its answer
    // belongs to the old account, so it must add no invoice and move no date.
    s.templates->setUserId(other);
    s.invoices->setUserId(other);
    QVERIFY(QCoro::waitFor(std::move(run)).isEmpty());
    QVERIFY(s.invoices->invoices().isEmpty());
    QCOMPARE(s.templates->findTemplate(t.id)->nextGenerateDate, t.nextGenerateDate);
    // The guard has to be released on this path too, or the new account could not generate
    // anything.
    QVERIFY(!s.templates->isGenerating());
}

void TestRecurringInvoiceStore::syncMergesAndSorts()
{
    // The stores start signed out, so both templates are added locally and nothing is sent yet.
    Stores s = makeStores(m_dir->path(), false);
    const Date now = m_clock.now();
    const RecurringInvoice localOnly = makeTemplate(now.addingSeconds(3 * 86400.0));
    const RecurringInvoice tombstoned = makeTemplate(now.addingSeconds(86400));
    QVERIFY(s.templates->addTemplate(localOnly));
    QVERIFY(s.templates->addTemplate(tombstoned));
    const QUuid remoteId = QUuid::createUuid();
    // The row holds values the app cannot read. The checks below expect an empty list for the line
    // items, net30 for "Net 90" and monthly for "Fortnightly", with the row kept.
    const auto row = [&](const QUuid& id, Date next, std::optional<Date> deleted) {
        QJsonObject r{{u"id"_s, idText(id)},
                      {u"client_name"_s, u"Remote"_s},
                      {u"line_items"_s, u"not json"_s},
                      {u"payment_terms"_s, u"Net 90"_s},
                      {u"frequency"_s, u"Fortnightly"_s},
                      {u"next_generate_date"_s, next.toWireText()},
                      {u"is_active"_s, true},
                      {u"auto_send"_s, false},
                      {u"updated_at"_s, now.toWireText()}};
        // The column is left out when there is no deletion date, so an ordinary row has no
        // tombstone.
        if (deleted)
            r.insert(u"deleted_at"_s, deleted->toWireText());
        return r;
    };
    QCOMPARE(m_fixture.insertRow(u"recurring_invoices"_s,
                                 row(remoteId, now.addingSeconds(2 * 86400.0), {})),
             201);
    QCOMPARE(m_fixture.insertRow(u"recurring_invoices"_s, row(tombstoned.id, now, now)), 201);

    s.templates->setUserId(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(s.templates->syncFromSupabase());
    WAIT_REMOTE_IDLE(*s.templates);
    const QList<RecurringInvoice>& merged = s.templates->templates();
    // Three templates were known, and the tombstone removes one. Had it stayed, its date one day
    // ahead would have put it first, before the remote one at two days and the local one at three.
    QCOMPARE(merged.size(), 2);
    QCOMPARE(merged.at(0).id, remoteId); // earliest next date first
    QCOMPARE(merged.at(1).id, localOnly.id);
    QCOMPARE(merged.at(0).frequency, RecurringInvoice::RecurringFrequency::monthly);
    QCOMPARE(merged.at(0).paymentTerms, Invoice::PaymentTerms::net30);
    QVERIFY(merged.at(0).lineItems.isEmpty());
    // The local-only template went up; the tombstoned one did not come back.
    const QList<FaultProxy::Request> inserts = m_fixture.sent("POST", "recurring_invoices");
    QCOMPARE(inserts.size(), 1);
    QCOMPARE(MoneyFixture::body(inserts.first()).value(u"id"_s).toString(), idText(localOnly.id));
    // A missing project is left out of the request altogether, not sent as null.
    QVERIFY(!MoneyFixture::body(inserts.first()).contains(u"project"_s));
}

// The tests wait for network replies, which need an event loop, but no windows.
WORKLOOM_TEST_GUILESS_MAIN(TestRecurringInvoiceStore)
#include "tst_recurringinvoicestore.moc"
