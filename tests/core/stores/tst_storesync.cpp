// Two computers on one account, each with its own store files, against the local server: a
// record the server acknowledged and then lost was deleted elsewhere and stays deleted; one
// it never acknowledged goes up again; the acknowledgements survive a restart and an upgrade.
#include "TestMain.h"
#include "WorkStoreFixture.h"
#include "backend/SupabaseModels.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const Date syncStart = Date::fromUnixSeconds(1767225600); // 2026-01-01T00:00:00Z

// One store kind as the tests drive it, whatever its own calls are named.
struct SyncKind
{
    QString table;
    QString fileName;
    std::function<std::shared_ptr<QObject>(const QString& folder, const Clock& clock)> make;
    std::function<QUuid(QObject& store, const QString& name)> add;
    std::function<QStringList(QObject& store)> names;
    std::function<void(QObject& store, const std::optional<QUuid>& user)> setUser;
    std::function<void(QObject& store)> sync;
    std::function<int(QObject& store)> inFlight;
    std::function<void(QObject& store, const QList<SyncOutbox::Op>& discarded)> discard;
};

template <typename Store>
SyncKind syncKindOf(QString table, QString fileName,
                    std::function<QUuid(Store&, const QString&)> add,
                    std::function<QStringList(Store&)> names)
{
    SyncKind kind;
    kind.table = std::move(table);
    kind.fileName = std::move(fileName);
    kind.make = [](const QString& folder, const Clock& clock) {
        return std::static_pointer_cast<QObject>(std::make_shared<Store>(folder, clock));
    };
    kind.add = [add](QObject& store, const QString& name) {
        return add(static_cast<Store&>(store), name);
    };
    kind.names = [names](QObject& store) {
        return names(static_cast<Store&>(store));
    };
    kind.setUser = [](QObject& store, const std::optional<QUuid>& user) {
        static_cast<Store&>(store).setUserId(user);
    };
    kind.sync = [](QObject& store) {
        QCoro::waitFor(static_cast<Store&>(store).syncFromSupabase());
    };
    kind.inFlight = [](QObject& store) {
        return static_cast<Store&>(store).remoteWork().inFlight();
    };
    kind.discard = [](QObject& store, const QList<SyncOutbox::Op>& discarded) {
        static_cast<Store&>(store).discardUnsentChanges(discarded);
    };
    return kind;
}

SyncKind taskKind()
{
    return syncKindOf<TaskStore>(
        u"tasks"_s, u"tasks.json"_s,
        [](TaskStore& store, const QString& name) {
            FreelanceTask task;
            task.id = Uuid::random();
            task.title = name;
            store.addTask(task);
            return task.id;
        },
        [](TaskStore& store) {
            QStringList out;
            for (const FreelanceTask& t : store.tasks())
                out.append(t.title);
            out.sort();
            return out;
        });
}

SyncKind clientKind()
{
    return syncKindOf<ClientStore>(
        u"clients"_s, u"clients.json"_s,
        [](ClientStore& store, const QString& name) {
            Client client;
            client.id = Uuid::random();
            client.name = name;
            return store.addClient(client) ? client.id : QUuid();
        },
        [](ClientStore& store) {
            QStringList out;
            for (const Client& c : store.clients())
                out.append(c.name);
            out.sort();
            return out;
        });
}

SyncKind projectKind()
{
    return syncKindOf<ProjectStore>(
        u"projects"_s, u"projects.json"_s,
        [](ProjectStore& store, const QString& name) {
            Project project;
            project.id = Uuid::random();
            project.name = name;
            store.addProject(project);
            return project.id;
        },
        [](ProjectStore& store) {
            QStringList out;
            for (const Project& p : store.projects())
                out.append(p.name);
            out.sort();
            return out;
        });
}

SyncKind expenseKind()
{
    return syncKindOf<ExpenseStore>(
        u"expenses"_s, u"expenses.json"_s,
        [](ExpenseStore& store, const QString& name) {
            Expense e;
            e.id = Uuid::random();
            e.title = name;
            e.amount = 12.5;
            e.category = Expense::ExpenseCategory::software;
            e.date = syncStart;
            e.isBusinessExpense = true;
            return store.addExpense(e) ? e.id : QUuid();
        },
        [](ExpenseStore& store) {
            QStringList out;
            for (const Expense& e : store.expenses())
                out.append(e.title);
            out.sort();
            return out;
        });
}

// Numbered by the server's procedure, one request each.
SyncKind invoiceKind()
{
    return syncKindOf<InvoiceStore>(
        u"invoices"_s, u"invoices.json"_s,
        [](InvoiceStore& store, const QString& name) {
            Invoice invoice;
            invoice.id = Uuid::random();
            invoice.clientName = name;
            invoice.lineItems = {InvoiceLineItem{Uuid::random(), u"Design"_s, 100.0}};
            invoice.date = syncStart;
            return store.addInvoice(invoice) ? invoice.id : QUuid();
        },
        [](InvoiceStore& store) {
            QStringList out;
            for (const Invoice& i : store.invoices())
                out.append(i.clientName);
            out.sort();
            return out;
        });
}

SyncKind documentKind()
{
    return syncKindOf<DocumentStore>(
        u"documents"_s, u"documents.json"_s,
        [](DocumentStore& store, const QString& name) {
            StudioDocument d;
            d.id = Uuid::random();
            d.title = name;
            d.createdAt = syncStart;
            d.updatedAt = syncStart;
            store.addDocument(d);
            return d.id;
        },
        [](DocumentStore& store) {
            QStringList out;
            for (const StudioDocument& d : store.documents())
                out.append(d.title);
            out.sort();
            return out;
        });
}

// The ids the table holds live, as the account sees it.
QSet<QUuid> liveRowIds(const QString& table)
{
    QSet<QUuid> out;
    const TestReply reply = testRequest(
        "GET", SupabaseManager::baseURL() + u"/rest/v1/"_s + table + u"?select=id,deleted_at"_s, {},
        {{"apikey", SupabaseManager::apiKey().toUtf8()},
         {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()}});
    const QJsonArray rows = QJsonDocument::fromJson(reply.body).array();
    for (const QJsonValue& row : rows) {
        if (row.toObject().value(u"deleted_at").isNull())
            out.insert(*Uuid::fromText(row.toObject().value(u"id").toString()));
    }
    return out;
}

// The row taken out of the table outright, as an older client's refused tombstone did.
void removeRowOutright(const QString& table, const QUuid& id)
{
    QVERIFY(QCoro::waitFor(SupabaseManager::deleteRow(table, id)));
}

} // namespace

class TestStoreSync : public QObject
{
    Q_OBJECT

private:
    WorkStoreFixture m_fixture;
    std::optional<QTemporaryDir> m_second;

    // An invoice made offline is not queued (the server numbers it when it goes up), so
    // there is no discarded create of one.
    void addKinds(bool withInvoices = true)
    {
        QTest::addColumn<int>("which");
        QTest::newRow("tasks") << 0;
        QTest::newRow("clients") << 1;
        QTest::newRow("projects") << 2;
        QTest::newRow("expenses") << 3;
        QTest::newRow("documents") << 4;
        if (withInvoices)
            QTest::newRow("invoices") << 5;
    }

    static SyncKind kind(int which)
    {
        switch (which) {
        case 0:
            return taskKind();
        case 1:
            return clientKind();
        case 2:
            return projectKind();
        case 3:
            return expenseKind();
        case 4:
            return documentKind();
        default:
            return invoiceKind();
        }
    }

    static void waitRemote(const SyncKind& k, QObject& store)
    {
        QTRY_COMPARE_WITH_TIMEOUT(k.inFlight(store), 0, 10000);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_fixture.start()); }
    void init()
    {
        QVERIFY(m_fixture.freshAccount());
        m_second.emplace();
    }

    void goneFromTheServerStaysGone_data() { addKinds(); }
    void goneFromTheServerStaysGone()
    {
        QFETCH(int, which);
        const SyncKind k = kind(which);
        FixedClock clock(syncStart);
        const std::shared_ptr<QObject> first = k.make(m_fixture.folder(), clock);
        const std::shared_ptr<QObject> second = k.make(m_second->path(), clock);
        k.setUser(*first, m_fixture.userId());
        k.setUser(*second, m_fixture.userId());

        const QUuid doomed = k.add(*first, u"Doomed"_s);
        const QUuid kept = k.add(*first, u"Kept"_s);
        QVERIFY(!doomed.isNull() && !kept.isNull());
        waitRemote(k, *first);
        k.sync(*second);
        QCOMPARE(k.names(*second), (QStringList{u"Doomed"_s, u"Kept"_s}));

        // Made while nobody was signed in: never sent, so never acknowledged.
        k.setUser(*second, std::nullopt);
        k.add(*second, u"Made signed out"_s);
        k.setUser(*second, m_fixture.userId());

        removeRowOutright(k.table, doomed);
        clock.advance(60);
        k.sync(*first);
        waitRemote(k, *first);
        k.sync(*second);
        waitRemote(k, *second);
        QCOMPARE(k.names(*first), (QStringList{u"Kept"_s}));
        QCOMPARE(k.names(*second), (QStringList{u"Kept"_s, u"Made signed out"_s}));
        // Neither computer sent it back.
        QVERIFY(!liveRowIds(k.table).contains(doomed));
        QCOMPARE(liveRowIds(k.table).size(), 2);

        k.sync(*first);
        QCOMPARE(k.names(*first), (QStringList{u"Kept"_s, u"Made signed out"_s}));
    }

    // Acknowledgements are kept on disk: a restart still knows which records the server had.
    void acknowledgementsSurviveARestart()
    {
        const SyncKind k = taskKind();
        FixedClock clock(syncStart);
        QUuid doomed;
        {
            const std::shared_ptr<QObject> store = k.make(m_fixture.folder(), clock);
            k.setUser(*store, m_fixture.userId());
            doomed = k.add(*store, u"Doomed"_s);
            k.add(*store, u"Kept"_s);
            waitRemote(k, *store);
        }
        removeRowOutright(k.table, doomed);
        const std::shared_ptr<QObject> again = k.make(m_fixture.folder(), clock);
        k.setUser(*again, m_fixture.userId());
        k.sync(*again);
        waitRemote(k, *again);
        QCOMPARE(k.names(*again), QStringList{u"Kept"_s});
        QVERIFY(!liveRowIds(k.table).contains(doomed));
    }

    // Files from before acknowledgements were kept (or one that cannot be read) acknowledge
    // nothing: a record the server lacks is sent up again, none is deleted; the first fetch
    // then acknowledges what it holds.
    void upgradeDeletesNothing_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("ackFile"); // empty: none
        QTest::newRow("no file") << 0 << QByteArray();
        QTest::newRow("unreadable file") << 0 << QByteArray("{\"acknowledged\":[\"not an id\"]}");
        QTest::newRow("not an object") << 0 << QByteArray("[1,2");
        QTest::newRow("documents, no file") << 4 << QByteArray();
        QTest::newRow("invoices, no file") << 5 << QByteArray();
        QTest::newRow("invoices, unreadable file") << 5 << QByteArray("[1,2");
    }

    void upgradeDeletesNothing()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, ackFile);
        const SyncKind k = kind(which);
        FixedClock clock(syncStart);
        QUuid onServer;
        QUuid neverSent;
        {
            const std::shared_ptr<QObject> store = k.make(m_fixture.folder(), clock);
            k.setUser(*store, m_fixture.userId());
            onServer = k.add(*store, u"On the server"_s);
            waitRemote(k, *store);
            k.setUser(*store, std::nullopt);
            neverSent = k.add(*store, u"Never sent"_s);
        }
        const QString ackPath = m_fixture.folder() + u'/' + k.table + u".acknowledged.json"_s;
        QVERIFY(QFile::remove(ackPath));
        if (!ackFile.isEmpty()) {
            QFile file(ackPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ackFile);
        }
        const std::shared_ptr<QObject> store = k.make(m_fixture.folder(), clock);
        k.setUser(*store, m_fixture.userId());
        k.sync(*store);
        waitRemote(k, *store);
        QCOMPARE(k.names(*store), (QStringList{u"Never sent"_s, u"On the server"_s}));
        QCOMPARE(liveRowIds(k.table), (QSet<QUuid>{onServer, neverSent}));
        if (!ackFile.isEmpty())
            QVERIFY(QFile::exists(m_fixture.folder() + u'/' + k.table
                                  + u".acknowledged.corrupted.json"_s));

        // Both are acknowledged now: one removed from the server is deleted here too.
        removeRowOutright(k.table, neverSent);
        k.sync(*store);
        waitRemote(k, *store);
        QCOMPARE(k.names(*store), (QStringList{u"On the server"_s}));
        QVERIFY(!liveRowIds(k.table).contains(neverSent));
    }

    // A table with no rows at all (a new or restored server) gets every record back.
    void emptiedServerGetsEverythingBack()
    {
        const SyncKind k = taskKind();
        FixedClock clock(syncStart);
        const std::shared_ptr<QObject> store = k.make(m_fixture.folder(), clock);
        k.setUser(*store, m_fixture.userId());
        const QUuid one = k.add(*store, u"One"_s);
        const QUuid two = k.add(*store, u"Two"_s);
        waitRemote(k, *store);
        removeRowOutright(k.table, one);
        removeRowOutright(k.table, two);
        k.sync(*store);
        waitRemote(k, *store);
        QCOMPARE(k.names(*store), (QStringList{u"One"_s, u"Two"_s}));
        QCOMPARE(liveRowIds(k.table), (QSet<QUuid>{one, two}));
    }

    // A record the other computer deleted while this one's tombstone of another is queued:
    // what is queued for deletion is never taken back from the table meanwhile.
    void queuedDeleteIsNotTakenBack()
    {
        const SyncKind k = taskKind();
        FixedClock clock(syncStart);
        const std::shared_ptr<QObject> store = k.make(m_fixture.folder(), clock);
        k.setUser(*store, m_fixture.userId());
        const QUuid id = k.add(*store, u"Deleted here"_s);
        waitRemote(k, *store);
        // The tombstone could not go (it waits in the queue); the record is gone here.
        auto& tasksStore = static_cast<TaskStore&>(*store);
        const FreelanceTask task = tasksStore.tasks().first();
        k.setUser(*store, std::nullopt);
        tasksStore.deleteTask(task);
        SyncOutbox::shared().append({u"PATCH"_s, u"tasks?id=eq."_s + Uuid::toText(id),
                                     QByteArray(R"({"deleted_at":"2026-01-01T00:00:00Z"})"),
                                     std::nullopt, 0});
        k.setUser(*store, m_fixture.userId());
        k.sync(*store);
        QVERIFY(k.names(*store).isEmpty());
        QCoro::waitFor(SyncOutbox::shared().drain());
        QVERIFY(SyncOutbox::shared().ops().isEmpty());
        QVERIFY(!liveRowIds(k.table).contains(id));
    }

    // "Sign out and discard" for the stores: what the server never acknowledged goes, and the
    // next sync takes the server's copy of the rest. An invoice made offline waits in the
    // queue with its numbering call, and goes with it.
    void discardReturnsToTheServer_data() { addKinds(); }
    void discardReturnsToTheServer()
    {
        QFETCH(int, which);
        const SyncKind k = kind(which);
        FixedClock clock(syncStart);
        const std::shared_ptr<QObject> store = k.make(m_fixture.folder(), clock);
        k.setUser(*store, m_fixture.userId());
        k.add(*store, u"Sent"_s);
        waitRemote(k, *store);
        m_fixture.server.stop();
        k.add(*store, u"Made offline"_s);
        waitRemote(k, *store);
        QVERIFY(!SyncOutbox::shared().ops().isEmpty());
        QVERIFY(m_fixture.server.restart());

        const QList<SyncOutbox::Op> discarded = SyncOutbox::shared().ops();
        SyncOutbox::shared().clear();
        k.setUser(*store, std::nullopt);
        k.discard(*store, discarded);
        QCOMPARE(k.names(*store), (QStringList{u"Sent"_s}));
        k.setUser(*store, m_fixture.userId());
        k.sync(*store);
        waitRemote(k, *store);
        QCOMPARE(k.names(*store), (QStringList{u"Sent"_s}));
        QCOMPARE(liveRowIds(k.table).size(), 1);
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestStoreSync)
#include "tst_storesync.moc"
