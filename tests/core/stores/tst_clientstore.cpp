/*
 * Checks the client store, and in one test the project store, against the backend tables that the
 * fixture opens: what stays local, what is sent, and what a sync merges back. Qt runs init()
 * before each test, so each starts on a fresh account. A store sends nothing until setUserId()
 * signs it in, and a second store with the same user id but its own folder plays another device.
 * The usual path is a change, a wait for the remote work, then a look at the table rows.
 * remoteWork().started() counts the work begun, so an unchanged count shows that nothing went out.
 */
#include "ManualScheduler.h"
#include "TestMain.h"
#include "WorkStoreFixture.h"
#include "backend/SupabaseModels.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"

#include <QFile>
#include <QSignalSpy>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The id is random, so two clients made with the same name are still different records, and a
// refusal to add one can only come from its name.
Client makeClient(const QString& name)
{
    Client c;
    c.id = Uuid::random();
    c.name = name;
    return c;
}

// Keeps the store's order, so the comparisons below check the sorting as well as the contents.
QStringList names(const QList<Client>& clients)
{
    QStringList out;
    for (const Client& c : clients)
        out.append(c.name);
    return out;
}

} // namespace

class TestClientStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs none of the tests if this check fails. A failure in init() skips just the test
    // it was run for.
    void initTestCase() { QVERIFY(m_fixture.start()); }
    void init() { QVERIFY(m_fixture.freshAccount()); }

    void duplicateNamesAreRefusedAndReported()
    {
        ClientStore store(m_fixture.folder());
        QVERIFY(store.addClient(makeClient(u"Acme"_s)));
        // Attached after the first "Acme" went in, so that add is not counted.
        QSignalSpy changed(&store, &ClientStore::clientsChanged);
        QVERIFY(!store.addClient(makeClient(u"ACME"_s)));
        // Names compare in their one form: blanks, invisible characters and composition aside.
        QVERIFY(!store.addClient(makeClient(u" Acme"_s)));
        // A zero-width space within the name and a no-break space after it: still "Acme".
        QVERIFY(!store.addClient(makeClient(u"Ac\u200Bme\u00A0"_s)));
        // The doubled inner blank makes no difference to the comparison: "acme studio" with one
        // blank is refused next.
        QVERIFY(store.addClient(makeClient(u"Acme  Studio"_s)));
        QVERIFY(!store.addClient(makeClient(u"acme studio"_s)));
        // An e followed by a combining accent. The capital letter refused below has the accent
        // built in, so composition and case are both evened out before comparing.
        QVERIFY(store.addClient(makeClient(u"Cafe\u0301"_s)));
        QVERIFY(!store.addClient(makeClient(u"CAF\u00C9"_s)));
        // An empty name is a name like the others: the first one is accepted, the second is a
        // duplicate.
        QVERIFY(store.addClient(makeClient(QString())));
        QVERIFY(!store.addClient(makeClient(QString())));
        // "Acme  Studio", the accented name and the empty one make three; the refused adds give no
        // signal.
        QCOMPARE(changed.count(), 3);
        // The newest client comes first, and names are kept as typed, with the double blank and
        // the separate accent.
        QCOMPARE(names(store.clients()),
                 (QStringList{QString(), u"Cafe\u0301"_s, u"Acme  Studio"_s, u"Acme"_s}));
        // Renaming onto another client's name is allowed.
        Client renamed = store.clients().first();
        // The first client is the one with the empty name. It becomes a second "Acme" and keeps
        // its place in the list.
        renamed.name = u"Acme"_s;
        store.updateClient(renamed);
        QCOMPARE(store.clients().first().name, u"Acme"_s);
    }

    void signedOutChangesStayLocal()
    {
        {
            // The inner block destroys this store before another one opens the same folder, so the
            // final check sees what was left on disk.
            ClientStore store(m_fixture.folder());
            const Client c = makeClient(u"Local"_s);
            QVERIFY(store.addClient(c));
            store.updateClient(store.clients().first());
            QSignalSpy changed(&store, &ClientStore::clientsChanged);
            store.updateClient(makeClient(u"Unknown"_s)); // not in the store: nothing at all
            QCOMPARE(changed.count(), 0);
            store.deleteClient(makeClient(u"Also unknown"_s)); // still rewrites the file
            QCOMPARE(changed.count(), 1);
            // The known client was updated above, but without a user id no remote update waits for
            // it.
            QVERIFY(!store.hasPendingRemoteUpdate(c.id));
            QCOMPARE(store.remoteWork().started(), 0);
            QCoro::waitFor(store.syncFromSupabase());
            QCOMPARE(store.remoteWork().started(), 0);
        }
        // Nothing was queued for sending after a later sign-in either.
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
        ClientStore reloaded(m_fixture.folder());
        QCOMPARE(names(reloaded.clients()), QStringList{u"Local"_s});
    }

    void burstOfUpdatesSendsOnePatchWithTheLastState()
    {
        ClientStore store(m_fixture.folder());
        ManualScheduler timers;
        // Has to be set before the first update. From then on a delay passes when the test calls
        // runAll(), not by real time.
        store.setUpdateSchedulerForTesting(timers.scheduler());
        store.setUserId(m_fixture.userId());
        Client c = makeClient(u"First"_s);
        QVERIFY(store.addClient(c));
        WAIT_REMOTE(store);
        // The insert starts remote work of its own, so the updates are counted from here.
        const int afterInsert = store.remoteWork().started();
        c.name = u"Second"_s;
        store.updateClient(c);
        // The second edit comes while the first one's update still waits.
        c.name = u"Third"_s;
        store.updateClient(c);
        QVERIFY(store.hasPendingRemoteUpdate(c.id));
        QCOMPARE(store.remoteWork().started(), afterInsert);
        // Each edit asks for its own delay, so two equal entries are expected although a single
        // update will be sent.
        QCOMPARE(timers.delays(), QList<int>(2, UpdateDebouncer::defaultDelayMs));
        timers.runAll();
        QVERIFY(!store.hasPendingRemoteUpdate(c.id));
        WAIT_REMOTE(store);
        // Both delays ran out, but the one overtaken by the later edit sent nothing.
        QCOMPARE(store.remoteWork().started(), afterInsert + 1);
        const QList<DBClient> rows = m_fixture.rows<DBClient>(u"clients"_s);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().name, u"Third"_s);
    }

    void deleteOrWipeCancelsAWaitingUpdate()
    {
        ClientStore store(m_fixture.folder());
        ManualScheduler timers;
        store.setUpdateSchedulerForTesting(timers.scheduler());
        store.setUserId(m_fixture.userId());
        Client a = makeClient(u"A"_s);
        Client b = makeClient(u"B"_s);
        QVERIFY(store.addClient(a));
        QVERIFY(store.addClient(b));
        WAIT_REMOTE(store);
        const int before = store.remoteWork().started();
        a.name = u"A2"_s;
        store.updateClient(a);
        // Deleting drops the waiting "A2", which would otherwise reach the table after the delete.
        store.deleteClient(a); // only the soft delete goes out
        b.name = u"B2"_s;
        store.updateClient(b);
        store.deleteAll(); // nothing goes out, the waiting update is dropped
        // Both cancelled updates' delays passing sends nothing.
        QCOMPARE(timers.runAll(), 2);
        WAIT_REMOTE(store);
        // The one extra piece of work is the soft delete of the first client.
        QCOMPARE(store.remoteWork().started(), before + 1);
        const QList<DBClient> rows = m_fixture.rows<DBClient>(u"clients"_s);
        // A soft delete keeps the row and sets its deletion time, so both rows are still there.
        // The second has its old name because deleteAll() changes nothing on the server.
        QCOMPARE(rows.size(), 2);
        for (const DBClient& row : rows) {
            if (row.id == a.id)
                QVERIFY(row.deleted_at);
            else
                QVERIFY(!row.deleted_at && row.name == u"B"_s);
        }
    }

    void syncMergesByUpdateTimeAndSettles()
    {
        // Another device's store of the same account fills the table; its clock is moved on
        // by hand for its later change.
        QTemporaryDir otherFolder;
        // Declared before the store that is given it, so it is destroyed after that store.
        FixedClock otherClock(Clock::system().now());
        ClientStore other(otherFolder.path(), otherClock);
        other.setUserId(m_fixture.userId());
        QVERIFY(other.addClient(makeClient(u"beta"_s)));
        QVERIFY(other.addClient(makeClient(u"Alpha"_s)));
        WAIT_REMOTE(other);

        ClientStore store(m_fixture.folder());
        QVERIFY(store.addClient(makeClient(u"zulu"_s))); // made while signed out
        store.setUserId(m_fixture.userId());
        QCoro::waitFor(store.syncFromSupabase());
        WAIT_REMOTE(store);
        // After this merge the list is sorted by name without regard to case, not newest first as
        // after plain adds.
        QCOMPARE(names(store.clients()), (QStringList{u"Alpha"_s, u"beta"_s, u"zulu"_s}));
        QCOMPARE(m_fixture.rows<DBClient>(u"clients"_s).size(), 3); // the local-only one went up

        // Local times carry fractions of a second, the table whole seconds: an unchanged
        // store must not push its records again.
        const int settled = store.remoteWork().started();
        // With the timers held, an update queued by a sync would sit here unseen, so runAll() has
        // to come before the count is compared.
        ManualScheduler timers;
        store.setUpdateSchedulerForTesting(timers.scheduler());
        QCoro::waitFor(store.syncFromSupabase());
        QCoro::waitFor(store.syncFromSupabase());
        timers.runAll(); // the debounce delay passes
        WAIT_REMOTE(store);
        QCOMPARE(store.remoteWork().started(), settled);

        // A later change on the other device replaces every field here.
        QCoro::waitFor(other.syncFromSupabase());
        // The id is the same on both devices, so "Alpha" is looked up here by the id the first
        // store knows.
        Client changed = *other.client(store.clients().first().id);
        changed.email = u"new@example.com"_s;
        // The table drops fractions, so a smaller step could end in the same second: 10.2 and 10.9
        // both become 10, while 10.9 plus 2 becomes 12.
        otherClock.advance(2); // a later whole second
        other.updateClient(changed);
        // This store has no manual scheduler, so the real delay has to pass while the event loop
        // runs. Only then is there remote work to wait for.
        QTRY_VERIFY(!other.hasPendingRemoteUpdate(changed.id));
        WAIT_REMOTE(other);
        QCoro::waitFor(store.syncFromSupabase());
        QCOMPARE(store.client(changed.id)->email, u"new@example.com"_s);
    }

    // Both computers rename the client within one wall-clock second: the table keeps the last
    // rename, and the next sync brings both to it.
    void renamesWithinOneSecondConverge()
    {
        // Rounding down puts both clocks inside one second. With a start of 1000 they show 1000.2
        // and 1000.7, and after the advance 1005.2 and 1005.7, both 1005 in the table.
        const Date start(std::floor(Clock::system().now().secondsSinceReference()));
        FixedClock clockA(start.addingSeconds(0.2));
        FixedClock clockB(start.addingSeconds(0.7));
        QTemporaryDir folderA;
        QTemporaryDir folderB;
        ClientStore a(folderA.path(), clockA);
        ClientStore b(folderB.path(), clockB);
        a.setUserId(m_fixture.userId());
        b.setUserId(m_fixture.userId());
        Client client = makeClient(u"Original"_s);
        QVERIFY(a.addClient(client));
        WAIT_REMOTE(a);
        QCoro::waitFor(b.syncFromSupabase());
        QCOMPARE(names(b.clients()), QStringList{u"Original"_s});

        clockA.advance(5);
        clockB.advance(5);
        // The first rename is fully sent before the second begins, so "From B" is certain to be
        // the last write.
        for (const auto& [store, name] : {std::pair{&a, u"From A"_s}, std::pair{&b, u"From B"_s}}) {
            Client renamed = *store->client(client.id);
            renamed.name = name;
            store->updateClient(renamed);
            QTRY_VERIFY(!store->hasPendingRemoteUpdate(client.id));
            WAIT_REMOTE(*store);
        }
        QCOMPARE(m_fixture.rows<DBClient>(u"clients"_s).first().name, u"From B"_s);

        QCoro::waitFor(a.syncFromSupabase());
        QCoro::waitFor(b.syncFromSupabase());
        QCOMPARE(names(a.clients()), QStringList{u"From B"_s});
        QCOMPARE(names(b.clients()), QStringList{u"From B"_s});
        // Settled: another pass sends nothing.
        const int sentA = a.remoteWork().started();
        const int sentB = b.remoteWork().started();
        QCoro::waitFor(a.syncFromSupabase());
        QCoro::waitFor(b.syncFromSupabase());
        QCOMPARE(a.remoteWork().started(), sentA);
        QCOMPARE(b.remoteWork().started(), sentB);
        // Compared again because two stores that disagree could swap the names back and forth on
        // each pass.
        QCOMPARE(names(a.clients()), QStringList{u"From B"_s});
        QCOMPARE(m_fixture.rows<DBClient>(u"clients"_s).first().name, u"From B"_s);
    }

    // Without an access token the table would answer as the anonymous caller, with no rows:
    // the sync fetches nothing and so takes no empty table for the user's.
    void noFetchWithoutAccessToken()
    {
        ClientStore store(m_fixture.folder());
        QVERIFY(store.addClient(makeClient(u"Kept here"_s))); // signed out: not sent
        store.setUserId(m_fixture.userId());
        SupabaseManager::setAccessToken(std::nullopt);
        QCoro::waitFor(store.syncFromSupabase());
        // A failing check returns from the test at once, so the token is put back before the first
        // one. It is static and would otherwise stay missing for the tests that follow.
        SupabaseManager::setAccessToken(m_fixture.user->accessToken);
        // The local client is not uploaded either, although a user id is set.
        QCOMPARE(store.remoteWork().started(), 0);
        QCOMPARE(names(store.clients()), QStringList{u"Kept here"_s});
        QVERIFY(m_fixture.rows<DBClient>(u"clients"_s).isEmpty());
    }

    void tombstonesOnlyTableUploadsTheRestInOneBatch()
    {
        ClientStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        const Client gone = makeClient(u"Gone"_s);
        QVERIFY(store.addClient(gone));
        WAIT_REMOTE(store);
        // Deletes the row behind the store's back, so the store still holds "Gone" as a live
        // client.
        QCoro::waitFor(SupabaseManager::softDelete(u"clients"_s, gone.id));
        // Signed out, so the next two clients are added without being sent and are left for the
        // sync to upload.
        store.setUserId(std::nullopt);
        QVERIFY(store.addClient(makeClient(u"Kept 1"_s)));
        QVERIFY(store.addClient(makeClient(u"Kept 2"_s)));
        store.setUserId(m_fixture.userId());
        QCoro::waitFor(store.syncFromSupabase());
        WAIT_REMOTE(store);
        QCOMPARE(names(store.clients()), (QStringList{u"Kept 2"_s, u"Kept 1"_s}));
        // The row of "Gone" is still in the table with its deletion time, so rows without one are
        // counted.
        int live = 0;
        for (const DBClient& row : m_fixture.rows<DBClient>(u"clients"_s))
            live += row.deleted_at ? 0 : 1;
        QCOMPARE(live, 2);
    }

    void replyForAnotherAccountIsDropped()
    {
        QTemporaryDir otherFolder;
        ClientStore other(otherFolder.path());
        other.setUserId(m_fixture.userId());
        QVERIFY(other.addClient(makeClient(u"Remote"_s)));
        WAIT_REMOTE(other);

        ClientStore store(m_fixture.folder());
        store.setUserId(m_fixture.userId());
        QCoro::Task<> sync = store.syncFromSupabase();
        // A QCoro task runs up to its first wait as soon as it is called, so the fetch has already
        // begun for the first user.
        store.setUserId(Uuid::random()); // switched while the fetch was out
        QCoro::waitFor(std::move(sync));
        // The reply carries "Remote", which belongs to the first account and must not show up
        // under the second.
        QVERIFY(store.clients().isEmpty());
    }

    void projectsUploadLocalOnlyAndSortByName()
    {
        QTemporaryDir otherFolder;
        ProjectStore other(otherFolder.path());
        other.setUserId(m_fixture.userId());
        other.addProject(Project{Uuid::random(), u"beta"_s, {}});
        WAIT_REMOTE(other);

        ProjectStore store(m_fixture.folder());
        store.addProject(Project{Uuid::random(), u"alpha"_s, {}});
        // Unlike clients, projects may have names that differ only in case, and the lookups below
        // match the exact spelling.
        store.addProject(Project{Uuid::random(), u"Alpha"_s, {}});
        QCOMPARE(store.project(u"alpha"_s)->name, u"alpha"_s);
        QVERIFY(!store.project(u"ALPHA"_s));
        store.setUserId(m_fixture.userId());
        QCoro::waitFor(store.syncFromSupabase());
        WAIT_REMOTE(store);
        QCOMPARE(store.projectNames(), (QStringList{u"Alpha"_s, u"alpha"_s, u"beta"_s}));
        QCOMPARE(store.projects().size(), 3);
        // Local-only projects are kept and sent.
        QCOMPARE(m_fixture.rows<DBProject>(u"projects"_s).size(), 3);
    }

private:
    // Started once for the whole run; just the account changes between tests.
    WorkStoreFixture m_fixture;
};

// A Q_OBJECT class declared in a source file needs its generated .moc included at the end, or the
// program does not link.
WORKLOOM_TEST_GUILESS_MAIN(TestClientStore)
#include "tst_clientstore.moc"
