// Durable writes while the server is away, their replay in order after a restart, the
// attempts rule, and slow or dropped connections through the proxy.
#include "BackendFixture.h"
#include "TestMain.h"
#include "backend/SupabaseModels.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

struct UnknownColumnRow
{
    static UnknownColumnRow decode(JsonReader&) { return {}; }
    void encode(JsonWriter& out) const { out.setInteger(u"no_such_column", 1); }
};

Client replayClient(const QString& name)
{
    Client client;
    client.id = QUuid::createUuid();
    client.name = name;
    client.updatedAt = Date::fromUnixSeconds(1740824130);
    return client;
}

} // namespace

class TestBackendReplay final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void offlineWritesSurviveRestartAndReplayInOrder();
    void timeoutQueuesExactlyOnce();
    void droppedConnectionIsATransportFailure();
    void serverFaultsNeverDropAChange();
    void changeTheServerAlwaysFailsHoldsOnlyItsRow();
    void refusedForGoodLeavesAtOnceAndIsTold();
    void unsendableReplaysLeaveAtOnce_data();
    void unsendableReplaysLeaveAtOnce();
    void writeWithoutSessionWaitsInTheQueue();
    void writeThatReachedNoRowIsNotDelivered_data();
    void writeThatReachedNoRowIsNotDelivered();
    void refusedTombstoneIsRetriedNeverRemoved();
    void refusalForWantOfSessionIsNotCounted();
    void queueClearedWhileReplaying();
    void replayedInsertOfStoredRow_data();
    void replayedInsertOfStoredRow();
    void replayedUpdateOfAnOlderCopy_data();
    void replayedUpdateOfAnOlderCopy();
    void writesAnsweredAfterQuitEndAsDelivered_data();
    void writesAnsweredAfterQuitEndAsDelivered();
    void invoiceCreationAnsweredAfterQuitIsMadeOnce();

private:
    QList<DBClient> fetchClients();
    BackendFixture m_fixture;
    std::optional<TestUser> m_user;
};

void TestBackendReplay::initTestCase()
{
    QVERIFY(m_fixture.start());
}

void TestBackendReplay::init()
{
    SyncOutbox::resetSharedForTesting(m_fixture.outboxPath());
    SyncOutbox::shared().clear();
    m_fixture.proxy->setMode(FaultProxy::Mode::forward);
    m_user = m_fixture.signInNewUser();
    QVERIFY(m_user);
}

void TestBackendReplay::cleanup()
{
    SupabaseManager::setTransferTimeoutForTesting(60'000);
    m_fixture.proxy->setMode(FaultProxy::Mode::forward);
    m_fixture.proxy->setFailing({});
    if (!m_fixture.server.isRunning())
        QVERIFY(m_fixture.server.restart());
}

QList<DBClient> TestBackendReplay::fetchClients()
{
    const auto rows = QCoro::waitFor(
        SupabaseManager::fetch<DBClient>(QStringLiteral("clients"), QStringLiteral("select=*")));
    return rows ? *rows : QList<DBClient>{};
}

void TestBackendReplay::offlineWritesSurviveRestartAndReplayInOrder()
{
    const QUuid owner = BackendFixture::idOf(*m_user);
    Client client = replayClient(QStringLiteral("Offline"));
    m_fixture.server.stop();

    const BackendStatus inserted = QCoro::waitFor(
        SupabaseManager::insert(QStringLiteral("clients"), DBClient::from(client, owner)));
    QVERIFY(!inserted);
    QVERIFY(inserted.error().isTransport());
    client.name = QStringLiteral("Offline, renamed");
    QVERIFY(!QCoro::waitFor(SupabaseManager::update(QStringLiteral("clients"), client.id,
                                                    DBClient::from(client, owner))));
    QVERIFY(!QCoro::waitFor(SupabaseManager::softDelete(QStringLiteral("clients"), client.id)));
    // Never queued: fetches and immediate upserts.
    QVERIFY(QCoro::waitFor(SupabaseManager::fetch<DBClient>(QStringLiteral("clients"),
                                                            QStringLiteral("select=*")))
                .error()
                .isTransport());
    QVERIFY(!QCoro::waitFor(SupabaseManager::upsertImmediate(
        QStringLiteral("clients"), QStringLiteral("id"), DBClient::from(client, owner))));

    // A new process reads the same queue back.
    SyncOutbox::resetSharedForTesting(m_fixture.outboxPath());
    const QList<SyncOutbox::Op> queued = SyncOutbox::shared().ops();
    QCOMPARE(queued.size(), 3);
    QCOMPARE(queued.at(0).method, QStringLiteral("POST"));
    QCOMPARE(queued.at(0).path, QStringLiteral("clients"));
    QVERIFY(!queued.at(0).prefer);
    QCOMPARE(queued.at(1).method, QStringLiteral("PATCH"));
    QCOMPARE(queued.at(1).path, QStringLiteral("clients?id=eq.") + Uuid::toText(client.id));
    QVERIFY(queued.at(2).body->startsWith("{\"deleted_at\":"));
    for (const SyncOutbox::Op& op : queued)
        QCOMPARE(op.attempts, 0);

    QVERIFY(m_fixture.server.restart());
    m_fixture.proxy->clearRequests();
    QCoro::waitFor(SyncOutbox::shared().drain());
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
    QVERIFY(!SyncOutbox::shared().isDraining());
    const QList<FaultProxy::Request> sent = m_fixture.proxy->requests();
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(0).method, QByteArray("POST"));
    QCOMPARE(sent.at(1).method, QByteArray("PATCH"));
    QCOMPARE(sent.at(2).method, QByteArray("PATCH"));

    const QList<DBClient> rows = fetchClients();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().name, QStringLiteral("Offline, renamed"));
    QVERIFY(rows.first().deleted_at);
}

void TestBackendReplay::timeoutQueuesExactlyOnce()
{
    SupabaseManager::setTransferTimeoutForTesting(300);
    m_fixture.proxy->setMode(FaultProxy::Mode::stall);
    const DBClient row =
        DBClient::from(replayClient(QStringLiteral("Slow")), BackendFixture::idOf(*m_user));
    const BackendStatus status = QCoro::waitFor(
        SupabaseManager::upsert(QStringLiteral("user_settings"), row, QStringLiteral("user_id")));
    QVERIFY(!status);
    QVERIFY(status.error().isTransport());
    const QList<SyncOutbox::Op> ops = SyncOutbox::shared().ops();
    QCOMPARE(ops.size(), 1);
    QCOMPARE(ops.first().path, QStringLiteral("user_settings?on_conflict=user_id"));
    QCOMPARE(ops.first().prefer,
             std::optional<QString>(QStringLiteral("resolution=merge-duplicates")));
    QCOMPARE(ops.first().body, std::optional<QByteArray>(*SupabaseManager::encodeRow(row)));
    QCOMPARE(ops.first().attempts, 0);

    // A replay that times out leaves the operation as it was.
    QCoro::waitFor(SyncOutbox::shared().drain());
    QCOMPARE(SyncOutbox::shared().ops(), ops);
}

void TestBackendReplay::droppedConnectionIsATransportFailure()
{
    m_fixture.proxy->setMode(FaultProxy::Mode::drop);
    const auto fetched = QCoro::waitFor(
        SupabaseManager::fetch<DBClient>(QStringLiteral("clients"), QStringLiteral("select=*")));
    QVERIFY(!fetched);
    QVERIFY(fetched.error().isTransport());
    const BackendStatus inserted = QCoro::waitFor(SupabaseManager::insert(
        QStringLiteral("clients"),
        DBClient::from(replayClient(QStringLiteral("Dropped")), BackendFixture::idOf(*m_user))));
    QVERIFY(inserted.error().isTransport());
    QCOMPARE(SyncOutbox::shared().ops().size(), 1);

    m_fixture.proxy->setMode(FaultProxy::Mode::forward);
    QCoro::waitFor(SyncOutbox::shared().drain());
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
    QCOMPARE(fetchClients().size(), 1);
}

// A server fault (a failing gateway) says nothing of the change: however many passes meet
// one, the change stays queued and uncounted, never dropped (a queued delete would be undone).
// After each fault the next passes send nothing, 1, 2, 4, ... up to 16 of them; signing out's
// send goes at once whatever the wait.
void TestBackendReplay::serverFaultsNeverDropAChange()
{
    const QUuid owner = BackendFixture::idOf(*m_user);
    const Client deleted = replayClient(QStringLiteral("Deleted offline"));
    QVERIFY(QCoro::waitFor(
        SupabaseManager::insert(QStringLiteral("clients"), DBClient::from(deleted, owner))));
    SyncOutbox& outbox = SyncOutbox::shared();
    outbox.append({QStringLiteral("PATCH"),
                   QStringLiteral("clients?id=eq.") + Uuid::toText(deleted.id),
                   QByteArray(R"({"deleted_at":"2025-03-01T10:00:00Z"})"), std::nullopt, 0});
    const Client behind = replayClient(QStringLiteral("Behind"));
    outbox.append({QStringLiteral("POST"), QStringLiteral("clients"),
                   *SupabaseManager::encodeRow(DBClient::from(behind, owner)), std::nullopt, 0});
    const QList<SyncOutbox::Op> queued = outbox.ops();

    m_fixture.proxy->setMode(FaultProxy::Mode::refuse);
    QList<int> sentAt;
    for (int pass = 1; pass <= 60; ++pass) {
        m_fixture.proxy->clearRequests();
        QCoro::waitFor(outbox.drain());
        if (!m_fixture.proxy->requests().isEmpty())
            sentAt.append(pass);
        QCOMPARE(outbox.ops(), queued);
    }
    QCOMPARE(sentAt, (QList<int>{1, 3, 6, 11, 20, 37, 54}));
    QCOMPARE(SyncOutbox(m_fixture.outboxPath()).ops(), queued);

    m_fixture.proxy->setMode(FaultProxy::Mode::forward);
    QVERIFY(outbox.faultWait() > 0);
    // The server heals: the first request it answers well (a store's read) ends the wait,
    // and the next pass sends.
    QVERIFY(!fetchClients().isEmpty());
    QCoro::waitFor(outbox.drain());
    QVERIFY(outbox.ops().isEmpty());
    const QList<DBClient> rows = fetchClients();
    QCOMPARE(rows.size(), 2);
    for (const DBClient& row : rows)
        QCOMPARE(row.deleted_at.has_value(), row.id == deleted.id);
}

// A change the server always fails on holds back, after a few tries, only its own row's
// changes: the others pass, the user is told once, and it is tried again at every pass, never
// dropped, until the server takes it.
void TestBackendReplay::changeTheServerAlwaysFailsHoldsOnlyItsRow()
{
    const QUuid owner = BackendFixture::idOf(*m_user);
    const Client failing = replayClient(QStringLiteral("Failing"));
    QVERIFY(QCoro::waitFor(
        SupabaseManager::insert(QStringLiteral("clients"), DBClient::from(failing, owner))));
    SyncOutbox& outbox = SyncOutbox::shared();
    QSignalSpy told(&outbox, &SyncOutbox::changesHeldForFaults);
    const QString failingPath = QStringLiteral("clients?id=eq.") + Uuid::toText(failing.id);
    outbox.append({QStringLiteral("PATCH"), failingPath, QByteArray(R"({"name":"Renamed"})"),
                   std::nullopt, 0});
    outbox.append({QStringLiteral("PATCH"), failingPath,
                   QByteArray(R"({"deleted_at":"2025-03-01T10:00:00Z"})"), std::nullopt, 0});
    // A change of another row that must go only after the failing row's.
    const Client dependent = replayClient(QStringLiteral("Dependent"));
    QVERIFY(QCoro::waitFor(
        SupabaseManager::insert(QStringLiteral("clients"), DBClient::from(dependent, owner))));
    outbox.append({QStringLiteral("DELETE"),
                   QStringLiteral("clients?id=eq.") + Uuid::toText(dependent.id), std::nullopt,
                   std::nullopt, 0, SyncOutbox::rowKey(u"clients", failing.id)});
    const QList<SyncOutbox::Op> heldBack = outbox.ops();
    QList<Client> others;
    for (int i = 0; i < 3; ++i) {
        others.append(replayClient(QStringLiteral("Other %1").arg(i)));
        outbox.append({QStringLiteral("POST"), QStringLiteral("clients"),
                       *SupabaseManager::encodeRow(DBClient::from(others.last(), owner)),
                       std::nullopt, 0});
    }
    const QByteArray failingTarget = "/rest/v1/" + failingPath.toLatin1();
    m_fixture.proxy->setFailing([failingTarget](const FaultProxy::Request& request) {
        return request.target.startsWith(failingTarget);
    });

    // The shell's passes: the queue, then the stores' reads.
    int passes = 0;
    for (; passes < 10 && outbox.ops().size() > heldBack.size(); ++passes) {
        QCoro::waitFor(outbox.drain());
        fetchClients();
    }
    QCOMPARE(passes, SyncOutbox::faultsBeforeHolding);
    QCOMPARE(outbox.ops(), heldBack);
    QCOMPARE(outbox.heldForFaults(), 1);
    QCOMPARE(told.size(), 1);
    QCOMPARE(SyncOutbox::heldForFaultsMessage(told.first().first().toInt()),
             QStringLiteral("1 change can't be sent yet: the server answers an error"));
    QCOMPARE(SyncOutbox::heldForFaultsMessage(2),
             QStringLiteral("2 changes can't be sent yet: the server answers an error"));
    QCOMPARE(fetchClients().size(), 5);

    // Still tried at every pass, never dropped, and told only once.
    for (int pass = 0; pass < 2 * SyncOutbox::maxAttempts; ++pass) {
        m_fixture.proxy->clearRequests();
        QCoro::waitFor(outbox.drain());
        fetchClients();
        QVERIFY(!m_fixture.proxy->requests().isEmpty());
        QCOMPARE(m_fixture.proxy->requests().first().target.left(failingTarget.size()),
                 failingTarget);
        QCOMPARE(outbox.ops(), heldBack);
    }
    QCOMPARE(told.size(), 1);
    QCOMPARE(SyncOutbox(m_fixture.outboxPath()).ops(), heldBack);

    // The server takes it at the next pass once it can.
    m_fixture.proxy->setFailing({});
    QCoro::waitFor(outbox.drain());
    QVERIFY(outbox.ops().isEmpty());
    QCOMPARE(outbox.heldForFaults(), 0);
    const QList<DBClient> rows = fetchClients();
    QCOMPARE(rows.size(), 4);
    for (const DBClient& row : rows)
        QCOMPARE(row.deleted_at.has_value(), row.id == failing.id);
}

// A change the server will refuse every time leaves the queue at its first refusal, is told
// with the record and the reason, and the changes behind it go in the same pass.
void TestBackendReplay::refusedForGoodLeavesAtOnceAndIsTold()
{
    const QUuid owner = BackendFixture::idOf(*m_user);
    const std::optional<TestUser> other = m_fixture.server.signUp(
        QStringLiteral("o%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128)),
        QStringLiteral("password-123"));
    QVERIFY(other);
    // Another account holds the id this computer's queued create uses.
    Client taken = replayClient(QStringLiteral("Acme Ltd"));
    SupabaseManager::setAccessToken(other->accessToken);
    QVERIFY(QCoro::waitFor(SupabaseManager::insert(
        QStringLiteral("clients"), DBClient::from(taken, QUuid::fromString(other->userId)))));
    SupabaseManager::setAccessToken(m_user->accessToken);
    const Client doomed = replayClient(QStringLiteral("Doomed"));
    QVERIFY(QCoro::waitFor(
        SupabaseManager::insert(QStringLiteral("clients"), DBClient::from(doomed, owner))));

    SyncOutbox& outbox = SyncOutbox::shared();
    QSignalSpy told(&outbox, &SyncOutbox::changeRefused);
    outbox.append({QStringLiteral("POST"), QStringLiteral("clients"),
                   *SupabaseManager::encodeRow(DBClient::from(taken, owner)), std::nullopt, 0});
    outbox.append({QStringLiteral("PATCH"),
                   QStringLiteral("clients?id=eq.") + Uuid::toText(taken.id),
                   QByteArray(R"({"name":"Acme Ltd, renamed"})"), std::nullopt, 0});
    outbox.append({QStringLiteral("PATCH"),
                   QStringLiteral("clients?id=eq.") + Uuid::toText(doomed.id),
                   *SupabaseManager::encodeRow(UnknownColumnRow{}), std::nullopt, 0});
    outbox.append({QStringLiteral("PATCH"),
                   QStringLiteral("clients?id=eq.") + Uuid::toText(doomed.id),
                   QByteArray(R"({"deleted_at":"2025-03-01T10:00:00Z"})"), std::nullopt, 0});
    const Client after = replayClient(QStringLiteral("After"));
    outbox.append({QStringLiteral("POST"), QStringLiteral("clients"),
                   *SupabaseManager::encodeRow(DBClient::from(after, owner)), std::nullopt, 0});

    QCoro::waitFor(outbox.drain());
    QVERIFY(outbox.ops().isEmpty());
    QVERIFY(SyncOutbox(m_fixture.outboxPath()).ops().isEmpty());
    QCOMPARE(told.size(), 2);
    const auto first = told.at(0).at(0).value<SyncOutbox::Refusal>();
    QCOMPARE(first.table, QStringLiteral("clients"));
    QCOMPARE(first.recordId, std::optional<QUuid>(taken.id));
    QCOMPARE(first.message, QStringLiteral("The client \u201CAcme Ltd\u201D could not be saved: "
                                           "another record already uses the same key."));
    const auto second = told.at(1).at(0).value<SyncOutbox::Refusal>();
    QCOMPARE(second.recordId, std::optional<QUuid>(doomed.id));
    QVERIFY(second.message.startsWith(QStringLiteral("The client could not be saved: ")));

    // The delete behind the refusals went: the doomed client is a tombstone, the later one
    // is there.
    const QList<DBClient> rows = fetchClients();
    QCOMPARE(rows.size(), 2);
    for (const DBClient& row : rows) {
        if (row.id == doomed.id)
            QVERIFY(row.deleted_at);
        else
            QCOMPARE(row.id, after.id);
    }
}

// An operation that can never go out (no HTTP status, but no network failure either) leaves
// the queue at once instead of holding it.
void TestBackendReplay::unsendableReplaysLeaveAtOnce_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("preferText"); // empty: none
    const QString patch = QStringLiteral("PATCH");
    const QString path = QStringLiteral("clients?id=eq.") + Uuid::toText(QUuid::createUuid());
    QTest::newRow("method that is no token")
        << QStringLiteral("PATCH clients HTTP/1.1\r\nX-Injected: 1\r\n\r\nPATCH") << path
        << QString();
    QTest::newRow("header value with a line break")
        << patch << path << QStringLiteral("return=minimal\r\nX-Injected: 1");
    QTest::newRow("path that forms no address")
        << patch << QStringLiteral("clients?id=eq.a b") << QString();
}

void TestBackendReplay::unsendableReplaysLeaveAtOnce()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, preferText);
    const std::optional<QString> prefer =
        preferText.isEmpty() ? std::nullopt : std::optional<QString>(preferText);
    const Client good = replayClient(QStringLiteral("Behind"));
    SyncOutbox& outbox = SyncOutbox::shared();
    QSignalSpy told(&outbox, &SyncOutbox::changeRefused);
    outbox.append({method, path, QByteArray("{}"), prefer, 3});
    outbox.append({QStringLiteral("POST"), QStringLiteral("clients"),
                   *SupabaseManager::encodeRow(DBClient::from(good, BackendFixture::idOf(*m_user))),
                   std::nullopt, 0});
    m_fixture.proxy->clearRequests();

    QCoro::waitFor(outbox.drain());
    QVERIFY(outbox.ops().isEmpty());
    QCOMPARE(told.size(), 1);
    QCOMPARE(fetchClients().size(), 1);
    const QList<FaultProxy::Request> sent = m_fixture.proxy->requests();
    QCOMPARE(sent.size(), 2); // the insert and the read of the client table
    for (const FaultProxy::Request& request : sent)
        QVERIFY(!request.has("X-Injected"));

    // Such a write is refused at once, not queued.
    const BackendStatus direct =
        QCoro::waitFor(SupabaseManager::durableMutate(method, path, QByteArray("{}"), prefer));
    QCOMPARE(direct.error().kind, BackendError::Kind::requestFailed);
    QVERIFY(outbox.ops().isEmpty());
}

// Without the session (after an offline launch, before the renewal) a write is not sent as
// the anonymous caller, whose write reaches no row: it waits in the queue.
void TestBackendReplay::writeWithoutSessionWaitsInTheQueue()
{
    const QUuid owner = BackendFixture::idOf(*m_user);
    const Client kept = replayClient(QStringLiteral("Kept"));
    QVERIFY(QCoro::waitFor(
        SupabaseManager::insert(QStringLiteral("clients"), DBClient::from(kept, owner))));
    const Client made = replayClient(QStringLiteral("Made"));
    SupabaseManager::setAccessToken(std::nullopt);
    m_fixture.proxy->clearRequests();
    QVERIFY(!QCoro::waitFor(SupabaseManager::softDelete(QStringLiteral("clients"), kept.id)));
    QVERIFY(!QCoro::waitFor(
        SupabaseManager::insert(QStringLiteral("clients"), DBClient::from(made, owner))));
    QVERIFY(!QCoro::waitFor(SupabaseManager::insertBatch(
        QStringLiteral("clients"), QList<DBClient>{DBClient::from(made, owner)})));
    QVERIFY(m_fixture.proxy->requests().isEmpty());
    QCOMPARE(SyncOutbox::shared().ops().size(), 2);

    SupabaseManager::setAccessToken(m_user->accessToken);
    QCoro::waitFor(SyncOutbox::shared().drain());
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
    const QList<DBClient> rows = fetchClients();
    QCOMPARE(rows.size(), 2);
    for (const DBClient& row : rows)
        QCOMPARE(row.deleted_at.has_value(), row.id == kept.id);
}

// A 2xx that changed no row is no delivery: the write waits in the queue, and in the queue it
// is counted without holding back the changes of other rows.
void TestBackendReplay::writeThatReachedNoRowIsNotDelivered_data()
{
    QTest::addColumn<QString>("whose"); // "none": no such row; "other": another account's
    QTest::addColumn<bool>("tombstone");
    QTest::newRow("update of a row not there") << QStringLiteral("none") << false;
    QTest::newRow("delete of a row not there") << QStringLiteral("none") << true;
    QTest::newRow("update of another account's row") << QStringLiteral("other") << false;
}

void TestBackendReplay::writeThatReachedNoRowIsNotDelivered()
{
    QFETCH(QString, whose);
    QFETCH(bool, tombstone);
    Client client = replayClient(QStringLiteral("Elsewhere"));
    if (whose == QStringLiteral("other")) {
        const std::optional<TestUser> other = m_fixture.server.signUp(
            QStringLiteral("o%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128)),
            QStringLiteral("password-123"));
        QVERIFY(other);
        SupabaseManager::setAccessToken(other->accessToken);
        QVERIFY(QCoro::waitFor(SupabaseManager::insert(
            QStringLiteral("clients"), DBClient::from(client, QUuid::fromString(other->userId)))));
        SupabaseManager::setAccessToken(m_user->accessToken);
    }
    const QUuid owner = BackendFixture::idOf(*m_user);
    client.name = QStringLiteral("Renamed");
    const BackendStatus status =
        tombstone
            ? QCoro::waitFor(SupabaseManager::softDelete(QStringLiteral("clients"), client.id))
            : QCoro::waitFor(SupabaseManager::update(QStringLiteral("clients"), client.id,
                                                     DBClient::from(client, owner)));
    QVERIFY(!status);
    QCOMPARE(SyncOutbox::shared().ops().size(), 1);

    const Client other = replayClient(QStringLiteral("Other row"));
    SyncOutbox::shared().append({QStringLiteral("POST"), QStringLiteral("clients"),
                                 *SupabaseManager::encodeRow(DBClient::from(other, owner)),
                                 std::nullopt, 0});
    QCoro::waitFor(SyncOutbox::shared().drain());
    const QList<SyncOutbox::Op> left = SyncOutbox::shared().ops();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().attempts, 1);
    QCOMPARE(fetchClients().size(), 1);
    QCOMPARE(fetchClients().first().id, other.id);

    // An update goes after its tries (the merge sends the record again); a delete waits for
    // its row, which another computer may send again.
    for (int pass = 1; pass < SyncOutbox::maxAttempts; ++pass)
        QCoro::waitFor(SyncOutbox::shared().drain());
    QCOMPARE(SyncOutbox::shared().ops().size(), tombstone ? 1 : 0);
}

// A gateway's refusal of a tombstone is tried again; the row is never removed outright, so no
// other computer can send it back as a record it never heard was deleted.
void TestBackendReplay::refusedTombstoneIsRetriedNeverRemoved()
{
    const Client client = replayClient(QStringLiteral("Deleted once"));
    QVERIFY(QCoro::waitFor(SupabaseManager::insert(
        QStringLiteral("clients"), DBClient::from(client, BackendFixture::idOf(*m_user)))));
    m_fixture.proxy->setMode(FaultProxy::Mode::refuse);
    QVERIFY(!QCoro::waitFor(SupabaseManager::softDelete(QStringLiteral("clients"), client.id)));
    for (const FaultProxy::Request& request : m_fixture.proxy->requests())
        QVERIFY(request.method != "DELETE");
    QCOMPARE(SyncOutbox::shared().ops().size(), 1);
    m_fixture.proxy->setMode(FaultProxy::Mode::forward);
    QCOMPARE(fetchClients().size(), 1);
    QVERIFY(!fetchClients().first().deleted_at);

    QCoro::waitFor(SyncOutbox::shared().drain());
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
    QCOMPARE(fetchClients().size(), 1);
    QVERIFY(fetchClients().first().deleted_at);
}

void TestBackendReplay::refusalForWantOfSessionIsNotCounted()
{
    SyncOutbox& outbox = SyncOutbox::shared();
    outbox.append({QStringLiteral("POST"), QStringLiteral("clients"),
                   *SupabaseManager::encodeRow(DBClient::from(replayClient(QStringLiteral("Later")),
                                                              BackendFixture::idOf(*m_user))),
                   std::nullopt, 0});
    // An expired or foreign token is refused with 401: not the operation's fault.
    SupabaseManager::setAccessToken(QStringLiteral("expired.or.bad"));
    QCoro::waitFor(outbox.drain());
    QCOMPARE(outbox.ops().size(), 1);
    QCOMPARE(outbox.ops().first().attempts, 0);

    // No token at all: nothing is sent.
    SupabaseManager::setAccessToken(std::nullopt);
    m_fixture.proxy->clearRequests();
    QCoro::waitFor(outbox.drain());
    QVERIFY(m_fixture.proxy->requests().isEmpty());
    QCOMPARE(outbox.ops().first().attempts, 0);

    SupabaseManager::setAccessToken(m_user->accessToken);
    QCoro::waitFor(outbox.drain());
    QVERIFY(outbox.ops().isEmpty());
}

void TestBackendReplay::queueClearedWhileReplaying()
{
    SupabaseManager::setTransferTimeoutForTesting(500);
    SyncOutbox& outbox = SyncOutbox::shared();
    outbox.append({QStringLiteral("PATCH"), QStringLiteral("clients?id=eq.X"),
                   *SupabaseManager::encodeRow(UnknownColumnRow{}), std::nullopt, 0});
    m_fixture.proxy->setMode(FaultProxy::Mode::stall);
    QCoro::Task<> pass = outbox.drain();
    QVERIFY(outbox.isDraining());
    // A second pass does not start while one runs.
    QCoro::waitFor(outbox.drain());
    outbox.clear(); // signed out meanwhile
    outbox.append(
        {QStringLiteral("POST"), QStringLiteral("clients"), QByteArray("{}"), std::nullopt, 0});
    QCoro::waitFor(pass);
    // The pass touched only the operation it sent, which is gone.
    QCOMPARE(outbox.ops().size(), 1);
    QCOMPARE(outbox.ops().first().path, QStringLiteral("clients"));
    QCOMPARE(outbox.ops().first().attempts, 0);
}

// A create whose reply was lost is refused as a duplicate when it is replayed. Only a row with
// the same id that this user already holds means it arrived; any other refusal is counted.
void TestBackendReplay::replayedInsertOfStoredRow_data()
{
    QTest::addColumn<QString>("stored"); // who holds the row with the same id or key
    QTest::addColumn<bool>("delivered");
    QTest::newRow("same id, this user") << QStringLiteral("self") << true;
    QTest::newRow("same id, another account") << QStringLiteral("other") << false;
    QTest::newRow("same other unique key, this user") << QStringLiteral("key") << false;
}

void TestBackendReplay::replayedInsertOfStoredRow()
{
    QFETCH(QString, stored);
    QFETCH(bool, delivered);
    const QString owner = m_user->userId;
    const auto clientRow = [](const QString& userId, const QUuid& id) {
        Client client = replayClient(QStringLiteral("Sent once"));
        client.id = id;
        return *SupabaseManager::encodeRow(DBClient::from(client, QUuid::fromString(userId)));
    };
    const auto bankRow = [&owner](const QUuid& id) {
        return QStringLiteral(R"({"id":"%1","user_id":"%2","tx_key":"k-1","date":"2025-03-01",)"
                              R"("amount":12.5})")
            .arg(Uuid::toText(id), owner)
            .toUtf8();
    };
    const QUuid id = QUuid::createUuid();
    QString table = QStringLiteral("clients");
    QByteArray replayed = clientRow(owner, id);
    QByteArray existing = replayed;
    if (stored == QStringLiteral("other")) {
        const std::optional<TestUser> other = m_fixture.server.signUp(
            QStringLiteral("o%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128)),
            QStringLiteral("password-123"));
        QVERIFY(other);
        SupabaseManager::setAccessToken(other->accessToken);
        existing = clientRow(other->userId, id);
    } else if (stored == QStringLiteral("key")) {
        table = QStringLiteral("bank_transactions");
        replayed = bankRow(id);
        existing = bankRow(QUuid::createUuid());
    }
    QVERIFY(QCoro::waitFor(
        SupabaseManager::rawMutate(QStringLiteral("POST"), table, existing, std::nullopt)));
    SupabaseManager::setAccessToken(m_user->accessToken);

    SyncOutbox& outbox = SyncOutbox::shared();
    outbox.append({QStringLiteral("POST"), table, replayed, std::nullopt, 0});
    Client after = replayClient(QStringLiteral("After"));
    outbox.append(
        {QStringLiteral("POST"), QStringLiteral("clients"),
         *SupabaseManager::encodeRow(DBClient::from(after, BackendFixture::idOf(*m_user))),
         std::nullopt, 0});
    QSignalSpy told(&outbox, &SyncOutbox::changeRefused);
    QCoro::waitFor(outbox.drain());
    const qsizetype mine = stored == QStringLiteral("self") ? 1 : 0;
    // Done, or refused for good and told; either way the change behind it went out in the
    // same pass.
    QVERIFY(outbox.ops().isEmpty());
    QCOMPARE(fetchClients().size(), mine + 1);
    QCOMPARE(told.size(), delivered ? 0 : 1);
}

// A Documents folder restored from an older copy replays its queue: a whole-row update goes
// only onto a row no newer than the update's own change time. A newer row stays, and the update
// ends as delivered rather than waiting for ever.
void TestBackendReplay::replayedUpdateOfAnOlderCopy_data()
{
    QTest::addColumn<qint64>("serverLater"); // seconds the server's row is later than the update
    QTest::addColumn<bool>("applied");
    QTest::newRow("the server's row is newer") << qint64{60} << false;
    QTest::newRow("the server's row is older") << qint64{-60} << true;
    QTest::newRow("the update arrived already") << qint64{0} << true;
}

void TestBackendReplay::replayedUpdateOfAnOlderCopy()
{
    QFETCH(qint64, serverLater);
    QFETCH(bool, applied);
    const QUuid owner = BackendFixture::idOf(*m_user);
    Client old = replayClient(QStringLiteral("Old copy"));
    Client stored = old;
    stored.name = QStringLiteral("Server copy");
    stored.updatedAt = Date::fromUnixSeconds(1740824130 + serverLater);
    QVERIFY(QCoro::waitFor(
        SupabaseManager::insert(QStringLiteral("clients"), DBClient::from(stored, owner))));

    SyncOutbox& outbox = SyncOutbox::shared();
    QSignalSpy told(&outbox, &SyncOutbox::changeRefused);
    outbox.append({QStringLiteral("PATCH"), QStringLiteral("clients?id=eq.") + Uuid::toText(old.id),
                   *SupabaseManager::encodeRow(DBClient::from(old, owner)), std::nullopt, 0});
    m_fixture.proxy->clearRequests();
    QCoro::waitFor(outbox.drain());
    QVERIFY(outbox.ops().isEmpty());
    // An update a newer change outdated is told, once.
    QCOMPARE(told.size(), applied ? 0 : 1);
    if (!applied) {
        const auto refusal = told.first().first().value<SyncOutbox::Refusal>();
        QCOMPARE(refusal.message, QStringLiteral("Your change to \u201COld copy\u201D was replaced "
                                                 "by a newer change from another computer."));
        QCOMPARE(refusal.recordId, std::optional(old.id));
        outbox.append({QStringLiteral("PATCH"),
                       QStringLiteral("clients?id=eq.") + Uuid::toText(old.id),
                       *SupabaseManager::encodeRow(DBClient::from(old, owner)), std::nullopt, 0});
        QCoro::waitFor(outbox.drain());
        QVERIFY(outbox.ops().isEmpty());
        QCOMPARE(told.size(), 1);
    }
    const QList<DBClient> rows = fetchClients();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().name, applied ? old.name : stored.name);
    QVERIFY(!m_fixture.proxy->requests().isEmpty());
    QVERIFY(m_fixture.proxy->requests().first().target.contains("&updated_at=lte."));
}

// A write still on its way at quit is queued, and its reply may still come: the next start
// sends it a second time, and each kind ends as delivered, changing nothing and telling nothing.
void TestBackendReplay::writesAnsweredAfterQuitEndAsDelivered_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("create") << QStringLiteral("create");
    QTest::newRow("update") << QStringLiteral("update");
    QTest::newRow("delete") << QStringLiteral("delete");
}

void TestBackendReplay::writesAnsweredAfterQuitEndAsDelivered()
{
    QFETCH(QString, kind);
    const QUuid owner = BackendFixture::idOf(*m_user);
    Client client = replayClient(QStringLiteral("Sent twice"));
    const QString path = QStringLiteral("clients?id=eq.") + Uuid::toText(client.id);
    SyncOutbox::Op op{QStringLiteral("POST"), QStringLiteral("clients"),
                      *SupabaseManager::encodeRow(DBClient::from(client, owner)), std::nullopt, 0};
    if (kind != QStringLiteral("create")) {
        QVERIFY(
            QCoro::waitFor(SupabaseManager::rawMutate(op.method, op.path, op.body, std::nullopt)));
        client.name = QStringLiteral("Sent twice, renamed");
        client.updatedAt = Date::fromUnixSeconds(1740824190);
        op = {QStringLiteral("PATCH"), path,
              *SupabaseManager::encodeRow(DBClient::from(client, owner)), std::nullopt, 0};
        if (kind == QStringLiteral("delete"))
            op.body = QByteArray(R"({"deleted_at":"2025-03-01T10:20:00Z"})");
    }
    QVERIFY(QCoro::waitFor(SupabaseManager::rawMutate(op.method, op.path, op.body, std::nullopt)));
    const QList<DBClient> before = fetchClients();

    SyncOutbox& outbox = SyncOutbox::shared();
    QSignalSpy told(&outbox, &SyncOutbox::changeRefused);
    outbox.append(op);
    QCoro::waitFor(outbox.drain());
    QVERIFY(outbox.ops().isEmpty());
    QCOMPARE(told.size(), 0);
    const QList<DBClient> after = fetchClients();
    QCOMPARE(after.size(), 1);
    QCOMPARE(*SupabaseManager::encodeRow(after.first()),
             *SupabaseManager::encodeRow(before.first()));
}

// The numbering call of an invoice made offline, queued at quit and answered too: sent again,
// it makes no second invoice and takes no second number.
void TestBackendReplay::invoiceCreationAnsweredAfterQuitIsMadeOnce()
{
    const QString id = Uuid::toText(QUuid::createUuid());
    const QJsonObject line{{QStringLiteral("id"), Uuid::toText(QUuid::createUuid())},
                           {QStringLiteral("description"), QStringLiteral("Work")},
                           {QStringLiteral("amount"), 250}};
    const QJsonObject payload{{QStringLiteral("p_invoice_id"), id},
                              {QStringLiteral("p_requested_invoice_number"), 7},
                              {QStringLiteral("p_client_name"), QStringLiteral("Acme")},
                              {QStringLiteral("p_line_items"), QJsonArray{line}},
                              {QStringLiteral("p_status"), QStringLiteral("Draft")},
                              {QStringLiteral("p_date"), QStringLiteral("2025-03-01T10:15:30Z")},
                              {QStringLiteral("p_payment_terms"), QStringLiteral("Net 30")}};
    const SyncOutbox::Op op{QStringLiteral("POST"), QStringLiteral("rpc/create_workloom_invoice"),
                            QJsonDocument(payload).toJson(QJsonDocument::Compact), std::nullopt, 0};
    QVERIFY(QCoro::waitFor(SupabaseManager::rawMutate(op.method, op.path, op.body, std::nullopt)));
    const auto numbers = [] {
        const auto rows = QCoro::waitFor(SupabaseManager::fetch<DBInvoice>(
            QStringLiteral("invoices"), QStringLiteral("select=*")));
        QList<int> out;
        for (const DBInvoice& row : rows ? *rows : QList<DBInvoice>{})
            out.append(row.invoice_number);
        return out;
    };
    QCOMPARE(numbers(), QList<int>{7});

    SyncOutbox& outbox = SyncOutbox::shared();
    QSignalSpy told(&outbox, &SyncOutbox::changeRefused);
    outbox.append(op);
    QCoro::waitFor(outbox.drain());
    QVERIFY(outbox.ops().isEmpty());
    QCOMPARE(told.size(), 0);
    QCOMPARE(numbers(), QList<int>{7});
}

WORKLOOM_TEST_GUILESS_MAIN(TestBackendReplay)
#include "tst_backend_replay.moc"
