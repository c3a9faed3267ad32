// Two computers on one account, each with its own store files, against the local server: a
// record leaves a computer only by its tombstone or the user's own delete. One the server lost
// (a row removed outright, a server restored from an older copy) is sent again by whoever holds
// it; a server that caps its reads is read whole, page after page.
#include "BenchRecords.h"
#include "TestMain.h"
#include "WorkStoreFixture.h"
#include "backend/SupabaseModels.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/StoreDiscards.h"
#include "stores/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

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

// The files of one folder copied into another (the server's data, while it is stopped).
bool copyFiles(const QString& from, const QString& to)
{
    bool copied = true;
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == u"server.log")
            continue;
        const QString target = QDir(to).filePath(entry.fileName());
        QFile::remove(target);
        copied = copied && QFile::copy(entry.filePath(), target);
    }
    return copied;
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

    // A row removed from the table outright, by something other than this app: every
    // computer that holds the record keeps it, and it goes up again.
    void lostRowGoesBackUp_data() { addKinds(); }
    void lostRowGoesBackUp()
    {
        QFETCH(int, which);
        const SyncKind k = kind(which);
        FixedClock clock(syncStart);
        const std::shared_ptr<QObject> first = k.make(m_fixture.folder(), clock);
        const std::shared_ptr<QObject> second = k.make(m_second->path(), clock);
        k.setUser(*first, m_fixture.userId());
        k.setUser(*second, m_fixture.userId());

        const QUuid lost = k.add(*first, u"Lost"_s);
        const QUuid kept = k.add(*first, u"Kept"_s);
        QVERIFY(!lost.isNull() && !kept.isNull());
        waitRemote(k, *first);
        k.sync(*second);
        QCOMPARE(k.names(*second), (QStringList{u"Kept"_s, u"Lost"_s}));

        // Made while nobody was signed in: never sent.
        k.setUser(*second, std::nullopt);
        const QUuid offline = k.add(*second, u"Made signed out"_s);
        k.setUser(*second, m_fixture.userId());

        removeRowOutright(k.table, lost);
        clock.advance(60);
        k.sync(*first);
        waitRemote(k, *first);
        k.sync(*second);
        waitRemote(k, *second);
        k.sync(*first);
        waitRemote(k, *first);
        const QStringList all{u"Kept"_s, u"Lost"_s, u"Made signed out"_s};
        QCOMPARE(k.names(*first), all);
        QCOMPARE(k.names(*second), all);
        QCOMPARE(liveRowIds(k.table), (QSet<QUuid>{lost, kept, offline}));
    }

    // The server restored from an older copy of its data folder: what was made since is on
    // no row, and each computer that holds it sends it again. Nothing is deleted.
    void restoredServerLosesNothing_data() { addKinds(); }
    void restoredServerLosesNothing()
    {
        QFETCH(int, which);
        const SyncKind k = kind(which);
        FixedClock clock(syncStart);
        const std::shared_ptr<QObject> first = k.make(m_fixture.folder(), clock);
        const std::shared_ptr<QObject> second = k.make(m_second->path(), clock);
        k.setUser(*first, m_fixture.userId());
        k.setUser(*second, m_fixture.userId());
        const QUuid before = k.add(*first, u"Before the copy"_s);
        waitRemote(k, *first);

        QTemporaryDir copy;
        const QString data = m_fixture.server.dataDir();
        m_fixture.server.stop();
        QVERIFY(copyFiles(data, copy.path()));
        QVERIFY(m_fixture.server.restart());

        clock.advance(60);
        const QUuid after = k.add(*first, u"After the copy"_s);
        waitRemote(k, *first);
        k.sync(*second);
        waitRemote(k, *second);
        k.sync(*first);
        waitRemote(k, *first);
        const QStringList both{u"After the copy"_s, u"Before the copy"_s};
        QCOMPARE(k.names(*second), both);

        m_fixture.server.stop();
        QVERIFY(copyFiles(copy.path(), data));
        QVERIFY(m_fixture.server.restart());
        QCOMPARE(liveRowIds(k.table), QSet<QUuid>{before});

        clock.advance(60);
        k.sync(*second);
        waitRemote(k, *second);
        k.sync(*first);
        waitRemote(k, *first);
        QCOMPARE(k.names(*first), both);
        QCOMPARE(k.names(*second), both);
        QCOMPARE(liveRowIds(k.table), (QSet<QUuid>{before, after}));
    }

    // The files the last version kept of the ids the server had acknowledged say nothing of a
    // record's being on the server: one listed there and gone from the server goes up again,
    // and the file is gone after the first start.
    void oldAcknowledgementFilesAreIgnored_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("tasks") << 0;
        QTest::newRow("documents") << 4;
        QTest::newRow("invoices") << 5;
    }
    void oldAcknowledgementFilesAreIgnored()
    {
        QFETCH(int, which);
        const SyncKind k = kind(which);
        FixedClock clock(syncStart);
        QUuid listed;
        {
            const std::shared_ptr<QObject> store = k.make(m_fixture.folder(), clock);
            k.setUser(*store, m_fixture.userId());
            listed = k.add(*store, u"Listed"_s);
            k.add(*store, u"Other"_s);
            waitRemote(k, *store);
        }
        const QString ackPath = m_fixture.folder() + u'/' + k.table + u".acknowledged.json"_s;
        const QByteArray old = "{\"acknowledged\":[\"" + Uuid::toText(listed).toLatin1() + "\"]}";
        {
            QFile file(ackPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        removeRowOutright(k.table, listed);
        const std::shared_ptr<QObject> store = k.make(m_fixture.folder(), clock);
        k.setUser(*store, m_fixture.userId());
        k.sync(*store);
        waitRemote(k, *store);
        QCOMPARE(k.names(*store), (QStringList{u"Listed"_s, u"Other"_s}));
        QVERIFY(liveRowIds(k.table).contains(listed));
        QVERIFY(!QFile::exists(ackPath));
    }

    // A "Sign out and discard" the last version recorded only in its acknowledgement file
    // holds after the upgrade: the record's discarded edit is not pushed by the next merge,
    // the server's copy comes back.
    void discardInLastVersionFileHolds()
    {
        FixedClock clock(syncStart);
        QUuid id;
        {
            TaskStore store(m_fixture.folder(), clock);
            store.setUserId(m_fixture.userId());
            FreelanceTask task;
            task.id = Uuid::random();
            task.title = u"Sent"_s;
            store.addTask(task);
            id = task.id;
            QTRY_COMPARE(store.remoteWork().inFlight(), 0);
            m_fixture.server.stop();
            clock.advance(60);
            task = store.tasks().constFirst();
            task.title = u"Edited offline"_s;
            store.updateTask(task);
            QTRY_COMPARE(store.remoteWork().inFlight(), 0);
            QVERIFY(!SyncOutbox::shared().ops().isEmpty());
            QVERIFY(m_fixture.server.restart());
            // The discard as the last version made it.
            SyncOutbox::shared().clear();
        }
        const QString ackPath = m_fixture.folder() + u"/tasks.acknowledged.json"_s;
        {
            QFile file(ackPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray text = Uuid::toText(id).toLatin1();
            file.write("{\"acknowledged\":[\"" + text + "\"],\"serverWins\":[\"" + text + "\"]}");
        }
        {
            // Taken in at the first start, and kept across another.
            TaskStore started(m_fixture.folder(), clock);
        }
        TaskStore store(m_fixture.folder(), clock);
        store.setUserId(m_fixture.userId());
        QCOMPARE(store.tasks().constFirst().title, u"Edited offline"_s);
        QCoro::waitFor(store.syncFromSupabase());
        QTRY_COMPARE(store.remoteWork().inFlight(), 0);
        QCOMPARE(store.remoteWork().started(), 0);
        QCOMPARE(store.tasks().size(), qsizetype(1));
        QCOMPARE(store.tasks().constFirst().title, u"Sent"_s);
        QVERIFY(!QFile::exists(ackPath));
    }

    // The last version's file goes only once what it recorded is on disk here: a discard
    // that could not be written is taken in again at the next start.
    void lastVersionFileStaysUntilItsDiscardIsWritten()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QUuid id = Uuid::random();
        const QString ackPath = dir.filePath(u"tasks.acknowledged.json"_s);
        {
            QFile file(ackPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray text = Uuid::toText(id).toLatin1();
            file.write("{\"acknowledged\":[\"" + text + "\"],\"serverWins\":[\"" + text + "\"]}");
        }
        // Nothing can be written where the discards go.
        QVERIFY(QDir(dir.path()).mkdir(u"tasks.discarded.json"_s));
        QVERIFY(StoreDiscards::forTable(dir.path(), u"tasks")->serverWins(id));
        QVERIFY(QFile::exists(ackPath));

        QVERIFY(QDir(dir.path()).rmdir(u"tasks.discarded.json"_s));
        QVERIFY(StoreDiscards::forTable(dir.path(), u"tasks")->serverWins(id));
        QVERIFY(!QFile::exists(ackPath));
        QVERIFY(StoreDiscards(dir.filePath(u"tasks.discarded.json"_s)).serverWins(id));
    }

    // A server that answers at most `cap` rows to a read: both computers still read every
    // row, past the cap too, so a tombstone or an edit there arrives and nothing the table
    // holds is sent again.
    void cappedServerIsReadWhole_data()
    {
        QTest::addColumn<int>("cap");
        QTest::newRow("2 rows") << 2;
        QTest::newRow("999 rows") << 999;
        QTest::newRow("1,000 rows") << 1000;
        QTest::newRow("1,001 rows") << 1001;
    }
    void cappedServerIsReadWhole()
    {
        QFETCH(int, cap);
        m_fixture.server.setOptions({u"--max-rows"_s, QString::number(cap)});
        QVERIFY(m_fixture.server.restart());
        const auto uncapped = qScopeGuard([this] {
            m_fixture.server.setOptions({});
            QVERIFY(m_fixture.server.restart());
        });
        // More than the cap, and more than one page of the client's own.
        const int count = cap + 3;
        QList<FreelanceTask> tasks = BenchRecords::make<FreelanceTask>(count);
        {
            QFile file(m_fixture.folder() + u"/tasks.json"_s);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(Json::encodeArrayText(tasks).value());
        }
        TaskStore first(m_fixture.folder());
        first.setUserId(m_fixture.userId());
        QCOMPARE(first.tasks().size(), qsizetype(count));
        QCoro::waitFor(first.syncFromSupabase());
        QTRY_COMPARE_WITH_TIMEOUT(first.remoteWork().inFlight(), 0, 60000);

        TaskStore second(m_second->path());
        second.setUserId(m_fixture.userId());
        QCoro::waitFor(second.syncFromSupabase());
        QCOMPARE(second.tasks().size(), qsizetype(count));
        QCOMPARE(second.remoteWork().started(), 0);

        // The last two rows in the order of the pages, past any cap.
        std::sort(tasks.begin(), tasks.end(), [](const FreelanceTask& a, const FreelanceTask& b) {
            return Uuid::toText(a.id) < Uuid::toText(b.id);
        });
        const QUuid tombstoned = tasks.last().id;
        const QUuid edited = tasks.at(tasks.size() - 2).id;
        QVERIFY(QCoro::waitFor(SupabaseManager::softDelete(u"tasks"_s, tombstoned)));
        const TestReply patched = testRequest(
            "PATCH", SupabaseManager::baseURL() + u"/rest/v1/tasks?id=eq."_s + Uuid::toText(edited),
            R"({"title":"Edited elsewhere","updated_at":"2030-01-01T00:00:00Z"})",
            {{"apikey", SupabaseManager::apiKey().toUtf8()},
             {"Authorization", "Bearer " + SupabaseManager::accessToken()->toUtf8()},
             {"Content-Type", "application/json"}});
        QCOMPARE(patched.status, 204);

        const int sent = first.remoteWork().started();
        QCoro::waitFor(first.syncFromSupabase());
        QCOMPARE(first.remoteWork().started(), sent);
        QCOMPARE(first.tasks().size(), qsizetype(count - 1));
        QVERIFY(std::none_of(first.tasks().cbegin(), first.tasks().cend(),
                             [&](const FreelanceTask& t) { return t.id == tombstoned; }));
        const auto found = std::find_if(first.tasks().cbegin(), first.tasks().cend(),
                                        [&](const FreelanceTask& t) { return t.id == edited; });
        QVERIFY(found != first.tasks().cend());
        QCOMPARE(found->title, u"Edited elsewhere"_s);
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

    // "Sign out and discard" for the stores: what the discarded changes created goes, and the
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

    // A discarded create whose row the server has after all (its reply was lost, so it was
    // queued too): the record goes with the discard and comes back with the next sync.
    void discardedCreateThatArrivedComesBack()
    {
        const SyncKind k = taskKind();
        FixedClock clock(syncStart);
        const std::shared_ptr<QObject> store = k.make(m_fixture.folder(), clock);
        k.setUser(*store, m_fixture.userId());
        const QUuid id = k.add(*store, u"Arrived"_s);
        waitRemote(k, *store);
        const QList<SyncOutbox::Op> discarded{
            {u"POST"_s, u"tasks"_s,
             QByteArray(R"({"id":")" + Uuid::toText(id).toLatin1() + R"(","title":"Arrived"})"),
             std::nullopt, 0}};
        k.setUser(*store, std::nullopt);
        k.discard(*store, discarded);
        QVERIFY(k.names(*store).isEmpty());
        k.setUser(*store, m_fixture.userId());
        k.sync(*store);
        QCOMPARE(k.names(*store), QStringList{u"Arrived"_s});
        QCOMPARE(liveRowIds(k.table), QSet<QUuid>{id});
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestStoreSync)
#include "tst_storesync.moc"
