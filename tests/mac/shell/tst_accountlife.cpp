/*
 * Checks what becomes of unsent changes, local files and server rows when a session ends, the app
 * quits or another account signs in. The app's own requests go through the proxy, whose mode
 * decides whether they arrive, while the checks ask the server directly and so see its true state
 * in any mode. Some tests use build() for stores and handlers alone; the others open the fixture's
 * window and go through its screens and dialogs. A typical test signs in, disturbs the proxy or
 * the session, makes a change, then compares the outbox, the local store and the server's rows.
 * The server and the proxy last for the whole run, and init() renews the rest.
 */
#include "FaultProxy.h"
#include "ShellFixture.h"
#include "TestMain.h"
#include "backend/StudioAssetService.h"
#include "backend/WritesInFlight.h"
#include "shell/AccountHandlers.h"
#include "shell/MacSync.h"
#include "stores/ReceiptManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

// What an account keeps through the ends of a session, against the local server behind the
// fault proxy: a session the server ends, a quit with writes on the way, and an account switch.
class TestAccountLife : public QObject
{
    Q_OBJECT

private:
    // One fixture serves all the tests: its server is started once, and reset() replaces what
    // belongs to a single test.
    ShellFixture f;
    std::unique_ptr<FaultProxy> proxy;
    // These are declared in the order build() makes them. Members are destroyed in reverse, so
    // each goes before the objects it was given.
    std::unique_ptr<FixedClock> clock;
    std::unique_ptr<ShellStores> stores;
    std::unique_ptr<MacSync> sync;
    std::unique_ptr<AccountHandlers> handlers;

    // The stores, the sync and the account handlers without a window.
    void build()
    {
        // Time stands still unless a test calls advance(), so the times a test puts on its records
        // are known exactly.
        clock = std::make_unique<FixedClock>(Date::fromUnixSeconds(1'780'000'000));
        stores = std::make_unique<ShellStores>(f.dir->path(), *f.preferences, *clock, *f.router,
                                               f.dialogs);
        sync = std::make_unique<MacSync>(*stores, SyncOutbox::shared(), *clock);
        ShellServices services;
        // The run of recurring invoices is replaced by one that does nothing, so no invoice
        // appears that the test did not make.
        services.runRecurringInvoices = [](RecurringInvoiceStore&, InvoiceStore&, SettingsStore&) {
            return noRun();
        };
        handlers =
            std::make_unique<AccountHandlers>(*stores, *sync, SyncOutbox::shared(), services);
        // The ping is replaced by nothing, and before attach(), so that the handlers start work
        // with it already in place.
        handlers->setAppOpenPing([] {});
        handlers->attach();
    }

    // A coroutine with nothing to wait for: it finishes with 0, as a run that made no invoices.
    static QCoro::Task<int> noRun() { co_return 0; }

    // The id is random, so a task can be told apart from others with the same title. The caller
    // gives the time, from the fixed clock or the system's.
    static FreelanceTask task(const QString& title, const Date& at)
    {
        FreelanceTask t;
        t.id = Uuid::random();
        t.title = title;
        t.updatedAt = at;
        return t;
    }

    // The task's row as the user's server holds it: none, live or tombstoned.
    std::optional<bool> rowIsLive(const QUuid& id, const QString& accessToken)
    {
        // Asks the server itself rather than the proxy, so the answer is the same while the proxy
        // drops or stalls requests.
        const TestReply reply = testRequest(
            "GET", f.server.url() + u"/rest/v1/tasks?select=deleted_at&id=eq."_s + Uuid::toText(id),
            {},
            {{"apikey", f.server.anonKey().toUtf8()},
             {"Authorization", "Bearer " + accessToken.toUtf8()}});
        const QJsonArray rows = QJsonDocument::fromJson(reply.body).array();
        // A failed request counts as no row. Callers compare with an explicit true or false, so
        // neither case passes for a live or a deleted task.
        if (reply.status != 200 || rows.isEmpty())
            return std::nullopt;
        // A deleted task keeps its row with deleted_at set: null there gives true, a time gives
        // false.
        return rows.first().toObject().value(u"deleted_at"_s).isNull();
    }

    // Compares the method and the path only. The body of the queued request is not looked at.
    static bool queueHolds(const QList<SyncOutbox::Op>& ops, const QString& method,
                           const QString& path)
    {
        return std::any_of(ops.cbegin(), ops.cend(), [&](const SyncOutbox::Op& op) {
            return op.method == method && op.path == path;
        });
    }

    // Looks in the local store alone; rowIsLive() answers for the server.
    static bool holds(const TaskStore& store, const QUuid& id)
    {
        return std::any_of(store.tasks().cbegin(), store.tasks().cend(),
                           [&](const FreelanceTask& t) { return t.id == id; });
    }

    static void writeFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed QVERIFY here leaves only this helper. The test is marked failed, but its caller
        // goes on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }

    // The row as the user's server holds it; none when it holds none.
    std::optional<QJsonObject> serverRow(const QString& table, const QUuid& id,
                                         const QString& accessToken)
    {
        // Fetches every column and does not filter on deleted_at, so a deleted record is still
        // returned and its mark can be checked.
        const TestReply reply = testRequest(
            "GET",
            f.server.url() + u"/rest/v1/"_s + table + u"?select=*&id=eq."_s + Uuid::toText(id), {},
            {{"apikey", f.server.anonKey().toUtf8()},
             {"Authorization", "Bearer " + accessToken.toUtf8()}});
        const QJsonArray rows = QJsonDocument::fromJson(reply.body).array();
        if (reply.status != 200 || rows.isEmpty())
            return std::nullopt;
        return rows.first().toObject();
    }

    // The rows of the table the user's server holds.
    qsizetype serverRowCount(const QString& table, const QString& accessToken)
    {
        // Deleted rows are counted too, so 0 means that nothing of the table ever arrived for this
        // user.
        const TestReply reply =
            testRequest("GET", f.server.url() + u"/rest/v1/"_s + table + u"?select=id"_s, {},
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + accessToken.toUtf8()}});
        // A refused request gives -1, which can't be taken for an empty table.
        return reply.status == 200 ? QJsonDocument::fromJson(reply.body).array().size() : -1;
    }

    // Signed out everywhere from another computer: the next renewal is refused.
    void endSessionOnServer(AuthStore& auth)
    {
        // Needs a signed-in session, as the current token is dereferenced. The request goes to the
        // server directly, so the app isn't told of it.
        const TestReply out =
            testRequest("POST", f.server.url() + u"/auth/v1/logout?scope=global"_s, {},
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()}});
        QCOMPARE(out.status, 204);
        // The app finds out only by trying to renew, and that request does go through the proxy.
        // The proxy must be forwarding, or the attempt would fail for want of a connection instead
        // of being refused.
        QCoro::waitFor(auth.refreshSessionIfPossible());
        QVERIFY(!auth.isAuthenticated());
    }

    // A record of the table, made through its store; its id.
    static QUuid makeRecord(ShellStores& s, const QString& table, const QString& title,
                            const Date& at)
    {
        // The table must be one of the six names below. The id is chosen here, so the same one
        // finds the record in the store, in the outbox and on the server.
        const QUuid id = Uuid::random();
        if (table == u"tasks") {
            FreelanceTask t = task(title, at);
            t.id = id;
            s.taskStore().addTask(t);
        } else if (table == u"clients") {
            Client c;
            c.id = id;
            c.name = title;
            // Clients and invoices can be turned down by their store. The null id returned then is
            // what the callers test for.
            if (!s.clientStore.addClient(c))
                return {};
        } else if (table == u"projects") {
            Project p;
            p.id = id;
            p.name = title;
            s.projectStore.addProject(p);
        } else if (table == u"calendar_events") {
            CalendarEventItem e;
            e.id = id;
            e.title = title;
            e.date = at;
            s.calendarEventStore.addEvent(e);
        } else if (table == u"invoices") {
            Invoice i;
            i.id = id;
            i.clientName = title;
            // The invoice gets one line, so it has an amount.
            i.lineItems = {InvoiceLineItem{Uuid::random(), u"Design"_s, 100.0}};
            i.date = at;
            if (!s.invoiceStore.addInvoice(i))
                return {};
        } else if (table == u"documents") {
            StudioDocument d;
            d.id = id;
            d.title = title;
            s.documentStore.addDocument(d);
        }
        return id;
    }

    // Works on the same six tables as makeRecord(). Most stores are handed a record with nothing
    // but its id filled in.
    static void deleteRecord(ShellStores& s, const QString& table, const QUuid& id)
    {
        if (table == u"tasks") {
            FreelanceTask t;
            t.id = id;
            s.taskStore().deleteTask(t);
        } else if (table == u"clients") {
            // The client is taken from the store and dereferenced, so it must still be there. The
            // invoice below is handled the same way.
            s.clientStore.deleteClient(*s.clientStore.client(id));
        } else if (table == u"projects") {
            Project p;
            p.id = id;
            s.projectStore.deleteProject(p);
        } else if (table == u"calendar_events") {
            CalendarEventItem e;
            e.id = id;
            s.calendarEventStore.deleteEvent(e);
        } else if (table == u"invoices") {
            s.invoiceStore.deleteInvoice(*s.invoiceStore.invoice(id));
        } else if (table == u"documents") {
            StudioDocument d;
            d.id = id;
            s.documentStore.deleteDocument(d);
        }
    }

    bool storesIdle()
    {
        // Idle means that no write is under way and that each store makeRecord() can write to has
        // finished its remote work. False means the wait ran out. It uses the stores of build(),
        // not those of a window.
        ShellStores& s = *stores;
        return waitUntil([&] {
            return WritesInFlight::count() == 0 && s.taskStore().remoteWork().inFlight() == 0
                   && s.clientStore.remoteWork().inFlight() == 0
                   && s.projectStore.remoteWork().inFlight() == 0
                   && s.calendarEventStore.remoteWork().inFlight() == 0
                   && s.invoiceStore.remoteWork().inFlight() == 0
                   && s.documentStore.remoteWork().inFlight() == 0;
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.startServer());
        // The proxy needs the server's port, so the server has to be running first.
        proxy = std::make_unique<FaultProxy>(f.server.port());
        QVERIFY(proxy->listen());
    }

    void init()
    {
        f.reset();
        // startServer() pointed the app at the server itself; from here its requests pass through
        // the proxy instead.
        SupabaseManager::setBaseURLForTesting(proxy->url());
        proxy->setMode(FaultProxy::Mode::forward);
        // Comes after reset(), which gave the Keychain a new service name, so nothing of the
        // previous test's is loaded.
        QCoro::waitFor(KeychainHelper::preload());
    }

    void cleanup()
    {
        // The proxy outlives the test. Qt Test calls cleanup() after a failed test as well, so a
        // mode left over from one can't disturb the next.
        proxy->setMode(FaultProxy::Mode::forward);
        // The reverse of the order in build(): the handlers were given the stores and the sync,
        // and the sync was given the stores. After a test with a window these three are already
        // empty and resetting them does nothing.
        handlers.reset();
        sync.reset();
        stores.reset();
        f.window.reset();
    }

    // The server ends the session while a delete waits in the queue: the user is signed out,
    // the delete stays, and the same user's next sign-in sends it before anything is fetched,
    // so the task stays deleted.
    void aSessionTheServerEndsKeepsItsQueue()
    {
        build();
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        // The spy is set up before the sign-in, so the signal is recorded whenever it comes.
        QSignalSpy accountTasks(handlers.get(), &AccountHandlers::accountTaskFinished);
        QCoro::waitFor(stores->authStore.handleOAuthTokens(user->accessToken, user->refreshToken));
        // The account's first work is over before the task is made, so the two don't mix.
        QVERIFY(accountTasks.wait(30000));
        const FreelanceTask doomed = task(u"Delete me"_s, clock->now());
        stores->taskStore().addTask(doomed);
        QVERIFY(waitUntil([&] { return stores->taskStore().remoteWork().inFlight() == 0; }));
        // The task must be live on the server first, or finding it deleted at the end would prove
        // nothing.
        QCOMPARE(rowIsLive(doomed.id, user->accessToken), std::optional<bool>(true));

        // With requests dropped the delete can't get through, and it ends up in the outbox once
        // the store gives up on it.
        proxy->setMode(FaultProxy::Mode::drop);
        stores->taskStore().deleteTask(doomed);
        QVERIFY(waitUntil([&] { return stores->taskStore().remoteWork().inFlight() == 0; }));
        // A delete is sent as a PATCH on the task's row, since the row is marked rather than
        // removed.
        const QString path = u"tasks"_s + SupabaseManager::idFilter(doomed.id);
        QVERIFY(queueHolds(SyncOutbox::shared().ops(), u"PATCH"_s, path));

        // Signed out everywhere from another computer; the next renewal is refused.
        proxy->setMode(FaultProxy::Mode::forward);
        const TestReply out =
            testRequest("POST", f.server.url() + u"/auth/v1/logout?scope=global"_s, {},
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()}});
        QCOMPARE(out.status, 204);
        // The renewal passes through the proxy, which is forwarding again, so the server itself
        // refuses it.
        QCoro::waitFor(stores->authStore.refreshSessionIfPossible());
        QVERIFY(!stores->authStore.isAuthenticated());
        // Runs whatever the sign-out left waiting in the event loop. Without this, a handler that
        // emptied the queue a moment later would go unnoticed.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(queueHolds(SyncOutbox::shared().ops(), u"PATCH"_s, path));
        // A second outbox over the same file shows that the delete is on disk and not just in
        // memory.
        QVERIFY(queueHolds(SyncOutbox(f.path(u"sync_outbox.json"_s)).ops(), u"PATCH"_s, path));

        // The tokens of the ended session are no use any more, so the user comes back with the
        // password.
        QCoro::waitFor(stores->authStore.signIn(user->email, user->password));
        QVERIFY(stores->authStore.isAuthenticated());
        QVERIFY(accountTasks.wait(30000));
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
        QVERIFY(!holds(stores->taskStore(), doomed.id));
        // Asks with the new session's token. The expected false means that the row exists and is
        // marked deleted.
        QCOMPARE(rowIsLive(doomed.id, *SupabaseManager::accessToken()), std::optional<bool>(false));
    }

    // Quitting while a delete waits for its reply queues it; the next start sends it and the
    // task does not come back.
    void quittingQueuesTheWritesInFlight()
    {
        QVERIFY(f.openSignedIn());
        ShellStores& s = f.stores();
        const FreelanceTask doomed = task(u"Delete me"_s, Clock::system().now());
        s.taskStore().addTask(doomed);
        QVERIFY(waitUntil([&] { return s.taskStore().remoteWork().inFlight() == 0; }));
        // A copy, because relaunch() clears the app's token while the checks below still need one.
        const QString token = *SupabaseManager::accessToken();
        QCOMPARE(rowIsLive(doomed.id, token), std::optional<bool>(true));

        // A stalled request gets no answer, so the delete is still under way when the window
        // closes.
        proxy->setMode(FaultProxy::Mode::stall);
        // Other writes may already be waiting, so the check is for one more than before and not
        // for exactly one.
        const qsizetype waiting = WritesInFlight::count();
        s.taskStore().deleteTask(doomed);
        QCOMPARE(WritesInFlight::count(), waiting + 1);
        // Nothing is queued yet, so what the queue holds after close() was put there by closing.
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
        // The queue is checked straight after close() with no wait between, so the write has to be
        // queued before close() returns.
        f.window->close();
        const QString path = u"tasks"_s + SupabaseManager::idFilter(doomed.id);
        QVERIFY(queueHolds(SyncOutbox::shared().ops(), u"PATCH"_s, path));

        // The next start reads the queue from its file.
        proxy->setMode(FaultProxy::Mode::forward);
        // Waits for the Keychain's outstanding work, because relaunch() drops its cache and the
        // stored sign-in has to be found again.
        QCoro::waitFor(KeychainHelper::flush());
        // The window was given the shared outbox, so it has to go before that outbox is replaced.
        f.window.reset();
        SyncOutbox::resetSharedForTesting(f.path(u"sync_outbox.json"_s));
        QVERIFY(queueHolds(SyncOutbox::shared().ops(), u"PATCH"_s, path));
        f.relaunch();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        QVERIFY(waitUntil([&] { return SyncOutbox::shared().ops().isEmpty(); }));
        // Comparing an empty optional with false gives false, so a missing row or a failed request
        // keeps the wait going. Only a row marked deleted ends it.
        QVERIFY(waitUntil([&] { return rowIsLive(doomed.id, token) == false; }));
        QSignalSpy accountTasks(&f.content().handlers(), &AccountHandlers::accountTaskFinished);
        QVERIFY(accountTasks.count() > 0 || accountTasks.wait(30000));
        // The stores are fetched again: s refers to those of the window that was destroyed.
        QVERIFY(!holds(f.stores().taskStore(), doomed.id));
    }

    // An invoice made while the server is out of reach waits for its number with the other
    // unsent changes: Sign Out's question counts it, and "Sign Out" discards it with them, so
    // the same user's next sign-in neither uploads it nor brings it back.
    void signingOutDiscardsTheInvoiceMadeOffline()
    {
        // The steps of openSignedIn() are written out because this test needs the user's email and
        // password later, and that method doesn't hand them back.
        MacMainWindow& window = f.openWindow();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        QSignalSpy accountTasks(&f.content().handlers(), &AccountHandlers::accountTaskFinished);
        f.signIn(*user);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        // The signal may have come while the shell was opening. wait() reports only a new one, so
        // the count is looked at first.
        QVERIFY(accountTasks.count() > 0 || accountTasks.wait(30000));
        f.router->openSection(u"Settings"_s);
        QAbstractButton* signOut = nullptr;
        // The button is assigned inside the condition, so signOut is set as soon as the settings
        // screen has it.
        QVERIFY(waitUntil(
            [&] { return (signOut = window.findChild<QAbstractButton*>(u"signOutButton"_s)); }));

        proxy->setMode(FaultProxy::Mode::drop);
        InvoiceStore& invoices = f.stores().invoiceStore;
        Invoice invoice;
        invoice.id = Uuid::random();
        invoice.clientName = u"Made offline"_s;
        invoice.lineItems = {InvoiceLineItem{Uuid::random(), u"Design"_s, 100.0}};
        invoice.status = Invoice::InvoiceStatus::sent;
        invoice.date = Clock::system().now();
        // The invoice is accepted locally although the server can't be reached.
        QVERIFY(invoices.addInvoice(invoice));
        // Waits until the attempt to send it has been given up, so that the question finds it
        // among the unsent changes.
        QVERIFY(waitUntil([&] { return invoices.remoteWork().inFlight() == 0; }));

        // The answer is set before the click, as the question comes up in consequence of it.
        f.dialogs.setNextConfirmation(true);
        signOut->click();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        const std::optional<ScriptedDialogService::Shown> asked = f.dialogs.last();
        QVERIFY(asked);
        QCOMPARE(asked->kind, u"confirm"_s);
        // One invoice counts as one change, hence the singular wording.
        QCOMPARE(asked->confirm.title,
                 u"1 change hasn't reached the server yet. Sign out and discard it?"_s);
        QVERIFY(waitUntil([&] { return SyncOutbox::shared().ops().isEmpty(); }));
        // The window is still the same one, so the reference to its store is still good. The
        // invoice has to be gone from there as well as from the queue.
        QVERIFY(!invoices.invoice(invoice.id));

        proxy->setMode(FaultProxy::Mode::forward);
        accountTasks.clear();
        QCoro::waitFor(f.stores().authStore.signIn(user->email, user->password));
        QVERIFY(accountTasks.wait(30000));
        QVERIFY(!f.stores().invoiceStore.invoice(invoice.id));
        const TestReply rows =
            testRequest("GET", f.server.url() + u"/rest/v1/invoices?select=id"_s, {},
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()}});
        QCOMPARE(rows.status, 200);
        // The account is new and made no other invoice, so the list is empty unless the discarded
        // one was uploaded.
        QCOMPARE(rows.body.trimmed(), QByteArray("[]"));
    }

    // Another account's sign-in removes the receipts and the Studio attachments with the rest
    // of the first account's files; the same account again keeps them.
    void anAccountSwitchRemovesReceiptsAndAttachments_data()
    {
        // The second row is the counterpart: without it, a sign-in that removed the files every
        // time would pass.
        QTest::addColumn<bool>("anotherAccount");
        QTest::newRow("another account") << true;
        QTest::newRow("the same account") << false;
    }

    void anAccountSwitchRemovesReceiptsAndAttachments()
    {
        QFETCH(bool, anotherAccount);
        build();
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        // Sets who used this computer last: a random id stands for another account. The user's own
        // id goes through Uuid, so both rows store it in the same text form.
        f.preferences->setString(AccountHandlers::lastUserKey.toString(),
                                 anotherAccount ? Uuid::toText(Uuid::random())
                                                : Uuid::toText(*Uuid::fromText(user->userId)));
        // These folders are chosen by the app and not through f.path(), so the test has to remove
        // its own files from them.
        const QString receipts = ReceiptManager::defaultFolder();
        const std::optional<QString> attachments = StudioAssetService::cacheDirectory();
        QVERIFY(!receipts.isEmpty() && attachments);
        const QStringList files{receipts + u"/A1B2C3D4-0000-4000-8000-000000000001.pdf"_s,
                                receipts + u"/A1B2C3D4-0000-4000-8000-000000000002.png"_s,
                                *attachments + u"/A1B2C3D4-0000-4000-8000-000000000003_plan.pdf"_s};
        const QString link = receipts + u"/link.pdf"_s;
        // Runs on any way out, including a QVERIFY that fails halfway, so no file is left for the
        // next row or run.
        const auto tidy = qScopeGuard([&] {
            for (const QString& file : files + QStringList{link})
                QFile::remove(file);
        });
        for (const QString& file : files)
            writeFile(file);
        // Something outside both folders, linked from inside: the link goes, its target stays.
        const QString outside = f.path(u"elsewhere.txt"_s);
        writeFile(outside);
        // QFile::link() doesn't replace an existing name, so a leftover link would make it fail.
        QFile::remove(link);
        QVERIFY(QFile::link(outside, link));

        // What the last version left beside the stores' files.
        const QString acknowledged = f.path(u"tasks.acknowledged.json"_s);
        writeFile(acknowledged);

        // The files are checked right after this returns, with no further wait, so the removal has
        // to be part of the sign-in itself.
        QCoro::waitFor(stores->authStore.handleOAuthTokens(user->accessToken, user->refreshToken));
        QCOMPARE(QFileInfo::exists(acknowledged), !anotherAccount);
        for (const QString& file : files)
            QCOMPARE(QFileInfo::exists(file), !anotherAccount);
        // isSymLink() looks at the link itself, where exists() would follow it to its target.
        QCOMPARE(QFileInfo(link).isSymLink(), !anotherAccount);
        // Holds in both rows: the removal must delete the link and not reach through it.
        QVERIFY(QFileInfo::exists(outside));
    }
    // Work saved after the server ended the session (the command centre kept for typed work)
    // is queued under the account, counted, and sent when the same account signs in again:
    // a record made there arrives, an edit holds, a delete stays deleted.
    void workAfterTheSessionEndedReachesTheAccount_data()
    {
        // Making and editing are tried on tasks alone, while deleting is tried for each of the six
        // tables, as each has its own store. An edit of another table would need a branch of its
        // own in the test.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("change");
        QTest::newRow("task made") << u"tasks"_s << u"make"_s;
        QTest::newRow("task edited") << u"tasks"_s << u"edit"_s;
        QTest::newRow("task deleted") << u"tasks"_s << u"delete"_s;
        QTest::newRow("client deleted") << u"clients"_s << u"delete"_s;
        QTest::newRow("project deleted") << u"projects"_s << u"delete"_s;
        QTest::newRow("event deleted") << u"calendar_events"_s << u"delete"_s;
        QTest::newRow("invoice deleted") << u"invoices"_s << u"delete"_s;
        QTest::newRow("document deleted") << u"documents"_s << u"delete"_s;
    }

    void workAfterTheSessionEndedReachesTheAccount()
    {
        QFETCH(QString, table);
        QFETCH(QString, change);
        build();
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        QSignalSpy accountTasks(handlers.get(), &AccountHandlers::accountTaskFinished);
        QCoro::waitFor(stores->authStore.handleOAuthTokens(user->accessToken, user->refreshToken));
        QVERIFY(accountTasks.wait(30000));
        QUuid id;
        // For an edit or a delete the record has to reach the server while the session still
        // lives. A record to be made starts from nothing.
        if (change != u"make") {
            id = makeRecord(*stores, table, u"Before the end"_s, clock->now());
            QVERIFY(!id.isNull());
            QVERIFY(storesIdle());
            QVERIFY(serverRow(table, id, user->accessToken));
        }
        endSessionOnServer(stores->authStore);
        QCoreApplication::sendPostedEvents();
        // The queue is empty at this point, so the single change counted further down was made
        // after the session ended.
        QVERIFY(SyncOutbox::shared().ops().isEmpty());

        // Puts a minute between the two halves of the test: a record from before carries second
        // 1'780'000'000 and one made now carries 1'780'000'060.
        clock->advance(60);
        if (change == u"make") {
            id = makeRecord(*stores, table, u"After the end"_s, clock->now());
            QVERIFY(!id.isNull());
        } else if (change == u"edit") {
            // The account is new and makeRecord() added one task, so the first is the one meant.
            // It is a copy, and updateTask() hands the change to the store.
            FreelanceTask t = stores->taskStore().tasks().constFirst();
            t.title = u"After the end"_s;
            stores->taskStore().updateTask(t);
        } else {
            deleteRecord(*stores, table, id);
        }
        // Waits for the attempt without a session to finish, so the count below is final.
        QVERIFY(storesIdle());
        // "1 change waiting to be sent", and on disk for a restart.
        QCOMPARE(SyncOutbox::shared().ops().size(), qsizetype(1));
        // Read from the file by a separate outbox, as a restarted app would read it.
        QCOMPARE(SyncOutbox(f.path(u"sync_outbox.json"_s)).ops().size(), qsizetype(1));

        accountTasks.clear();
        QCoro::waitFor(stores->authStore.signIn(user->email, user->password));
        QVERIFY(stores->authStore.isAuthenticated());
        QVERIFY(accountTasks.wait(30000));
        QVERIFY(storesIdle());
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
        const std::optional<QJsonObject> row =
            serverRow(table, id, *SupabaseManager::accessToken());
        // A deleted record must have a row as well, since deleting only marks it. A missing row
        // would mean that it never arrived.
        QVERIFY(row);
        QCOMPARE(row->value(u"deleted_at"_s).isNull(), change != u"delete");
        // Only tasks reach this line, as the other tables are tried with a delete alone.
        if (change != u"delete")
            QCOMPARE(row->value(u"title"_s).toString(), u"After the end"_s);
    }

    // Another account signs in while the computer holds unsent changes of the one whose
    // session ended: the question names them; Keep Them goes back to the gate with nothing
    // removed and nothing sent under the other account, Remove and Sign In removes them.
    void anotherAccountAsksBeforeRemovingUnsentWork_data()
    {
        // The value is also the answer given to the question: true confirms, false cancels.
        QTest::addColumn<bool>("remove");
        QTest::newRow("Keep Them") << false;
        QTest::newRow("Remove and Sign In") << true;
    }

    void anotherAccountAsksBeforeRemovingUnsentWork()
    {
        QFETCH(bool, remove);
        MacMainWindow& window = f.openWindow();
        window.activateWindow();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        // Both accounts are made beforehand. The second one's token from signing up later serves
        // to look at its rows, even when its sign-in is held back.
        const std::optional<TestUser> first = f.newUser();
        const std::optional<TestUser> second = f.newUser();
        QVERIFY(first && second);
        QSignalSpy accountTasks(&f.content().handlers(), &AccountHandlers::accountTaskFinished);
        f.signIn(*first);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        QVERIFY(accountTasks.count() > 0 || accountTasks.wait(30000));
        ShellStores& s = f.stores();

        proxy->setMode(FaultProxy::Mode::drop);
        const FreelanceTask one = task(u"Unsent one"_s, Clock::system().now());
        const FreelanceTask two = task(u"Unsent two"_s, Clock::system().now());
        s.taskStore().addTask(one);
        s.taskStore().addTask(two);
        QVERIFY(waitUntil([&] { return s.taskStore().remoteWork().inFlight() == 0; }));
        // One waiting change for each task, which is the 2 the question has to show.
        QCOMPARE(SyncOutbox::shared().ops().size(), qsizetype(2));
        // Forwarding has to be back before the session ends, so that the server can refuse the
        // renewal.
        proxy->setMode(FaultProxy::Mode::forward);
        endSessionOnServer(s.authStore);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));

        // Earlier dialogs are cleared, so the first one shown from here on is the question.
        f.dialogs.clear();
        f.dialogs.setNextConfirmation(remove);
        QCoro::waitFor(s.authStore.signIn(second->email, second->password));
        // The question may come up only after signIn() has returned, so it is waited for
        // separately.
        QVERIFY(waitUntil([&] { return !f.dialogs.shown().isEmpty(); }));
        const ScriptedDialogService::Shown asked = f.dialogs.shown().constFirst();
        QCOMPARE(asked.kind, u"confirm"_s);
        // The email is the first account's: the question names the owner of the changes, not the
        // person signing in.
        QCOMPARE(asked.confirm.title,
                 u"2 changes of "_s + first->email + u" haven't reached the server."_s);
        QCOMPARE(asked.confirm.text,
                 u"Signing in as another account removes them from this computer."_s);
        QCOMPARE(asked.confirm.confirmLabel, u"Remove and Sign In"_s);
        QCOMPARE(asked.confirm.cancelLabel, u"Keep Them"_s);
        QVERIFY(asked.confirm.destructive);

        if (!remove) {
            // The second sign-in is held while the question is open, and cancelling has to let go
            // of it.
            QVERIFY(waitUntil([&] { return !s.authStore.waitingSignIn(); }));
            QCOMPARE(f.content().screen(), ContentView::Screen::gate);
            // No token may be left behind, or the first account's queue could go out under the
            // second.
            QVERIFY(!SupabaseManager::hasAccessToken());
            QCOMPARE(SyncOutbox::shared().ops().size(), qsizetype(2));
            QVERIFY(holds(s.taskStore(), one.id) && holds(s.taskStore(), two.id));
            QCOMPARE(serverRowCount(u"tasks"_s, second->accessToken), 0);
            // The first account, back, sends them.
            accountTasks.clear();
            QCoro::waitFor(s.authStore.signIn(first->email, first->password));
            QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
            QVERIFY(accountTasks.wait(30000));
            QVERIFY(waitUntil([&] { return SyncOutbox::shared().ops().isEmpty(); }));
            const QString token = *SupabaseManager::accessToken();
            // Both tasks were made while the proxy dropped everything, so live rows here can only
            // come from the queue.
            QCOMPARE(rowIsLive(one.id, token), std::optional<bool>(true));
            QCOMPARE(rowIsLive(two.id, token), std::optional<bool>(true));
            return;
        }
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        // The sign-in that was held has gone through: the store is now the second account's.
        QCOMPARE(s.authStore.currentUserId(), Uuid::fromText(second->userId));
        QVERIFY(accountTasks.wait(30000));
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
        QVERIFY(!holds(f.stores().taskStore(), one.id) && !holds(f.stores().taskStore(), two.id));
        QCOMPARE(serverRowCount(u"tasks"_s, second->accessToken), 0);
        // Removed means not sent to anyone, so the first account's table is empty too.
        QCOMPARE(serverRowCount(u"tasks"_s, first->accessToken), 0);
    }

    // A write still on its way when the server ends the session is unsent work of that
    // account too: another account's sign-in counts it in the question, and its reply, lost
    // after the switch, never puts it in the other account's queue.
    void aWriteOnItsWayStaysWithItsAccount_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("Keep Them") << false;
        QTest::newRow("Remove and Sign In") << true;
    }

    void aWriteOnItsWayStaysWithItsAccount()
    {
        QFETCH(bool, remove);
        MacMainWindow& window = f.openWindow();
        window.activateWindow();
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::gate; }));
        const std::optional<TestUser> first = f.newUser();
        const std::optional<TestUser> second = f.newUser();
        QVERIFY(first && second);
        QSignalSpy accountTasks(&f.content().handlers(), &AccountHandlers::accountTaskFinished);
        f.signIn(*first);
        QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
        QVERIFY(accountTasks.count() > 0 || accountTasks.wait(30000));
        ShellStores& s = f.stores();
        // Kept for the end of the test, where it is compared with the sender of each request that
        // carried the task.
        const QUuid firstId = *Uuid::fromText(first->userId);

        const FreelanceTask late = task(u"On its way"_s, Clock::system().now());
        // The id as it stands in a request's text, by which the hook and the final check recognise
        // the task.
        const QByteArray lateId = Uuid::toText(late.id).toUtf8();
        f.dialogs.clear();
        // The question can come up while the hook below is still signing the second account in, so
        // the answer is set beforehand.
        f.dialogs.setNextConfirmation(remove);
        // Makes the hook act once. The task's write is sent again later and would otherwise end
        // the session a second time.
        bool switched = false;
        // The hook refers to local variables. This guard is declared after them and so runs before
        // they go, even when a check fails early.
        const auto restore = qScopeGuard([this] {
            proxy->setBeforeForward({});
            proxy->loseNextReplies(0);
        });
        // Before the write goes on, the server ends the session and the other account signs
        // in; then its reply is lost, and the server fails the resent one.
        proxy->loseNextReplies(1);
        proxy->setBeforeForward([&](const FaultProxy::Request& request) {
            // The hook's own renewal and sign-in pass through the proxy too; as they don't carry
            // the task's id, they go straight on.
            if (switched || !request.body.contains(lateId))
                return;
            // Set before the waits below, which run the event loop and could let another request
            // for the task in here.
            switched = true;
            endSessionOnServer(s.authStore);
            QCoro::waitFor(s.authStore.signIn(second->email, second->password));
            // From here on the server's side fails each request, so the write can't succeed on a
            // second try.
            proxy->setMode(FaultProxy::Mode::refuse);
        });
        s.taskStore().addTask(late);
        // switched shows that the hook has run. Without it the wait could end before the write had
        // reached the proxy.
        QVERIFY(waitUntil([&] { return switched && WritesInFlight::count() == 0; }));
        proxy->setMode(FaultProxy::Mode::forward);

        if (remove) {
            QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
            QVERIFY(accountTasks.count() > 0 || accountTasks.wait(30000));
            // Gives anything still queued its chance to be sent before the queue is checked, so a
            // change put there under the wrong account would show in the requests below.
            QCoro::waitFor(SyncOutbox::shared().drainWaiting());
            QVERIFY(SyncOutbox::shared().ops().isEmpty());
        } else {
            QVERIFY(waitUntil([&] { return !s.authStore.waitingSignIn(); }));
            QCOMPARE(f.content().screen(), ContentView::Screen::gate);
            // The write whose reply was lost is back in the queue, once, although nobody is signed
            // in.
            QCOMPARE(SyncOutbox::shared().ops().size(), qsizetype(1));
            accountTasks.clear();
            QCoro::waitFor(s.authStore.signIn(first->email, first->password));
            QVERIFY(waitUntil([&] { return f.content().screen() == ContentView::Screen::shell; }));
            QVERIFY(accountTasks.wait(30000));
            QVERIFY(waitUntil([&] { return SyncOutbox::shared().ops().isEmpty(); }));
            // Asked with the first account's new token: the task arrived with the account that
            // made it.
            QCOMPARE(rowIsLive(late.id, *SupabaseManager::accessToken()),
                     std::optional<bool>(true));
        }
        // Whatever went out carrying the task went under the account that made it.
        for (const FaultProxy::Request& request : proxy->requests()) {
            // The id can be in the body, when the task is written, or in the address, when its row
            // is named by a filter.
            if (!request.body.contains(lateId) && !request.target.contains(lateId))
                continue;
            const QList<QByteArray> bearer = request.values("authorization");
            QVERIFY(!bearer.isEmpty());
            // mid(7) cuts off the seven characters of "Bearer ", leaving the token, whose content
            // names the user it was issued to.
            const std::optional<SupabaseManager::TokenUser> sender =
                SupabaseManager::userFromJWT(QString::fromLatin1(bearer.first().mid(7)));
            QVERIFY(sender);
            QCOMPARE(sender->id, firstId);
        }
        // The question named it.
        QVERIFY(!f.dialogs.shown().isEmpty());
        // A single write on its way gives the singular wording, with the first account's email.
        QCOMPARE(f.dialogs.shown().constFirst().confirm.title,
                 u"1 change of "_s + first->email + u" hasn't reached the server."_s);
        // Holds for both answers: the second account never receives the task.
        QCOMPARE(serverRowCount(u"tasks"_s, second->accessToken), 0);
    }
};

// The .moc file included below is needed because a class with Q_OBJECT is declared in a .cpp file.
// Qt Test finds the private slots through it.
WORKLOOM_TEST_MAIN(TestAccountLife)
#include "tst_accountlife.moc"
