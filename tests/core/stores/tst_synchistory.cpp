// Generated histories of sync on two computers of one account: two task stores with their own
// files and offline queues, the real local server behind the fault proxy (which drops, stalls
// and refuses requests and loses replies), a clock the test moves, and random creates, edits,
// deletes, passes, discards, restarts and lost sessions from fixed seeds. After each history and a
// settling pass on a good network, the test's own model says what must hold: every delete stays
// deleted, no change is lost but those a discard gave up, the queues are empty, and both
// computers and the server agree.
#include "BackendFixture.h"
#include "TestMain.h"
#include "stores/TaskStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const Date historyStart = Date::fromUnixSeconds(1767225600); // 2026-01-01T00:00:00Z

// What the test expects of one task, from the operations it made alone.
struct ExpectedTask
{
    QString title;
    bool deleted = false;
    // A discard gave up a change to it: only agreement is asked.
    bool uncertain = false;
};

struct HistoryComputer
{
    QString folder;
    QString outboxPath;
    std::unique_ptr<TaskStore> store;
    // Tasks this computer changed since its queue was last seen empty with nothing in flight.
    QSet<QUuid> unsettled;
    // Replays refused by the gateway since then: at the fifth the queue gives its head up.
    int refusedPasses = 0;
};

QString describeTasks(const QHash<QUuid, QString>& tasks)
{
    QStringList out;
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it)
        out.append(Uuid::toText(it.key()).left(8) + u'=' + it.value());
    out.sort();
    return out.join(u", ");
}

} // namespace

class TestSyncHistory : public QObject
{
    Q_OBJECT

private:
    BackendFixture m_fixture;
    std::optional<TestUser> m_user;
    std::unique_ptr<FixedClock> m_clock;
    std::array<std::unique_ptr<QTemporaryDir>, 2> m_dirs;
    std::array<HistoryComputer, 2> m_computers;
    int m_active = -1;
    FaultProxy::Mode m_mode = FaultProxy::Mode::forward;
    QHash<QUuid, ExpectedTask> m_model;
    int m_titles = 0;
    QStringList m_log;

    QUuid userId() const { return *Uuid::fromText(m_user->userId); }

    bool idle(int c)
    {
        HistoryComputer& computer = m_computers.at(c);
        return QTest::qWaitFor([&computer] { return computer.store->remoteWork().inFlight() == 0; },
                               15000);
    }

    // The queue of the computer acted on: each has its own file, read back as a restart would.
    bool use(int c)
    {
        if (m_active == c)
            return true;
        if (m_active >= 0 && !idle(m_active))
            return false;
        SyncOutbox::resetSharedForTesting(m_computers.at(c).outboxPath);
        m_active = c;
        return true;
    }

    // Nothing in flight and nothing queued: every change of the computer reached the server.
    void noteSettled(int c)
    {
        HistoryComputer& computer = m_computers.at(c);
        if (idle(c) && SyncOutbox::shared().ops().isEmpty()) {
            computer.unsettled.clear();
            computer.refusedPasses = 0;
        }
    }

    void open(int c)
    {
        HistoryComputer& computer = m_computers.at(c);
        computer.store = std::make_unique<TaskStore>(computer.folder, *m_clock);
        computer.store->setUserId(userId());
    }

    QString nextTitle() { return u"t"_s + QString::number(++m_titles); }

    std::optional<FreelanceTask> pick(int c, QRandomGenerator& random)
    {
        const QList<FreelanceTask>& tasks = m_computers.at(c).store->tasks();
        if (tasks.isEmpty())
            return std::nullopt;
        return tasks.at(random.bounded(int(tasks.size())));
    }

    void pass(int c)
    {
        HistoryComputer& computer = m_computers.at(c);
        if (m_mode == FaultProxy::Mode::refuse && !SyncOutbox::shared().ops().isEmpty()
            && ++computer.refusedPasses >= SyncOutbox::maxAttempts) {
            // A replay refused this often is dropped: its change may be lost.
            for (const QUuid& id : std::as_const(computer.unsettled))
                m_model[id].uncertain = true;
        }
        // A pass renews a session that has no token before anything goes out.
        if (!SupabaseManager::hasAccessToken())
            SupabaseManager::setAccessToken(m_user->accessToken);
        QCoro::waitFor(SyncOutbox::shared().drain());
        QCoro::waitFor(m_computers.at(c).store->syncFromSupabase());
        QVERIFY(idle(c));
    }

    void step(QRandomGenerator& random)
    {
        const int c = random.bounded(2);
        QVERIFY(use(c));
        HistoryComputer& computer = m_computers.at(c);
        TaskStore& store = *computer.store;
        m_clock->advance(1 + random.bounded(3));
        const int roll = random.bounded(21);
        if (roll < 4) {
            FreelanceTask task;
            task.id = Uuid::random();
            task.title = nextTitle();
            store.addTask(task);
            m_model.insert(task.id, ExpectedTask{task.title});
            computer.unsettled.insert(task.id);
            m_log << u"%1 create %2"_s.arg(c).arg(task.title);
        } else if (roll < 8) {
            std::optional<FreelanceTask> task = pick(c, random);
            if (!task)
                return;
            task->title = nextTitle();
            store.updateTask(*task);
            ExpectedTask& expected = m_model[task->id];
            if (!expected.deleted)
                expected.title = task->title;
            computer.unsettled.insert(task->id);
            m_log << u"%1 edit -> %2"_s.arg(c).arg(task->title);
        } else if (roll < 10) {
            const std::optional<FreelanceTask> task = pick(c, random);
            if (!task)
                return;
            store.deleteTask(*task);
            m_model[task->id].deleted = true;
            computer.unsettled.insert(task->id);
            m_log << u"%1 delete %2"_s.arg(c).arg(task->title);
        } else if (roll < 15) {
            m_log << u"%1 pass"_s.arg(c);
            pass(c);
        } else if (roll < 16) {
            QVERIFY(idle(c));
            // Only a queue with changes in it asks; the user chose to discard them.
            const QList<SyncOutbox::Op> discarded = SyncOutbox::shared().ops();
            if (discarded.isEmpty())
                return;
            SyncOutbox::shared().clear();
            store.setUserId(std::nullopt);
            store.discardUnsentChanges(discarded);
            store.setUserId(userId());
            for (const QUuid& id : std::as_const(computer.unsettled))
                m_model[id].uncertain = true;
            computer.unsettled.clear();
            m_log << u"%1 sign out and discard %2"_s.arg(c).arg(discarded.size());
        } else if (roll < 17) {
            QVERIFY(idle(c));
            computer.store.reset();
            open(c);
            m_log << u"%1 restart"_s.arg(c);
        } else if (roll < 18) {
            // An offline launch, or a token gone: no session until the next pass renews it.
            SupabaseManager::setAccessToken(std::nullopt);
            m_log << u"session lost"_s;
        } else {
            static constexpr std::array modes{
                FaultProxy::Mode::forward, FaultProxy::Mode::forward, FaultProxy::Mode::drop,
                FaultProxy::Mode::stall,   FaultProxy::Mode::refuse,  FaultProxy::Mode::loseReply,
            };
            const int mode = random.bounded(int(modes.size()));
            m_mode = modes.at(mode);
            m_fixture.proxy->setMode(m_mode);
            m_log << u"network %1"_s.arg(mode);
        }
        QVERIFY(idle(c));
        noteSettled(c);
    }

    QHash<QUuid, QString> local(int c) const
    {
        QHash<QUuid, QString> out;
        for (const FreelanceTask& task : m_computers.at(c).store->tasks())
            out.insert(task.id, task.title);
        return out;
    }

    QHash<QUuid, QString> serverLive() const
    {
        QHash<QUuid, QString> out;
        const TestReply reply = testRequest(
            "GET", m_fixture.server.url() + u"/rest/v1/tasks?select=id,title,deleted_at"_s, {},
            {{"apikey", m_fixture.server.anonKey().toUtf8()},
             {"Authorization", "Bearer " + m_user->accessToken.toUtf8()}});
        for (const QJsonValue& value : QJsonDocument::fromJson(reply.body).array()) {
            const QJsonObject row = value.toObject();
            if (row.value(u"deleted_at").isNull())
                out.insert(*Uuid::fromText(row.value(u"id").toString()),
                           row.value(u"title").toString());
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_fixture.start());
        // A stalled request gives up soon; the history does not wait the whole minute.
        SupabaseManager::setTransferTimeoutForTesting(400);
    }

    void cleanupTestCase() { SupabaseManager::setTransferTimeoutForTesting(60'000); }

    void history_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {11u, 23u, 37u, 41u, 59u, 67u, 73u, 89u})
            QTest::newRow(qPrintable(u"seed %1"_s.arg(seed))) << seed;
    }

    void history()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        m_mode = FaultProxy::Mode::forward;
        m_fixture.proxy->setMode(m_mode);
        m_user = m_fixture.signInNewUser();
        QVERIFY(m_user);
        m_clock = std::make_unique<FixedClock>(historyStart);
        m_model.clear();
        m_log.clear();
        m_active = -1;
        for (int c = 0; c < 2; ++c) {
            m_dirs.at(c) = std::make_unique<QTemporaryDir>();
            HistoryComputer& computer = m_computers.at(c);
            computer.folder = m_dirs.at(c)->path();
            computer.outboxPath = m_dirs.at(c)->filePath(u"sync_outbox.json"_s);
            computer.unsettled.clear();
            open(c);
        }

        for (int i = 0; i < 70; ++i) {
            step(random);
            if (QTest::currentTestFailed()) {
                qWarning().noquote() << m_log.join(u"; ");
                return;
            }
        }

        // A good network, and passes enough for every change to reach both computers.
        m_mode = FaultProxy::Mode::forward;
        m_fixture.proxy->setMode(m_mode);
        for (int round = 0; round < 3; ++round) {
            for (int c = 0; c < 2; ++c) {
                m_clock->advance(1);
                QVERIFY(use(c));
                pass(c);
            }
        }
        const auto failWith = [this](const QString& what) {
            QFAIL(qPrintable(what + u"\nhistory: "_s + m_log.join(u"; ")));
        };
        for (int c = 0; c < 2; ++c) {
            QVERIFY(use(c));
            if (!SyncOutbox::shared().ops().isEmpty())
                failWith(u"computer %1 still queues %2 changes, the first %3 %4"_s.arg(c)
                             .arg(SyncOutbox::shared().ops().size())
                             .arg(SyncOutbox::shared().ops().first().method,
                                  SyncOutbox::shared().ops().first().path));
        }
        const QHash<QUuid, QString> first = local(0);
        const QHash<QUuid, QString> second = local(1);
        const QHash<QUuid, QString> server = serverLive();
        if (first != second || first != server)
            failWith(u"they disagree:\n  computer 0: %1\n  computer 1: %2\n  server: %3"_s.arg(
                describeTasks(first), describeTasks(second), describeTasks(server)));
        for (auto it = m_model.cbegin(); it != m_model.cend(); ++it) {
            const QString name = Uuid::toText(it.key()).left(8);
            if (!it->uncertain && it->deleted && server.contains(it.key()))
                failWith(u"deleted %1 came back as %2"_s.arg(name, server.value(it.key())));
            if (!it->uncertain && !it->deleted && !server.contains(it.key()))
                failWith(u"%1 (%2) was lost"_s.arg(name, it->title));
            if (!it->uncertain && !it->deleted && server.value(it.key()) != it->title)
                failWith(u"%1 holds %2, not the last edit %3"_s.arg(name, server.value(it.key()),
                                                                    it->title));
        }
        for (auto it = server.cbegin(); it != server.cend(); ++it) {
            if (!m_model.contains(it.key()))
                failWith(u"a task nobody made: %1"_s.arg(it.value()));
        }
        for (HistoryComputer& computer : m_computers)
            computer.store.reset();
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestSyncHistory)
#include "tst_synchistory.moc"
