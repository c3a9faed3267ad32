// The invoice store: numbering by the server (collisions, repeated calls, edits and deletes
// before the answer), status and paid date, debounced updates, and the sync's merge order
// with invoices added, paid and deleted while it waits.
#include "ManualScheduler.h"
#include "MoneyFixture.h"
#include "TestMain.h"
#include "stores/InvoiceStore.h"
#include "stores/UpdateDebouncer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const Date day0 = Date::fromUnixSeconds(1767225600); // 2026-01-01T00:00:00Z

Invoice makeInvoice(int number, double amount = 100.0,
                    Invoice::InvoiceStatus status = Invoice::InvoiceStatus::sent)
{
    Invoice invoice;
    invoice.id = QUuid::createUuid();
    invoice.invoiceNumber = number;
    invoice.clientName = u"Acme"_s;
    invoice.lineItems = {InvoiceLineItem{QUuid::createUuid(), u"Design"_s, amount}};
    invoice.status = status;
    invoice.date = day0;
    return invoice;
}

QJsonObject rowOf(const Invoice& invoice, Date updatedAt, std::optional<Date> deletedAt = {})
{
    QJsonObject row{{u"id"_s, invoice.id.toString(QUuid::WithoutBraces).toUpper()},
                    {u"invoice_number"_s, invoice.invoiceNumber},
                    {u"client_name"_s, invoice.clientName},
                    {u"line_items"_s, QJsonArray{}},
                    {u"status"_s, u"Sent"_s},
                    {u"date"_s, invoice.date.toWireText()},
                    {u"payment_terms"_s, u"Net 30"_s},
                    {u"updated_at"_s, updatedAt.toWireText()}};
    if (deletedAt)
        row.insert(u"deleted_at"_s, deletedAt->toWireText());
    return row;
}

QList<int> numbers(const InvoiceStore& store)
{
    QList<int> out;
    for (const Invoice& invoice : store.invoices())
        out.append(invoice.invoiceNumber);
    return out;
}

} // namespace

class TestInvoiceStore final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void localNumbering_data();
    void localNumbering();
    void paidDateFollowsStatus();
    void absurdAmountsAreRefused_data();
    void absurdAmountsAreRefused();
    void figures();
    void serverNumbersWithCollisionsAndRetries();
    void editOrDeleteBeforeTheAnswer();
    void answerForAnotherAccountIsDropped();
    void updatesAreDebounced();
    void mergeOrderAndPushBack();
    void notesSurviveANewerServerCopy();
    void tombstonesThenMigration();
    void changesDuringSyncSurvive();
    void madeAndEditedOfflineKeepsTheEdit();

private:
    std::unique_ptr<InvoiceStore> makeStore()
    {
        return std::make_unique<InvoiceStore>(m_dir->path(), m_clock, QTimeZone("Europe/London"));
    }
    QJsonObject serverRow(const QUuid& id) const
    {
        const QJsonArray rows = m_fixture.rows(
            u"invoices"_s, u"select=*&id=eq."_s + id.toString(QUuid::WithoutBraces).toUpper());
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    MoneyFixture m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    FixedClock m_clock{day0};
};

void TestInvoiceStore::initTestCase()
{
    QVERIFY(m_fixture.start());
}

void TestInvoiceStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock.set(day0);
    m_fixture.signIn();
}

void TestInvoiceStore::cleanup()
{
    m_fixture.signOut();
}

void TestInvoiceStore::localNumbering_data()
{
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << QList<int>{} << 0 << 1;
    QTest::newRow("after 41") << QList<int>{3, 41, 7} << 0 << 42;
    QTest::newRow("negative") << QList<int>{5} << -3 << 6;
    QTest::newRow("given kept") << QList<int>{3} << 7 << 7;
    QTest::newRow("taken: one past the highest") << QList<int>{7} << 7 << 8;
    QTest::newRow("taken below the highest") << QList<int>{7, 12} << 7 << 13;
    QTest::newRow("at the limit") << QList<int>{std::numeric_limits<int>::max()} << 0
                                  << std::numeric_limits<int>::max();
}

void TestInvoiceStore::localNumbering()
{
    QFETCH(QList<int>, held);
    QFETCH(int, given);
    QFETCH(int, expected);
    auto store = makeStore();
    for (int number : held)
        QVERIFY(store->addInvoice(makeInvoice(number)));
    QVERIFY(store->addInvoice(makeInvoice(given)));
    QCOMPARE(store->invoices().first().invoiceNumber, expected);
    QCOMPARE(store->remoteWork().started(), 0); // signed out: nothing sent
}

void TestInvoiceStore::paidDateFollowsStatus()
{
    auto store = makeStore();
    Invoice invoice = makeInvoice(1);
    QVERIFY(store->addInvoice(invoice));
    const Date t1 = day0.addingSeconds(3600);
    const Date t2 = day0.addingSeconds(7200);

    store->markAsPaid(invoice, t1);
    QCOMPARE(store->invoice(invoice.id)->paidAt, std::optional<Date>(t1));
    store->markAsPaid(invoice, t2); // already paid: the given date still wins
    QCOMPARE(store->invoice(invoice.id)->paidAt, std::optional<Date>(t2));

    // Paid without a date on a paid invoice keeps its date...
    m_clock.advance(60);
    Invoice edit = *store->invoice(invoice.id);
    edit.paidAt.reset();
    QVERIFY(store->updateInvoice(edit));
    QCOMPARE(store->invoice(invoice.id)->paidAt, std::optional<Date>(t2));

    store->markAsSent(invoice);
    QCOMPARE(store->invoice(invoice.id)->status, Invoice::InvoiceStatus::sent);
    QVERIFY(!store->invoice(invoice.id)->paidAt);

    // ...and on a sent one takes now.
    edit = *store->invoice(invoice.id);
    edit.status = Invoice::InvoiceStatus::paid;
    QVERIFY(store->updateInvoice(edit));
    QCOMPARE(store->invoice(invoice.id)->paidAt, std::optional<Date>(m_clock.now()));

    store->applyReconciledStatus(invoice.id, Invoice::InvoiceStatus::draft, t1);
    QCOMPARE(store->invoice(invoice.id)->status, Invoice::InvoiceStatus::draft);
    QVERIFY(!store->invoice(invoice.id)->paidAt);

    QSignalSpy changed(store.get(), &InvoiceStore::invoicesChanged);
    store->applyReconciledStatus(QUuid::createUuid(), Invoice::InvoiceStatus::paid, t1);
    QVERIFY(!store->updateInvoice(makeInvoice(9)));
    QCOMPARE(changed.size(), 0);
    QVERIFY(!store->applyGeneratedRemoteInvoice(*store->invoice(invoice.id)));
    QCOMPARE(changed.size(), 0);
}

void TestInvoiceStore::absurdAmountsAreRefused_data()
{
    QTest::addColumn<double>("amount");
    QTest::newRow("nan") << std::nan("");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    QTest::newRow("absurd") << 1.0e12;
}

void TestInvoiceStore::absurdAmountsAreRefused()
{
    QFETCH(double, amount);
    auto store = makeStore();
    const Invoice good = makeInvoice(1);
    QVERIFY(store->addInvoice(good));
    QVERIFY(!store->addInvoice(makeInvoice(2, amount)));
    Invoice bad = good;
    bad.lineItems.first().amount = amount;
    QVERIFY(!store->updateInvoice(bad));
    QCOMPARE(store->invoices().size(), 1);
    QCOMPARE(store->invoices().first().amount(), 100.0);

    // The file still takes every later change.
    QVERIFY(store->addInvoice(makeInvoice(3, 5.0)));
    store.reset();
    QCOMPARE(makeStore()->invoices().size(), 2);
}

void TestInvoiceStore::figures()
{
    auto store = makeStore();
    m_clock.set(Date::fromUnixSeconds(1768478400)); // 2026-01-15T12:00:00Z
    Invoice paidThisMonth = makeInvoice(1, 100, Invoice::InvoiceStatus::paid);
    paidThisMonth.date = Date::fromUnixSeconds(1767225600); // 1 January, midnight
    paidThisMonth.paidAt = paidThisMonth.date;
    Invoice paidLastMonth = makeInvoice(2, 40, Invoice::InvoiceStatus::paid);
    paidLastMonth.date = Date::fromUnixSeconds(1767225599); // 31 December, 23:59:59
    paidLastMonth.paidAt = m_clock.now();
    Invoice draft = makeInvoice(3, 7, Invoice::InvoiceStatus::draft);
    draft.dueDate = Date::fromUnixSeconds(1768521600 - 1); // 15 January, 23:59:59
    const Invoice overdue = makeInvoice(4, 3, Invoice::InvoiceStatus::overdue);
    for (const Invoice& i : {paidThisMonth, paidLastMonth, draft, overdue})
        QVERIFY(store->addInvoice(i));
    QCOMPARE(store->totalIncome(), 140.0);
    QCOMPARE(store->totalPending(), 10.0);
    QCOMPARE(store->incomeThisMonth(), 100.0);
    const QList<Invoice> due = store->invoicesDueOn(m_clock.now());
    QCOMPARE(due.size(), 1);
    QCOMPARE(due.first().id, draft.id);
}

void TestInvoiceStore::serverNumbersWithCollisionsAndRetries()
{
    auto store = makeStore();
    store->setUserId(BackendFixture::idOf(*m_fixture.user));
    const Invoice first = makeInvoice(42);
    QVERIFY(store->addInvoice(first));
    WAIT_REMOTE_IDLE(*store);
    QCOMPARE(store->invoice(first.id)->invoiceNumber, 42);
    // Not edited meanwhile: it takes the row's update time, so no sync sends it again.
    const QJsonObject row = serverRow(first.id);
    QCOMPARE(store->invoice(first.id)->updatedAt,
             Date::fromWireText(row.value(u"updated_at"_s).toString()));

    // 42 is taken: the server gives the next free number.
    const Invoice second = makeInvoice(42);
    QVERIFY(store->addInvoice(second));
    WAIT_REMOTE_IDLE(*store);
    QCOMPARE(store->invoice(second.id)->invoiceNumber, 43);

    // A repeated call for the same invoice (a lost reply) keeps its number.
    Invoice again = *store->invoice(second.id);
    again.invoiceNumber = 99;
    const BackendResult<Invoice> repeated =
        QCoro::waitFor(InvoiceStore::createRemoteInvoice(again, QTimeZone::utc()));
    QVERIFY(repeated);
    QCOMPARE(repeated->invoiceNumber, 43);
    QCOMPARE(m_fixture.rows(u"invoices"_s).size(), 2);
    QCOMPARE(m_fixture.sent("POST", "rpc/create_workloom_invoice").size(), 3);

    // Signed out, an invoice stays local with its provisional number.
    store->setUserId(std::nullopt);
    const Invoice offline = makeInvoice(0);
    QVERIFY(store->addInvoice(offline));
    QCOMPARE(store->invoice(offline.id)->invoiceNumber, 44);
    QCOMPARE(m_fixture.sent("POST", "rpc/create_workloom_invoice").size(), 3);
}

void TestInvoiceStore::editOrDeleteBeforeTheAnswer()
{
    auto store = makeStore();
    store->setUserId(BackendFixture::idOf(*m_fixture.user));
    QVERIFY(store->addInvoice(makeInvoice(7)));
    WAIT_REMOTE_IDLE(*store);

    // Paid before the creation answered: the paid invoice reaches the row with number 8.
    const Invoice paid = makeInvoice(7);
    QVERIFY(store->addInvoice(paid));
    m_clock.advance(1);
    store->markAsPaid(paid, day0.addingSeconds(30));
    WAIT_REMOTE_IDLE(*store);
    QCOMPARE(store->invoice(paid.id)->invoiceNumber, 8);
    QCOMPARE(store->invoice(paid.id)->status, Invoice::InvoiceStatus::paid);
    QTRY_COMPARE(serverRow(paid.id).value(u"status"_s).toString(), u"Paid"_s);
    QCOMPARE(serverRow(paid.id).value(u"invoice_number"_s).toInt(), 8);

    // Deleted before the answer: the answer does not bring it back.
    const Invoice gone = makeInvoice(0);
    QVERIFY(store->addInvoice(gone));
    store->deleteInvoice(gone);
    WAIT_REMOTE_IDLE(*store);
    QVERIFY(!store->invoice(gone.id));
    // Its soft delete waited for the row, so the row is a tombstone, not a live invoice.
    QVERIFY(serverRow(gone.id).value(u"deleted_at"_s).isString());
}

void TestInvoiceStore::answerForAnotherAccountIsDropped()
{
    auto store = makeStore();
    store->setUserId(BackendFixture::idOf(*m_fixture.user));
    QVERIFY(store->addInvoice(makeInvoice(5)));
    const Invoice numbered = makeInvoice(5);
    QVERIFY(store->addInvoice(numbered));
    store->setUserId(QUuid::createUuid());
    WAIT_REMOTE_IDLE(*store);
    QCOMPARE(store->invoice(numbered.id)->invoiceNumber, 5); // not the server's 6
    QCOMPARE(store->invoice(numbered.id)->updatedAt, std::optional<Date>(day0));

    // A wipe drops answers on their way too.
    store->setUserId(BackendFixture::idOf(*m_fixture.user));
    QVERIFY(store->addInvoice(makeInvoice(5)));
    store->deleteAll();
    WAIT_REMOTE_IDLE(*store);
    QVERIFY(store->invoices().isEmpty());
}

void TestInvoiceStore::updatesAreDebounced()
{
    auto store = makeStore();
    ManualScheduler timers;
    store->setUpdateSchedulerForTesting(timers.scheduler());
    store->setUserId(BackendFixture::idOf(*m_fixture.user));
    Invoice invoice = makeInvoice(1);
    QVERIFY(store->addInvoice(invoice));
    WAIT_REMOTE_IDLE(*store);
    m_fixture.backend.proxy->clearRequests();

    for (const char* client : {"A", "B", "C"}) {
        invoice.clientName = QString::fromLatin1(client);
        m_clock.advance(1);
        QVERIFY(store->updateInvoice(invoice));
    }
    QVERIFY(store->hasPendingRemoteUpdate(invoice.id));
    QCOMPARE(timers.delays(), QList<int>(3, UpdateDebouncer::defaultDelayMs));
    QVERIFY(m_fixture.sent("PATCH", "invoices").isEmpty());
    timers.runAll();
    QVERIFY(!store->hasPendingRemoteUpdate(invoice.id));
    QTRY_COMPARE(m_fixture.sent("PATCH", "invoices").size(), 1);
    WAIT_REMOTE_IDLE(*store);
    const QJsonObject body = MoneyFixture::body(m_fixture.sent("PATCH", "invoices").first());
    QCOMPARE(body.value(u"client_name"_s).toString(), u"C"_s);
    QVERIFY(!body.contains(u"paid_at"_s));
    QVERIFY(!body.contains(u"notes"_s));

    // An update followed by a delete sends only the delete.
    m_fixture.backend.proxy->clearRequests();
    QVERIFY(store->updateInvoice(invoice));
    store->deleteInvoice(invoice);
    QVERIFY(!store->hasPendingRemoteUpdate(invoice.id));
    // The cancelled update's delay passing sends nothing.
    QCOMPARE(timers.runAll(), 1);
    WAIT_REMOTE_IDLE(*store);
    const QList<FaultProxy::Request> patches = m_fixture.sent("PATCH", "invoices");
    QCOMPARE(patches.size(), 1);
    QVERIFY(MoneyFixture::body(patches.first()).contains(u"deleted_at"_s));
}

void TestInvoiceStore::mergeOrderAndPushBack()
{
    auto store = makeStore();
    ManualScheduler timers;
    store->setUpdateSchedulerForTesting(timers.scheduler());
    // Made while signed out.
    Invoice remoteWins = makeInvoice(5);
    Invoice localWins = makeInvoice(7);
    Invoice equal = makeInvoice(3);
    Invoice localOnly = makeInvoice(9);
    localOnly.notes = u"kept"_s;
    for (const Invoice& i : {remoteWins, localWins, equal, localOnly})
        QVERIFY(store->addInvoice(i));
    const Invoice remoteOnly = makeInvoice(12);

    Invoice remoteCopy = remoteWins;
    remoteCopy.invoiceNumber = 8; // same id, other number: still its copy
    QCOMPARE(m_fixture.insertRow(u"invoices"_s, rowOf(remoteCopy, day0.addingSeconds(600))), 201);
    QCOMPARE(m_fixture.insertRow(u"invoices"_s, rowOf(localWins, day0.addingSeconds(-600))), 201);
    QCOMPARE(m_fixture.insertRow(u"invoices"_s, rowOf(equal, day0)), 201);
    QCOMPARE(m_fixture.insertRow(u"invoices"_s, rowOf(remoteOnly, day0)), 201);

    store->setUserId(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store->syncFromSupabase());
    // 9 is free on the server: the local-only invoice keeps it, with the row's time.
    QCOMPARE(numbers(*store), (QList<int>{12, 9, 8, 7, 3}));
    QCOMPARE(store->invoice(localOnly.id)->notes, std::optional<QString>(u"kept"_s));
    QCOMPARE(store->invoice(localOnly.id)->updatedAt,
             Date::fromWireText(serverRow(localOnly.id).value(u"updated_at"_s).toString()));
    QCOMPARE(store->invoice(remoteWins.id)->invoiceNumber, 8);

    // Only the newer local copy goes back, once, after the debounce.
    QVERIFY(m_fixture.sent("PATCH", "invoices").isEmpty());
    timers.runAll();
    QTRY_COMPARE(m_fixture.sent("PATCH", "invoices").size(), 1);
    WAIT_REMOTE_IDLE(*store);
    QVERIFY(m_fixture.sent("PATCH", "invoices")
                .first()
                .target.contains(localWins.id.toString(QUuid::WithoutBraces).toUpper().toLatin1()));

    // A second sync changes nothing and sends nothing.
    m_fixture.backend.proxy->clearRequests();
    QCoro::waitFor(store->syncFromSupabase());
    timers.runAll();
    WAIT_REMOTE_IDLE(*store);
    QCOMPARE(m_fixture.backend.proxy->requests().size(), 1); // the fetch
    QCOMPARE(numbers(*store), (QList<int>{12, 9, 8, 7, 3}));
}

// The table has no notes column: a newer server copy wins, and the notes stay in memory
// and in the file.
void TestInvoiceStore::notesSurviveANewerServerCopy()
{
    auto store = makeStore();
    Invoice mine = makeInvoice(5);
    mine.notes = u"Ask for the PO number"_s;
    QVERIFY(store->addInvoice(mine));
    Invoice theirs = mine;
    theirs.clientName = u"Acme Ltd"_s;
    QCOMPARE(m_fixture.insertRow(u"invoices"_s, rowOf(theirs, day0.addingSeconds(600))), 201);

    store->setUserId(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store->syncFromSupabase());
    QCOMPARE(store->invoice(mine.id)->clientName, u"Acme Ltd"_s);
    QCOMPARE(store->invoice(mine.id)->notes, mine.notes);
    store->flush();
    QCOMPARE(makeStore()->invoice(mine.id)->notes, mine.notes);

    // Nothing to send back, and the next sync keeps them too.
    QCoro::waitFor(store->syncFromSupabase());
    QVERIFY(!store->hasPendingRemoteUpdate(mine.id));
    QCOMPARE(store->invoice(mine.id)->notes, mine.notes);
}

void TestInvoiceStore::tombstonesThenMigration()
{
    auto store = makeStore();
    const Invoice a = makeInvoice(1);
    const Invoice b = makeInvoice(2);
    const Invoice c = makeInvoice(3);
    const Invoice d = makeInvoice(4);
    const Invoice e = makeInvoice(99);
    // List order d, c, b, a, e (each added at the front).
    for (const Invoice& i : {e, a, b, c, d})
        QVERIFY(store->addInvoice(i));
    // A duplicate number, as a file from before local numbering moved past taken ones holds.
    Invoice duplicate = *store->invoice(e.id);
    duplicate.invoiceNumber = 3;
    QVERIFY(store->updateInvoice(duplicate));
    // The tombstones hold numbers of their own (the server never reuses a number).
    Invoice bRow = b;
    bRow.invoiceNumber = 40;
    Invoice dRow = d;
    dRow.invoiceNumber = 41;
    QCOMPARE(m_fixture.insertRow(u"invoices"_s, rowOf(bRow, day0, day0)), 201);
    QCOMPARE(m_fixture.insertRow(u"invoices"_s, rowOf(dRow, day0, day0)), 201);

    store->setUserId(BackendFixture::idOf(*m_fixture.user));
    QCoro::waitFor(store->syncFromSupabase());
    QVERIFY(!store->invoice(b.id) && !store->invoice(d.id));
    // Uploaded one at a time in list order: c keeps 3, a keeps 1, e (also 3) gets 42, one past
    // the highest number the server holds (the tombstones' numbers count: numbers run forward).
    QCOMPARE(m_fixture.sent("POST", "rpc/create_workloom_invoice").size(), 3);
    QCOMPARE(numbers(*store), (QList<int>{42, 3, 1}));
    QCOMPARE(store->invoices().first().id, e.id);
    store.reset();
    QCOMPARE(numbers(*makeStore()), (QList<int>{42, 3, 1}));
}

void TestInvoiceStore::changesDuringSyncSurvive()
{
    auto store = makeStore();
    const Invoice toPay = makeInvoice(20);
    const Invoice toDelete = makeInvoice(21);
    const Invoice plain = makeInvoice(22);
    for (const Invoice& i : {plain, toDelete, toPay})
        QVERIFY(store->addInvoice(i));
    QCOMPARE(m_fixture.insertRow(u"invoices"_s, rowOf(makeInvoice(1), day0)), 201);
    store->setUserId(BackendFixture::idOf(*m_fixture.user));

    // When the first upload answers, the sync still waits for the next ones.
    Invoice added = makeInvoice(30);
    bool acted = false;
    QMetaObject::Connection hook =
        connect(&SupabaseManager::network(), &QNetworkAccessManager::finished, this,
                [&](QNetworkReply* reply) {
                    if (acted || !reply->url().path().endsWith(u"rpc/create_workloom_invoice"))
                        return;
                    acted = true;
                    m_clock.advance(5);
                    store->markAsPaid(toPay, day0.addingSeconds(5));
                    store->deleteInvoice(toDelete);
                    QVERIFY(store->addInvoice(added));
                });
    QCoro::waitFor(store->syncFromSupabase());
    disconnect(hook);
    QVERIFY(acted);
    WAIT_REMOTE_IDLE(*store);

    QVERIFY(!store->invoice(toDelete.id));
    QVERIFY(store->invoice(added.id));
    const Invoice paid = *store->invoice(toPay.id);
    QCOMPARE(paid.status, Invoice::InvoiceStatus::paid);
    QCOMPARE(paid.invoiceNumber, 20);
    QCOMPARE(numbers(*store), (QList<int>{30, 22, 20, 1}));
    QTRY_COMPARE(serverRow(toPay.id).value(u"status"_s).toString(), u"Paid"_s);
    QVERIFY(serverRow(toDelete.id).isEmpty() || serverRow(toDelete.id).contains(u"deleted_at"_s));
    QCOMPARE(serverRow(added.id).value(u"invoice_number"_s).toInt(), 30);
}

// An invoice made and edited with the server out of reach: its creation waits in the queue and
// carries the edit, so the replay makes the row as the invoice is now; the edit's own replay,
// older than the row the server stamps with its time, changes nothing.
void TestInvoiceStore::madeAndEditedOfflineKeepsTheEdit()
{
    SyncOutbox::resetSharedForTesting(m_dir->filePath(u"sync_outbox.json"_s));
    auto store = makeStore();
    ManualScheduler timers;
    store->setUpdateSchedulerForTesting(timers.scheduler());
    store->setUserId(BackendFixture::idOf(*m_fixture.user));
    m_fixture.backend.proxy->setMode(FaultProxy::Mode::drop);
    const Invoice made = makeInvoice(1);
    QVERIFY(store->addInvoice(made));
    WAIT_REMOTE_IDLE(*store);
    QCOMPARE(SyncOutbox::shared().ops().size(), 1);
    Invoice edited = *store->invoice(made.id);
    edited.clientName = u"Edited offline"_s;
    m_clock.advance(60);
    QVERIFY(store->updateInvoice(edited));
    timers.runAll();
    WAIT_REMOTE_IDLE(*store);
    QCOMPARE(SyncOutbox::shared().ops().size(), 2);

    m_fixture.backend.proxy->setMode(FaultProxy::Mode::forward);
    QCoro::waitFor(SyncOutbox::shared().drain());
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
    QCOMPARE(serverRow(made.id).value(u"client_name"_s).toString(), u"Edited offline"_s);
    QCoro::waitFor(store->syncFromSupabase());
    WAIT_REMOTE_IDLE(*store);
    QCOMPARE(store->invoices().size(), 1);
    QCOMPARE(store->invoice(made.id)->clientName, u"Edited offline"_s);
    QCOMPARE(serverRow(made.id).value(u"client_name"_s).toString(), u"Edited offline"_s);
}

WORKLOOM_TEST_GUILESS_MAIN(TestInvoiceStore)
#include "tst_invoicestore.moc"
