/*
 * Drives the sync, account and window code against a local server and checks what is left in the
 * stores, their files, the preferences and the server's rows. Before each test `init` builds a
 * fresh set of objects with `build`, and `cleanup` drops them; some tests call both again to play
 * a quit and a new launch over the same directory. A sign-in passes tokens to the auth store, the
 * attached handlers then give the stores their user and start a full sync, and the rise of
 * `recurringRuns` shows that sync has got through. The outbox, the Keychain helper and the access
 * token are shared by the process and outlive a rebuild, so tests that play a relaunch clear the
 * token themselves. Time moves only when a test moves the fixed clock.
 */
#include "ShellFixture.h"
#include "TestMain.h"
#include "shell/AccountHandlers.h"
#include "shell/MacSync.h"
#include "shell/MacSyncLoop.h"
#include "shell/WindowPlatform.h"
#include "stores/MoneyAuditLog.h"
#include "tasks/MacTimeV2.h"
#include "tasks/MacTimerWidget.h"
#include "tasks/TimeList.h"

#include "models/JsonCoding.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

using namespace Qt::StringLiterals;

// The full sync, the 30-second loop with its refresh rule, the account handlers with their
// local wipe, and activation, against the local server.
class TestMacSync : public QObject
{
    Q_OBJECT

private:
    // One fixture serves the whole run: it holds the server, the directory, the preferences and
    // the router that each rebuilt set of stores is given again.
    ShellFixture f;
    // Declared in order of dependence: the stores refer to the clock, the sync to both, the
    // handlers to the stores and the sync. Members are destroyed in reverse, so nothing outlives
    // what it refers to.
    std::unique_ptr<FixedClock> clock;
    std::unique_ptr<ShellStores> stores;
    std::unique_ptr<MacSync> sync;
    std::unique_ptr<AccountHandlers> handlers;
    // What the handlers asked of the services.
    int recurringRuns = 0;
    int stripeDisconnects = 0;
    int hmrcDisconnects = 0;
    // Each id handed to the bank feed in order, with an empty optional when the user is taken
    // away; the last element is the feed's present user.
    QList<std::optional<QUuid>> bankFeedUsers;
    // What the next sweep reports as paid. The service reads it when it is called, so a test may
    // fill it after `build`.
    QList<QUuid> paidIds;
    int pings = 0;

    // Takes the list by value, so the coroutine's frame owns its copy and does not depend on the
    // caller's list.
    static QCoro::Task<QList<QUuid>> paidList(QList<QUuid> ids) { co_return ids; }
    static QCoro::Task<int> noRun() { co_return 0; }

    // Makes a new set of objects over the fixture's same directory and preferences, so whatever an
    // earlier set saved is found again. The counters are left alone: a second launch within one
    // test counts on from the first.
    void build(ShellStores::TimeEntries timeEntries = ShellStores::TimeEntries::readAtOnce)
    {
        // Dropped by hand, users before what they use. Assigning a new `ShellStores` without this
        // would construct it while the old one still held the same files, and the clock below
        // would be replaced under living stores.
        handlers.reset();
        sync.reset();
        stores.reset();
        // Starts from the same instant at each build, so time a test had advanced before a rebuild
        // is gone afterwards.
        clock = std::make_unique<FixedClock>(Date::fromUnixSeconds(1'780'000'000));
        stores = std::make_unique<ShellStores>(f.dir->path(), *f.preferences, *clock, *f.router,
                                               f.dialogs, timeEntries);
        sync = std::make_unique<MacSync>(*stores, SyncOutbox::shared(), *clock);
        // Services that only record being called. A test can then tell a wipe from a plain sign-in
        // by the disconnect counts, and see the end of a sync by the recurring runs.
        ShellServices services;
        services.sweepPaidInvoices = [this] {
            return paidList(paidIds);
        };
        services.disconnectStripe = [this] {
            ++stripeDisconnects;
        };
        services.disconnectHmrc = [this] {
            ++hmrcDisconnects;
        };
        services.configureBankFeed = [this](const std::optional<QUuid>& id) {
            bankFeedUsers << id;
        };
        services.runRecurringInvoices = [this](RecurringInvoiceStore&, InvoiceStore&,
                                               SettingsStore&) {
            // Counted when the service is called, not when its task ends; the task itself reports
            // no invoices.
            ++recurringRuns;
            return noRun();
        };
        handlers =
            std::make_unique<AccountHandlers>(*stores, *sync, SyncOutbox::shared(), services);
        // Set before `attach`, so the counter is in place by the time the handlers begin to
        // listen.
        handlers->setAppOpenPing([this] { ++pings; });
        handlers->attach();
    }

    // Waits for the tokens to be taken in, not for the sync the sign-in starts. Callers that need
    // the sync wait for `recurringRuns` as well.
    void signIn(const TestUser& user)
    {
        QCoro::waitFor(stores->authStore.handleOAuthTokens(user.accessToken, user.refreshToken));
    }

    // Stamped by the test's clock, so a task made after an advance is newer than one made before
    // it.
    FreelanceTask task(const QString& title)
    {
        FreelanceTask t;
        t.id = Uuid::random();
        t.title = title;
        t.updatedAt = clock->now();
        return t;
    }

    // One kind of synced record as the discard test drives it: each record known by a title.
    struct DiscardKind
    {
        std::function<void(const QString&)> add;
        std::function<void(const QString&, const QString&)> rename;
        std::function<void(const QString&)> remove;
        std::function<QStringList()> titles;
        // Nothing waiting to be sent, nothing on its way.
        std::function<bool()> idle;
        // The server's rows, after /rest/v1/.
        QString query;
    };

    // Returns a copy of the first match. Callers change the copy and hand it back to the store's
    // own update, so the edit takes the ordinary path; with two equal titles only the earlier
    // would be reached.
    template <typename Record, typename Title>
    static std::optional<Record> findIn(const QList<Record>& list, const QString& title,
                                        Title titleOf)
    {
        for (const Record& record : list) {
            if (titleOf(record) == title)
                return record;
        }
        return std::nullopt;
    }

    // Binds the closures to the stores that exist now, by reference. The result must not be used
    // after `build` or `cleanup` has replaced them; the discard test keeps one set throughout.
    DiscardKind discardKind(const QString& kind)
    {
        ShellStores& s = *stores;
        DiscardKind k;
        if (kind == u"tasks") {
            TaskStore& tasks = s.taskStore();
            // Copied into the closures below, which outlive this call. It carries a reference to
            // the store, not to a local.
            const auto find = [&tasks](const QString& title) {
                return findIn(tasks.tasks(), title, [](const FreelanceTask& t) { return t.title; });
            };
            k.add = [this, &tasks](const QString& title) {
                tasks.addTask(task(title));
            };
            k.rename = [&tasks, find](const QString& from, const QString& to) {
                FreelanceTask edited = *find(from);
                edited.title = to;
                tasks.updateTask(edited);
            };
            k.remove = [&tasks, find](const QString& title) {
                tasks.deleteTask(*find(title));
            };
            k.titles = [&tasks] {
                QStringList out;
                for (const FreelanceTask& t : tasks.tasks())
                    out.append(t.title);
                return out;
            };
            k.idle = [&tasks] {
                return tasks.remoteWork().inFlight() == 0;
            };
            k.query = u"tasks?select=title"_s;
        } else if (kind == u"invoices") {
            InvoiceStore& invoices = s.invoiceStore;
            const auto find = [&invoices](const QString& title) {
                return findIn(invoices.invoices(), title,
                              [](const Invoice& i) { return i.clientName; });
            };
            k.add = [this, &invoices](const QString& title) {
                Invoice invoice;
                invoice.id = Uuid::random();
                invoice.clientName = title;
                // A line item, a sent status and a date make this an invoice `addInvoice` accepts,
                // which the check below relies on.
                invoice.lineItems = {InvoiceLineItem{Uuid::random(), u"Design"_s, 100.0}};
                invoice.status = Invoice::InvoiceStatus::sent;
                invoice.date = clock->now();
                // A failed check inside a lambda leaves only the lambda. The test is marked as
                // failed but runs on in its caller.
                QVERIFY(invoices.addInvoice(invoice));
            };
            k.rename = [&invoices, find](const QString& from, const QString& to) {
                Invoice edited = *find(from);
                edited.clientName = to;
                QVERIFY(invoices.updateInvoice(edited));
            };
            k.remove = [&invoices, find](const QString& title) {
                invoices.deleteInvoice(*find(title));
            };
            k.titles = [&invoices] {
                QStringList out;
                for (const Invoice& i : invoices.invoices())
                    out.append(i.clientName);
                return out;
            };
            // Asks each listed invoice for a waiting update before looking at the work in flight.
            // An invoice no longer listed is covered by the in-flight count alone.
            k.idle = [&invoices] {
                for (const Invoice& i : invoices.invoices()) {
                    if (invoices.hasPendingRemoteUpdate(i.id))
                        return false;
                }
                return invoices.remoteWork().inFlight() == 0;
            };
            k.query = u"invoices?select=client_name"_s;
        } else if (kind == u"documents") {
            DocumentStore& documents = s.documentStore;
            const auto find = [&documents](const QString& title) {
                return findIn(documents.documents(), title,
                              [](const StudioDocument& d) { return d.title; });
            };
            k.add = [this, &documents](const QString& title) {
                StudioDocument d;
                d.id = Uuid::random();
                d.title = title;
                d.content = u"Body"_s;
                d.createdAt = clock->now();
                d.updatedAt = clock->now();
                documents.addDocument(d);
            };
            k.rename = [&documents, find](const QString& from, const QString& to) {
                StudioDocument edited = *find(from);
                edited.title = to;
                documents.updateDocument(edited);
            };
            k.remove = [&documents, find](const QString& title) {
                documents.deleteDocument(*find(title));
            };
            k.titles = [&documents] {
                QStringList out;
                for (const StudioDocument& d : documents.documents())
                    out.append(d.title);
                return out;
            };
            k.idle = [&documents] {
                for (const StudioDocument& d : documents.documents()) {
                    if (documents.hasPendingRemoteUpdate(d.id))
                        return false;
                }
                return documents.remoteWork().inFlight() == 0;
            };
            k.query = u"documents?select=title"_s;
        } else if (kind == u"memory") {
            WrenMemoryStore& memory = s.wrenMemoryStore;
            const auto find = [&memory](const QString& title) {
                return findIn(memory.conversations(), title,
                              [](const WrenConversation& c) { return c.summary; });
            };
            // Two messages, the title first. The conversation's summary comes out as that first
            // text, which is why lookups and the server query go by summary.
            const auto chat = [this](const QString& title) {
                return QList<ChatMessage>{ChatMessage::make(title, true, *clock),
                                          ChatMessage::make(u"Noted."_s, false, *clock)};
            };
            k.add = [&memory, chat](const QString& title) {
                QVERIFY(memory.saveConversation(chat(title), std::nullopt));
            };
            k.rename = [&memory, find, chat](const QString& from, const QString& to) {
                // Saving under the id already found rewrites that conversation; passing no id, as
                // in the add above, begins another.
                QVERIFY(memory.saveConversation(chat(to), find(from)->id));
            };
            k.remove = [&memory, find](const QString& title) {
                memory.deleteConversation(*find(title));
            };
            k.titles = [&memory] {
                QStringList out;
                for (const WrenConversation& c : memory.conversations())
                    out.append(c.summary);
                return out;
            };
            k.idle = [&memory] {
                return memory.remoteWork().inFlight() == 0;
            };
            k.query = u"wren_conversations?select=summary"_s;
        } else {
            // Settings: each title stands in a field of its own; a delete clears it.
            using Text = SettingsStore::Text;
            SettingsStore& settings = s.settingsStore;
            // Gives each title a settings field of its own, since settings have no list of
            // records. "Edited" lives in the bank name, "Deleted" in the payment notes, and so on.
            const QList<QPair<QString, Text>> fields{{u"Edited"_s, Text::bankName},
                                                     {u"Deleted"_s, Text::paymentNotes},
                                                     {u"Kept"_s, Text::businessName},
                                                     {u"Created offline"_s, Text::invoiceFooter}};
            // Matches either the name a field was given or the text it holds now. "Edited" finds
            // the bank name by its table entry, and once renamed "Edited offline" finds it by
            // content. A title matching neither falls to the website field, which the titles and
            // the query below do not read.
            const auto fieldOf = [fields, &settings](const QString& title) {
                for (const auto& [name, field] : fields) {
                    if (name == title || settings.text(field) == title)
                        return field;
                }
                return Text::website;
            };
            k.add = [&settings, fieldOf](const QString& title) {
                settings.setText(fieldOf(title), title);
            };
            k.rename = [&settings, fieldOf](const QString& from, const QString& to) {
                settings.setText(fieldOf(from), to);
            };
            // Clearing the text is the delete here. The titles below skip empty fields, so a
            // cleared one disappears from the list like a removed record.
            k.remove = [&settings, fieldOf](const QString& title) {
                settings.setText(fieldOf(title), QString());
            };
            k.titles = [&settings, fields] {
                QStringList out;
                for (const auto& [name, field] : fields) {
                    if (!settings.text(field).isEmpty())
                        out.append(settings.text(field));
                }
                return out;
            };
            k.idle = [&settings] {
                // The columns behind the four fields in the table above; a field added there needs
                // its column here and in the query, or a waiting push would be missed.
                for (const char16_t* column :
                     {u"bank_name", u"payment_notes", u"business_name", u"invoice_footer"}) {
                    if (settings.hasPendingPush(QString::fromUtf16(column)))
                        return false;
                }
                return settings.remoteWork().inFlight() == 0;
            };
            // Asks for four columns instead of one title per row. The test searches only the text
            // of the reply, so the different shape does not matter.
            k.query = u"user_settings?select=bank_name,payment_notes,business_name,"
                      u"invoice_footer"_s;
        }
        return k;
    }

    // True only if the entries encode, the file opens and the full length is written. The order
    // matters: `text` is dereferenced only after it has been tested. The file closes on return, so
    // a following `build` reads finished content.
    static bool writeTimeEntries(const QString& path, const QList<TimeEntry>& entries)
    {
        const Result<QByteArray> text = Json::encodeArrayText(entries);
        QFile file(path);
        return text && file.open(QIODevice::WriteOnly) && file.write(*text) == text->size();
    }

    // Trims surrounding whitespace so a final newline makes no difference. A file that cannot be
    // opened gives a visible marker, which no comparison with an empty or `[]` file can mistake
    // for content.
    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("<missing>");
    }

private slots:
    // Started once for the whole run. A test that stops the server starts it again before it goes
    // on to check the result.
    void initTestCase() { QVERIFY(f.startServer()); }

    void init()
    {
        f.reset();
        QCoro::waitFor(KeychainHelper::preload());
        // Zeroed before `build`, so a call made while the handlers attach would still be counted
        // for this test.
        recurringRuns = stripeDisconnects = hmrcDisconnects = pings = 0;
        bankFeedUsers.clear();
        paidIds.clear();
        build();
    }

    // Qt Test runs this after each test and each data row. Tests also call it themselves to play
    // closing the app; resetting an already empty pointer does nothing, so the second run is
    // harmless.
    void cleanup()
    {
        handlers.reset();
        sync.reset();
        stores.reset();
    }

    void repeatRequestsFoldIntoOnePass()
    {
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        // The token and user are set by hand rather than through `signIn`, because the handlers
        // would start a sync of their own and upset the count of passes.
        SupabaseManager::setAccessToken(user->accessToken);
        sync->configure(Uuid::fromText(user->userId));
        QSignalSpy passes(sync.get(), &MacSync::passFinished);
        // The coroutine starts running when called and returns at its first wait, so the sync is
        // already marked as running on the next line.
        QCoro::Task<> first = sync->fullSync();
        QVERIFY(sync->isSyncing());
        QVERIFY(!sync->syncPending());
        for (int i = 0; i < 3; ++i) {
            QCoro::Task<> repeat = sync->fullSync();
            // Folded: it returned at once, leaving the running sync one more pass.
            QVERIFY(repeat.isReady());
            QVERIFY(sync->syncPending());
        }
        QVERIFY(waitUntil([&] { return !sync->isSyncing(); }));
        // Four requests, two passes: the one running, and a single further pass for the three that
        // came in meanwhile.
        QCOMPARE(passes.size(), 2);
        // The fixed clock has not moved, so the recorded time can be compared exactly.
        QCOMPARE(sync->lastFullSync(), std::optional<Date>(clock->now()));

        // A request while idle runs a pass at once.
        QCoro::waitFor(sync->fullSync());
        QCOMPARE(passes.size(), 3);
    }

    void unreachableBackendStillFinishesThePass()
    {
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        SupabaseManager::setAccessToken(user->accessToken);
        FreelanceTask old = task(u"Done long ago"_s);
        old.isCompleted = true;
        // Eight days, 691,200 seconds, before now: long enough for the pass to drop this finished
        // task.
        old.completedAt = clock->now().addingSeconds(-8 * 24 * 3600);
        stores->taskStore().addTask(old);
        stores->taskStore().addTask(task(u"Still to do"_s));
        sync->configure(Uuid::fromText(user->userId));
        // Stopped after the user is set, so the pass has an account to sync for and fails only at
        // the network.
        f.server.stop();
        QCoro::waitFor(sync->fullSync());
        // Restarted before the checks, so one that fails does not leave the following tests
        // without a server.
        QVERIFY(f.server.restart());
        SupabaseManager::setBaseURLForTesting(f.server.url());
        QVERIFY(sync->lastFullSync());
        // The old finished task is gone and the open one kept, which shows that the pass went on
        // to its local tidying after the requests failed.
        QCOMPARE(stores->taskStore().tasks().size(), 1);
        QCOMPARE(stores->taskStore().tasks().first().title, u"Still to do"_s);
    }

    void configureLeavesTheCalendarAlone()
    {
        // Two different ids, so a calendar overwritten by `configure` would be noticed.
        const QUuid id = Uuid::random();
        const QUuid calendarId = Uuid::random();
        stores->calendarEventStore.setUserId(calendarId);
        sync->configure(id);
        QCOMPARE(stores->recurringStore.userId(), std::optional<QUuid>(id));
        QCOMPARE(stores->wrenMemoryStore.userId(), std::optional<QUuid>(id));
        // Taking the user away must reach each of the eleven stores listed below; a store that
        // kept its id would go on working for the former account.
        sync->configure(std::nullopt);
        for (const std::optional<QUuid>& each :
             {stores->taskStore().userId(), stores->clientStore.userId(),
              stores->projectStore.userId(), stores->documentStore.userId(),
              stores->invoiceStore.userId(), stores->settingsStore.userId(),
              stores->wrenMemoryStore.userId(), stores->pulseStore.userId(),
              stores->expenseStore.userId(), stores->timeStore().userId(),
              stores->recurringStore.userId()})
            QCOMPARE(each, std::nullopt);
        QCOMPARE(stores->calendarEventStore.userId(), std::optional<QUuid>(calendarId));
    }

    void loopRefreshRule()
    {
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        MacSyncLoop loop(stores->authStore, *sync, stores->calendarEventStore, *clock);
        // An hour is far longer than the test, so the timer does not add passes and the counts
        // below come from `runPass` alone.
        loop.setIntervalForTesting(3'600'000); // driven by hand below
        loop.start();
        const Date started = clock->now();
        // Starting counts as a refresh: the 2,700 seconds run from here, although nothing has been
        // renewed.
        QCOMPARE(loop.lastRefresh(), started);

        // Nobody signed in: the pass only waits; the refresh time stays.
        clock->advance(5000);
        QCoro::waitFor(loop.runPass());
        QCOMPARE(loop.refreshAttempts(), 0);
        QCOMPARE(sync->passCount(), 0);
        // 5,000 seconds have gone by, well over the limit. Because the time is not moved on, the
        // refresh is still due when somebody signs in.
        QCOMPARE(loop.lastRefresh(), started);

        QCoro::waitFor(stores->authStore.signIn(user->email, user->password));
        QVERIFY(stores->authStore.isAuthenticated());
        // Lets the sync begun by the sign-in finish first. Otherwise its passes would be counted
        // among those of the loop, and a request during it would only be folded in.
        QVERIFY(waitUntil([&] { return !sync->isSyncing(); }));
        const int passesBefore = sync->passCount();
        // More than 2,700 s since the loop started: the first signed-in pass refreshes.
        const QString tokenBefore = SupabaseManager::accessToken().value_or(QString());
        QCoro::waitFor(loop.runPass());
        QCOMPARE(loop.refreshAttempts(), 1);
        QCOMPARE(loop.lastRefresh(), clock->now());
        // A changed token is the proof that the renewal reached the server, and was not merely
        // counted.
        QVERIFY(SupabaseManager::accessToken().value_or(QString()) != tokenBefore);
        QVERIFY(sync->passCount() > passesBefore);

        // Exactly 2,700 s later: no refresh; a moment after: one.
        clock->advance(2700);
        QCoro::waitFor(loop.runPass());
        QCOMPARE(loop.refreshAttempts(), 1);
        // The pass at exactly 2,700 seconds did not move the refresh time, so this half second
        // makes 2,700.5 and crosses the limit.
        clock->advance(0.5);
        QCoro::waitFor(loop.runPass());
        QCOMPARE(loop.refreshAttempts(), 2);

        // No refresh token stored: nothing is sent, and the time is still reset.
        KeychainHelper::deleteProtected(AuthStore::refreshTokenKey());
        clock->advance(3000);
        QCoro::waitFor(loop.runPass());
        // Counted as an attempt even though there was no token to send. Resetting the time means
        // the next try waits another full period, and the user stays signed in.
        QCOMPARE(loop.refreshAttempts(), 3);
        QCOMPARE(loop.lastRefresh(), clock->now());
        QVERIFY(stores->authStore.isAuthenticated());
    }

    // Launched offline, the session is restored without an access token; the first pass after
    // the network returns renews it and sends what waited.
    void offlineLaunchSyncsOnTheFirstPassBack()
    {
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        signIn(*user);
        // The first launch's sync has to be through before the app is closed, so that the second
        // launch is the one that finds work waiting.
        QVERIFY(waitUntil([&] { return recurringRuns == 1; }));

        // The next launch finds no server.
        cleanup();
        // The access token belongs to the process and survives `cleanup`; a real launch starts
        // without it. The Keychain helper is reset likewise, while the saved session has to
        // remain, since it is restored below.
        SupabaseManager::setAccessToken(std::nullopt);
        KeychainHelper::resetForTesting();
        f.server.stop();
        build();
        QCoro::waitFor(KeychainHelper::preload());
        QCoro::waitFor(stores->authStore.checkSessionForProtectedLaunch());
        QVERIFY(stores->authStore.isAuthenticated());
        QVERIFY(!SupabaseManager::hasAccessToken());
        // Even without a server the launch's pass reaches its recurring invoices. The counter goes
        // from 1 to 2 because `build` does not clear it.
        QVERIFY(waitUntil([&] { return recurringRuns == 2; }));
        stores->taskStore().addTask(task(u"Written offline"_s));
        // The task could not be sent, so it waits as one operation in the outbox.
        QVERIFY(waitUntil([&] { return SyncOutbox::shared().ops().size() == 1; }));

        QVERIFY(f.server.restart());
        // The new loop takes the present time as its last refresh, so the 2,700-second rule is not
        // yet due. The pass renews because there is no access token at all.
        MacSyncLoop loop(stores->authStore, *sync, stores->calendarEventStore, *clock);
        loop.setIntervalForTesting(3'600'000); // driven by hand below
        loop.start();
        QCoro::waitFor(loop.runPass());
        QVERIFY(SupabaseManager::hasAccessToken());
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
        // Reads the row straight from the server with the renewed token, past the stores, so a
        // task held only on this computer would not satisfy the check.
        const TestReply rows =
            testRequest("GET", f.server.url() + u"/rest/v1/tasks?select=title"_s, {},
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()}});
        QCOMPARE(rows.status, 200);
        QVERIFY(rows.body.contains("Written offline"));
    }

    // After an offline launch the session has no access token until the first pass renews it:
    // a delete made before that waits for the session instead of going out anonymous (which
    // reaches no row), and the pass does not bring the task back.
    void deleteBeforeRenewalStaysDeleted()
    {
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        signIn(*user);
        QVERIFY(waitUntil([&] { return recurringRuns == 1; }));
        stores->taskStore().addTask(task(u"Doomed"_s));
        // The task has to be on the server before the app closes, or there would be no row for the
        // later delete to miss.
        QVERIFY(waitUntil([&] { return stores->taskStore().remoteWork().inFlight() == 0; }));

        cleanup();
        SupabaseManager::setAccessToken(std::nullopt);
        KeychainHelper::resetForTesting();
        f.server.stop();
        build();
        QCoro::waitFor(KeychainHelper::preload());
        QCoro::waitFor(stores->authStore.checkSessionForProtectedLaunch());
        QVERIFY(waitUntil([&] { return recurringRuns == 2; }));
        QVERIFY(f.server.restart());
        // The server is back but the session is still without a token. This is the gap in which
        // the delete is made.
        QVERIFY(!SupabaseManager::hasAccessToken());

        stores->taskStore().deleteTask(stores->taskStore().tasks().first());
        QVERIFY(waitUntil([&] { return stores->taskStore().remoteWork().inFlight() == 0; }));
        // The delete has finished its first attempt and waits in the queue, instead of counting as
        // sent.
        QCOMPARE(SyncOutbox::shared().ops().size(), 1);
        // The pass renews the token, sends the waiting delete and only then can fetch without
        // bringing the task back. Fetching first would return a row that still looks alive.
        QCoro::waitFor(sync->fullSync());
        QVERIFY(SupabaseManager::hasAccessToken());
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
        QVERIFY(stores->taskStore().tasks().isEmpty());
        const TestReply rows =
            testRequest("GET", f.server.url() + u"/rest/v1/tasks?select=deleted_at"_s, {},
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()}});
        QCOMPARE(rows.status, 200);
        // A deleted task keeps its row with a time in `deleted_at`. A row still alive would show
        // null there, so the word must not appear.
        QVERIFY(!rows.body.contains("null"));
    }

    void signOutAndDiscardBringsNothingBack_data()
    {
        QTest::addColumn<QString>("kind");
        // The changes queued offline, as "N changes haven't reached the server yet" counts
        // them; an invoice made offline waits with its numbering call.
        QTest::addColumn<int>("queued");
        QTest::addColumn<bool>("createsOffline");
        // One create, one rename and one delete make three operations.
        QTest::newRow("tasks") << u"tasks"_s << 3 << true;
        QTest::newRow("invoices") << u"invoices"_s << 3 << true;
        // A document's edit sends the stored version as a revision before its row.
        QTest::newRow("documents") << u"documents"_s << 4 << true;
        QTest::newRow("memory") << u"memory"_s << 3 << true;
        // The bank name edited, the footer filled and the payment notes cleared.
        QTest::newRow("settings") << u"settings"_s << 3 << true;
    }

    // "Sign out and discard": signing into the same account again brings back none of the
    // discarded creates, edits or deletes; this computer holds what the server holds.
    void signOutAndDiscardBringsNothingBack()
    {
        QFETCH(QString, kind);
        QFETCH(int, queued);
        QFETCH(bool, createsOffline);
        // The server stamps some rows with its own time (an invoice's number procedure): the
        // edits made offline are later than that.
        clock->set(Clock::system().now());
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        signIn(*user);
        QVERIFY(waitUntil([&] { return recurringRuns == 1; }));
        // The closures refer to the present stores. That holds for the whole test, because signing
        // out and in again changes the stores' content but not the objects.
        const DiscardKind records = discardKind(kind);
        records.add(u"Edited"_s);
        records.add(u"Deleted"_s);
        records.add(u"Kept"_s);
        // The three records must have reached the server before it stops; they are the state the
        // account is expected to return to.
        QVERIFY(waitUntil(records.idle));

        f.server.stop();
        // A minute later than the stored versions, so the offline changes are the newer side and
        // would win if any of them survived the discard.
        clock->advance(60);
        if (createsOffline)
            records.add(u"Created offline"_s);
        records.rename(u"Edited"_s, u"Edited offline"_s);
        records.remove(u"Deleted"_s);
        // Idle without a server means that the attempts have ended and the changes rest in the
        // outbox, where they can be counted.
        QVERIFY(waitUntil(records.idle));
        QCOMPARE(SyncOutbox::shared().ops().size(), queued);
        // The server is reachable before the sign-out, so a change that was not discarded would
        // have a way to get through.
        QVERIFY(f.server.restart());

        // The user answered "Sign Out" to "3 changes haven't reached the server yet".
        stores->authStore.signOut();
        // The next sign-in waits for the empty queue, so nothing can be sent on behalf of the new
        // session.
        QVERIFY(waitUntil([&] { return SyncOutbox::shared().ops().isEmpty(); }));
        clock->advance(60);
        signIn(*user);
        QVERIFY(waitUntil([&] { return recurringRuns == 2; }));
        QVERIFY(waitUntil(records.idle));
        // A second full sync after the sign-in's own, to bring out a change that had merely been
        // put off.
        QCoro::waitFor(sync->fullSync());
        QVERIFY(waitUntil(records.idle));

        QStringList titles = records.titles();
        titles.sort();
        // The expected state is the one before the server stopped: the rename undone, the deleted
        // record back, the offline one gone. Sorting removes any dependence on the order a store
        // lists its records in.
        QCOMPARE(titles, (QStringList{u"Deleted"_s, u"Edited"_s, u"Kept"_s}));
        const TestReply rows =
            testRequest("GET", f.server.url() + u"/rest/v1/"_s + records.query, {},
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()}});
        QCOMPARE(rows.status, 200);
        // Both discarded titles, "Edited offline" and "Created offline", contain this word, so one
        // search covers the edit and the create. The delete is covered by "Deleted" still being
        // there.
        QVERIFY2(!rows.body.contains("offline"), rows.body.constData());
        QVERIFY2(rows.body.contains("Deleted"), rows.body.constData());
        QVERIFY2(rows.body.contains("Edited"), rows.body.constData());
        QVERIFY2(rows.body.contains("Kept"), rows.body.constData());
    }

    // A queued change the server refuses for good is told at the pass and holds nothing back.
    void refusedChangeIsTold()
    {
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        signIn(*user);
        QVERIFY(waitUntil([&] { return recurringRuns == 1; }));
        QSignalSpy told(sync.get(), &MacSync::changeRefused);
        // Put in the outbox directly, so the task store knows nothing of it. The key `no_such` is
        // no column of the table, so sending it again could not succeed.
        SyncOutbox::shared().append(
            {u"POST"_s, u"tasks"_s,
             QByteArray(R"({"id":"6B1C3B3E-2D55-4D0E-9C5E-3A1F0B7C9D21","user_id":")")
                 + user->userId.toUtf8() + QByteArray(R"(","title":"Lost","no_such":1})"),
             std::nullopt, 0});
        // A valid task queued after the refused one: it arrives only if the refusal does not block
        // the queue.
        SyncOutbox::shared().append(
            {u"POST"_s, u"tasks"_s,
             QByteArray(R"({"id":"0D7E2C1A-5B3F-4E6D-8A9B-1C2D3E4F5A6B","user_id":")")
                 + user->userId.toUtf8() + QByteArray(R"(","title":"Behind"})"),
             std::nullopt, 0});
        QCoro::waitFor(sync->fullSync());
        QCOMPARE(told.size(), 1);
        // The store never held either task, so the one found here went to the server and came back
        // within the same pass.
        QCOMPARE(stores->taskStore().tasks().size(), 1);
        QCOMPARE(stores->taskStore().tasks().first().title, u"Behind"_s);
        QCOMPARE(sync->refusals().size(), 1);
        // Only the beginning is compared: the kind of record and its title, up to the colon. The
        // reason that follows is left open.
        QVERIFY(sync->refusals().first().startsWith(
            u"The task \u201CLost\u201D could not be saved: "_s));
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
    }

    void loopTimerAndCancel()
    {
        MacSyncLoop loop(stores->authStore, *sync, stores->calendarEventStore, *clock);
        loop.setIntervalForTesting(20);
        loop.start();
        // Two passes show that the timer starts again after a pass, not just once.
        QVERIFY(waitUntil([&] { return loop.passes() >= 2; }, 3000));
        QVERIFY(waitUntil([&] { return loop.isWaiting(); }, 3000));
        // Read while the loop is waiting, so no pass is halfway through and the count after
        // cancelling can be exactly one higher.
        const int passes = loop.passes();
        // Cancelled during its wait: that pass still runs, then the loop ends.
        loop.cancel();
        QVERIFY(waitUntil([&] { return !loop.isRunning(); }, 3000));
        QCOMPARE(loop.passes(), passes + 1);
        // Five intervals without another pass.
        QSignalSpy more(&loop, &MacSyncLoop::passFinished);
        QVERIFY(!more.wait(100));
        QCOMPARE(loop.passes(), passes + 1);
    }

    void firstSignInKeepsLocalData()
    {
        // Made with no user signed in and no id remembered. The first account to sign in takes
        // such work over instead of wiping it.
        stores->taskStore().addTask(task(u"Made before signing in"_s));
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        signIn(*user);
        QCOMPARE(pings, 1);
        QCOMPARE(stores->taskStore().tasks().size(), 1);
        // The id is parsed and written out again before comparing, because it is remembered in the
        // form `Uuid::toText` gives, whatever the server's spelling.
        QCOMPARE(f.preferences->string(u"mac_last_user_id"_s),
                 std::optional<QString>(Uuid::toText(*Uuid::fromText(user->userId))));
        // The calendar gets its user here through the handlers; `MacSync::configure` does not
        // touch that store.
        QCOMPARE(stores->calendarEventStore.userId(), Uuid::fromText(user->userId));
        QCOMPARE(stores->taskStore().userId(), Uuid::fromText(user->userId));
        QCOMPARE(stripeDisconnects, 0);
        QVERIFY(waitUntil([&] { return recurringRuns == 1; }));
        QVERIFY(sync->lastFullSync());
    }

    void anotherUserWipesLocalFilesAndQueue_data()
    {
        QTest::addColumn<bool>("sameUser");
        QTest::addColumn<bool>("lowerCase");
        // For another user the remembered id is random, so the letter case has no part in it and
        // needs no row of its own.
        QTest::newRow("another user") << false << false;
        // The remembered text is compared as written, not as a UUID: the same id in small letters
        // is taken for a different account, and the local data is wiped.
        QTest::newRow("same id in lower case counts as another") << true << true;
        QTest::newRow("same user again") << true << false;
    }

    void anotherUserWipesLocalFilesAndQueue()
    {
        QFETCH(bool, sameUser);
        QFETCH(bool, lowerCase);
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        const QString userText = Uuid::toText(*Uuid::fromText(user->userId));
        const QString remembered =
            sameUser ? (lowerCase ? userText.toLower() : userText) : Uuid::toText(Uuid::random());
        // Over the three rows this gives true, true and false: only the same user with the same
        // spelling keeps the local data.
        const bool wiped = !(sameUser && !lowerCase);
        // Planted before the sign-in, because the handlers compare the new user with this value to
        // decide on the wipe.
        f.preferences->setString(u"mac_last_user_id"_s, remembered);
        stores->taskStore().addTask(task(u"Previous account's task"_s));
        stores->settingsStore.setBankName(u"Old Bank"_s);
        SyncOutbox::shared().append({u"POST"_s, u"tasks"_s, QByteArray("{}"), std::nullopt, 0});
        sync->setLastFullSync(clock->now());
        // The previous account's conversations and money history, left by its sign-out.
        const QString memory =
            f.path(WrenMemoryStore::fileName(*Uuid::fromText(remembered.toUpper())));
        {
            // The braces close the file before the sign-in, so its content is on disk when the
            // wipe looks for it.
            QFile file(memory);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[]");
        }
        MoneyAuditLog::shared().record(u"expense"_s, Uuid::random(), u"created"_s,
                                       u"Train to Leeds, 42.50"_s);
        // Makes sure there is a log to lose; without this its absence after the wipe would prove
        // nothing.
        QVERIFY(QFile::exists(MoneyAuditLog::shared().filePath()));

        // The calendar still has the old id while the wipe runs.
        signIn(*user);
        // These checks come before the sync is waited for, since a sync would work through the
        // queue that the same user must still have. In the lower-case row the wipe happens, yet
        // the file belongs to the account signing in and is there afterwards.
        QCOMPARE(QFile::exists(memory), !wiped || sameUser);
        QCOMPARE(QFile::exists(MoneyAuditLog::shared().filePath()), !wiped);
        QCOMPARE(stores->taskStore().tasks().isEmpty(), wiped);
        QCOMPARE(SyncOutbox::shared().ops().isEmpty(), wiped);
        QCOMPARE(stripeDisconnects, wiped ? 1 : 0);
        QCOMPARE(hmrcDisconnects, wiped ? 1 : 0);
        QCOMPARE(f.preferences->string(u"mac_last_user_id"_s), std::optional<QString>(userText));
        QCOMPARE(stores->taskStore().userId(), Uuid::fromText(user->userId));
        if (wiped) {
            QCOMPARE(stores->settingsStore.bankName(), QString());
            // Saving may lag behind the store, so it is forced before the file is read. A wiped
            // list is saved as `[]`; a file removed altogether would fail here.
            stores->taskStore().flush();
            QCOMPARE(fileBytes(f.path(u"tasks.json"_s)), QByteArray("[]"));
            SyncOutbox::shared().flush();
            QCOMPARE(fileBytes(f.path(u"sync_outbox.json"_s)), QByteArray("[]"));
        }
        // Lets the sync started by the sign-in get through before `cleanup` takes its stores away.
        QVERIFY(waitUntil([&] { return recurringRuns == 1; }));
    }

    // The window's own services: a different user's sign-in forgets the HMRC connection, its
    // tokens and number in the Keychain included.
    void accountSwitchDisconnectsHmrc()
    {
        // Saved before the stores are made again below, because the connection is expected to find
        // its tokens and number as soon as it exists.
        KeychainHelper::saveProtected(u"old-access"_s, u"hmrc_access_token"_s);
        KeychainHelper::saveProtected(u"old-refresh"_s, u"hmrc_refresh_token"_s);
        KeychainHelper::saveProtected(u"AA123456A"_s, u"hmrc_nino"_s);
        handlers.reset();
        stores = std::make_unique<ShellStores>(f.dir->path(), *f.preferences, *clock, *f.router,
                                               f.dialogs);
        sync = std::make_unique<MacSync>(*stores, SyncOutbox::shared(), *clock);
        QVERIFY(stores->hmrcConnection.isConnected());
        QCOMPARE(stores->hmrcConnection.nino(), u"AA123456A"_s);
        // Takes the window's standard services in place of the counting ones, so the disconnect
        // acts on the real connection object and the Keychain.
        handlers = std::make_unique<AccountHandlers>(
            *stores, *sync, SyncOutbox::shared(),
            ShellServices::standard(*f.router, stores->stripeConnect, stores->hmrcConnection));
        handlers->attach();
        // A random id stands for the previous account, which makes the following sign-in a switch.
        f.preferences->setString(u"mac_last_user_id"_s, Uuid::toText(Uuid::random()));
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        signIn(*user);
        QVERIFY(!stores->hmrcConnection.isConnected());
        QCOMPARE(stores->hmrcConnection.nino(), QString());
        // The stored keys are checked apart from the object: a connection cleared only in memory
        // would come back at the next launch.
        for (const QString& key : {u"hmrc_access_token"_s, u"hmrc_refresh_token"_s, u"hmrc_nino"_s})
            QVERIFY(!KeychainHelper::loadProtected(key));
    }

    void memoryFollowsTheUserAndSyncs()
    {
        const std::optional<TestUser> first = f.newUser();
        const std::optional<TestUser> second = f.newUser();
        QVERIFY(first && second);
        const QUuid firstId = *Uuid::fromText(first->userId);
        signIn(*first);
        QVERIFY(waitUntil([&] { return recurringRuns == 1; }));
        QCOMPARE(stores->wrenMemoryStore.userId(), std::optional<QUuid>(firstId));
        const std::optional<WrenConversation> saved = stores->wrenMemoryStore.saveConversation(
            {ChatMessage::make(u"Plan my week"_s, true, *clock),
             ChatMessage::make(u"Here is your week."_s, false, *clock)},
            std::nullopt);
        QVERIFY(saved);
        // The file's name carries the user id, so each account's memory lies in a file of its own.
        QVERIFY(QFile::exists(stores->wrenMemoryStore.filePath(firstId)));
        // The full sync sends the queued row before it fetches.
        QCoro::waitFor(sync->fullSync());
        const QList<QPair<QByteArray, QByteArray>> headers{
            {"apikey", f.server.anonKey().toUtf8()},
            {"Authorization", "Bearer " + first->accessToken.toUtf8()}};
        const TestReply rows = testRequest(
            "GET", f.server.url() + u"/rest/v1/wren_conversations?select=id"_s, {}, headers);
        // One saved conversation makes one row. It has to be on the server now, since the local
        // copy is about to be wiped.
        QCOMPARE(QJsonDocument::fromJson(rows.body).array().size(), 1);

        // Another account sees only its own memory.
        signIn(*second);
        QCOMPARE(stores->wrenMemoryStore.userId(), Uuid::fromText(second->userId));
        QVERIFY(stores->wrenMemoryStore.conversations().isEmpty());
        QVERIFY(waitUntil([&] { return recurringRuns == 2; }));
        // Checked once before and once after the second account's sync, so neither the local file
        // nor the fetch may bring in the first account's conversation.
        QVERIFY(stores->wrenMemoryStore.conversations().isEmpty());

        // Back on the first account, its local copy was wiped with the switch; the full sync
        // brings the conversation back from its row.
        signIn(*first);
        QVERIFY(stores->wrenMemoryStore.conversations().isEmpty());
        QVERIFY(waitUntil([&] { return recurringRuns == 3; }));
        QCOMPARE(stores->wrenMemoryStore.userId(), std::optional<QUuid>(firstId));
        QCOMPARE(stores->wrenMemoryStore.conversations().size(), 1);
        // The same id shows that it is the original conversation come back, not a new one with the
        // same text.
        QCOMPARE(stores->wrenMemoryStore.conversations().first().id, saved->id);
        QCOMPARE(stores->wrenMemoryStore.conversations().first().summary, u"Plan my week"_s);
    }

    // Signing out takes the bank feed's user away; the stores keep the account, whose work
    // they hold until another account signs in.
    void signOutKeepsTheStoresAccount()
    {
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        signIn(*user);
        QVERIFY(waitUntil([&] { return recurringRuns == 1; }));
        stores->taskStore().addTask(task(u"Kept"_s));
        stores->authStore.signOut();
        // The sign-in added the user's id before this, so the empty value at the end is the work
        // of the sign-out.
        QCOMPARE(bankFeedUsers.last(), std::nullopt);
        QCOMPARE(stores->taskStore().userId(), Uuid::fromText(user->userId));
        QCOMPARE(stores->calendarEventStore.userId(), Uuid::fromText(user->userId));
        QCOMPARE(stores->taskStore().tasks().size(), 1);
        // The remembered id has to outlast the sign-out: the next sign-in compares against it to
        // tell the same account from another.
        QVERIFY(f.preferences->string(u"mac_last_user_id"_s).has_value());
    }

    void activation()
    {
        Invoice invoice;
        invoice.id = Uuid::random();
        invoice.clientName = u"Rowan"_s;
        invoice.lineItems = {InvoiceLineItem{Uuid::random(), u"Design"_s, 1200}};
        invoice.status = Invoice::InvoiceStatus::sent;
        invoice.date = clock->now();
        QVERIFY(stores->invoiceStore.addInvoice(invoice));
        // The first id belongs to no invoice here, so the sweep has to pass over it and still
        // reach the second.
        paidIds = {Uuid::random(), invoice.id};

        int firstMouse = 0;
        handlers->setFirstMouseHook([&] { ++firstMouse; });
        QSignalSpy swept(handlers.get(), &AccountHandlers::paidSweepFinished);
        QSignalSpy synced(handlers.get(), &AccountHandlers::activationSyncFinished);
        // Signed out: the first-mouse step and the sweep only.
        handlers->handleActivation();
        QVERIFY(waitUntil([&] { return swept.size() == 1; }));
        QCOMPARE(firstMouse, 1);
        QCOMPARE(stores->invoiceStore.invoice(invoice.id)->status, Invoice::InvoiceStatus::paid);
        // The payment time is the moment of the sweep by the test's clock, not the invoice's date.
        QCOMPARE(stores->invoiceStore.invoice(invoice.id)->paidAt,
                 std::optional<Date>(clock->now()));
        QCOMPARE(synced.size(), 0);

        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        signIn(*user);
        QVERIFY(waitUntil([&] { return recurringRuns == 1; }));
        // 60 s or less after the last full sync: no sync.
        clock->advance(60);
        handlers->handleActivation();
        QVERIFY(waitUntil([&] { return swept.size() == 2; }));
        // Nothing signals that a sync was not started, so the test allows 50 ms for one to show
        // up.
        QVERIFY(!waitUntil([&] { return synced.size() != 0; }, 50));
        clock->advance(1);
        handlers->handleActivation();
        QVERIFY(waitUntil([&] { return synced.size() == 1; }));
        // An activation sync runs the recurring invoices too, so the count moves past the
        // sign-in's one.
        QCOMPARE(recurringRuns, 2);
        // With no full sync on record the activation syncs at once, although the clock has not
        // moved since the last one.
        sync->setLastFullSync(std::nullopt);
        handlers->handleActivation();
        QVERIFY(waitUntil([&] { return synced.size() == 2; }));
    }

    // The first placement fills the screen's available area with the frame, not the content:
    // the desktop's title bar and borders stay on the screen.
    void firstPlacementKeepsTheFrameOnScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("content");
        const QRect screen(0, 27, 1920, 1053);
        QTest::newRow("no frame") << screen << QMargins() << screen;
        // The margins come off the available area: left 0 + 1 = 1, top 27 + 29 = 56, width 1920 -
        // 1 - 1 = 1918, height 1053 - 29 - 1 = 1023.
        QTest::newRow("title bar and borders")
            << screen << QMargins(1, 29, 1, 1) << QRect(1, 56, 1918, 1023);
        // The same sum with an origin off zero: 1920 + 4 = 1924 from the left, and 1600 - 8 by 900
        // - 28 gives 1592 by 872.
        QTest::newRow("second screen")
            << QRect(1920, 0, 1600, 900) << QMargins(4, 24, 4, 4) << QRect(1924, 24, 1592, 872);
        // After the frame only 1020 by 668 would remain, below the minimum of 1100 by 750. The
        // minimum wins, and the window reaches past the right and lower edges from the same
        // corner.
        QTest::newRow("screen smaller than the minimum")
            << QRect(0, 0, 1024, 700) << QMargins(2, 30, 2, 2) << QRect(2, 30, 1100, 750);
    }

    void firstPlacementKeepsTheFrameOnScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, content);
        const QRect placed = WindowPlatform::contentInside(available, frame, QSize(1100, 750));
        QCOMPARE(placed, content);
        // Putting the frame back around the content must land inside the area. The 1024-wide
        // screen is left out, as the minimum size cannot fit there.
        if (available.width() >= 1100)
            QVERIFY(available.contains(placed.marginsAdded(frame)));
    }

    void oneTimePurge()
    {
        stores->taskStore().addTask(task(u"Demo task"_s));
        SyncOutbox::shared().append({u"POST"_s, u"tasks"_s, QByteArray("{}"), std::nullopt, 0});
        sync->setLastFullSync(clock->now());
        // Without the seeded flag the purge does not run, and the data is the user's own.
        QVERIFY(!WindowPlatform::runOneTimePurge(*f.preferences, *handlers));
        QCOMPARE(stores->taskStore().tasks().size(), 1);

        f.preferences->setBoolean(u"mac_mock_seeded_v2"_s, true);
        QVERIFY(WindowPlatform::runOneTimePurge(*f.preferences, *handlers));
        QVERIFY(stores->taskStore().tasks().isEmpty());
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
        QCOMPARE(sync->lastFullSync(), std::nullopt);
        // The purge empties the local data as a change of account does, but leaves the services
        // connected.
        QCOMPARE(stripeDisconnects, 0);
        // The seeded flag is used up and a purged flag is stored in its place; that second flag is
        // what stops any later run.
        QVERIFY(!f.preferences->contains(u"mac_mock_seeded_v2"_s));
        QCOMPARE(f.preferences->boolean(u"mac_mock_purged_v1"_s), std::optional<bool>(true));

        // Purged once: a seeded flag set again is left alone.
        stores->taskStore().addTask(task(u"Real task"_s));
        f.preferences->setBoolean(u"mac_mock_seeded_v2"_s, true);
        QVERIFY(!WindowPlatform::runOneTimePurge(*f.preferences, *handlers));
        QCOMPARE(stores->taskStore().tasks().size(), 1);
        QVERIFY(f.preferences->contains(u"mac_mock_seeded_v2"_s));
    }

    // Tasks and time entries load on a thread of their own; what the window then gets is an
    // ordinary store of this thread: loaded, saving, signalling, its running timer ticking.
    void largeStoresLoadOnTheirOwnThread()
    {
        // The stores made for every test write their empty files first.
        cleanup();
        QList<FreelanceTask> tasks;
        for (int i = 0; i < 5000; ++i)
            tasks.append(task(u"Task %1"_s.arg(i)));
        TimeEntry running;
        running.id = Uuid::random();
        running.description = u"Running since before the quit"_s;
        running.date = clock->now().addingSeconds(-600);
        running.startTime = running.date;
        running.isRunning = true;
        const QString taskPath = f.path(u"tasks.json"_s);
        const QString timePath = f.path(u"time_entries.json"_s);
        for (const auto& [path, text] :
             {std::pair{taskPath, Json::encodeArrayText(tasks)},
              std::pair{timePath, Json::encodeArrayText(QList<TimeEntry>{running})}}) {
            QVERIFY(text);
            // A new file object for each pass of the loop: it closes at the end of the pass,
            // before the stores read it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(*text), text->size());
        }
        const QByteArray taskBytes = fileBytes(taskPath);

        // A window closed before it asked for either store leaves both files as they were.
        build();
        cleanup();
        // Nothing asked for the stores between the two calls, so a half-finished load must not be
        // saved over the file.
        QCOMPARE(fileBytes(taskPath), taskBytes);

        build();
        TaskStore& taskStore = stores->taskStore();
        TimeTrackingStore& timeStore = stores->timeStore();
        // Asking again gives the same object; the load happens once.
        QCOMPARE(&stores->taskStore(), &taskStore);
        // A Qt object's timers and queued signals run in the thread it belongs to. Had the store
        // stayed with the loading thread, its timer would not tick here.
        QCOMPARE(taskStore.thread(), QThread::currentThread());
        QCOMPARE(timeStore.thread(), QThread::currentThread());
        // No wait is needed: the accessor returns a store that already holds the whole file.
        QCOMPARE(taskStore.tasks().size(), tasks.size());
        QCOMPARE(taskStore.tasks().last().title, u"Task 4999"_s);
        QVERIFY(timeStore.activeEntry());
        QCOMPARE(timeStore.activeEntry()->id, running.id);
        QSignalSpy ticks(&timeStore, &TimeTrackingStore::activeEntryChanged);
        // A tick arrives only if the running entry's timer works in this thread's event loop.
        QVERIFY(ticks.wait(3000));

        QSignalSpy changed(&taskStore, &TaskStore::tasksChanged);
        taskStore.addTask(task(u"Added after the load"_s));
        // Counted straight after the call, so the signal has to be delivered directly and not
        // queued from another thread.
        QCOMPARE(changed.size(), 1);
        taskStore.flush();
        QVERIFY(fileBytes(taskPath).contains("Added after the load"));
    }

    void heldTimeEntriesWaitForTheirFile_data()
    {
        // Chooses what happens while the file is still unread, and with it the branch the test
        // takes.
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("user id and a sync") << u"sync"_s;
        QTest::newRow("an entry added") << u"edit"_s;
        QTest::newRow("window closed") << u"close"_s;
    }

    void timeOpenedDuringTheHeldReadShowsItLoading_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << QString();
        QTest::newRow("an entry added") << u"edit"_s;
        QTest::newRow("the timer asked for") << u"timer"_s;
    }

    // Time opened before its held read has begun: the section says its entries are loading,
    // never that nothing is logged, and has not waited for them; it shows every
    // entry of the file once read, with what was done meanwhile.
    void timeOpenedDuringTheHeldReadShowsItLoading()
    {
        QFETCH(QString, meanwhile);
        QSet<QUuid> expected;
        QList<TimeEntry> entries;
        for (int i = 0; i < 400; ++i) {
            TimeEntry entry;
            entry.id = Uuid::random();
            entry.description = u"Logged %1"_s.arg(i);
            entry.duration = 1800;
            // One entry an hour going back from the clock's start: the first is an hour old, the
            // last 400 hours, so the list spans more than two weeks.
            entry.date = Date::fromUnixSeconds(1'780'000'000).addingSeconds(-3600.0 * (i + 1));
            entry.updatedAt = entry.date;
            entries.append(entry);
            expected.insert(entry.id);
        }
        const QString timePath = f.path(u"time_entries.json"_s);
        QVERIFY(writeTimeEntries(timePath, entries));
        // The read is held until the first screen is up, which leaves time to open the section
        // before it.
        build(ShellStores::TimeEntries::readAfterFirstScreen);
        QWidget window;
        window.resize(1100, 760);
        auto* shell = new MacCommandCenterView(*stores, nullptr, &window);
        shell->resize(window.size());
        window.show();
        // Asked for straight after `show`, with no turn of the event loop in the test between the
        // two, so the section opens while the entries are still unread.
        shell->model().requestSection(u"Time"_s);
        auto* loading = window.findChild<QLabel*>(u"timeLoadingLabel"_s);
        QVERIFY(loading);
        QVERIFY(loading->isVisible());
        QCOMPARE(loading->text(), u"Loading your time entries\u2026"_s);
        // The label takes the place of the real screen, which is not made until there are entries
        // to show.
        QVERIFY(!window.findChild<MacTimeV2*>());

        if (meanwhile == u"edit") {
            // Asking for the store while the read is held makes it ready at once, with the file's
            // entries in it, as the count of 400 + 1 below shows.
            TimeTrackingStore& time = stores->timeStore();
            TimeTrackingStore::TimerStart start;
            start.description = u"Added meanwhile"_s;
            time.startTimer(start);
            time.stopTimer();
            QCOMPARE(time.entries().size(), entries.size() + 1);
            // Adds the whole list to a set that already holds the file's ids, so only the new
            // entry's id is really added.
            for (const TimeEntry& entry : time.entries())
                expected.insert(entry.id);
        }
        if (meanwhile == u"timer")
            f.router->setTimerRequested(true);

        MacTimeV2* shownTime = nullptr;
        // Runs the event loop until the read has been delivered and the screen replaces the label.
        // The inner parentheses mark the assignment in the condition as meant.
        QTRY_VERIFY((shownTime = window.findChild<MacTimeV2*>()));
        QVERIFY(!window.findChild<QLabel*>(u"timeLoadingLabel"_s));
        MacTimeV2& screen = *shownTime;
        QTRY_VERIFY(screen.isVisible());
        QSet<QUuid> shown;
        const TimeListModel& rows = screen.listModel();
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QModelIndex index = rows.index(row);
            // The list has other kinds of row besides entries, so only entry rows count towards
            // what is shown.
            if (index.data(TimeListModel::KindRole).toInt() == int(TimeListRow::Kind::entry))
                shown.insert(index.data(TimeListModel::IdRole).toUuid());
        }
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown, expected);
        QVERIFY(screen.listView()->isVisible());
        auto* empty = screen.findChild<QLabel*>(u"emptyStateLabel"_s);
        // The empty-state label exists but stays hidden; its being absent would not tell the two
        // cases apart.
        QVERIFY(empty);
        QVERIFY(!empty->isVisible());
        if (meanwhile == u"timer") {
            QTRY_VERIFY(screen.timerWidget()->popover()
                        && screen.timerWidget()->popover()->isVisible());
            // The request is used up once the popover opens, so a later visit does not open it
            // again.
            QVERIFY(!f.router->timerRequested());
        }
        if (meanwhile == u"edit") {
            // After a forced save the file must hold the new entry and the oldest of the old ones,
            // so adding early has not replaced the file's content.
            stores->timeStore().flush();
            QVERIFY(fileBytes(timePath).contains("Added meanwhile"));
            QVERIFY(fileBytes(timePath).contains("Logged 399"));
        }
        // Goes home while the stores still exist. The window is a local and is destroyed when this
        // function ends, before `cleanup` drops them.
        shell->model().requestSection(std::nullopt);
    }

    void timeLeftDuringTheHeldReadDropsItsTimer_data()
    {
        // Only `close`, `Tasks` and `timer` are told apart in the test; the other values go home
        // and later open Time again.
        QTest::addColumn<QString>("leave");
        QTest::newRow("home") << u"home"_s;
        QTest::newRow("another section") << u"Tasks"_s;
        QTest::newRow("home and back") << u"back"_s;
        QTest::newRow("home and the timer again") << u"timer"_s;
        QTest::newRow("window closed") << u"close"_s;
    }

    // Time opened by its timer request while the entries are still being read, then left
    // before they show: the request goes with the section the user left, so a later visit
    // does not open the timer, and one asked for again opens it once. The section's
    // screen, gone while the read ends, receives nothing.
    void timeLeftDuringTheHeldReadDropsItsTimer()
    {
        QFETCH(QString, leave);
        TimeEntry logged;
        logged.id = Uuid::random();
        logged.description = u"From the file"_s;
        logged.duration = 600;
        logged.date = Date::fromUnixSeconds(1'780'000'000).addingSeconds(-3600);
        logged.updatedAt = logged.date;
        QVERIFY(writeTimeEntries(f.path(u"time_entries.json"_s), QList<TimeEntry>{logged}));
        build(ShellStores::TimeEntries::readAfterFirstScreen);
        QWidget window;
        window.resize(1100, 760);
        // Guarded because one row deletes the view early; the pointer then turns null instead of
        // dangling.
        QPointer<MacCommandCenterView> shell = new MacCommandCenterView(*stores, nullptr, &window);
        shell->resize(window.size());
        window.show();
        // Taken before leaving, so the end of the read can be waited for even when the view that
        // asked for it is gone.
        const QFuture<void> read = stores->timeEntriesRead();
        QVERIFY(!read.isFinished());
        f.router->openTimer();
        // Opening the timer also brings up the Time section, while the request itself stays
        // pending until the entries are there.
        QVERIFY(window.findChild<QLabel*>(u"timeLoadingLabel"_s));
        QVERIFY(f.router->timerRequested());
        // Left at once: the read's end is delivered only after this.
        if (leave == u"close")
            delete shell.data();
        else if (leave == u"Tasks")
            shell->model().requestSection(u"Tasks"_s);
        else
            shell->model().requestSection(std::nullopt);
        QTRY_VERIFY(read.isFinished());
        QTRY_VERIFY(!window.findChild<QLabel*>(u"timeLoadingLabel"_s));
        // Deletions put off with `deleteLater` are carried out now, and then whatever events
        // remain, so the search for widgets below does not find ones already on their way out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // Leaving the section withdraws the request, even though the read that would have answered
        // it still ran to its end.
        QVERIFY(!f.router->timerRequested());
        if (leave == u"close") {
            QVERIFY(!window.findChild<MacTimeV2*>());
            return;
        }
        if (leave == u"timer")
            f.router->openTimer();
        else
            shell->model().requestSection(u"Time"_s);
        MacTimeV2* time = nullptr;
        QTRY_VERIFY((time = window.findChild<MacTimeV2*>()) && time->isVisible());
        QCOMPARE(time->listModel().rowCount() > 0, true);
        // One more turn of events, so a popover opened a moment late is seen before the result is
        // judged.
        QCoreApplication::processEvents();
        const bool opened =
            time->timerWidget()->popover() && time->timerWidget()->popover()->isVisible();
        // Checks both directions at once: the popover is open if the timer was asked for again,
        // and closed on every ordinary return.
        QCOMPARE(opened, leave == u"timer");
        QVERIFY(!f.router->timerRequested());
        shell->model().requestSection(std::nullopt);
    }

    // The time entries' file is read after the first screen: a user id and a sync given before
    // then wait for it without beginning it, an entry added then begins it, and a window
    // closed before it reads nothing. Nothing the file holds is lost either way.
    void heldTimeEntriesWaitForTheirFile()
    {
        QFETCH(QString, meanwhile);
        const std::optional<TestUser> user = f.newUser();
        QVERIFY(user);
        const QUuid userId = *Uuid::fromText(user->userId);
        SupabaseManager::setAccessToken(user->accessToken);
        // An entry only in the file, beside one put only on the server below. Their different ids
        // mean that a merge has to keep both.
        TimeEntry local;
        local.id = Uuid::random();
        local.description = u"From the file"_s;
        local.duration = 600;
        local.date = clock->now().addingSeconds(-3600);
        local.updatedAt = clock->now().addingSeconds(-3600);
        const QString timePath = f.path(u"time_entries.json"_s);
        QVERIFY(writeTimeEntries(timePath, QList<TimeEntry>{local}));
        const QByteArray before = fileBytes(timePath);
        const QString remoteId = Uuid::toText(Uuid::random());
        const QString day = clock->now().addingSeconds(-7200).toWireText();
        // Sent straight to the server as if from another device, before the stores are rebuilt, so
        // only a sync can bring it here.
        const TestReply posted =
            testRequest("POST", f.server.url() + u"/rest/v1/time_entries"_s,
                        QJsonDocument(QJsonObject{{u"id"_s, remoteId},
                                                  {u"user_id"_s, user->userId},
                                                  {u"description"_s, u"From the server"_s},
                                                  {u"duration"_s, 900},
                                                  {u"date"_s, day},
                                                  {u"is_billable"_s, false},
                                                  {u"is_running"_s, false},
                                                  {u"updated_at"_s, day}})
                            .toJson(),
                        {{"apikey", f.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + user->accessToken.toUtf8()},
                         {"Content-Type", "application/json"}});
        // Whole-number division keeps the first digit: 201 gives 2 and passes, 409 gives 4 and
        // fails with the server's reply.
        QVERIFY2(posted.status / 100 == 2, posted.body.constData());

        build(ShellStores::TimeEntries::readAfterFirstScreen);
        // The id is given before the time store exists. It has to be kept and handed over once the
        // store is made, which both later branches check.
        sync->configure(userId);
        const QFuture<void> read = stores->timeEntriesRead();
        if (meanwhile == u"close") {
            cleanup();
            QCOMPARE(fileBytes(timePath), before);
            // Closing cancels the held read, so whoever waits on the future is released, and the
            // file keeps its bytes.
            QVERIFY(read.isCanceled());
            return;
        }
        if (meanwhile == u"edit") {
            // Asking for the store cuts the hold short: it comes back with the file loaded and the
            // user id already set.
            TimeTrackingStore& time = stores->timeStore();
            QCOMPARE(time.userId(), std::optional<QUuid>(userId));
            TimeTrackingStore::TimerStart start;
            start.description = u"Added meanwhile"_s;
            time.startTimer(start);
            time.stopTimer();
            time.flush();
            // One entry from the file and the one just added. No sync has run in this branch, so
            // the server's entry is not among them.
            QCOMPARE(time.entries().size(), 2);
            QVERIFY(fileBytes(timePath).contains("From the file"));
            QVERIFY(fileBytes(timePath).contains("Added meanwhile"));
            return;
        }
        QCoro::Task<> pass = sync->fullSync();
        // The sync waits for the file; it does not read it sooner than the first screen asks.
        QVERIFY(!read.isStarted());
        // The pass stays open while it waits, so further requests would be folded into it.
        QVERIFY(sync->isSyncing());
        // Does what the first screen otherwise does; the waiting pass goes on from here.
        stores->beginReadingTimeEntries();
        QVERIFY(waitUntil([&] { return !sync->isSyncing(); }));
        TimeTrackingStore& time = stores->timeStore();
        QCOMPARE(time.userId(), std::optional<QUuid>(userId));
        QStringList descriptions;
        for (const TimeEntry& entry : time.entries())
            descriptions.append(entry.description);
        descriptions.sort();
        // The file's entry and the fetched one are both present: a sync that ran against a store
        // without its file would have left only the server's.
        QCOMPARE(descriptions, (QStringList{u"From the file"_s, u"From the server"_s}));
        time.flush();
        QVERIFY(fileBytes(timePath).contains("From the file"));
        QVERIFY(fileBytes(timePath).contains("From the server"));
    }
};

// The class with `Q_OBJECT` is declared in a source file, so the generated moc code has to be
// included here for its slots to be found and linked.
WORKLOOM_TEST_MAIN(TestMacSync)
#include "tst_macsync.moc"
