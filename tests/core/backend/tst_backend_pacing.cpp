// Bursts of requests asked for in one turn of the event loop, against the local server: they
// go out a few at a time, each is answered, and the rows end as the same changes made one
// after another would leave them; a session that ends while they wait sends none of them
// under the next.
#include "BackendFixture.h"
#include "TestMain.h"
#include "backend/AuthStore.h"
#include "backend/RequestPacer.h"
#include "backend/SupabaseModels.h"
#include "backend/WritesInFlight.h"

#include <QCoroTask>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Counts the requests the network layer is given: at once, and in one turn of the event loop
// (the turns told apart by a timer that fires on each).
class StartWatch final : public QNetworkAccessManager
{
public:
    StartWatch()
    {
        m_turns.setInterval(0);
        connect(&m_turns, &QTimer::timeout, this, [this] { ++m_turn; });
        m_turns.start();
    }

    int mostAtOnce = 0;
    int mostInOneTurn = 0;
    int started = 0;
    QList<QByteArray> authorizations;
    QList<QString> paths;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* data) override
    {
        ++started;
        authorizations.append(request.rawHeader("Authorization"));
        paths.append(request.url().path());
        mostAtOnce = std::max(mostAtOnce, ++m_open);
        if (m_turn != m_lastTurn) {
            m_lastTurn = m_turn;
            m_inTurn = 0;
        }
        mostInOneTurn = std::max(mostInOneTurn, ++m_inTurn);
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
        connect(reply, &QNetworkReply::finished, this, [this] { --m_open; });
        return reply;
    }

private:
    QTimer m_turns;
    quint64 m_turn = 0;
    quint64 m_lastTurn = ~quint64(0);
    int m_inTurn = 0;
    int m_open = 0;
};

// What a client row should be once every change has gone in order.
struct ModelRow
{
    QString name;
    bool deleted = false;
    friend bool operator==(const ModelRow&, const ModelRow&) = default;
};
using Model = std::map<QString, ModelRow>; // by lower-case id

Client clientNamed(const QUuid& id, const QString& name)
{
    Client client;
    client.id = id;
    client.name = name;
    client.updatedAt = Date::fromUnixSeconds(1740824130);
    return client;
}

QCoro::Task<> answer(QCoro::Task<BackendStatus> request, std::shared_ptr<QList<bool>> answers,
                     qsizetype index)
{
    const BackendStatus status = co_await request;
    (*answers)[index] = bool(status);
}

// The user's client rows on the server, tombstoned ones too.
std::optional<Model> serverRows()
{
    const BackendResult<QJsonArray> rows = QCoro::waitFor(
        SupabaseManager::fetchWhole(u"clients"_s, u"select=id,name,deleted_at&order=id.asc"_s));
    if (!rows)
        return std::nullopt;
    Model out;
    for (const QJsonValue& value : *rows) {
        const QJsonObject row = value.toObject();
        out[row.value(u"id").toString().toLower()] =
            ModelRow{row.value(u"name").toString(), !row.value(u"deleted_at").isNull()};
    }
    return out;
}

QString describe(const Model& model)
{
    QStringList lines;
    for (const auto& [id, row] : model)
        lines.append(id.left(8) + u' ' + row.name + (row.deleted ? u" (deleted)"_s : QString()));
    return lines.join(u"; "_s);
}

} // namespace

class TestBackendPacing final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void burstsGoPacedAndInOrder_data();
    void burstsGoPacedAndInOrder();
    void sessionEndsWhileRequestsWait_data();
    void sessionEndsWhileRequestsWait();
    void signOutDiscardsWhatWaited();
    void signInGoesPastTheLine();
    void sessionEndsWhileItsRowIsOut_data();
    void sessionEndsWhileItsRowIsOut();
    void aSlowRowHoldsBackOnlyItsOwnChanges();
    void aChangeGoesBehindItsRowsQueuedOne_data();
    void aChangeGoesBehindItsRowsQueuedOne();

private:
    // A user with `existing` clients on the server, signed in, and the model of them.
    std::optional<TestUser> userWithClients(int existing, Model& model);
    // Asks for `count` random inserts, updates and soft deletes of the model's rows in this
    // turn and applies each to the model in the order asked.
    std::shared_ptr<QList<bool>> askBurst(quint32 seed, int count, const QUuid& owner,
                                          Model& model);
    // Asks for a rename of the row and applies it to the model.
    void askRename(const QString& id, const QString& name, const QUuid& owner, Model& model,
                   const std::shared_ptr<QList<bool>>& answers);
    // Asks for a rename of the row that the proxy holds, unanswered, until released; false
    // when it never reached the proxy.
    bool holdFirstRename(const QString& id, const QUuid& owner, Model& model,
                         const std::shared_ptr<QList<bool>>& answers);
    void verifyServerHolds(const Model& model);

    bool allAnswered() const
    {
        return std::all_of(m_requests.cbegin(), m_requests.cend(),
                           [](const QCoro::Task<>& t) { return t.isReady(); });
    }

    BackendFixture m_fixture;
    std::unique_ptr<StartWatch> m_watch;
    std::vector<QCoro::Task<>> m_requests;
};

void TestBackendPacing::initTestCase()
{
    QVERIFY(m_fixture.start());
}

void TestBackendPacing::init()
{
    SupabaseManager::setAccessToken(std::nullopt);
    SyncOutbox::shared().clear();
    m_watch = std::make_unique<StartWatch>();
    SupabaseManager::setNetworkForTesting(m_watch.get());
}

void TestBackendPacing::cleanup()
{
    m_fixture.proxy->setHolding({});
    m_fixture.proxy->releaseHeld(FaultProxy::Release::drop);
    QTRY_COMPARE_WITH_TIMEOUT(RequestPacer::inFlight() + RequestPacer::waiting(), 0, 60000);
    m_requests.clear();
    SupabaseManager::setNetworkForTesting(nullptr);
    m_watch.reset();
}

std::optional<TestUser> TestBackendPacing::userWithClients(int existing, Model& model)
{
    std::optional<TestUser> user = m_fixture.signInNewUser();
    if (!user)
        return std::nullopt;
    QList<DBClient> rows;
    for (int i = 0; i < existing; ++i) {
        const Client client = clientNamed(QUuid::createUuid(), u"Existing %1"_s.arg(i));
        rows.append(DBClient::from(client, BackendFixture::idOf(*user)));
        model[Uuid::toText(client.id).toLower()] = ModelRow{client.name, false};
    }
    if (!QCoro::waitFor(SupabaseManager::insertBatch(u"clients"_s, rows)))
        return std::nullopt;
    return user;
}

std::shared_ptr<QList<bool>> TestBackendPacing::askBurst(quint32 seed, int count,
                                                         const QUuid& owner, Model& model)
{
    QRandomGenerator random(seed);
    auto answers = std::make_shared<QList<bool>>(count, false);
    for (int i = 0; i < count; ++i) {
        QStringList live;
        for (const auto& [id, row] : model) {
            if (!row.deleted)
                live.append(id);
        }
        const int kind = live.isEmpty() ? 0 : random.bounded(10);
        QCoro::Task<BackendStatus> request;
        if (kind < 3) {
            const Client made = clientNamed(QUuid::createUuid(), u"Made %1"_s.arg(i));
            model[Uuid::toText(made.id).toLower()] = ModelRow{made.name, false};
            request = SupabaseManager::insert(u"clients"_s, DBClient::from(made, owner));
        } else {
            // Recently made rows are picked as often as old ones: a row's changes follow
            // each other closely.
            const QString id = live.at(random.bounded(int(live.size())));
            const QUuid uuid = *Uuid::fromText(id);
            if (kind < 8) {
                const QString name = u"Renamed %1"_s.arg(i);
                model[id].name = name;
                request = SupabaseManager::update(u"clients"_s, uuid,
                                                  DBClient::from(clientNamed(uuid, name), owner));
            } else {
                model[id].deleted = true;
                request = SupabaseManager::softDelete(u"clients"_s, uuid);
            }
        }
        m_requests.push_back(answer(std::move(request), answers, i));
    }
    return answers;
}

void TestBackendPacing::askRename(const QString& id, const QString& name, const QUuid& owner,
                                  Model& model, const std::shared_ptr<QList<bool>>& answers)
{
    const QUuid uuid = *Uuid::fromText(id);
    model[id].name = name;
    answers->append(false);
    m_requests.push_back(answer(
        SupabaseManager::update(u"clients"_s, uuid, DBClient::from(clientNamed(uuid, name), owner)),
        answers, answers->size() - 1));
}

bool TestBackendPacing::holdFirstRename(const QString& id, const QUuid& owner, Model& model,
                                        const std::shared_ptr<QList<bool>>& answers)
{
    m_fixture.proxy->setHolding([id = id.toUtf8()](const FaultProxy::Request& request) {
        return request.method == "PATCH" && request.target.toLower().contains(id);
    });
    askRename(id, u"First"_s, owner, model, answers);
    return QTest::qWaitFor([this] { return m_fixture.proxy->heldCount() == 1; });
}

void TestBackendPacing::verifyServerHolds(const Model& model)
{
    const std::optional<Model> stored = serverRows();
    QVERIFY(stored);
    QVERIFY2(*stored == model, qPrintable(describe(*stored) + u"\nexpected: "_s + describe(model)));
}

void TestBackendPacing::burstsGoPacedAndInOrder_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("existing");
    QTest::newRow("a few rows, many changes each") << 7u << 120 << 4;
    QTest::newRow("many rows") << 19u << 200 << 40;
    QTest::newRow("new rows only at first") << 23u << 40 << 0;
    QTest::newRow("fewer than the bound") << 31u << 4 << 3;
}

void TestBackendPacing::burstsGoPacedAndInOrder()
{
    QFETCH(quint32, seed);
    QFETCH(int, count);
    QFETCH(int, existing);
    Model model;
    const std::optional<TestUser> user = userWithClients(existing, model);
    QVERIFY(user);
    const int before = m_watch->started;

    const std::shared_ptr<QList<bool>> answers =
        askBurst(seed, count, BackendFixture::idOf(*user), model);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 60000);

    QVERIFY2(m_watch->mostAtOnce <= RequestPacer::maxInFlight,
             qPrintable(QString::number(m_watch->mostAtOnce)));
    QVERIFY2(m_watch->mostInOneTurn <= RequestPacer::maxInFlight,
             qPrintable(QString::number(m_watch->mostInOneTurn)));
    QCOMPARE(m_watch->started - before, count);
    QCOMPARE(answers->count(true), count);
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
    const std::optional<Model> stored = serverRows();
    QVERIFY(stored);
    QVERIFY2(*stored == model, qPrintable(describe(*stored) + u"\nexpected: "_s + describe(model)));
}

void TestBackendPacing::sessionEndsWhileRequestsWait_data()
{
    QTest::addColumn<QString>("next");
    QTest::newRow("signed out") << u"none"_s;
    QTest::newRow("another account") << u"other"_s;
    QTest::newRow("same user renewed") << u"renewed"_s;
}

// Whatever the next session, every change is on the server under its author or queued once,
// and once the author replays the queue the rows are as the changes in order leave them.
void TestBackendPacing::sessionEndsWhileRequestsWait()
{
    QFETCH(QString, next);
    Model model;
    const std::optional<TestUser> author = userWithClients(30, model);
    QVERIFY(author);
    std::optional<QString> nextToken;
    if (next == u"other") {
        const std::optional<TestUser> other = m_fixture.server.signUp(
            u"o%1@example.com"_s.arg(QUuid::createUuid().toString(QUuid::Id128)),
            u"password-123"_s);
        QVERIFY(other);
        nextToken = other->accessToken;
    } else if (next == u"renewed") {
        const BackendResult<AuthResponse> renewed =
            QCoro::waitFor(SupabaseManager::signIn(author->email, author->password));
        QVERIFY(renewed && renewed->hasUsableAccessToken());
        nextToken = renewed->access_token;
        QVERIFY(*nextToken != author->accessToken);
        SupabaseManager::setAccessToken(author->accessToken);
    }
    const int before = m_watch->authorizations.size();

    const int count = 60;
    const std::shared_ptr<QList<bool>> answers =
        askBurst(101, count, BackendFixture::idOf(*author), model);
    // As the session store does: another account's sign-in first queues the author's writes.
    if (next == u"other")
        WritesInFlight::queueAll();
    SupabaseManager::setAccessToken(nextToken);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 60000);

    const QList<QByteArray> sent = m_watch->authorizations.mid(before);
    for (const QByteArray& authorization : sent) {
        QVERIFY(authorization == "Bearer " + author->accessToken.toUtf8()
                || (next == u"renewed" && authorization == "Bearer " + nextToken->toUtf8()));
    }
    const QList<SyncOutbox::Op> queued = SyncOutbox::shared().ops();
    for (qsizetype i = 0; i < queued.size(); ++i)
        QVERIFY2(!queued.mid(i + 1).contains(queued.at(i)), qPrintable(queued.at(i).path));
    if (next == u"renewed") {
        QCOMPARE(answers->count(true), count);
        QVERIFY(queued.isEmpty());
    } else {
        // What did not go is queued.
        QVERIFY2(queued.size() >= answers->count(false),
                 qPrintable(QString::number(queued.size())));
    }

    SupabaseManager::setAccessToken(author->accessToken);
    QCoro::waitFor(SyncOutbox::shared().drainWaiting());
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
    const std::optional<Model> stored = serverRows();
    QVERIFY(stored);
    QVERIFY2(*stored == model, qPrintable(describe(*stored) + u"\nexpected: "_s + describe(model)));
}

// Signing out discards the unsent work: what waited in line goes nowhere, and is among the
// changes the stores are told were discarded, not left queued for whoever signs in next.
void TestBackendPacing::signOutDiscardsWhatWaited()
{
    AuthStore store;
    QCoro::waitFor(store.signUp(
        u"s%1@example.com"_s.arg(QUuid::createUuid().toString(QUuid::Id128)), u"password-123"_s));
    QVERIFY(store.isAuthenticated() && store.currentUserId());
    const QByteArray authorization = "Bearer " + SupabaseManager::accessToken()->toUtf8();
    Model model;
    QList<DBClient> rows;
    for (int i = 0; i < 20; ++i) {
        const Client client = clientNamed(QUuid::createUuid(), u"Existing %1"_s.arg(i));
        rows.append(DBClient::from(client, *store.currentUserId()));
        model[Uuid::toText(client.id).toLower()] = ModelRow{client.name, false};
    }
    QVERIFY(QCoro::waitFor(SupabaseManager::insertBatch(u"clients"_s, rows)));
    QList<SyncOutbox::Op> discarded;
    connect(&store, &AuthStore::unsentChangesDiscarded, this,
            [&discarded](const QList<SyncOutbox::Op>& ops) { discarded += ops; });
    const int before = m_watch->authorizations.size();

    const int count = 40;
    const std::shared_ptr<QList<bool>> answers = askBurst(57, count, *store.currentUserId(), model);
    store.signOut();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 60000);
    QTRY_VERIFY(SyncOutbox::shared().ops().isEmpty());

    for (const QByteArray& sent : m_watch->authorizations.mid(before))
        QCOMPARE(sent, authorization);
    // Each change either went through or was discarded with the sign-out.
    QVERIFY(answers->count(false) > 0);
    QCOMPARE(discarded.size(), answers->count(false));
}

// Signing in while a burst waits goes out at once, not after the burst.
void TestBackendPacing::signInGoesPastTheLine()
{
    Model model;
    const std::optional<TestUser> user = userWithClients(10, model);
    QVERIFY(user);
    const int before = m_watch->started;
    askBurst(3, 60, BackendFixture::idOf(*user), model);
    QCoro::Task<BackendResult<AuthResponse>> signIn =
        SupabaseManager::signIn(user->email, user->password);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered() && signIn.isReady(), 60000);
    QVERIFY(QCoro::waitFor(std::move(signIn)));

    const qsizetype at = m_watch->paths.indexOf(u"/auth/v1/token"_s, before);
    QVERIFY(at >= before);
    QVERIFY2(at - before <= RequestPacer::maxInFlight, qPrintable(QString::number(at - before)));
}

void TestBackendPacing::sessionEndsWhileItsRowIsOut_data()
{
    QTest::addColumn<int>("release");
    QTest::newRow("a server fault") << int(FaultProxy::Release::fail);
    QTest::newRow("its session refused") << int(FaultProxy::Release::unauthorized);
}

// A row's change waits while its earlier change is out; the session ends, and the earlier one
// then fails: both are queued, in the order made, and the replay leaves the later one.
void TestBackendPacing::sessionEndsWhileItsRowIsOut()
{
    QFETCH(int, release);
    Model model;
    const std::optional<TestUser> author = userWithClients(3, model);
    QVERIFY(author);
    const QUuid owner = BackendFixture::idOf(*author);
    const QString row = model.begin()->first;
    auto answers = std::make_shared<QList<bool>>();
    QVERIFY(holdFirstRename(row, owner, model, answers));
    m_fixture.proxy->setHolding({});
    askRename(row, u"Second"_s, owner, model, answers);
    for (auto it = std::next(model.begin()); it != model.end(); ++it)
        askRename(it->first, u"Other"_s, owner, model, answers);

    // As when the session's renewal is refused: the account's changes wait for its return.
    SupabaseManager::setAccessToken(std::nullopt);
    bool turned = false;
    QMetaObject::invokeMethod(
        this, [&turned] { turned = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(turned);
    m_fixture.proxy->releaseHeld(FaultProxy::Release(release));
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 60000);
    QVERIFY(!answers->at(0) && !answers->at(1));

    SupabaseManager::setAccessToken(author->accessToken);
    QCoro::waitFor(SyncOutbox::shared().drainWaiting());
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
    verifyServerHolds(model);
}

// While one row's change is out for long (a slow reply), its next change waits and the
// changes of every other row go and are answered.
void TestBackendPacing::aSlowRowHoldsBackOnlyItsOwnChanges()
{
    Model model;
    const std::optional<TestUser> user = userWithClients(12, model);
    QVERIFY(user);
    const QUuid owner = BackendFixture::idOf(*user);
    const QString slow = model.begin()->first;
    auto answers = std::make_shared<QList<bool>>();
    QVERIFY(holdFirstRename(slow, owner, model, answers));
    askRename(slow, u"Second"_s, owner, model, answers);
    for (auto it = std::next(model.begin()); it != model.end(); ++it) {
        askRename(it->first, u"Renamed"_s, owner, model, answers);
        askRename(it->first, u"Renamed again"_s, owner, model, answers);
    }

    const auto othersAnswered = [this] {
        return std::all_of(m_requests.cbegin() + 2, m_requests.cend(),
                           [](const QCoro::Task<>& t) { return t.isReady(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(othersAnswered(), 30000);
    QCOMPARE(answers->mid(2).count(true), answers->size() - 2);
    QVERIFY(!m_requests.at(0).isReady() && !m_requests.at(1).isReady());
    const QList<FaultProxy::Request> sent = m_fixture.proxy->requests();
    QCOMPARE(std::count_if(sent.cbegin(), sent.cend(),
                           [id = slow.toUtf8()](const FaultProxy::Request& request) {
                               return request.target.toLower().contains(id);
                           }),
             1);

    m_fixture.proxy->setHolding({});
    m_fixture.proxy->releaseHeld(FaultProxy::Release::forward);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 60000);
    QCOMPARE(answers->count(true), answers->size());
    verifyServerHolds(model);
}

void TestBackendPacing::aChangeGoesBehindItsRowsQueuedOne_data()
{
    QTest::addColumn<bool>("whileOut");
    QTest::newRow("asked once the first is queued") << false;
    QTest::newRow("asked while the first is out") << true;
}

// A row's change fails and is queued; the row's next change, asked then or while the first
// was out, does not pass it: once the queue is sent the row holds the later change.
void TestBackendPacing::aChangeGoesBehindItsRowsQueuedOne()
{
    QFETCH(bool, whileOut);
    Model model;
    const std::optional<TestUser> user = userWithClients(2, model);
    QVERIFY(user);
    const QUuid owner = BackendFixture::idOf(*user);
    const QString row = model.begin()->first;
    auto answers = std::make_shared<QList<bool>>();
    QVERIFY(holdFirstRename(row, owner, model, answers));
    m_fixture.proxy->setHolding({});
    if (whileOut)
        askRename(row, u"Second"_s, owner, model, answers);
    m_fixture.proxy->releaseHeld(FaultProxy::Release::fail);
    QTRY_VERIFY(m_requests.front().isReady());
    const QList<SyncOutbox::Op> queued = SyncOutbox::shared().ops();
    QVERIFY(!queued.isEmpty() && queued.first().body->contains("First"));
    if (!whileOut)
        askRename(row, u"Second"_s, owner, model, answers);
    askRename(std::next(model.begin())->first, u"Other"_s, owner, model, answers);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 60000);
    QVERIFY(answers->last());

    QCoro::waitFor(SyncOutbox::shared().drainWaiting());
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
    verifyServerHolds(model);
}

WORKLOOM_TEST_GUILESS_MAIN(TestBackendPacing)
#include "tst_backend_pacing.moc"
