// The request layer and the typed table operations against the local server: headers, the
// status rule, filters, soft deletes, storage and account deletion.
#include "BackendFixture.h"
#include "TestMain.h"
#include "backend/SupabaseModels.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QScopeGuard>
#include <QUrl>

namespace {

// A row the server refuses: a column no table has.
struct BogusRow
{
    // Reads nothing from the reader; only what encode writes matters to refusalsAreNotQueued, the
    // test that sends this row.
    static BogusRow decode(JsonReader&) { return {}; }
    void encode(JsonWriter& out) const { out.setInteger(u"no_such_column", 1); }
};

// Each call draws a new random id, so two clients made here do not collide even when they share a
// name. The time is fixed and falls on a whole second (1740824130 is 2025-03-01 10:15:30 UTC),
// which lets a test compare it exactly after the trip through the server.
Client makeClient(const QString& name)
{
    Client client;
    client.id = QUuid::createUuid();
    client.name = name;
    client.contactName = QStringLiteral("Ann");
    client.email = QStringLiteral("ann@example.com");
    client.updatedAt = Date::fromUnixSeconds(1740824130);
    return client;
}

} // namespace

// Qt Test runs the private slots in declaration order, calls init before each one, and pairs
// wholeBodies with the rows from wholeBodies_data. Because the Q_OBJECT class is declared in a
// .cpp file, the generated .moc has to be included at the end.
class TestBackendRequests final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void headerRules();
    void authCallsSendNoSessionHeaders();
    void typedOperationsRoundTrip();
    void filtersWithUpperCaseIds();
    void refusalsAreNotQueued();
    void softDeleteAndHardDeleteFallback();
    void storageRoundTrip();
    void wholeBodies_data();
    void wholeBodies();
    void keyOrderReadSkipsNothing();
    void twoUsersKeptApart();
    void accountDeletion();

private:
    // One server and one proxy serve the whole class. Rows written by one test are not cleared by
    // init, so tests that count rows first sign in a new user, who sees only rows of their own.
    BackendFixture m_fixture;
};

// If this check fails, Qt Test skips the test functions, so none of them has to cope with a server
// that did not start.
void TestBackendRequests::initTestCase()
{
    QVERIFY(m_fixture.start());
}

// The access token and the outbox are process-wide state, and the proxy's record outlives each
// test. Without this reset, a token left by one test would authorise the next, and checks for an
// empty queue or an exact number of requests would count older entries.
void TestBackendRequests::init()
{
    m_fixture.proxy->clearRequests();
    SupabaseManager::setAccessToken(std::nullopt);
    SyncOutbox::shared().clear();
}

void TestBackendRequests::headerRules()
{
    // Returns a copy, so the request stays usable after the proxy records more. At least one
    // request must have been recorded, as constLast needs a non-empty list.
    const auto lastRequest = [this] {
        return m_fixture.proxy->requests().constLast();
    };

    // No write goes out without a session's token: the anonymous key's would reach no row.
    m_fixture.proxy->clearRequests();
    // Two different states: no token at all, and a token that is present but empty. Both must be
    // refused in the same way.
    for (const std::optional<QString>& token :
         {std::optional<QString>(), std::optional(QString())}) {
        SupabaseManager::setAccessToken(token);
        const BackendStatus refused = QCoro::waitFor(SupabaseManager::rawMutate(
            QStringLiteral("POST"), QStringLiteral("projects"), QByteArray("{}"), std::nullopt));
        QCOMPARE(refused.error().kind, BackendError::Kind::authFailed);
    }
    // The proxy saw neither attempt, so the refusal is made on the client before anything is sent.
    QVERIFY(m_fixture.proxy->requests().isEmpty());

    SupabaseManager::setAccessToken(QStringLiteral("abc.def.ghi"));
    // The answer is ignored; the checks that follow are on the headers the proxy recorded.
    QCoro::waitFor(SupabaseManager::rawMutate(QStringLiteral("POST"), QStringLiteral("projects"),
                                              QByteArray("{}"), std::nullopt));
    FaultProxy::Request request = lastRequest();
    // values gives every occurrence of a header, so comparing with a one-element list also fails
    // if the header was sent twice.
    QCOMPARE(request.values("apikey"), QList<QByteArray>{m_fixture.server.anonKey().toUtf8()});
    QCOMPARE(request.values("Content-Type"), QList<QByteArray>{"application/json"});
    // With no Prefer value passed in, the write falls back to asking for no row in return.
    QCOMPARE(request.values("Prefer"), QList<QByteArray>{"return=minimal"});

    // Setting the token again keeps the Authorization check below independent of whatever the
    // previous call left in the shared state.
    SupabaseManager::setAccessToken(QStringLiteral("abc.def.ghi"));
    QCoro::waitFor(SupabaseManager::rawMutate(QStringLiteral("POST"), QStringLiteral("projects"),
                                              QByteArray("{}"),
                                              QStringLiteral("resolution=merge-duplicates")));
    request = lastRequest();
    // A Prefer value given by the caller replaces the default; it is not added to return=minimal.
    QCOMPARE(request.values("Prefer"), QList<QByteArray>{"resolution=merge-duplicates"});
    QCOMPARE(request.values("Authorization"), QList<QByteArray>{"Bearer abc.def.ghi"});
    QCOMPARE(request.target, QByteArray("/rest/v1/projects"));
}

void TestBackendRequests::authCallsSendNoSessionHeaders()
{
    // Signing in through the fixture leaves this user's token set in SupabaseManager. The sign-in
    // below is therefore made with a session in place, and its request must still carry no
    // Authorization header.
    const std::optional<TestUser> user = m_fixture.signInNewUser();
    QVERIFY(user);
    const BackendResult<AuthResponse> signedIn =
        QCoro::waitFor(SupabaseManager::signIn(user->email, user->password));
    QVERIFY(signedIn);
    QVERIFY(signedIn->hasUsableAccessToken());
    QCOMPARE(signedIn->user.id, BackendFixture::idOf(*user));
    const FaultProxy::Request request = m_fixture.proxy->requests().constLast();
    QCOMPARE(request.target, QByteArray("/auth/v1/token?grant_type=password"));
    QVERIFY(!request.has("Authorization"));
    QVERIFY(!request.has("Prefer"));
    QCOMPARE(request.values("apikey"), QList<QByteArray>{m_fixture.server.anonKey().toUtf8()});

    const BackendResult<AuthResponse> wrong =
        QCoro::waitFor(SupabaseManager::signIn(user->email, QStringLiteral("not-the-password")));
    QVERIFY(!wrong);
    // A wrong password gives the same error kind as a write without a token, so only the message
    // tells the two apart.
    QCOMPARE(wrong.error().kind, BackendError::Kind::authFailed);
    // The whole body, braces included.
    QVERIFY(wrong.error().message.startsWith(u'{'));
    QVERIFY(wrong.error().message.contains(QStringLiteral("Invalid login credentials")));

    const BackendResult<AuthResponse> refreshed =
        QCoro::waitFor(SupabaseManager::refreshToken(signedIn->refresh_token.value_or(QString())));
    QVERIFY(refreshed);
    QVERIFY(refreshed->refresh_token);
    // Refresh tokens rotate: each successful refresh hands back a different one, so a caller has
    // to store the new token in place of the old.
    QVERIFY(*refreshed->refresh_token != *signedIn->refresh_token);
    const BackendResult<AuthResponse> dead =
        QCoro::waitFor(SupabaseManager::refreshToken(QStringLiteral("no-such-token")));
    // The whole error is compared, so the text is fixed here too. Unlike a failed sign-in, a
    // rejected refresh does not pass the server's body on.
    QCOMPARE(dead.error(), BackendError::authFailed(QStringLiteral("Token refresh rejected")));
}

void TestBackendRequests::typedOperationsRoundTrip()
{
    const std::optional<TestUser> user = m_fixture.signInNewUser();
    QVERIFY(user);
    const QUuid owner = BackendFixture::idOf(*user);

    // The accented letter and the ampersand check that names survive JSON encoding and UTF-8 in
    // both directions.
    Client client = makeClient(QStringLiteral("Zoë & Co"));
    QVERIFY(QCoro::waitFor(
        SupabaseManager::insert(QStringLiteral("clients"), DBClient::from(client, owner))));
    QCOMPARE(m_fixture.proxy->requests().constLast().target, QByteArray("/rest/v1/clients"));

    client.name = QStringLiteral("Zoë & Co Ltd");
    QVERIFY(QCoro::waitFor(SupabaseManager::update(QStringLiteral("clients"), client.id,
                                                   DBClient::from(client, owner))));
    const FaultProxy::Request patch = m_fixture.proxy->requests().constLast();
    QCOMPARE(patch.method, QByteArray("PATCH"));
    // The id filter limits the PATCH to a single row; the table name alone would address every row
    // the user may change.
    QCOMPARE(patch.target, "/rest/v1/clients?id=eq." + Uuid::toText(client.id).toLatin1());
    // An update asks for its row back: an empty answer would show it reached none.
    QCOMPARE(patch.values("Prefer"), QList<QByteArray>{"return=representation"});

    const auto clients = QCoro::waitFor(
        SupabaseManager::fetch<DBClient>(QStringLiteral("clients"), QStringLiteral("select=*")));
    // The message may be evaluated even when the check passes, so error() is read only if the
    // fetch failed.
    QVERIFY2(clients, qPrintable(clients ? QString() : clients.error().message));
    // One row after an insert and an update shows that the update changed the row in place and
    // that no other user's clients are visible.
    QCOMPARE(clients->size(), 1);
    QCOMPARE(clients->first().toModel().name, QStringLiteral("Zoë & Co Ltd"));
    QCOMPARE(clients->first().toModel().updatedAt, client.updatedAt);

    // An empty batch sends nothing.
    const qsizetype before = m_fixture.proxy->requests().size();
    QVERIFY(QCoro::waitFor(
        SupabaseManager::insertBatch(QStringLiteral("projects"), QList<DBProject>{})));
    // The batch succeeds without a request, so callers need no check of their own for an empty
    // list.
    QCOMPARE(m_fixture.proxy->requests().size(), before);
    const QList<DBProject> projects{
        DBProject::from({QUuid::createUuid(), QStringLiteral("A"), {}}, owner),
        DBProject::from({QUuid::createUuid(), QStringLiteral("B"), {}}, owner)};
    QVERIFY(QCoro::waitFor(SupabaseManager::insertBatch(QStringLiteral("projects"), projects)));
    const auto fetchedProjects = QCoro::waitFor(SupabaseManager::fetch<DBProject>(
        QStringLiteral("projects"), QStringLiteral("select=*&order=name.desc")));
    QVERIFY(fetchedProjects);
    QCOMPARE(fetchedProjects->size(), 2);
    // The rows went in as A, then B. Getting B first shows that the order clause in the query text
    // reached the server.
    QCOMPARE(fetchedProjects->first().name, QStringLiteral("B"));

    // Rows that leave different optionals out still go in as one batch.
    FreelanceTask described{};
    // PostgREST refuses a bulk insert whose objects have different sets of keys. This task has a
    // description and a due date and the next one has neither, so the batch works only if both
    // rows are written with matching keys.
    described.id = QUuid::createUuid();
    described.title = QStringLiteral("Described");
    described.description = QStringLiteral("With notes");
    described.dueDate = Date::fromUnixSeconds(1740824000);
    FreelanceTask bare{};
    bare.id = QUuid::createUuid();
    bare.title = QStringLiteral("Bare");
    QVERIFY(QCoro::waitFor(SupabaseManager::insertBatch(
        QStringLiteral("tasks"),
        QList<DBTask>{DBTask::from(described, owner), DBTask::from(bare, owner)})));
    const auto fetchedTasks = QCoro::waitFor(SupabaseManager::fetch<DBTask>(
        QStringLiteral("tasks"), QStringLiteral("select=*&order=title.asc")));
    QVERIFY(fetchedTasks);
    QCOMPARE(fetchedTasks->size(), 2);
    // Ascending titles put Bare before Described, so index 0 is the task without a description. It
    // has to come back as absent, not as an empty text.
    QVERIFY(!fetchedTasks->at(0).description);
    QCOMPARE(fetchedTasks->at(1).description, std::optional<QString>(QStringLiteral("With notes")));

    // Upserting the same conversation twice merges into one row.
    WrenConversation conversation{QUuid::createUuid(),
                                  QStringLiteral("Quarter plan"),
                                  {},
                                  Date::fromUnixSeconds(1740824130),
                                  Date::fromUnixSeconds(1740824000),
                                  Date::fromUnixSeconds(1740824130)};
    for (const QString& summary :
         {QStringLiteral("Quarter plan"), QStringLiteral("Quarter plan v2")}) {
        // The id stays the same in both passes and only the summary changes, so the second upsert
        // conflicts on id and must overwrite the first.
        conversation.summary = summary;
        QVERIFY(QCoro::waitFor(SupabaseManager::upsert(
            QStringLiteral("wren_conversations"),
            DBWrenConversation::fromConversation(conversation, owner), QStringLiteral("id"))));
    }
    QCOMPARE(m_fixture.proxy->requests().constLast().values("Prefer"),
             QList<QByteArray>{"resolution=merge-duplicates"});
    const auto conversations = QCoro::waitFor(SupabaseManager::fetch<DBWrenConversation>(
        QStringLiteral("wren_conversations"),
        QStringLiteral("select=*&order=timestamp.desc&limit=100")));
    QVERIFY(conversations);
    QCOMPARE(conversations->size(), 1);
    QCOMPARE(conversations->first().summary, QStringLiteral("Quarter plan v2"));

    // An insert that ignores a duplicate leaves the existing row as it was.
    for (const QString& summary : {QStringLiteral("Ignored"), QStringLiteral("Ignored again")}) {
        // The id already exists from the upserts above, so neither pass writes anything, yet both
        // must report success. The stored summary therefore stays Quarter plan v2.
        conversation.summary = summary;
        QVERIFY(QCoro::waitFor(SupabaseManager::insertIgnoringDuplicate(
            QStringLiteral("wren_conversations"),
            DBWrenConversation::fromConversation(conversation, owner), QStringLiteral("id"))));
    }
    QCOMPARE(m_fixture.proxy->requests().constLast().values("Prefer"),
             QList<QByteArray>{"resolution=ignore-duplicates,return=minimal"});
    const auto unchanged = QCoro::waitFor(SupabaseManager::fetch<DBWrenConversation>(
        QStringLiteral("wren_conversations"), QStringLiteral("select=*")));
    QVERIFY(unchanged);
    QCOMPARE(unchanged->size(), 1);
    QCOMPARE(unchanged->first().summary, QStringLiteral("Quarter plan v2"));

    const auto none = QCoro::waitFor(
        SupabaseManager::fetch<DBExpense>(QStringLiteral("expenses"), QStringLiteral("select=*")));
    QVERIFY(none);
    // A table without rows for this user is a successful read with an empty list, not an error.
    QVERIFY(none->isEmpty());
    // Every write above was delivered, so none may have left an operation behind for a later
    // retry.
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
}

void TestBackendRequests::filtersWithUpperCaseIds()
{
    const std::optional<TestUser> user = m_fixture.signInNewUser();
    QVERIFY(user);
    const Client client = makeClient(QStringLiteral("Filter"));
    QVERIFY(QCoro::waitFor(SupabaseManager::insert(
        QStringLiteral("clients"), DBClient::from(client, BackendFixture::idOf(*user)))));
    // The filter is passed as plain query text, so the caller writes the id in its text form and
    // the server must match it to the stored row. The check on the result compares QUuid values,
    // which do not depend on letter case.
    const auto rows = QCoro::waitFor(SupabaseManager::fetch<DBClient>(
        QStringLiteral("clients"), QStringLiteral("select=*&id=eq.") + Uuid::toText(client.id)));
    QVERIFY(rows);
    QCOMPARE(rows->size(), 1);
    QCOMPARE(rows->first().id, client.id);
}

void TestBackendRequests::refusalsAreNotQueued()
{
    const std::optional<TestUser> user = m_fixture.signInNewUser();
    QVERIFY(user);
    const Client client = makeClient(QStringLiteral("Twice"));
    // The same row is sent twice, so the second insert collides on the id and on nothing else the
    // test has changed.
    const DBClient row = DBClient::from(client, BackendFixture::idOf(*user));
    QVERIFY(QCoro::waitFor(SupabaseManager::insert(QStringLiteral("clients"), row)));
    // 409 for the duplicate id, 400 for an unknown column: refused, never queued.
    const BackendStatus duplicate =
        QCoro::waitFor(SupabaseManager::insert(QStringLiteral("clients"), row));
    QCOMPARE(duplicate.error().kind, BackendError::Kind::requestFailed);
    const BackendStatus bogus =
        QCoro::waitFor(SupabaseManager::update(QStringLiteral("clients"), client.id, BogusRow{}));
    // The target row exists and belongs to this user, which leaves the unknown column as the
    // reason for the refusal.
    QCOMPARE(bogus.error().kind, BackendError::Kind::requestFailed);
    // Sending a refused write again would only be refused again, so it is reported to the caller
    // and kept out of the queue.
    QVERIFY(SyncOutbox::shared().ops().isEmpty());

    // A token that is present but not valid does reach the server, and the read fails as
    // requestFailed. That differs from a write without a token, which headerRules shows failing as
    // authFailed.
    SupabaseManager::setAccessToken(QStringLiteral("not.a.token"));
    const auto unauthorised = QCoro::waitFor(
        SupabaseManager::fetch<DBClient>(QStringLiteral("clients"), QStringLiteral("select=*")));
    QCOMPARE(unauthorised.error().kind, BackendError::Kind::requestFailed);
}

void TestBackendRequests::softDeleteAndHardDeleteFallback()
{
    const std::optional<TestUser> user = m_fixture.signInNewUser();
    QVERIFY(user);
    const QUuid owner = BackendFixture::idOf(*user);
    const Client client = makeClient(QStringLiteral("Gone"));
    QVERIFY(QCoro::waitFor(
        SupabaseManager::insert(QStringLiteral("clients"), DBClient::from(client, owner))));
    // The row stays in the table with deleted_at set. A plain select still returns it, so whoever
    // reads the table has to look at that field to tell deleted rows from live ones.
    QVERIFY(QCoro::waitFor(SupabaseManager::softDelete(QStringLiteral("clients"), client.id)));
    const auto tombstones = QCoro::waitFor(
        SupabaseManager::fetch<DBClient>(QStringLiteral("clients"), QStringLiteral("select=*")));
    QVERIFY(tombstones);
    QCOMPARE(tombstones->size(), 1);
    QVERIFY(tombstones->first().deleted_at);

    // pulse_events has no tombstone column: the refused PATCH falls back to a DELETE.
    PulseEvent event;
    event.id = QUuid::createUuid();
    event.title = QStringLiteral("Paid");
    event.timestamp = Date::fromUnixSeconds(1740824130);
    QVERIFY(QCoro::waitFor(SupabaseManager::insertBatch(
        QStringLiteral("pulse_events"), QList<DBPulseEvent>{DBPulseEvent::from(event, owner)})));
    // Drops the insert from the record, so that the two requests counted below are exactly those
    // made by softDelete.
    m_fixture.proxy->clearRequests();
    QVERIFY(QCoro::waitFor(SupabaseManager::softDelete(QStringLiteral("pulse_events"), event.id)));
    const QList<FaultProxy::Request> sent = m_fixture.proxy->requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).method, QByteArray("PATCH"));
    QVERIFY(sent.at(0).body.startsWith("{\"deleted_at\":\""));
    QCOMPARE(sent.at(1).method, QByteArray("DELETE"));
    // The fallback must carry the same id filter as the PATCH, since a DELETE without one would
    // address every event the user may remove.
    QCOMPARE(sent.at(1).target, "/rest/v1/pulse_events?id=eq." + Uuid::toText(event.id).toLatin1());
    const auto events = QCoro::waitFor(SupabaseManager::fetch<DBPulseEvent>(
        QStringLiteral("pulse_events"), QStringLiteral("select=*&order=timestamp.desc")));
    QVERIFY(events);
    QVERIFY(events->isEmpty());
    // The refused PATCH must leave nothing queued once the DELETE has succeeded, or the event
    // would be deleted a second time later.
    QVERIFY(SyncOutbox::shared().ops().isEmpty());
}

void TestBackendRequests::storageRoundTrip()
{
    const std::optional<TestUser> user = m_fixture.signInNewUser();
    QVERIFY(user);
    const QString path =
        Uuid::toLowerText(BackendFixture::idOf(*user)) + QStringLiteral("/doc/Résumé final.txt");
    const QByteArray bytes("hello, storage");
    QVERIFY(QCoro::waitFor(SupabaseManager::uploadStorageObject(
        QStringLiteral("studio-files"), path, bytes, QStringLiteral("text/plain"))));
    const FaultProxy::Request upload = m_fixture.proxy->requests().constLast();
    // Each é is sent as its two UTF-8 bytes, %C3%A9, and the space as %20, while the slashes stay
    // as separators between folders.
    QVERIFY(upload.target.endsWith("/doc/R%C3%A9sum%C3%A9%20final.txt"));
    // With x-upsert set to true, an upload to a path already in use replaces the object where it
    // would otherwise fail as a duplicate.
    QCOMPARE(upload.values("x-upsert"), QList<QByteArray>{"true"});
    QCOMPARE(upload.values("Content-Type"), QList<QByteArray>{"text/plain"});

    const auto downloaded = QCoro::waitFor(
        SupabaseManager::downloadStorageObject(QStringLiteral("studio-files"), path));
    QVERIFY(downloaded);
    QCOMPARE(*downloaded, bytes);
    // The local backend says its tags are MD5s, and they are.
    const TestReply download = testRequest(
        "GET",
        m_fixture.server.url() + QStringLiteral("/storage/v1/object/authenticated/studio-files/")
            + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")),
        {},
        {{"apikey", m_fixture.server.anonKey().toUtf8()},
         {"Authorization", "Bearer " + user->accessToken.toUtf8()}});
    // This request goes straight to the server, because downloadStorageObject hands back the bytes
    // and the test needs the headers. The slash is excluded from the encoding so that the path
    // keeps its folders.
    QCOMPARE(download.status, 200);
    QCOMPARE(download.header("X-Workloom-ETag"), QByteArray("md5"));
    QCOMPARE(download.header("ETag"),
             '"' + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() + '"');

    QVERIFY(
        QCoro::waitFor(SupabaseManager::deleteStorageObject(QStringLiteral("studio-files"), path)));
    const FaultProxy::Request removal = m_fixture.proxy->requests().constLast();
    // For a removal, only the bucket is in the address. The object's path travels in the JSON
    // body, where it needs no percent-encoding.
    QCOMPARE(removal.target, QByteArray("/storage/v1/object/studio-files"));
    QCOMPARE(removal.body,
             QJsonDocument(QJsonObject{{QStringLiteral("prefixes"), QJsonArray{path}}})
                 .toJson(QJsonDocument::Compact));
    const auto missing = QCoro::waitFor(
        SupabaseManager::downloadStorageObject(QStringLiteral("studio-files"), path));
    // Reading the path again fails, which shows that the removal took effect on the server.
    QCOMPARE(missing.error().kind, BackendError::Kind::requestFailed);
}

// The length is checked always; the tag only where the backend says it is the body's MD5. An
// object store that encrypts sends 32-hex tags that are not, and its downloads are honest.
void TestBackendRequests::wholeBodies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The length the reply's header promised, with -1 standing for a reply that gave none.
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<QByteArray>("etag");
    // Whether the backend declared its tag to be the body's MD5; without that, the tag's shape
    // proves nothing.
    QTest::addColumn<bool>("etagIsMd5");
    QTest::addColumn<bool>("whole");
    const QByteArray body("hello, storage");
    const QByteArray md5 =
        '"' + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex() + '"';
    // Has the form of a quoted MD5, 32 hex digits, but is not the digest of this body.
    const QByteArray other("\"0123456789abcdef0123456789abcdef\"");
    QTest::newRow("md5 tag, said so") << 200 << body << qint64(body.size()) << md5 << true << true;
    // All 14 bytes arrived, but the tag is declared to be an MD5 and does not match, so the body
    // counts as damaged.
    QTest::newRow("other tag, said md5")
        << 200 << body << qint64(body.size()) << other << true << false;
    // The same reply without the declaration passes, because the length alone decides.
    QTest::newRow("other 32-hex tag, not said")
        << 200 << body << qint64(body.size()) << other << false << true;
    // Hex digits are compared without regard to case.
    QTest::newRow("upper-case md5 tag")
        << 200 << body << qint64(body.size()) << md5.toUpper() << true << true;
    // A W/ tag is weak and does not promise identical bytes, so it is not compared even when the
    // backend declares MD5 tags. The matching length is enough.
    QTest::newRow("weak tag") << 200 << body << qint64(body.size()) << "W/" + other << true << true;
    // A 206 reply carries the tag of the whole object, so the 5 bytes here could not match it.
    // Only the length is checked: 5 promised, 5 received.
    QTest::newRow("a part has the whole's tag")
        << 206 << body.left(5) << qint64(5) << md5 << true << true;
    // Only 5 of the 14 promised bytes arrived.
    QTest::newRow("short of its length, md5 tag")
        << 200 << body.left(5) << qint64(body.size()) << md5 << true << false;
    QTest::newRow("short of its length, no tag")
        << 200 << body.left(5) << qint64(body.size()) << QByteArray() << false << false;
    QTest::newRow("short of its length, other 32-hex tag, not said")
        << 200 << body.left(5) << qint64(body.size()) << other << false << false;
    // The length rule holds for partial replies as well: 3 bytes of a promised 5 is not whole.
    QTest::newRow("a part short of its length")
        << 206 << body.left(3) << qint64(5) << md5 << true << false;
    // With neither a length nor a tag there is nothing to contradict the body, so it is accepted.
    QTest::newRow("no length, no tag")
        << 200 << body << qint64(-1) << QByteArray() << false << true;
}

void TestBackendRequests::wholeBodies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, announced);
    QFETCH(QByteArray, etag);
    QFETCH(bool, etagIsMd5);
    QFETCH(bool, whole);
    // The reply is built by hand, so the rule is tested without a server and can be given cases
    // the local one would not produce.
    SupabaseManager::HttpReply reply;
    reply.status = status;
    reply.body = body;
    // A negative value leaves announcedLength unset. Storing -1 would make it a length that no
    // body could match.
    if (announced >= 0)
        reply.announcedLength = announced;
    reply.etag = etag;
    reply.etagIsMd5 = etagIsMd5;
    QCOMPARE(reply.bodyIsWhole(), whole);
}

// Read in pages by key while rows come and go between pages: every row there from start to
// end is read, on a server that caps each page at two rows.
void TestBackendRequests::keyOrderReadSkipsNothing()
{
    // The options take effect through the restart that follows, so the two calls belong together.
    m_fixture.server.setOptions({QStringLiteral("--max-rows"), QStringLiteral("2")});
    QVERIFY(m_fixture.server.restart());
    // A failing QVERIFY returns from the test early, and the guard still runs then. Without it,
    // later tests would read through the two-row cap, and the proxy would keep a callback that
    // refers to locals of this function.
    const auto uncap = qScopeGuard([this] {
        m_fixture.proxy->setBeforeForward({});
        m_fixture.server.setOptions({});
        QVERIFY(m_fixture.server.restart());
    });
    const std::optional<TestUser> user = m_fixture.signInNewUser();
    QVERIFY(user);
    const QUuid owner = BackendFixture::idOf(*user);
    QList<Client> clients;
    for (int i = 0; i < 7; ++i) {
        clients.append(makeClient(QStringLiteral("Client %1").arg(i)));
        QVERIFY(QCoro::waitFor(SupabaseManager::insert(QStringLiteral("clients"),
                                                       DBClient::from(clients.last(), owner))));
    }
    // Puts the list in the order the pages are expected to follow, so that its first element is a
    // row the first page has already returned.
    std::sort(clients.begin(), clients.end(), [](const Client& a, const Client& b) {
        return Uuid::toLowerText(a.id) < Uuid::toLowerText(b.id);
    });
    // Before the second page: the first row goes and one is added, as another computer might.
    const Client first = clients.takeFirst();
    int pages = 0;
    m_fixture.proxy->setBeforeForward([&](const FaultProxy::Request& request) {
        // Only paged reads count: an insert's target has no query, and the test on the target
        // comes before the increment. The changes below are made once, just before the second page
        // is forwarded.
        if (!request.target.startsWith("/rest/v1/clients?select=") || ++pages != 2)
            return;
        const QByteArray bearer = "Bearer " + user->accessToken.toUtf8();
        const QList<QPair<QByteArray, QByteArray>> headers{
            {"apikey", m_fixture.server.anonKey().toUtf8()},
            {"Authorization", bearer},
            {"Content-Type", "application/json"}};
        // Suppose the sorted ids are k1 to k7. Page one returns k1 and k2, and then k1 is deleted.
        // Paging by offset 2 would now start at k4 and lose k3, while asking for keys after k2
        // still finds it. The request goes to the server's own address, not through the proxy, so
        // it does not trigger this callback again.
        testRequest("DELETE",
                    m_fixture.server.url() + QStringLiteral("/rest/v1/clients?id=eq.")
                        + Uuid::toText(first.id),
                    {}, headers);
        // The new row's random id may fall before or after the point already read, so the test
        // does not ask whether it was returned.
        testRequest(
            "POST", m_fixture.server.url() + QStringLiteral("/rest/v1/clients"),
            *SupabaseManager::encodeRow(DBClient::from(makeClient(QStringLiteral("Added")), owner)),
            headers);
    });
    const BackendResult<QJsonArray> read = QCoro::waitFor(
        SupabaseManager::fetchInKeyOrder(QStringLiteral("clients"), QStringLiteral("id,name")));
    QVERIFY(read);
    // Seven rows at two a page need at least four reads: 2, 2, 2 and 1. Fewer would mean that the
    // cap was not in force and the changes had not fallen between pages.
    QVERIFY(pages >= 4);
    QSet<QString> names;
    for (const QJsonValue& row : *read)
        names.insert(row.toObject().value(QStringLiteral("name")).toString());
    // Only the six clients that existed throughout are required; the deleted one was taken out of
    // this list by takeFirst.
    for (const Client& client : std::as_const(clients))
        QVERIFY2(names.contains(client.name), qPrintable(client.name));
}

void TestBackendRequests::twoUsersKeptApart()
{
    const std::optional<TestUser> first = m_fixture.signInNewUser();
    QVERIFY(first);
    const Client client = makeClient(QStringLiteral("Mine"));
    QVERIFY(QCoro::waitFor(SupabaseManager::insert(
        QStringLiteral("clients"), DBClient::from(client, BackendFixture::idOf(*first)))));
    // This sign-in replaces the first user's token, so the calls that follow act as the second
    // user.
    const std::optional<TestUser> second = m_fixture.signInNewUser();
    QVERIFY(second);
    const auto seen = QCoro::waitFor(
        SupabaseManager::fetch<DBClient>(QStringLiteral("clients"), QStringLiteral("select=*")));
    QVERIFY(seen);
    QVERIFY(seen->isEmpty());
    // Writing a row for another owner is refused, and so is changing theirs.
    const BackendStatus foreign = QCoro::waitFor(SupabaseManager::insert(
        QStringLiteral("clients"),
        DBClient::from(makeClient(QStringLiteral("Theirs")), BackendFixture::idOf(*first))));
    QCOMPARE(foreign.error().kind, BackendError::Kind::requestFailed);
    // Deleting theirs reaches no row: no delivery, so it waits in the queue.
    QVERIFY(!QCoro::waitFor(SupabaseManager::softDelete(QStringLiteral("clients"), client.id)));
    // The count of one also shows that the refused insert before it was not queued; the single
    // operation is the deletion.
    QCOMPARE(SyncOutbox::shared().ops().size(), 1);
    // Going back to the first user's token shows the row as its owner sees it: still there and
    // without a tombstone.
    SupabaseManager::setAccessToken(first->accessToken);
    const auto mine = QCoro::waitFor(
        SupabaseManager::fetch<DBClient>(QStringLiteral("clients"), QStringLiteral("select=*")));
    QVERIFY(mine);
    QCOMPARE(mine->size(), 1);
    QVERIFY(!mine->first().deleted_at);
}

void TestBackendRequests::accountDeletion()
{
    const BackendStatus signedOut = QCoro::waitFor(SupabaseManager::deleteAuthenticatedAccount());
    // init removed the token, and with no session the call has an error kind of its own, different
    // from the one for writes.
    QCOMPARE(signedOut.error().kind, BackendError::Kind::accountNotAuthenticated);

    SupabaseManager::setAccessToken(QStringLiteral("not.a.token"));
    const BackendStatus refused = QCoro::waitFor(SupabaseManager::deleteAuthenticatedAccount());
    // For a token that the server rejects, the text shown to the user is checked, not only the
    // kind.
    QCOMPARE(refused.error().description(),
             QStringLiteral("Please sign in again before deleting your account."));

    const std::optional<TestUser> user = m_fixture.signInNewUser();
    QVERIFY(user);
    // Gives the account a row that it owns, so the deletion is tested on an account with data.
    QVERIFY(QCoro::waitFor(SupabaseManager::insert(
        QStringLiteral("clients"),
        DBClient::from(makeClient(QStringLiteral("C")), BackendFixture::idOf(*user)))));
    QVERIFY(QCoro::waitFor(SupabaseManager::deleteAuthenticatedAccount()));
    const FaultProxy::Request request = m_fixture.proxy->requests().constLast();
    // The request has to spell out the confirmation in its body, in exactly this form.
    QCOMPARE(request.body, QByteArray(R"({"confirm":"DELETE"})"));
    QCOMPARE(request.values("Authorization"),
             QList<QByteArray>{"Bearer " + user->accessToken.toUtf8()});
    // The same email and password worked before the deletion, so this failure shows that the
    // account itself is gone and not just the session.
    const auto again = QCoro::waitFor(SupabaseManager::signIn(user->email, user->password));
    QCOMPARE(again.error().kind, BackendError::Kind::authFailed);
}

WORKLOOM_TEST_GUILESS_MAIN(TestBackendRequests)
#include "tst_backend_requests.moc"
