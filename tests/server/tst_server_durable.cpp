// Black-box tests of what workloom-server's writes promise when the disk fails them: a write
// answered 2xx is there after any crash, a write refused says why, and after a failed commit
// whose repair fails too, every write is refused until the repair succeeds.
#include "ConnectionTest.h"
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace ServerTest;

// Named, as the test sources are compiled together.
namespace durable {

QString objectUrl(const TestServer& server, const QString& name)
{
    return server.url() + u"/storage/v1/object/studio-files/"_s
           + QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
}

Headers bearer(const TestServer& server, const TestUser& user)
{
    return {{"apikey", server.anonKey().toUtf8()},
            {"Authorization", "Bearer " + user.accessToken.toUtf8()}};
}

TestReply upload(const TestServer& server, const TestUser& user, const QString& name,
                 const QByteArray& bytes, bool upsert = false)
{
    Headers headers = bearer(server, user) + Headers{{"Content-Type", "text/plain"}};
    if (upsert)
        headers.append(QPair<QByteArray, QByteArray>("x-upsert", "true"));
    return testRequest("POST", objectUrl(server, name), bytes, headers);
}

TestReply download(const TestServer& server, const TestUser& user, const QString& name)
{
    return testRequest("GET", objectUrl(server, name), {}, bearer(server, user));
}

QJsonArray clientRows(const TestUser& user, int count, int notesBytes, QChar fill)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        QJsonObject row = clientRow(newId(), user.userId, u"Client %1"_s.arg(i));
        row[u"notes"_s] = QString(notesBytes, fill);
        rows.append(row);
    }
    return rows;
}

// The ids of the user's clients, upper-cased as the test makes them.
QSet<QString> clientIds(const TestServer& server, const TestUser& user)
{
    QSet<QString> ids;
    for (const QJsonValue& row :
         array(rest(server, "GET", u"clients?select=id"_s, user.accessToken)))
        ids.insert(row.toObject().value(u"id"_s).toString().toUpper());
    return ids;
}

// A server whose disk is full while its flag file exists, what the file holds saying which.
struct FullDiskServer
{
    bool start(const QStringList& options = {})
    {
        if (!flagDir.isValid())
            return false;
        qputenv("WORKLOOM_TEST_FULL_DISK_FLAG", QFile::encodeName(flag()));
        const bool started = server.start({}, 0, options);
        qunsetenv("WORKLOOM_TEST_FULL_DISK_FLAG");
        return started;
    }
    QString flag() const { return flagDir.filePath(QStringLiteral("full")); }
    bool fill(const QByteArray& full) const
    {
        QFile file(flag());
        return file.open(QIODevice::WriteOnly) && file.write(full) == full.size();
    }
    bool makeRoom() const { return QFile::remove(flag()); }

    QTemporaryDir flagDir;
    TestServer server;
};

bool saysDiskFull(const TestReply& reply, const QString& messageKey = u"message"_s)
{
    return reply.status == 503
           && object(reply).value(messageKey).toString() == u"the server's disk is full"_s
           && reply.header("Retry-After") == "1";
}

} // namespace durable

class TstServerDurable final : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskRefusalsSayWhy_data();
    void fullDiskRefusalsSayWhy();
    void uploadOnAFullDiskSaysWhy_data();
    void uploadOnAFullDiskSaysWhy();
    void authOnAFullDiskSaysWhy_data();
    void authOnAFullDiskSaysWhy();
    void everyWriteWaitsForTheRepair();
    void answeredWritesOutliveKills();
};

void TstServerDurable::fullDiskRefusalsSayWhy_data()
{
    QTest::addColumn<QByteArray>("full"); // what the flag file says is full
    QTest::newRow("the database's disk") << QByteArray("all");
    QTest::newRow("the temporary folder") << QByteArray("temp");
}

// Writes that need room the disk does not have are answered 503 with what happened, commit
// nothing, and go through once there is room again.
void TstServerDurable::fullDiskRefusalsSayWhy()
{
    QFETCH(QByteArray, full);
    durable::FullDiskServer disk;
    QVERIFY(disk.start());
    TestServer& server = disk.server;
    const auto user = server.signUp(u"full-disk@example.com"_s, u"full-disk-pass"_s);
    QVERIFY(user);
    // 300 rows of 4 KiB: one change to them all keeps more of their pages aside than fits in
    // memory, in a temporary file.
    QCOMPARE(rest(server, "POST", u"clients"_s, user->accessToken,
                  json(durable::clientRows(*user, 300, 4096, u'k')))
                 .status,
             201);
    const QSet<QString> before = durable::clientIds(server, *user);

    QVERIFY(disk.fill(full));
    const auto saysDiskFull = [](const TestReply& reply) {
        return durable::saysDiskFull(reply);
    };
    // Held in memory until its commit, which finds no room for it in the log.
    const QByteArray rows = json(durable::clientRows(*user, 3, 512 * 1024, u'w'));
    if (full == "all") {
        const TestReply inserted = rest(server, "POST", u"clients"_s, user->accessToken, rows);
        QVERIFY2(saysDiskFull(inserted), inserted.body.constData());
    }
    const QByteArray patch = json(QJsonObject{{u"notes"_s, QString(4096, u'p')}});
    const TestReply patched =
        rest(server, "PATCH", u"clients?select=id"_s, user->accessToken, patch);
    QVERIFY2(saysDiskFull(patched), patched.body.constData());
    QVERIFY(disk.makeRoom());
    QCOMPARE(durable::clientIds(server, *user), before);
    for (const QJsonValue& row :
         array(rest(server, "GET", u"clients?select=notes"_s, user->accessToken)))
        QCOMPARE(row.toObject().value(u"notes"_s).toString(), QString(4096, u'k'));

    QCOMPARE(rest(server, "PATCH", u"clients?select=id"_s, user->accessToken, patch).status, 204);
    QCOMPARE(rest(server, "POST", u"clients"_s, user->accessToken, rows).status, 201);
    QCOMPARE(durable::clientIds(server, *user).size(), 303);
}

void TstServerDurable::uploadOnAFullDiskSaysWhy_data()
{
    QTest::addColumn<QByteArray>("full");
    QTest::newRow("every file") << QByteArray("all");
    // The database has room; the object's own bytes find none.
    QTest::newRow("the object files") << QByteArray("objects");
}

// An upload that finds no room is answered as every other write on a full disk, leaves the
// object as it was, and goes through once there is room.
void TstServerDurable::uploadOnAFullDiskSaysWhy()
{
    QFETCH(QByteArray, full);
    durable::FullDiskServer disk;
    QVERIFY(disk.start());
    TestServer& server = disk.server;
    const auto user = server.signUp(u"full-upload@example.com"_s, u"full-upload-pass"_s);
    QVERIFY(user);
    const QString kept = user->userId + u"/kept.txt"_s;
    // In a folder not made yet: its folder finds no room either, and that is no bad name.
    const QString fresh = user->userId + u"/folder/fresh.txt"_s;
    QCOMPARE(durable::upload(server, *user, kept, "old bytes").status, 200);

    QVERIFY(disk.fill(full));
    if (full == "objects") { // the database still takes a write
        QCOMPARE(rest(server, "POST", u"clients"_s, user->accessToken,
                      json(durable::clientRows(*user, 1, 16, u'c')))
                     .status,
                 201);
    }
    const TestReply replaced = durable::upload(server, *user, kept, "new bytes", true);
    QVERIFY2(durable::saysDiskFull(replaced), replaced.body.constData());
    const TestReply added = durable::upload(server, *user, fresh, "fresh bytes");
    QVERIFY2(durable::saysDiskFull(added), added.body.constData());
    QVERIFY(disk.makeRoom());
    QCOMPARE(durable::download(server, *user, kept).body, QByteArray("old bytes"));
    QCOMPARE(object(durable::download(server, *user, fresh)).value(u"statusCode"_s).toString(),
             u"404"_s);
    QVERIFY(QDir(QDir(server.dataDir()).filePath(u"storage/staging"_s))
                .entryList(QDir::Files | QDir::NoDotAndDotDot)
                .isEmpty());

    QCOMPARE(durable::upload(server, *user, kept, "new bytes", true).status, 200);
    QCOMPARE(durable::upload(server, *user, fresh, "fresh bytes").status, 200);
    QCOMPARE(durable::download(server, *user, kept).body, QByteArray("new bytes"));
    QCOMPARE(durable::download(server, *user, fresh).body, QByteArray("fresh bytes"));
}

void TstServerDurable::authOnAFullDiskSaysWhy_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("sign-up") << u"sign-up"_s;
    QTest::newRow("sign-in") << u"sign-in"_s;
    QTest::newRow("renewal") << u"renewal"_s;
    QTest::newRow("browser sign-in, new account") << u"browser"_s;
    QTest::newRow("global sign-out") << u"sign-out"_s;
    QTest::newRow("a spent token's reuse") << u"reuse"_s;
}

// Sign-up, sign-in and renewal that find no room answer 503 and can be asked again; a
// revocation that could not be written is never answered as done: the session lives on, as
// the reply says, until the revocation is asked again with room on the disk.
void TstServerDurable::authOnAFullDiskSaysWhy()
{
    QFETCH(QString, action);
    durable::FullDiskServer disk;
    // No reuse interval: a spent token presented again ends its session at once.
    QVERIFY(disk.start({u"--refresh-reuse-interval"_s, u"0"_s}));
    TestServer& server = disk.server;
    const auto user = server.signUp(u"full-auth@example.com"_s, u"full-auth-pass"_s);
    QVERIFY(user);
    const Headers headers{{"apikey", server.anonKey().toUtf8()},
                          {"Content-Type", "application/json"}};
    const auto post = [&](const QString& path, const QJsonObject& body) {
        return testRequest("POST", server.url() + u"/auth/v1/"_s + path, ServerTest::json(body),
                           headers);
    };
    const auto renew = [&](const QString& token) {
        return post(u"token?grant_type=refresh_token"_s, {{u"refresh_token"_s, token}});
    };
    const auto signOut = [&](const QString& access) {
        return testRequest("POST", server.url() + u"/auth/v1/logout?scope=global"_s, {},
                           durable::bearer(server, TestUser{{}, {}, {}, access, {}}));
    };
    const auto works = [&](const QString& access) {
        return testRequest("GET", server.url() + u"/auth/v1/user"_s, {},
                           durable::bearer(server, TestUser{{}, {}, {}, access, {}}))
                   .status
               == 200;
    };
    const QJsonObject newcomer{{u"email"_s, u"newcomer@example.com"_s},
                               {u"password"_s, u"newcomer-pass"_s}};
    const QJsonObject owner{{u"email"_s, user->email}, {u"password"_s, user->password}};
    // The reuse row spends the first token before the disk fills.
    const TestReply spent = renew(user->refreshToken);
    QCOMPARE(spent.status, 200);
    const QString current = object(spent).value(u"refresh_token"_s).toString();
    const QString access = object(spent).value(u"access_token"_s).toString();

    // The browser row's flow is taken before the disk fills, as a person opens the page.
    QByteArray browserForm;
    const Headers formHeaders{{"Content-Type", "application/x-www-form-urlencoded"}};
    const auto confirm = [&] {
        return testRequest("POST", server.url() + u"/auth/v1/authorize"_s, browserForm,
                           formHeaders);
    };
    if (action == u"browser") {
        const TestReply page =
            testRequest("GET", server.url()
                                   + u"/auth/v1/authorize?provider=google&redirect_to="
                                     u"http%3A%2F%2F127.0.0.1%3A5000%2Fcb"_s);
        QCOMPARE(page.status, 200);
        const qsizetype at = page.body.indexOf("name=\"flow\" value=\"") + 19;
        browserForm = "flow=" + page.body.mid(at, page.body.indexOf('"', at) - at)
                      + "&email=browser%40example.com&password=browser-pass&action=confirm";
    }

    QVERIFY(disk.fill("all"));
    TestReply refused;
    if (action == u"browser")
        refused = confirm();
    else if (action == u"sign-up")
        refused = post(u"signup"_s, newcomer);
    else if (action == u"sign-in")
        refused = post(u"token?grant_type=password"_s, owner);
    else if (action == u"renewal")
        refused = renew(current);
    else if (action == u"sign-out")
        refused = signOut(access);
    else
        refused = renew(user->refreshToken);
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.header("Retry-After"), QByteArray("1"));
    if (action == u"sign-up" || action == u"sign-in" || action == u"renewal")
        QVERIFY2(durable::saysDiskFull(refused, u"msg"_s), refused.body.constData());
    QVERIFY(works(access)); // nothing was revoked
    QVERIFY(disk.makeRoom());

    if (action == u"browser") {
        // The same page, sent again, signs in: the flow was kept for it.
        const TestReply done = confirm();
        QCOMPARE(done.status, 302);
        QVERIFY(done.header("Location").startsWith("http://127.0.0.1:5000/cb#access_token="));
    } else if (action == u"sign-up") {
        QCOMPARE(post(u"signup"_s, newcomer).status, 200); // nothing of it was kept
    } else if (action == u"sign-in") {
        QCOMPARE(post(u"token?grant_type=password"_s, owner).status, 200);
    } else if (action == u"renewal") {
        QCOMPARE(renew(current).status, 200); // the token was not spent
    } else if (action == u"sign-out") {
        const TestReply renewed = renew(current);
        QCOMPARE(renewed.status, 200);
        QCOMPARE(signOut(object(renewed).value(u"access_token"_s).toString()).status, 204);
        QCOMPARE(renew(object(renewed).value(u"refresh_token"_s).toString()).status, 400);
        QVERIFY(!works(access));
    } else {
        const TestReply reused = renew(user->refreshToken);
        QCOMPARE(reused.status, 400);
        QCOMPARE(object(reused).value(u"error_code"_s).toString(), u"refresh_token_already_used"_s);
        QCOMPARE(renew(current).status, 400);
        QVERIFY(!works(access));
    }
}

// A delete's commit fails at its sync and so does the repair that writes over its frames, and
// the next write's repair too: that write (an upload, which writes its row before its file) is
// refused whole rather than run piecemeal outside its transaction. The next upload repairs the
// log first and goes through; after a crash the delete is still undone.
void TstServerDurable::everyWriteWaitsForTheRepair()
{
    TestServer server;
    QVERIFY(server.start());
    const auto user = server.signUp(u"repair@example.com"_s, u"repair-pass"_s);
    QVERIFY(user);
    const QString kept = user->userId + u"/kept.txt"_s;
    const QString later = user->userId + u"/later.txt"_s;
    QCOMPARE(durable::upload(server, *user, kept, "kept bytes").status, 200);

    qputenv("WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT", "removal-recorded");
    qputenv("WORKLOOM_TEST_STORAGE_FAILED_SYNCS", "3");
    const bool restarted = server.restart();
    qunsetenv("WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT");
    qunsetenv("WORKLOOM_TEST_STORAGE_FAILED_SYNCS");
    QVERIFY(restarted);
    QCOMPARE(
        testRequest("DELETE", durable::objectUrl(server, kept), {}, durable::bearer(server, *user))
            .status,
        500);
    QCOMPARE(durable::upload(server, *user, later, "later bytes").status, 500);
    // Nothing of the refused upload was written: the name is free.
    QCOMPARE(durable::upload(server, *user, later, "later bytes").status, 200);
    QCOMPARE(durable::download(server, *user, later).body, QByteArray("later bytes"));
    QCOMPARE(durable::download(server, *user, kept).body, QByteArray("kept bytes"));

    QVERIFY(::kill(pid_t(server.processId()), SIGKILL) == 0);
    QVERIFY(server.restart());
    QCOMPARE(durable::download(server, *user, kept).body, QByteArray("kept bytes"));
    QCOMPARE(durable::download(server, *user, later).body, QByteArray("later bytes"));
}

namespace durable {

// What a round knows of a row or an object: there, gone, or either (its write was cut).
enum class Known
{
    Present,
    Absent,
    Either
};

// How a round's server dies: once a random number of its writes are answered, half way through
// receiving a wide insert, or while it sends a large read back.
enum class KillAt
{
    Answers,
    MidRequest,
    MidReply
};

// The writes of one round, sent together, and the moment the server is killed.
struct Round
{
    QNetworkAccessManager manager;
    int answered = 0;
    int killAfter = 0;
    qint64 pid = 0;
    bool killed = false;
    QList<QNetworkReply*> replies;

    void kill()
    {
        if (!killed && pid)
            ::kill(pid_t(pid), SIGKILL);
        killed = true;
    }
    QNetworkReply* send(const QByteArray& method, const QString& url, const QByteArray& body,
                        const Headers& headers, std::function<void(int)> done)
    {
        QNetworkRequest request{QUrl(url)};
        for (const auto& h : headers)
            request.setRawHeader(h.first, h.second);
        QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
        replies << reply;
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, done] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            done(status);
            if (status != 0 && ++answered == killAfter)
                kill();
        });
        return reply;
    }
    bool wait()
    {
        return QTest::qWaitFor(
            [this] {
                for (QNetworkReply* r : std::as_const(replies)) {
                    if (!r->isFinished())
                        return false;
                }
                return true;
            },
            60000);
    }
};

} // namespace durable

// Rounds of inserts, upserts, updates, deletes, uploads and storage deletes sent together,
// beside a reader that holds its snapshot and a large read, the server killed outright at a
// moment of the round: after a random number of answers, in the middle of a request, or in the
// middle of a reply. At every start the next sync of the log is made to fail whenever a storage
// delete has recorded its removal; a delete that finds nothing commits nothing and leaves that
// failure to a later write (an upload, an insert where the log starts again, a checkpoint). After
// every restart each answered write holds: a row answered 2xx is there and one refused is not, one
// answered deleted is gone, an update answered is what the row holds (or a later one whose answer
// was cut), and each object is as its last answer left it.
void TstServerDurable::answeredWritesOutliveKills()
{
    constexpr int kRounds = 24;
    TestServer server;
    QVERIFY(server.start());
    const auto user = server.signUp(u"kills@example.com"_s, u"kills-pass"_s);
    QVERIFY(user);
    QRandomGenerator random(20261217);
    QHash<QString, durable::Known> rows;
    QHash<QString, QSet<QString>> notes;               // each row's possible notes
    QHash<QString, std::optional<QByteArray>> objects; // bytes, none when gone
    QSet<QString> unsureObjects;
    const Headers minimal = auth(server, user->accessToken, "return=minimal");
    const Headers representation = auth(server, user->accessToken, "return=representation");
    const Headers merge =
        auth(server, user->accessToken, "return=minimal,resolution=merge-duplicates");
    const QString absentName = user->userId + u"/never-there.txt"_s;
    objects.insert(absentName, std::nullopt);

    // One start more than rounds: the last round's answers are checked too.
    for (int round = 0; round <= kRounds; ++round) {
        qputenv("WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT", "removal-recorded");
        const bool restarted = server.restart();
        qunsetenv("WORKLOOM_TEST_STORAGE_FAIL_SYNC_AT");
        QVERIFY(restarted);

        // What the last round's answers promise.
        QHash<QString, QString> held;
        for (const QJsonValue& v :
             array(rest(server, "GET", u"clients?select=id,notes"_s, user->accessToken))) {
            const QJsonObject row = v.toObject();
            held.insert(row.value(u"id"_s).toString().toUpper(), row.value(u"notes"_s).toString());
        }
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            if (it.value() == durable::Known::Present)
                QVERIFY2(held.contains(it.key()),
                         qPrintable(u"round %1 lost %2"_s.arg(round).arg(it.key())));
            if (it.value() == durable::Known::Absent)
                QVERIFY2(!held.contains(it.key()),
                         qPrintable(u"round %1 kept %2"_s.arg(round).arg(it.key())));
            if (held.contains(it.key()))
                QVERIFY2(notes.value(it.key()).contains(held.value(it.key())),
                         qPrintable(u"round %1 changed %2"_s.arg(round).arg(it.key())));
            it.value() = held.contains(it.key()) ? durable::Known::Present : durable::Known::Absent;
            notes[it.key()] = {held.value(it.key())};
        }
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            const TestReply got = durable::download(server, *user, it.key());
            const std::optional<QByteArray> now =
                got.status == 200 ? std::optional(got.body) : std::nullopt;
            if (!unsureObjects.contains(it.key()))
                QVERIFY2(now == it.value(),
                         qPrintable(u"round %1 object %2"_s.arg(round).arg(it.key())));
            it.value() = now;
        }
        unsureObjects.clear();
        if (round == kRounds)
            break;

        QStringList present;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            if (it.value() == durable::Known::Present)
                present << it.key();
        }
        std::sort(present.begin(), present.end());

        // A reader that takes the head of a large reply and no more, so its snapshot holds the
        // log back while the round's writes commit.
        RawClient reader;
        QVERIFY(reader.connectTo(server.port(), 4096));
        QVERIFY(reader.send(rawGet(server, *user, "/rest/v1/clients?select=*")));

        durable::Round writes;
        writes.pid = server.processId();
        const auto killAt = durable::KillAt(round % 3);
        int sent = 0;
        // First, deletes that find nothing: one name, and a list of names. The list's commit
        // writes nothing, so the failed sync it arms falls on a later write.
        writes.send("DELETE", durable::objectUrl(server, absentName), {},
                    durable::bearer(server, *user), [](int) {});
        writes.send("DELETE", server.url() + u"/storage/v1/object/studio-files"_s,
                    ServerTest::json(QJsonObject{{u"prefixes"_s, QJsonArray{absentName}}}),
                    durable::bearer(server, *user) + Headers{{"Content-Type", "application/json"}},
                    [](int) {});
        sent += 2;
        QNetworkReply* wide = nullptr;
        for (int i = 0; i < 10; ++i) {
            // Some wide enough that the log passes its checkpoints within a round or two; the
            // first is cut half way when the round's server dies in the middle of a request.
            const int width = i == 0 && killAt == durable::KillAt::MidRequest ? 1024 * 1024
                              : i % 3 == 0                                    ? 256 * 1024
                                                                              : 512;
            const QJsonArray batch = durable::clientRows(*user, 1, width, QChar(u'a' + round % 26));
            const QString id = batch.at(0).toObject().value(u"id"_s).toString();
            rows.insert(id, durable::Known::Either);
            notes[id] = {batch.at(0).toObject().value(u"notes"_s).toString()};
            // Told apart by their replies: a bare 201, the rows written, or a merge's 201.
            const Headers& headers = i % 3 == 1 ? representation : i % 3 == 2 ? merge : minimal;
            QNetworkReply* reply =
                writes.send("POST", server.url() + u"/rest/v1/clients"_s, ServerTest::json(batch),
                            headers, [&rows, id](int status) {
                                if (status == 201)
                                    rows[id] = durable::Known::Present;
                                else if (status >= 400)
                                    rows[id] = durable::Known::Absent;
                            });
            if (i == 0)
                wide = reply;
            ++sent;
        }
        for (int i = 0; i < 4 && !present.isEmpty(); ++i) {
            const QString id = present.takeAt(int(random.bounded(present.size())));
            if (i == 0) {
                rows[id] = durable::Known::Either;
                writes.send("DELETE", server.url() + u"/rest/v1/clients?id=eq."_s + id, {},
                            round % 2 ? representation : minimal, [&rows, id](int status) {
                                if (status == 200 || status == 204)
                                    rows[id] = durable::Known::Absent;
                                else if (status >= 400)
                                    rows[id] = durable::Known::Present;
                            });
            } else {
                const QString text = u"updated %1 %2"_s.arg(round).arg(i);
                const QSet<QString> before = notes.value(id);
                notes[id].insert(text);
                auto done = [&notes, id, text, before](int status) {
                    if (status >= 200 && status < 300)
                        notes[id] = {text};
                    else if (status >= 400)
                        notes[id] = before;
                };
                if (i == 3) { // an upsert onto the row: a merge
                    QJsonObject row = clientRow(id, user->userId, u"Merged"_s);
                    row[u"notes"_s] = text;
                    writes.send("POST", server.url() + u"/rest/v1/clients"_s,
                                ServerTest::json(QJsonArray{row}), merge, done);
                } else {
                    writes.send("PATCH", server.url() + u"/rest/v1/clients?id=eq."_s + id,
                                ServerTest::json(QJsonObject{{u"notes"_s, text}}),
                                i == 1 ? representation : minimal, done);
                }
            }
            ++sent;
        }
        for (int i = 0; i < 4; ++i) {
            const QString name = user->userId + u"/file%1.txt"_s.arg(random.bounded(4));
            if (unsureObjects.contains(name))
                continue;
            unsureObjects.insert(name);
            // Told failed, the object is as it was.
            auto refused = [&unsureObjects, name](int status) {
                if (status >= 400)
                    unsureObjects.remove(name);
            };
            if (i % 2 == 0 || !objects.value(name)) {
                const QByteArray bytes = QByteArray::number(round * 10 + i) + QByteArray(2000, 'f');
                writes.send("POST", durable::objectUrl(server, name), bytes,
                            durable::bearer(server, *user)
                                + Headers{{"Content-Type", "text/plain"}, {"x-upsert", "true"}},
                            [&objects, &unsureObjects, name, bytes, refused](int status) {
                                if (status == 200) {
                                    objects[name] = bytes;
                                    unsureObjects.remove(name);
                                }
                                refused(status);
                            });
            } else {
                writes.send("DELETE", durable::objectUrl(server, name), {},
                            durable::bearer(server, *user),
                            [&objects, &unsureObjects, name, refused](int status) {
                                if (status == 200) {
                                    objects[name] = std::nullopt;
                                    unsureObjects.remove(name);
                                }
                                refused(status);
                            });
            }
            if (!objects.contains(name))
                objects.insert(name, std::nullopt);
            ++sent;
        }
        // A large read, its rows sent as they are made.
        QNetworkReply* read = writes.send("GET", server.url() + u"/rest/v1/clients?select=*"_s, {},
                                          auth(server, user->accessToken), [](int) {});
        if (killAt == durable::KillAt::Answers) {
            writes.killAfter = 1 + int(random.bounded(sent));
        } else if (killAt == durable::KillAt::MidRequest) {
            QObject::connect(wide, &QNetworkReply::uploadProgress, wide,
                             [&writes](qint64 done, qint64 total) {
                                 if (total > 0 && done * 2 >= total)
                                     writes.kill();
                             });
        } else {
            QObject::connect(read, &QNetworkReply::downloadProgress, read,
                             [&writes](qint64 done, qint64) {
                                 if (done >= 64 * 1024)
                                     writes.kill();
                             });
        }
        QVERIFY(writes.wait());
        writes.kill();
    }
}

WORKLOOM_TEST_GUILESS_MAIN(TstServerDurable)

#include "tst_server_durable.moc"
