// Generated histories of sync on two computers of one account. Each computer is a store set of
// its own (tasks; clients, whose edits wait out a debounce; expenses) with its own files, offline
// queue, session and session store, against the real local server behind the fault proxy
// (which drops, stalls and refuses requests and loses replies, renewals' among them), with a
// clock the test moves. Random creates, edits, deletes, passes, restarts, sign-outs with
// discard, quits with writes in flight, kills, lost and expired access tokens, sessions the
// server ends (work goes on in the command centre kept after it), another account signing in
// at the gate, and rows removed from the server outright, from fixed seeds; partway through the
// server starts capping its reads at two rows, and later it is restored from an older copy of its
// data folder. After each history and a settling phase on a good network, the test's own model
// says what must hold: every delete stays deleted, no change is lost but those a discard gave up
// or a kill took with it (a record the server lost, by a restore or a row removed outright, is
// sent again by a computer that holds it) or a question the user answered named, the queues are
// empty, nobody was signed out but by the server ending the session, no change was sent under
// the other account, and both computers and the server agree.
#include "BackendFixture.h"
#include "TestMain.h"
#include "backend/AuthStore.h"
#include "backend/KeychainHelper.h"
#include "backend/ServerClock.h"
#include "backend/WritesInFlight.h"
#include "models/Preferences.h"
#include "models/TaskJoin.h"
#include "stores/ClientStore.h"
#include "stores/ExpenseStore.h"
#include "stores/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSettings>

#include <array>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const Date historyStart = Date::fromUnixSeconds(1767225600); // 2026-01-01T00:00:00Z
// The one BackendFixture::signInNewUser() gives.
// The limit on a request while the network is good.
constexpr int settledTimeoutMs = 10'000;
const QString historyPassword = u"password-123"_s;

enum class RecordKind
{
    task,
    client,
    expense,
};
constexpr std::array recordKinds{RecordKind::task, RecordKind::client, RecordKind::expense};

QString tableOfKind(RecordKind kind)
{
    switch (kind) {
    case RecordKind::task:
        return u"tasks"_s;
    case RecordKind::client:
        return u"clients"_s;
    case RecordKind::expense:
        return u"expenses"_s;
    }
    return {};
}

// The column that carries what the test writes.
QString titleColumnOfKind(RecordKind kind)
{
    return kind == RecordKind::client ? u"name"_s : u"title"_s;
}

// What the test expects of one record, from the operations it made alone.
struct ExpectedRecord
{
    RecordKind kind = RecordKind::task;
    QString title;
    bool deleted = false;
    // A discard gave its change up, or a kill took a delete still on its way: only agreement
    // is asked.
    bool uncertain = false;
    // Its row was removed from the server outright, or lost by a restore.
    bool gone = false;
};

struct HistoryComputer
{
    QString folder;
    QString outboxPath;
    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<TaskStore> tasks;
    std::unique_ptr<ClientStore> clients;
    std::unique_ptr<ExpenseStore> expenses;
    // The clients' debounced updates, sent once their delay has passed (the next step).
    std::shared_ptr<std::vector<std::function<void()>>> debounced =
        std::make_shared<std::vector<std::function<void()>>>();
    // The session while the other computer is acted on.
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    // The identity cached for an offline launch: id and e-mail; and the account whose work
    // the computer holds.
    std::optional<QString> cachedId;
    std::optional<QString> cachedEmail;
    std::optional<QString> workId;
    std::optional<QString> workEmail;
    // The server ended the session and the command centre stays: the user works on.
    bool shellKept = false;
    // Records this computer changed since its queue was last seen empty with nothing in flight.
    QSet<QUuid> unsettled;
    // Replays refused by the gateway since then: at the fifth the queue gives its head up.
    int refusedPasses = 0;
    // The test ended its session on the server, or a renewal's replies were lost past the one
    // hand-back the server allows: the next renewal may be refused.
    bool sessionEnded = false;
    // The last renewal of the sync loop's own, which renews when this is long gone.
    Date lastRefresh;
    // What the computer reckons its clock is off from the server's.
    double serverOffset = 0;
};

// A computer's own clock: the test's time, set off by so many seconds.
class SkewedClock final : public Clock
{
public:
    SkewedClock(const std::unique_ptr<FixedClock>& base, double skew)
        : m_base(base)
        , m_skew(skew)
    {}
    Date now() const override { return m_base->now().addingSeconds(m_skew); }

private:
    const std::unique_ptr<FixedClock>& m_base;
    double m_skew;
};

QString describeRecords(const QHash<QUuid, QString>& records)
{
    QStringList out;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        out.append(Uuid::toText(it.key()).left(8) + u'=' + it.value());
    out.sort();
    return out.join(u", ");
}

// The ids a queued operation names, read from its path or its body.
QSet<QUuid> idsNamedByOp(const SyncOutbox::Op& op)
{
    QSet<QUuid> ids;
    const qsizetype filter = op.path.indexOf(u"id=eq."_s);
    if (filter >= 0) {
        if (const std::optional<QUuid> id = Uuid::fromText(op.path.mid(filter + 6, 36)))
            ids.insert(*id);
    }
    if (op.body) {
        const QJsonDocument doc = QJsonDocument::fromJson(*op.body);
        QJsonArray rows = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
        for (const QJsonValue& row : std::as_const(rows)) {
            if (const std::optional<QUuid> id =
                    Uuid::fromText(row.toObject().value(u"id").toString()))
                ids.insert(*id);
        }
    }
    return ids;
}

// The token's claims again, signed, with an expiry gone by: the server answers 401.
QString expiredTokenCopy(const QString& token, const QByteArray& secret)
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return token;
    const auto options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts.at(1), options)).object();
    claims.insert(u"exp"_s, QDateTime::currentSecsSinceEpoch() - 60);
    const QByteArray input =
        parts.at(0) + '.' + QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(options);
    return QString::fromLatin1(
        input + '.'
        + QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256)
              .toBase64(options));
}

} // namespace

class TestSyncHistory : public QObject
{
    Q_OBJECT

private:
    BackendFixture m_fixture;
    std::optional<TestUser> m_user;
    // Another account that signs in on either computer now and then; it changes nothing.
    std::optional<TestUser> m_other;
    std::unique_ptr<FixedClock> m_clock;
    std::array<std::unique_ptr<QTemporaryDir>, 2> m_dirs;
    std::array<HistoryComputer, 2> m_computers;
    // Where the writes of a killed computer end up: nobody reads it.
    QTemporaryDir m_nowhere;
    int m_active = -1;
    FaultProxy::Mode m_mode = FaultProxy::Mode::forward;
    QHash<QUuid, ExpectedRecord> m_model;
    int m_titles = 0;
    QStringList m_log;
    // The copy of the server's data folder a restore goes back to, and the rows it holds.
    std::unique_ptr<QTemporaryDir> m_serverCopy;
    QHash<QUuid, bool> m_copiedLive;
    // Each computer's own clock, when it is not the test's.
    std::array<std::unique_ptr<SkewedClock>, 2> m_localClocks;

    const Clock& localClock(int c) const
    {
        if (const std::unique_ptr<SkewedClock>& own = m_localClocks.at(c))
            return *own;
        return *m_clock;
    }

    // The offset from the server's clock each computer learnt is its own.
    void useServerClock(int away, int c)
    {
        if (away >= 0)
            m_computers.at(away).serverOffset = ServerClock::offsetSeconds();
        ServerClock::setOffsetForTesting(m_computers.at(c).serverOffset);
        ServerClock::setLocalClockForTesting(m_localClocks.at(c).get());
    }

    QUuid userId() const { return *Uuid::fromText(m_user->userId); }

    bool idle(int c)
    {
        HistoryComputer& computer = m_computers.at(c);
        return QTest::qWaitFor(
            [&computer] {
                return WritesInFlight::count() == 0
                       && (!computer.tasks || computer.tasks->remoteWork().inFlight() == 0)
                       && (!computer.clients || computer.clients->remoteWork().inFlight() == 0)
                       && (!computer.expenses || computer.expenses->remoteWork().inFlight() == 0);
            },
            15000);
    }

    // The debounced client updates whose delay has passed.
    void sendDebounced(int c)
    {
        std::vector<std::function<void()>> due;
        due.swap(*m_computers.at(c).debounced);
        for (const std::function<void()>& send : due)
            send();
    }

    // The computer acted on holds the session, the keychain entry and the queue (each read
    // back from its own file, as a restart would).
    bool use(int c)
    {
        if (m_active == c)
            return true;
        if (m_active >= 0) {
            sendDebounced(m_active);
            if (!idle(m_active))
                return false;
            HistoryComputer& away = m_computers.at(m_active);
            away.accessToken = SupabaseManager::accessToken();
            away.refreshToken = KeychainHelper::loadProtected(AuthStore::refreshTokenKey());
            const Preferences preferences;
            away.cachedId = preferences.string(AuthStore::userIdPreferenceKey());
            away.cachedEmail = preferences.string(AuthStore::userEmailPreferenceKey());
            away.workId = preferences.string(AuthStore::workUserIdPreferenceKey());
            away.workEmail = preferences.string(AuthStore::workUserEmailPreferenceKey());
        }
        HistoryComputer& computer = m_computers.at(c);
        SupabaseManager::setAccessToken(computer.accessToken);
        if (computer.refreshToken)
            KeychainHelper::saveProtected(*computer.refreshToken, AuthStore::refreshTokenKey());
        else
            KeychainHelper::deleteProtected(AuthStore::refreshTokenKey());
        Preferences preferences;
        const auto restore = [&preferences](const QString& key, const std::optional<QString>& v) {
            if (v)
                preferences.setString(key, *v);
            else
                preferences.remove(key);
        };
        restore(AuthStore::userIdPreferenceKey(), computer.cachedId);
        restore(AuthStore::userEmailPreferenceKey(), computer.cachedEmail);
        restore(AuthStore::workUserIdPreferenceKey(), computer.workId);
        restore(AuthStore::workUserEmailPreferenceKey(), computer.workEmail);
        SyncOutbox::resetSharedForTesting(computer.outboxPath);
        useServerClock(m_active, c);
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

    void setStoreUser(int c, const std::optional<QUuid>& user)
    {
        HistoryComputer& computer = m_computers.at(c);
        computer.tasks->setUserId(user);
        computer.clients->setUserId(user);
        computer.expenses->setUserId(user);
    }

    // A launch over the computer's files: the stores, the queue, and the session check.
    void launch(int c)
    {
        HistoryComputer& computer = m_computers.at(c);
        computer.shellKept = false;
        // A new process holds no access token until its session check renews one.
        SupabaseManager::setAccessToken(std::nullopt);
        SyncOutbox::resetSharedForTesting(computer.outboxPath);
        computer.auth = std::make_unique<AuthStore>();
        computer.tasks = std::make_unique<TaskStore>(computer.folder, localClock(c));
        computer.clients = std::make_unique<ClientStore>(computer.folder, localClock(c));
        computer.clients->setUpdateSchedulerForTesting(
            [list = computer.debounced](int, std::function<void()> work) {
                list->push_back(std::move(work));
            });
        computer.expenses = std::make_unique<ExpenseStore>(computer.folder, localClock(c));
        const bool hadSession =
            KeychainHelper::loadProtected(AuthStore::refreshTokenKey()).has_value();
        const qsizetype renewalsBefore = renewalRequests();
        QCoro::waitFor(computer.auth->checkSessionForProtectedLaunch());
        noteLostRenewal(c, renewalsBefore);
        if (computer.auth->isAuthenticated()) {
            computer.lastRefresh = m_clock->now();
            setStoreUser(c, computer.auth->currentUserId());
            pass(c);
        } else if (hadSession) {
            signedOutByServer(c);
            // At a launch no editor is open yet: the gate shows, no command centre is kept.
            computer.shellKept = false;
        }
    }

    // Every object of the computer goes, its files flushed as the objects go; what its writes
    // still on their way would queue ends where nobody reads it, as with the process. A quit
    // queues them first; a kill does not.
    void close(int c)
    {
        HistoryComputer& computer = m_computers.at(c);
        const std::array works{computer.tasks->remoteWork(), computer.clients->remoteWork(),
                               computer.expenses->remoteWork()};
        const QString nowhere = m_nowhere.filePath(u"ended_outbox.json"_s);
        QFile::remove(nowhere);
        SyncOutbox::resetSharedForTesting(nowhere);
        computer.debounced->clear();
        computer.tasks.reset();
        computer.clients.reset();
        computer.expenses.reset();
        computer.auth.reset();
        QCoro::waitFor(KeychainHelper::flush());
        // The writes still on their way finish (or fail) before the next start.
        QVERIFY(QTest::qWaitFor(
            [&works] {
                return WritesInFlight::count() == 0
                       && std::all_of(works.cbegin(), works.cend(),
                                      [](const RemoteWork& work) { return work.inFlight() == 0; });
            },
            15000));
    }

    // The server refused the session: the command centre stays, as it does for typed work, and
    // the stores keep the account for what is saved there.
    void signedOutByServer(int c)
    {
        HistoryComputer& computer = m_computers.at(c);
        computer.shellKept = true;
        if (!computer.sessionEnded)
            QFAIL(qPrintable(u"computer %1 was signed out by a renewal\nhistory: "_s.arg(c)
                             + m_log.join(u"; ")));
    }

    // The user signs in again at the gate; the account's first pass follows.
    void signIn(int c)
    {
        HistoryComputer& computer = m_computers.at(c);
        QCoro::waitFor(computer.auth->signIn(m_user->email, historyPassword));
        if (!computer.auth->isAuthenticated()) {
            m_log << u"%1 sign-in failed"_s.arg(c);
            return;
        }
        // Back from the other account: its local data goes first, as with every switch.
        if (computer.tasks->userId() && *computer.tasks->userId() != userId())
            wipe(c);
        computer.sessionEnded = false;
        computer.shellKept = false;
        computer.lastRefresh = m_clock->now();
        m_log << u"%1 signed in"_s.arg(c);
        setStoreUser(c, userId());
        pass(c);
    }

    QString nextTitle() { return u"t"_s + QString::number(++m_titles); }

    QList<std::pair<QUuid, QString>> records(int c, RecordKind kind) const
    {
        const HistoryComputer& computer = m_computers.at(c);
        QList<std::pair<QUuid, QString>> out;
        switch (kind) {
        case RecordKind::task:
            for (const FreelanceTask& task : computer.tasks->tasks())
                out.append({task.id, task.title});
            break;
        case RecordKind::client:
            for (const Client& client : computer.clients->clients())
                out.append({client.id, client.name});
            break;
        case RecordKind::expense:
            for (const Expense& expense : computer.expenses->expenses())
                out.append({expense.id, expense.title});
            break;
        }
        return out;
    }

    QHash<QUuid, QString> local(int c, RecordKind kind) const
    {
        QHash<QUuid, QString> out;
        for (const auto& [id, title] : records(c, kind))
            out.insert(id, title);
        return out;
    }

    void create(int c, RecordKind kind, const QUuid& id, const QString& title)
    {
        HistoryComputer& computer = m_computers.at(c);
        switch (kind) {
        case RecordKind::task: {
            FreelanceTask task;
            task.id = id;
            task.title = title;
            computer.tasks->addTask(task);
            break;
        }
        case RecordKind::client: {
            Client client;
            client.id = id;
            client.name = title;
            QVERIFY(computer.clients->addClient(client));
            break;
        }
        case RecordKind::expense: {
            Expense expense;
            expense.id = id;
            expense.title = title;
            expense.amount = 12.5;
            expense.date = m_clock->now();
            QVERIFY(computer.expenses->addExpense(expense));
            break;
        }
        }
    }

    void edit(int c, RecordKind kind, const QUuid& id, const QString& title)
    {
        HistoryComputer& computer = m_computers.at(c);
        switch (kind) {
        case RecordKind::task:
            for (FreelanceTask task : computer.tasks->tasks()) {
                if (task.id == id) {
                    task.title = title;
                    computer.tasks->updateTask(task);
                    return;
                }
            }
            break;
        case RecordKind::client:
            if (std::optional<Client> client = computer.clients->client(id)) {
                client->name = title;
                computer.clients->updateClient(*client);
            }
            break;
        case RecordKind::expense:
            if (std::optional<Expense> expense = computer.expenses->expense(id)) {
                expense->title = title;
                computer.expenses->updateExpense(*expense);
            }
            break;
        }
    }

    void remove(int c, RecordKind kind, const QUuid& id)
    {
        HistoryComputer& computer = m_computers.at(c);
        switch (kind) {
        case RecordKind::task: {
            FreelanceTask task;
            task.id = id;
            computer.tasks->deleteTask(task);
            break;
        }
        case RecordKind::client: {
            Client client;
            client.id = id;
            computer.clients->deleteClient(client);
            break;
        }
        case RecordKind::expense: {
            Expense expense;
            expense.id = id;
            computer.expenses->deleteExpense(expense);
            break;
        }
        }
    }

    // One change of a record on the computer, noted in the model; the id it touched (none when
    // there was no record to edit or delete). 0 creates, 1 edits, 2 deletes.
    std::optional<QUuid> change(int c, int what, QRandomGenerator& random)
    {
        const RecordKind kind = recordKinds.at(random.bounded(int(recordKinds.size())));
        HistoryComputer& computer = m_computers.at(c);
        if (what == 0) {
            const QUuid id = Uuid::random();
            const QString title = nextTitle();
            create(c, kind, id, title);
            m_model.insert(id, ExpectedRecord{kind, title});
            computer.unsettled.insert(id);
            m_log << u"%1 create %2 %3"_s.arg(c).arg(tableOfKind(kind), title);
            return id;
        }
        const QList<std::pair<QUuid, QString>> list = records(c, kind);
        if (list.isEmpty())
            return std::nullopt;
        const auto [id, old] = list.at(random.bounded(int(list.size())));
        ExpectedRecord& expected = m_model[id];
        computer.unsettled.insert(id);
        if (what == 1) {
            const QString title = nextTitle();
            edit(c, kind, id, title);
            if (!expected.deleted)
                expected.title = title;
            m_log << u"%1 edit %2 -> %3"_s.arg(c).arg(old, title);
        } else {
            remove(c, kind, id);
            expected.deleted = true;
            m_log << u"%1 delete %2"_s.arg(c).arg(old);
        }
        return id;
    }

    // Renewal requests the proxy has passed on since it last forgot them.
    qsizetype renewalRequests() const
    {
        const QList<FaultProxy::Request> requests = m_fixture.proxy->requests();
        return std::count_if(requests.cbegin(), requests.cend(), [](const FaultProxy::Request& r) {
            return r.target.contains("grant_type=refresh_token");
        });
    }

    // A renewal sent while the network loses replies: the network layer and the app ask again
    // with the spent token, past the one time the server hands its successor back, so the server
    // may end the session (the next renewal is refused).
    void noteLostRenewal(int c, qsizetype renewalsBefore)
    {
        if (m_mode == FaultProxy::Mode::loseReply && renewalRequests() > renewalsBefore)
            m_computers.at(c).sessionEnded = true;
    }

    void renew(int c)
    {
        const qsizetype renewalsBefore = renewalRequests();
        QCoro::waitFor(m_computers.at(c).auth->refreshSessionIfPossible());
        noteLostRenewal(c, renewalsBefore);
    }

    // A pass as the shell runs it: the session renewed where it has no token, the queue sent,
    // renewed again and sent where the server refused the token, then the three tables.
    void pass(int c)
    {
        HistoryComputer& computer = m_computers.at(c);
        if (m_mode == FaultProxy::Mode::refuse && !SyncOutbox::shared().ops().isEmpty()
            && ++computer.refusedPasses >= SyncOutbox::maxAttempts) {
            // A replay refused this often is dropped: its change may be lost.
            for (const QUuid& id : std::as_const(computer.unsettled))
                doubt(id);
        }
        // The sync loop renews the session once it is 45 minutes old.
        if (m_clock->now().secondsSince(computer.lastRefresh) > 2700) {
            renew(c);
            computer.lastRefresh = m_clock->now();
        }
        if (!SupabaseManager::hasAccessToken() && computer.auth->isAuthenticated())
            renew(c);
        QCoro::waitFor(SyncOutbox::shared().drain());
        if (SyncOutbox::shared().waitsForSession() && computer.auth->isAuthenticated()) {
            renew(c);
            QCoro::waitFor(SyncOutbox::shared().drain());
        }
        if (!computer.auth->isAuthenticated()) {
            signedOutByServer(c);
            return;
        }
        std::vector<QCoro::Task<>> syncs;
        syncs.push_back(computer.clients->syncFromSupabase());
        syncs.push_back(computer.tasks->syncFromSupabase());
        syncs.push_back(computer.expenses->syncFromSupabase());
        QCoro::waitFor(joinAll(std::move(syncs)));
        sendDebounced(c);
        QVERIFY(idle(c));
    }

    // The account switch's wipe, as the shell makes it: every local record, the queue and
    // what waited to be sent go; the server's rows stay.
    void wipe(int c)
    {
        HistoryComputer& computer = m_computers.at(c);
        computer.debounced->clear();
        computer.tasks->deleteAll();
        computer.clients->deleteAll();
        computer.expenses->deleteAll();
        SyncOutbox::shared().clear();
        computer.unsettled.clear();
        setStoreUser(c, std::nullopt);
    }

    // The other account signs in at the gate. While the computer holds unsent changes of the
    // account, the sign-in waits for the user's answer: Keep Them, and nothing changes; Remove
    // and Sign In, and those changes are the ones the user gave up. The other account passes,
    // signs out, and the account signs in again.
    void otherAccountSignsIn(int c, QRandomGenerator& random)
    {
        HistoryComputer& computer = m_computers.at(c);
        // The other account's user signs in where the network works.
        if (m_mode != FaultProxy::Mode::forward) {
            m_mode = FaultProxy::Mode::forward;
            setNetwork(m_mode);
            m_log << u"network 0"_s;
        }
        const QList<SyncOutbox::Op> unsent = SyncOutbox::shared().ops();
        const QSet<QUuid> unsettled = computer.unsettled;
        QCoro::waitFor(computer.auth->signIn(m_other->email, historyPassword));
        if (computer.auth->waitingSignIn()) {
            const bool remove = random.bounded(2) == 0;
            m_log << u"%1 other account asked about %2, %3"_s.arg(c)
                         .arg(unsent.size())
                         .arg(remove ? u"removes"_s : u"keeps"_s);
            if (!remove) {
                computer.auth->answerWaitingSignIn(false);
                QVERIFY(!computer.auth->isAuthenticated());
                QVERIFY(!SupabaseManager::hasAccessToken());
                QVERIFY(SyncOutbox::shared().ops() == unsent);
                return;
            }
            // The question named these: what they changed may end either way.
            for (const SyncOutbox::Op& op : unsent) {
                for (const QUuid& id : idsNamedByOp(op))
                    doubt(id);
            }
            for (const QUuid& id : unsettled)
                doubt(id);
            computer.auth->answerWaitingSignIn(true);
        }
        if (!computer.auth->isAuthenticated()) {
            m_log << u"%1 other account's sign-in failed"_s.arg(c);
            return;
        }
        m_log << u"%1 other account signed in"_s.arg(c);
        wipe(c);
        setStoreUser(c, computer.auth->currentUserId());
        computer.shellKept = false;
        computer.lastRefresh = m_clock->now();
        pass(c);
        computer.auth->signOut();
        QVERIFY(QTest::qWaitFor([] { return SyncOutbox::shared().ops().isEmpty(); }, 5000));
        signIn(c);
    }

    void step(QRandomGenerator& random)
    {
        const int c = random.bounded(2);
        QVERIFY(use(c));
        HistoryComputer& computer = m_computers.at(c);
        m_clock->advance(1 + random.bounded(3));
        sendDebounced(c);
        QVERIFY(idle(c));
        const int roll = random.bounded(30);
        if (!computer.auth->isAuthenticated() && roll < 9) {
            // At the gate the user signs in before anything else.
            signIn(c);
        } else if (!computer.auth->isAuthenticated() && roll < 15) {
            otherAccountSignsIn(c, random);
        } else if (!computer.auth->isAuthenticated() && computer.shellKept && roll < 25) {
            // Saved in the command centre kept after the session ended.
            m_log << u"%1 in the command centre kept:"_s.arg(c);
            change(c, roll < 18 ? 0 : roll < 22 ? 1 : 2, random);
        } else if (!computer.auth->isAuthenticated()) {
            changeNetwork(random);
        } else if (roll < 11) {
            change(c, roll < 4 ? 0 : roll < 8 ? 1 : 2, random);
        } else if (roll < 16) {
            m_log << u"%1 pass"_s.arg(c);
            pass(c);
        } else if (roll < 17) {
            // Only a queue with changes in it asks; the user chose to discard them.
            const QList<SyncOutbox::Op> discarded = SyncOutbox::shared().ops();
            if (discarded.isEmpty())
                return;
            // What the server holds now is what the computer goes back to.
            QHash<QUuid, ServerRow> held;
            for (const RecordKind kind : recordKinds)
                held.insert(serverRows(kind));
            QSet<QUuid> named;
            QSet<QUuid> created;
            for (const SyncOutbox::Op& op : discarded) {
                const QSet<QUuid> ids = idsNamedByOp(op);
                named.unite(ids);
                if (op.method == u"POST")
                    created.unite(ids);
            }
            std::optional<QList<SyncOutbox::Op>> given;
            const QMetaObject::Connection handler =
                connect(computer.auth.get(), &AuthStore::unsentChangesDiscarded, this,
                        [&given](const QList<SyncOutbox::Op>& ops) { given = ops; });
            computer.auth->signOut();
            computer.shellKept = false;
            QVERIFY(QTest::qWaitFor([&given] { return given.has_value(); }, 5000));
            disconnect(handler);
            computer.tasks->discardUnsentChanges(*given);
            computer.clients->discardUnsentChanges(*given);
            computer.expenses->discardUnsentChanges(*given);
            QVERIFY(SyncOutbox::shared().ops().isEmpty());
            const QSet<QUuid>& elsewhere = m_computers.at(1 - c).unsettled;
            for (const QUuid& id : std::as_const(named)) {
                if (!m_model.contains(id))
                    continue;
                ExpectedRecord& expected = m_model[id];
                const auto row = held.constFind(id);
                if (row != held.cend() && !elsewhere.contains(id)) {
                    // None of the discarded changes comes back: the server's copy stands.
                    expected.deleted = !row->live;
                    expected.title = row->title;
                } else if (row == held.cend() && created.contains(id)
                           && !holds(1 - c, expected.kind, id)) {
                    // Made here and never arrived: it goes with its discarded create.
                    expected.deleted = true;
                } else {
                    // The other computer's change may still be on its way, or the record's
                    // create was lost before it was ever queued.
                    doubt(id);
                }
            }
            computer.unsettled.clear();
            m_log << u"%1 sign out and discard %2"_s.arg(c).arg(discarded.size());
        } else if (roll < 18) {
            m_log << u"%1 restart"_s.arg(c);
            close(c);
            launch(c);
        } else if (roll < 22) {
            // A change, most often a delete, and the application goes before its reply is in;
            // half the time on a network that holds the reply back for as long as it can.
            const bool kill = roll >= 20;
            const bool stalled = random.bounded(2) == 0;
            if (stalled)
                setNetwork(FaultProxy::Mode::stall);
            const qsizetype queued = SyncOutbox::shared().ops().size();
            const int what = std::min(random.bounded(4), 2);
            const std::optional<QUuid> id = change(c, what, random);
            if (kill) {
                // A delete still on its way dies with the process; one queued already holds.
                if (id && what == 2 && SyncOutbox::shared().ops().size() == queued)
                    doubt(*id);
                m_log << u"%1 killed%2"_s.arg(c).arg(stalled ? u" (stalled)"_s : QString());
            } else {
                WritesInFlight::queueAll();
                m_log << u"%1 quit%2"_s.arg(c).arg(stalled ? u" (stalled)"_s : QString());
            }
            close(c);
            setNetwork(m_mode);
            launch(c);
        } else if (roll < 23) {
            // An offline launch, or a token gone: no access token until a pass renews it.
            SupabaseManager::setAccessToken(std::nullopt);
            m_log << u"%1 session lost"_s.arg(c);
        } else if (roll < 24) {
            // The computer slept for an hour: the access token expired, and the server
            // answers 401 until a renewal.
            if (const std::optional<QString> token = SupabaseManager::accessToken()) {
                m_clock->advance(3600);
                SupabaseManager::setAccessToken(
                    expiredTokenCopy(*token, m_fixture.server.jwtSecret()));
                m_log << u"%1 token expired"_s.arg(c);
            }
        } else if (roll < 25) {
            // The server ends this computer's session: its next renewal is refused.
            if (const std::optional<QString> token = SupabaseManager::accessToken()) {
                const TestReply reply = testRequest(
                    "POST", m_fixture.server.url() + u"/auth/v1/logout?scope=local"_s, {},
                    {{"apikey", m_fixture.server.anonKey().toUtf8()},
                     {"Authorization", "Bearer " + token->toUtf8()}});
                if (reply.status / 100 == 2) {
                    computer.sessionEnded = true;
                    SupabaseManager::setAccessToken(std::nullopt);
                    m_log << u"%1 session ended on the server"_s.arg(c);
                }
            }
        } else if (roll < 26) {
            vanish(random);
        } else {
            changeNetwork(random);
        }
        QVERIFY(idle(c));
        noteSettled(c);
    }

    // A request on a good network is never cut short, however slow the build; on a faulty one
    // it gives up soon, so the history does not wait the whole minute. One cut short there is
    // one more lost reply, which the model allows for.
    void setNetwork(FaultProxy::Mode mode)
    {
        m_fixture.proxy->setMode(mode);
        SupabaseManager::setTransferTimeoutForTesting(
            mode == FaultProxy::Mode::forward ? settledTimeoutMs : 250);
    }

    // The record may end either way: only agreement is asked of it.
    void doubt(const QUuid& id) { m_model[id].uncertain = true; }

    // The computer holds the record live in its store.
    bool holds(int c, RecordKind kind, const QUuid& id) const
    {
        return m_computers.at(c).tasks && local(c, kind).contains(id);
    }

    bool heldAnywhere(RecordKind kind, const QUuid& id) const
    {
        return holds(0, kind, id) || holds(1, kind, id);
    }

    // What the server lost of a record it held live: a computer that holds the record sends
    // it again, with its last edit; one deleted here whose tombstone had not reached the
    // other computer may come back from it; one that no computer holds is gone for good.
    void serverLost(const QUuid& id)
    {
        ExpectedRecord& expected = m_model[id];
        expected.gone = true;
        if (expected.deleted || !heldAnywhere(expected.kind, id))
            expected.uncertain = true;
    }

    // Another computer (on an older version, or a clean-up that turns tombstones into hard
    // deletes) removes a row outright, straight on the server.
    void vanish(QRandomGenerator& random)
    {
        const RecordKind kind = recordKinds.at(random.bounded(int(recordKinds.size())));
        const QHash<QUuid, ServerRow> held = serverRows(kind);
        if (held.isEmpty())
            return;
        // In the order of their titles, which the seed makes, not of their ids, which it does
        // not.
        QList<QUuid> ids = held.keys();
        std::sort(ids.begin(), ids.end(), [&held](const QUuid& a, const QUuid& b) {
            return std::pair(held.value(a).title, a) < std::pair(held.value(b).title, b);
        });
        const QUuid id = ids.at(random.bounded(int(ids.size())));
        const TestReply reply =
            testRequest("DELETE",
                        m_fixture.server.url() + u"/rest/v1/"_s + tableOfKind(kind) + u"?id=eq."_s
                            + Uuid::toText(id),
                        {},
                        {{"apikey", m_fixture.server.anonKey().toUtf8()},
                         {"Authorization", "Bearer " + m_user->accessToken.toUtf8()}});
        QVERIFY2(reply.status / 100 == 2, qPrintable(QString::number(reply.status)));
        QVERIFY(!serverRows(kind).contains(id));
        // A tombstone removed outright leaves the record deleted, unless a computer that never
        // read it still holds the record and sends it again.
        if (held.value(id).live) {
            serverLost(id);
        } else {
            m_model[id].gone = true;
            if (heldAnywhere(kind, id))
                doubt(id);
        }
        m_log << u"row %1 of %2 gone"_s.arg(Uuid::toText(id).left(8), tableOfKind(kind));
    }

    // The server's data folder, copied while it is stopped.
    bool copyServerData(const QString& from, const QString& to)
    {
        m_fixture.server.stop();
        QDir().mkpath(to);
        const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
        bool copied = true;
        for (const QFileInfo& entry : entries) {
            const QString target = QDir(to).filePath(entry.fileName());
            QFile::remove(target);
            copied = copied && QFile::copy(entry.filePath(), target);
        }
        return m_fixture.server.restart() && copied;
    }

    // An older copy of the server's data to restore later, with the rows it holds.
    void copyServer()
    {
        m_serverCopy = std::make_unique<QTemporaryDir>();
        QVERIFY(copyServerData(m_fixture.server.dataDir(), m_serverCopy->path()));
        m_copiedLive.clear();
        for (const RecordKind kind : recordKinds) {
            const QHash<QUuid, ServerRow> rows = serverRows(kind);
            for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                m_copiedLive.insert(it.key(), it->live);
        }
        m_log << u"server copied"_s;
    }

    // The server goes back to the older copy: every row made, changed or tombstoned since is
    // as it was then, and the sessions renewed since are unknown to it.
    void restoreServer()
    {
        const QString data = m_fixture.server.dataDir();
        m_fixture.server.stop();
        for (const QFileInfo& entry :
             QDir(data).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            if (entry.fileName() != u"server.log")
                QVERIFY(QFile::remove(entry.filePath()));
        }
        QVERIFY(copyServerData(m_serverCopy->path(), data));
        for (auto it = m_model.begin(); it != m_model.end(); ++it) {
            const auto copied = m_copiedLive.constFind(it.key());
            const bool liveThen = copied != m_copiedLive.cend() && *copied;
            if (copied == m_copiedLive.cend())
                it->gone = true;
            if (it->deleted) {
                // Its tombstone may be lost: the row is live again, or a computer that never
                // saw the tombstone sends the record again.
                if (liveThen || heldAnywhere(it->kind, it.key()))
                    it->uncertain = true;
            } else if (copied == m_copiedLive.cend() || !liveThen) {
                serverLost(it.key());
            }
        }
        for (HistoryComputer& computer : m_computers)
            computer.sessionEnded = true;
        m_log << u"server restored"_s;
    }

    // The server answers at most `rows` rows to a read, as a hosted backend may be set to.
    void capReads(int rows)
    {
        m_fixture.server.setOptions(
            {u"--refresh-reuse-interval"_s, u"0"_s, u"--max-rows"_s, QString::number(rows)});
        QVERIFY(m_fixture.server.restart());
        m_log << u"reads capped at %1"_s.arg(rows);
    }

    void changeNetwork(QRandomGenerator& random)
    {
        {
            static constexpr std::array modes{
                FaultProxy::Mode::forward, FaultProxy::Mode::forward, FaultProxy::Mode::drop,
                FaultProxy::Mode::stall,   FaultProxy::Mode::refuse,  FaultProxy::Mode::loseReply,
            };
            const int mode = random.bounded(int(modes.size()));
            m_mode = modes.at(mode);
            setNetwork(m_mode);
            m_log << u"network %1"_s.arg(mode);
        }
    }

    // A row as the server holds it.
    struct ServerRow
    {
        QString title;
        bool live = true;
    };

    // Every row of the table, tombstoned or not, read as the user.
    QHash<QUuid, ServerRow> serverRows(RecordKind kind) const
    {
        QHash<QUuid, ServerRow> out;
        const QString column = titleColumnOfKind(kind);
        // Page after page by id, until one comes back empty: the reads may be capped.
        for (qsizetype read = 0;;) {
            const TestReply reply = testRequest(
                "GET",
                m_fixture.server.url() + u"/rest/v1/"_s + tableOfKind(kind) + u"?select=id,"_s
                    + column + u",deleted_at&order=id.asc&offset="_s + QString::number(read),
                {},
                {{"apikey", m_fixture.server.anonKey().toUtf8()},
                 {"Authorization", "Bearer " + m_user->accessToken.toUtf8()}});
            if (reply.status != 200)
                qWarning() << "reading" << tableOfKind(kind) << "answered" << reply.status;
            const QJsonArray page = QJsonDocument::fromJson(reply.body).array();
            if (reply.status != 200 || page.isEmpty())
                return out;
            read += page.size();
            for (const QJsonValue& value : page) {
                const QJsonObject row = value.toObject();
                out.insert(
                    *Uuid::fromText(row.value(u"id").toString()),
                    ServerRow{row.value(column).toString(), row.value(u"deleted_at").isNull()});
            }
        }
    }

    // The live rows of the table; `rows` gains the id of every row, tombstoned or not.
    QHash<QUuid, QString> serverLive(RecordKind kind, QSet<QUuid>* rows) const
    {
        QHash<QUuid, QString> out;
        const QHash<QUuid, ServerRow> all = serverRows(kind);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            rows->insert(it.key());
            if (it->live)
                out.insert(it.key(), it->title);
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A renewal is tried again at the next pass, half a minute on in life but moments on
        // here: the server's interval for a token spent moments ago would hide what a lost reply
        // leaves, so only its one hand-back of a successor never used lets a spent token through.
        QVERIFY(m_fixture.start({u"--refresh-reuse-interval"_s, u"0"_s}));
        QVERIFY(m_nowhere.isValid());
        KeychainHelper::setServiceNameForTesting(u"app.workloom.test.history."_s
                                                 + QUuid::createUuid().toString(QUuid::Id128));
        KeychainHelper::resetForTesting();
        QCoro::waitFor(KeychainHelper::preload());
    }

    void cleanupTestCase()
    {
        KeychainHelper::deleteProtected(AuthStore::refreshTokenKey());
        QCoro::waitFor(KeychainHelper::flush());
        SupabaseManager::setTransferTimeoutForTesting(60'000);
    }

    // Histories with each computer's clock minutes behind or ahead of the server's, which
    // answers in the test's time: the last change made in the test's time still wins.
    void clockOffsets_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<double>("firstSkew");
        QTest::addColumn<double>("secondSkew");
        QTest::newRow("one behind, one ahead") << 100u << -600.0 << 600.0;
        QTest::newRow("one behind, one ahead, another history") << 11u << -600.0 << 600.0;
        QTest::newRow("one ahead") << 115u << 0.0 << 600.0;
        QTest::newRow("one ahead, another history") << 23u << 0.0 << 600.0;
        QTest::newRow("one behind") << 127u << -600.0 << 0.0;
        QTest::newRow("both ahead, apart") << 41u << 120.0 << 900.0;
    }

    void clockOffsets()
    {
        QFETCH(double, firstSkew);
        QFETCH(double, secondSkew);
        m_localClocks.at(0) = std::make_unique<SkewedClock>(m_clock, firstSkew);
        m_localClocks.at(1) = std::make_unique<SkewedClock>(m_clock, secondSkew);
        for (HistoryComputer& computer : m_computers)
            computer.serverOffset = 0;
        m_fixture.proxy->setReplyDate([this] {
            if (!m_clock)
                return QByteArray();
            return QLocale::c()
                .toString(m_clock->now().toDateTime().toUTC(), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s)
                .toLatin1();
        });
        const auto reset = qScopeGuard([this] {
            m_fixture.proxy->setReplyDate({});
            ServerClock::setLocalClockForTesting(nullptr);
            ServerClock::setOffsetForTesting(0.0);
            m_localClocks = {};
            for (HistoryComputer& computer : m_computers)
                computer.serverOffset = 0;
        });
        history();
    }

    void history_data()
    {
        QTest::addColumn<quint32>("seed");
        // 222: a token expired after the loop's renewal had failed on a refusing network.
        for (const quint32 seed : {11u, 23u, 37u, 41u, 59u, 67u, 73u, 89u, 222u})
            QTest::newRow(qPrintable(u"seed %1"_s.arg(seed))) << seed;
    }

    void history()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        m_mode = FaultProxy::Mode::forward;
        setNetwork(m_mode);
        // The server of the history before reads uncapped again.
        m_fixture.server.setOptions({u"--refresh-reuse-interval"_s, u"0"_s});
        QVERIFY(m_fixture.server.restart());
        QSettings().clear();
        m_other = m_fixture.server.signUp(
            u"o%1@example.com"_s.arg(QUuid::createUuid().toString(QUuid::Id128)), historyPassword);
        QVERIFY(m_other);
        m_user = m_fixture.signInNewUser();
        QVERIFY(m_user);
        m_fixture.proxy->clearRequests();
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
            computer.refusedPasses = 0;
            computer.sessionEnded = false;
            computer.accessToken.reset();
            computer.refreshToken.reset();
            computer.cachedId.reset();
            computer.cachedEmail.reset();
            computer.workId.reset();
            computer.workEmail.reset();
            computer.shellKept = false;
            QVERIFY(use(c));
            launch(c);
            signIn(c);
            QVERIFY(computer.auth->isAuthenticated());
        }
        const auto tidy = qScopeGuard([this] {
            for (int c = 0; c < 2; ++c) {
                if (m_computers.at(c).tasks && use(c))
                    close(c);
            }
        });

        for (int i = 0; i < 70; ++i) {
            // Between two steps, with both computers idle.
            if (i == 20)
                copyServer();
            else if (i == 30)
                capReads(2);
            else if (i == 45)
                restoreServer();
            if (QTest::currentTestFailed())
                return;
            step(random);
            if (QTest::currentTestFailed()) {
                qWarning().noquote() << m_log.join(u"; ");
                return;
            }
        }

        // A good network, and passes enough for every change to reach both computers.
        m_mode = FaultProxy::Mode::forward;
        setNetwork(m_mode);
        // Long enough for the loop's own renewal: after a renewal that failed, the loop tries
        // again only 45 minutes on, and until then an expired token reads nothing.
        m_clock->advance(2701);
        for (int round = 0; round < 3; ++round) {
            for (int c = 0; c < 2; ++c) {
                m_clock->advance(1);
                QVERIFY(use(c));
                if (!m_computers.at(c).auth->isAuthenticated())
                    signIn(c);
                else
                    pass(c);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        const auto failWith = [this](const QString& what) {
            QFAIL(qPrintable(what + u"\nhistory: "_s + m_log.join(u"; ")));
        };
        QHash<QUuid, QString> server;
        QSet<QUuid> rows;
        for (const RecordKind kind : recordKinds) {
            const QHash<QUuid, QString> first = local(0, kind);
            const QHash<QUuid, QString> second = local(1, kind);
            const QHash<QUuid, QString> held = serverLive(kind, &rows);
            if (first != second || first != held)
                failWith(
                    u"they disagree on %1:\n  computer 0: %2\n  computer 1: %3\n  server: %4"_s.arg(
                        tableOfKind(kind), describeRecords(first), describeRecords(second),
                        describeRecords(held)));
            server.insert(held);
        }
        for (int c = 0; c < 2; ++c) {
            QVERIFY(use(c));
            if (!m_computers.at(c).auth->isAuthenticated())
                failWith(u"computer %1 is not signed in"_s.arg(c));
            for (const SyncOutbox::Op& op : SyncOutbox::shared().ops()) {
                // A delete of a record whose row the server lacks waits for the row, sent
                // again by a computer that holds it; an update of a record whose row the test
                // removed waits out its tries and goes.
                const QSet<QUuid> named = idsNamedByOp(op);
                const ExpectedRecord expected =
                    named.size() == 1 ? m_model.value(*named.begin()) : ExpectedRecord{};
                const bool tombstone = op.body && op.body->contains("deleted_at");
                const bool explained = op.method == u"PATCH" && named.size() == 1
                                       && !rows.contains(*named.begin())
                                       && ((expected.deleted && tombstone) || expected.gone);
                if (!explained)
                    failWith(u"computer %1 still queues %2 changes, among them %3 %4"_s.arg(c)
                                 .arg(SyncOutbox::shared().ops().size())
                                 .arg(op.method, op.path));
            }
        }
        for (auto it = m_model.cbegin(); it != m_model.cend(); ++it) {
            const QString name = tableOfKind(it->kind) + u' ' + Uuid::toText(it.key()).left(8);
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
                failWith(u"a record nobody made: %1"_s.arg(it.value()));
        }
        // The other account changed nothing: no write ever went under its session.
        const QUuid other = *Uuid::fromText(m_other->userId);
        for (const FaultProxy::Request& request : m_fixture.proxy->requests()) {
            if (request.method == "GET" || !request.target.contains("/rest/v1/"))
                continue;
            for (const QByteArray& value : request.values("Authorization")) {
                const std::optional<SupabaseManager::TokenUser> user =
                    SupabaseManager::userFromJWT(QString::fromLatin1(value.mid(7)));
                if (user && user->id == other)
                    failWith(u"%1 %2 was sent under the other account"_s.arg(
                        QString::fromLatin1(request.method), QString::fromLatin1(request.target)));
            }
        }
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestSyncHistory)
#include "tst_synchistory.moc"
