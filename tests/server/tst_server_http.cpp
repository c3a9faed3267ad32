// Black-box tests of workloom-server's connection handling: clients that leave their replies
// unread, what the server holds for them, and request bodies that trickle.
#include "ConnectionTest.h"
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace ServerTest;

namespace {

// How many whole replies `stream` holds from its start, each framed by its Content-Length.
int wholeReplies(const QByteArray& stream)
{
    int count = 0;
    qsizetype at = 0;
    while (true) {
        const qsizetype headEnd = stream.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            return count;
        const QByteArray head = stream.mid(at, headEnd - at).toLower();
        const qsizetype field = head.indexOf("\r\ncontent-length:");
        if (field < 0)
            return count;
        const qsizetype valueEnd = head.indexOf("\r\n", field + 2);
        const qint64 length =
            head.mid(field + 17, valueEnd < 0 ? -1 : valueEnd - field - 17).trimmed().toLongLong();
        if (stream.size() < headEnd + 4 + length)
            return count;
        ++count;
        at = headEnd + 4 + length;
    }
}

constexpr qint64 kMiB = 1024 * 1024;

} // namespace

class TstServerHttp final : public QObject
{
    Q_OBJECT

private slots:
    void unreadRepliesStayBounded();
    void silentDownloadsAreStreamed();
    void unsentRepliesShareABudget();
    void bodyRateIsMeasuredAsItArrives();
    void slowUploadsAreJudgedByTheLeastRate_data();
    void slowUploadsAreJudgedByTheLeastRate();
    void closingRepliesStayJudged_data();
    void closingRepliesStayJudged();
    void idleConnectionsMakeRoom_data();
    void idleConnectionsMakeRoom();
    void honestClientsAreServedBesideIdleSockets_data();
    void honestClientsAreServedBesideIdleSockets();
    void aRequestWaitingInTheKernelIsNotIdle();
    void aRequestCrossingTheEndIsNotReset();
    void uploadsReserveWhatArrives();
    void burstsWaitToBeTaken();
};

// Clients that pipeline large downloads and never read get no more replies made for them than
// the unsent bound lets through, and are dropped once their replies stop moving; a client that
// pipelines as many and reads them gets every one, and others are served throughout.
void TstServerHttp::unreadRepliesStayBounded()
{
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--idle-timeout"_s, u"1"_s}));
    const auto fay = server.signUp(u"fay@example.com"_s, u"fay-pass"_s);
    QVERIFY(fay);
    const QByteArray object(8 * 1024 * 1024, 'o');
    const QByteArray path =
        "/storage/v1/object/authenticated/studio-files/" + fay->userId.toUtf8() + "/held.bin";
    const TestReply uploaded = testRequest(
        "POST", server.url() + u"/storage/v1/object/studio-files/"_s + fay->userId + u"/held.bin"_s,
        object,
        {{"apikey", server.anonKey().toUtf8()},
         {"Authorization", "Bearer " + fay->accessToken.toUtf8()},
         {"Content-Type", "application/octet-stream"}});
    QCOMPARE(uploaded.status, 200);
    const QByteArray get = "GET " + path
                           + " HTTP/1.1\r\nHost: x\r\napikey: " + server.anonKey().toUtf8()
                           + "\r\nAuthorization: Bearer " + fay->accessToken.toUtf8() + "\r\n\r\n";

    constexpr int kSilent = 4;
    constexpr int kPipelined = 8;
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        QVERIFY(silent.back()->connectTo(server.port()));
        QVERIFY(silent.back()->send(get.repeated(kPipelined)));
    }

    // Meanwhile others are served: a table read, and as many pipelined downloads that are read.
    QCOMPARE(rest(server, "GET", u"clients?select=id"_s, fay->accessToken).status, 200);
    QTcpSocket reader;
    reader.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(reader.waitForConnected(5000));
    reader.write(get.repeated(kPipelined));
    QByteArray stream;
    QTRY_VERIFY_WITH_TIMEOUT(wholeReplies(stream += reader.readAll()) == kPipelined, 15000);
    QVERIFY(stream.startsWith("HTTP/1.1 200"));
    QVERIFY(stream.endsWith(object));

    // Each silent client is dropped once its replies made no progress for the idle timeout.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(silent.begin(), silent.end(),
                                         [](const auto& client) { return client->dropped(); }),
                             15000);
    QCOMPARE(rest(server, "GET", u"clients?select=id"_s, fay->accessToken).status, 200);

    // The server stopped reading a silent client's requests once its unsent replies passed the
    // bound: it made one or two of the eight asked, so it held a few replies, not the lot.
    const int forSilent = logged(server, "GET " + path + " 200 ") - kPipelined;
    QVERIFY2(forSilent >= kSilent && forSilent <= 2 * kSilent,
             qPrintable(u"%1 replies were made for the silent clients"_s.arg(forSilent)));
}

// Clients that pipeline downloads of the largest object and never read hold a small window of
// the file each, not the object: the server stays small while they hang, and meanwhile a client
// that reads gets the object whole and other requests are answered.
void TstServerHttp::silentDownloadsAreStreamed()
{
    TestServer server;
    QVERIFY(startMeasured(server));
    const auto fay = server.signUp(u"fay@example.com"_s, u"fay-pass"_s);
    QVERIFY(fay);
    const QByteArray object = numberedBytes(50 * kMiB);
    const QString name = fay->userId + u"/large.bin"_s;
    QCOMPARE(uploadObject(server, *fay, name, object).status, 200);
    const QByteArray path = "/storage/v1/object/authenticated/studio-files/" + name.toUtf8();
    const QByteArray get = rawGet(server, *fay, path);
    const qint64 before = residentBytes(server.processId());
    QVERIFY(before > 0);

    constexpr int kSilent = 24;
    constexpr int kPipelined = 8;
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        QVERIFY(silent.back()->connectTo(server.port()));
        QVERIFY(silent.back()->send(get.repeated(kPipelined)));
    }
    // Each silent client's first download is under way once its log line is written.
    const QByteArray served = "GET " + path + " 200 ";
    QTRY_VERIFY_WITH_TIMEOUT(logged(server, served) >= kSilent, 30000);
    qint64 peak = residentBytes(server.processId());

    const TestReply whole = rawExchange(server.port(), get);
    peak = std::max(peak, residentBytes(server.processId()));
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.header("Content-Length"), QByteArray::number(object.size()));
    QVERIFY(!whole.header("ETag").isEmpty());
    QVERIFY(whole.body == object);
    QCOMPARE(rest(server, "GET", u"clients?select=id"_s, fay->accessToken).status, 200);
    peak = std::max(peak, residentBytes(server.processId()));

    QVERIFY(std::none_of(silent.begin(), silent.end(),
                         [](const auto& client) { return client->dropped(); }));
    QVERIFY2(peak - before < 300 * kMiB,
             qPrintable(u"the server grew by %1 MiB"_s.arg((peak - before) / kMiB)));
}

// Past the budget of unsent bytes all connections share, those holding more than their share
// are not read: silent clients pipelining many table reads keep the server small, where each
// would otherwise stop only at its own bound; a client that reads is served throughout.
void TstServerHttp::unsentRepliesShareABudget()
{
    TestServer server;
    QVERIFY(startMeasured(server, {u"--max-unsent-mb"_s, u"4"_s}));
    const auto fay = server.signUp(u"fay@example.com"_s, u"fay-pass"_s);
    QVERIFY(fay);
    // One row whose notes make each read of the table about 256 KiB.
    QJsonObject row = clientRow(newId(), fay->userId, u"Large"_s);
    row[u"notes"_s] = QString(256 * 1024, u'n');
    QCOMPARE(rest(server, "POST", u"clients"_s, fay->accessToken, json(row)).status, 201);
    const QByteArray get = rawGet(server, *fay, "/rest/v1/clients?select=*");
    const qint64 before = residentBytes(server.processId());
    QVERIFY(before > 0);

    // Alone, each would be read until about 4 MiB of its replies wait in the server.
    constexpr int kSilent = 24;
    constexpr int kPipelined = 48;
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        QVERIFY(silent.back()->connectTo(server.port()));
        QVERIFY(silent.back()->send(get.repeated(kPipelined)));
    }
    const QByteArray served = "GET /rest/v1/clients 200 ";
    QTRY_VERIFY_WITH_TIMEOUT(logged(server, served) >= kSilent, 30000);

    QTcpSocket reader;
    reader.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(reader.waitForConnected(5000));
    reader.write(get.repeated(kPipelined));
    QByteArray stream;
    QTRY_VERIFY_WITH_TIMEOUT(wholeReplies(stream += reader.readAll()) == kPipelined, 30000);
    QVERIFY(stream.startsWith("HTTP/1.1 200"));
    qint64 peak = residentBytes(server.processId());
    QCOMPARE(rest(server, "GET", u"clients?select=id"_s, fay->accessToken).status, 200);
    peak = std::max(peak, residentBytes(server.processId()));

    QVERIFY(std::none_of(silent.begin(), silent.end(),
                         [](const auto& client) { return client->dropped(); }));
    QVERIFY2(peak - before < 64 * kMiB,
             qPrintable(u"the server grew by %1 MiB"_s.arg((peak - before) / kMiB)));
}

// A body must keep up the least rate in every window after its grace, so one that trickles is
// closed at the first window it falls short, a refused body being swallowed too; an upload that
// is slow but above the rate is served.
void TstServerHttp::bodyRateIsMeasuredAsItArrives()
{
    constexpr int kGraceMs = 1000;
    constexpr int kWindowMs = 2000;
    TestServer server;
    QVERIFY(server.start({}, 0,
                         {u"--min-body-rate"_s, u"1"_s, u"--body-rate-grace"_s, u"1"_s,
                          u"--body-rate-window"_s, u"2"_s}));
    struct Upload
    {
        explicit Upload(const QByteArray& request)
            : head(request)
        {}
        QByteArray head;
        QTcpSocket socket;
        QByteArray reply;
        qint64 closedAtMs = -1;
    };
    const QByteArray large = "Content-Length: 10000000\r\n\r\n";
    Upload trickle{"POST /nowhere HTTP/1.1\r\nHost: x\r\n" + large};
    // Brings enough within its first window, then trickles.
    Upload lapse{"POST /nowhere HTTP/1.1\r\nHost: x\r\n" + large};
    // Refused from its head (no API key); its body is swallowed so the client reads the reply.
    Upload swallowed{"POST /rest/v1/clients HTTP/1.1\r\nHost: x\r\n" + large};
    constexpr qint64 kHonestBytes = 30 * 1024;
    Upload honest{"POST /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: "
                  + QByteArray::number(kHonestBytes) + "\r\n\r\n"};
    Upload* const uploads[] = {&trickle, &lapse, &swallowed, &honest};

    QElapsedTimer clock;
    clock.start();
    for (Upload* upload : uploads) {
        upload->socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(upload->socket.waitForConnected(5000));
        connect(&upload->socket, &QTcpSocket::readyRead, &upload->socket,
                [upload] { upload->reply += upload->socket.readAll(); });
        connect(&upload->socket, &QTcpSocket::stateChanged, &upload->socket,
                [upload, &clock](QAbstractSocket::SocketState state) {
                    if (state == QAbstractSocket::UnconnectedState && upload->closedAtMs < 0)
                        upload->closedAtMs = clock.elapsed();
                });
        upload->socket.write(upload->head);
    }
    qint64 honestSent = 0;
    bool lapseBurst = false;
    int tick = 0;
    QTimer feed;
    connect(&feed, &QTimer::timeout, &feed, [&] {
        // A byte every 50 ms is 20 bytes a second, far below the least rate of 1 KiB.
        for (Upload* upload : {&trickle, &lapse, &swallowed}) {
            if (upload->socket.state() == QAbstractSocket::ConnectedState)
                upload->socket.write("b");
        }
        // Inside the first window, twice what the window asks.
        if (!lapseBurst && clock.elapsed() >= kGraceMs + kWindowMs / 2) {
            lapseBurst = true;
            lapse.socket.write(QByteArray(4 * 1024, 'l'));
        }
        // 1 KiB every other tick: 10 KiB a second, over three seconds.
        if (honestSent < kHonestBytes && tick++ % 2 == 0) {
            honest.socket.write(QByteArray(1024, 'h'));
            honestSent += 1024;
        }
    });
    feed.start(50);

    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(std::begin(uploads), std::end(uploads),
                                         [](Upload* u) { return u->closedAtMs >= 0; }),
                             10000);
    QVERIFY2(honest.reply.startsWith("HTTP/1.1 404"), honest.reply.left(100).constData());
    QCOMPARE(honestSent, kHonestBytes);
    QVERIFY(swallowed.reply.startsWith("HTTP/1.1 401"));
    // Nobody is judged within the grace and the first window (timers may fire a little early).
    constexpr qint64 kFirstWindowEnd = (kGraceMs + kWindowMs) * 9 / 10;
    QVERIFY2(trickle.closedAtMs >= kFirstWindowEnd,
             qPrintable(QString::number(trickle.closedAtMs)));
    QVERIFY2(swallowed.closedAtMs >= kFirstWindowEnd,
             qPrintable(QString::number(swallowed.closedAtMs)));
    // The lapse passed its first window and was closed at the end of its second.
    QVERIFY2(lapse.closedAtMs >= kFirstWindowEnd + kWindowMs * 9 / 10,
             qPrintable(QString::number(lapse.closedAtMs)));
    QVERIFY(trickle.closedAtMs < lapse.closedAtMs);
}

void TstServerHttp::slowUploadsAreJudgedByTheLeastRate_data()
{
    QTest::addColumn<qint64>("sentBeforeStall"); // -1: the whole body, at an even pace
    QTest::newRow("a phone link at 64 KiB/s") << qint64(-1);
    QTest::newRow("stalls after 64 KiB") << qint64(64 * 1024);
}

// An upload is judged by the default least rate over each window after its grace (both made
// short here), as downloads are: a receipt sent at 64 KiB/s lands whole, where a fixed rate of
// 256 KiB/s would cut it; one that stalls is still cut, at its first window without bytes.
void TstServerHttp::slowUploadsAreJudgedByTheLeastRate()
{
    QFETCH(qint64, sentBeforeStall);
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--body-rate-grace"_s, u"1"_s, u"--body-rate-window"_s, u"1"_s}));
    const auto gil = server.signUp(u"gil@example.com"_s, u"gil-pass"_s);
    QVERIFY(gil);
    // A receipt of four seconds at 64 KiB/s: four windows of the time-scaled rate.
    constexpr qint64 kPerSecond = 64 * 1024;
    const QByteArray receipt = numberedBytes(4 * kPerSecond);
    const QString name = gil->userId + u"/receipt.pdf"_s;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("POST /storage/v1/object/studio-files/" + name.toUtf8()
                 + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer "
                 + gil->accessToken.toUtf8() + "\r\nContent-Type: application/pdf\r\n"
                 + "Content-Length: " + QByteArray::number(receipt.size()) + "\r\n\r\n");
    const qint64 until = sentBeforeStall < 0 ? receipt.size() : sentBeforeStall;
    constexpr int kTickMs = 50;
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    QTimer feed;
    connect(&feed, &QTimer::timeout, &feed, [&] {
        // Paced by the clock, not by the ticks: a late tick sends no burst to catch up.
        const qint64 due = std::min(until, kPerSecond * clock.elapsed() / 1000 + 1);
        if (due > sent && socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(receipt.mid(sent, due - sent));
            sent = due;
        }
    });
    feed.start(kTickMs);
    QByteArray reply;
    QTRY_VERIFY_WITH_TIMEOUT(
        (reply += socket.readAll(), socket.state()) == QAbstractSocket::UnconnectedState, 20000);
    reply += socket.readAll();
    if (sentBeforeStall >= 0) {
        QVERIFY2(reply.startsWith("HTTP/1.1 408"), reply.left(100).constData());
        // The rate cut it, not the request timeout of 15 s, which says it in other words.
        QVERIFY2(reply.contains("The request body is arriving too slowly"),
                 reply.left(300).constData());
        return;
    }
    QVERIFY2(reply.startsWith("HTTP/1.1 200"), reply.left(200).constData());
    QCOMPARE(sent, receipt.size());
    const TestReply landed = testRequest(
        "GET", server.url() + u"/storage/v1/object/authenticated/studio-files/"_s + name, {},
        {{"Authorization", "Bearer " + gil->accessToken.toUtf8()}});
    QCOMPARE(landed.status, 200);
    QVERIFY(landed.body == receipt);
}

// Clients that ask for a large read with "Connection: close" and take nothing keep their
// connections counted until they are cut at the idle timeout, as kept-alive ones are: the
// server does not close and leave their replies with the kernel, where nobody judges them.
void TstServerHttp::closingRepliesStayJudged_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("notesKiB");      // each row's
    QTest::addColumn<int>("receiveBuffer"); // the client's
    QTest::newRow("reply made whole") << 1 << 256 << 32 * 1024;
    QTest::newRow("reply made as it is taken") << 8 << 256 << 32 * 1024;
    // What the client's buffer leaves of it the server's kernel holds whole.
    QTest::newRow("reply the kernel holds") << 1 << 16 << 4096;
}

void TstServerHttp::closingRepliesStayJudged()
{
    QFETCH(int, rows);
    QFETCH(int, notesKiB);
    QFETCH(int, receiveBuffer);
    constexpr qint64 kIdleMs = 2000;
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--idle-timeout"_s, QString::number(kIdleMs / 1000)}));
    const auto fay = server.signUp(u"fay@example.com"_s, u"fay-pass"_s);
    QVERIFY(fay);
    // The kernel would take the whole reply from a server that closes.
    for (int i = 0; i < rows; ++i) {
        QJsonObject row = clientRow(newId(), fay->userId, u"Large %1"_s.arg(i));
        row[u"notes"_s] = QString(notesKiB * 1024, u'n');
        QCOMPARE(rest(server, "POST", u"clients"_s, fay->accessToken, json(row)).status, 201);
    }
    QByteArray get = rawGet(server, *fay, "/rest/v1/clients?select=*");
    get.insert(get.size() - 2, "Connection: close\r\n");

    constexpr int kSilent = 6;
    std::vector<std::unique_ptr<RawClient>> silent;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        QVERIFY(silent.back()->connectTo(server.port(), receiveBuffer));
        QVERIFY(silent.back()->send(get));
    }
    QTRY_VERIFY_WITH_TIMEOUT(logged(server, "GET /rest/v1/clients 200 ") >= kSilent, 15000);
    QCOMPARE(rest(server, "GET", u"clients?select=id"_s, fay->accessToken).status, 200);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(silent.begin(), silent.end(),
                                         [](const auto& client) { return client->dropped(); }),
                             kIdleMs + 8000);
    QVERIFY2(clock.elapsed() >= kIdleMs * 9 / 10, qPrintable(QString::number(clock.elapsed())));
}

// With every connection slot taken, a new client is admitted in place of the connection that
// has gone longest without a whole request: the one idle the longest between requests, else
// the oldest unfinished head, which is answered 503. Connections in the middle of a body keep
// their slots, and the newcomer is turned away as before.
void TstServerHttp::idleConnectionsMakeRoom_data()
{
    QTest::addColumn<QByteArray>("crowdSends"); // what each of the crowd has sent
    QTest::addColumn<int>("status");
    QTest::newRow("idle kept-alive crowd") << QByteArray("request") << 200;
    QTest::newRow("crowd of unfinished heads") << QByteArray("head") << 200;
    QTest::newRow("crowd in the middle of bodies") << QByteArray("body") << 503;
}

void TstServerHttp::idleConnectionsMakeRoom()
{
    QFETCH(QByteArray, crowdSends);
    QFETCH(int, status);
    constexpr int kSlots = 8;
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--max-connections"_s, QString::number(kSlots)}));
    const auto fay = server.signUp(u"fay@example.com"_s, u"fay-pass"_s);
    QVERIFY(fay);
    const QByteArray get = rawGet(server, *fay, "/rest/v1/clients?select=id");
    QByteArray post = get;
    post.replace("GET ", "POST ").replace("\r\n\r\n", "\r\nContent-Length: 100\r\n\r\n[");
    std::vector<std::unique_ptr<RawClient>> crowd;
    for (int i = 0; i < kSlots; ++i) {
        crowd.push_back(std::make_unique<RawClient>());
        RawClient& client = *crowd.back();
        QVERIFY(client.connectTo(server.port()));
        if (crowdSends == "head") {
            QVERIFY(client.send(get.left(20))); // a head begun, not finished
            continue;
        }
        if (crowdSends == "body") {
            QVERIFY(client.send(post)); // a body begun, not finished
            continue;
        }
        QVERIFY(client.send(get));
        QByteArray reply;
        QTRY_VERIFY_WITH_TIMEOUT((reply += client.readSome(4096)).endsWith("[]"), 5000);
        QVERIFY(reply.startsWith("HTTP/1.1 200"));
    }
    QCOMPARE(rest(server, "GET", u"clients?select=id"_s, fay->accessToken).status, status);
    // The newest of the crowd kept its connection: the oldest made room.
    QVERIFY(!crowd.back()->dropped());
    if (status == 200)
        QTRY_VERIFY_WITH_TIMEOUT(crowd.front()->dropped(), 5000);
    if (crowdSends == "head")
        QVERIFY(crowd.front()->readSome(4096).startsWith("HTTP/1.1 503"));
}

void TstServerHttp::honestClientsAreServedBesideIdleSockets_data()
{
    QTest::addColumn<int>("descriptors");   // the server's limit; 0: this process's
    QTest::addColumn<bool>("lowSoftLimit"); // the server starts with a soft limit of 256
    QTest::newRow("as many descriptors as this process") << 0 << false;
    QTest::newRow("256 descriptors") << 256 << false;
    QTest::newRow("a soft limit below the hard one") << 0 << true;
}

// Hundreds of sockets that each send one byte and no more, never timed out here, leave an
// honest client's read, write and sign-in served; the server never runs out of descriptors,
// and starts with its soft limit raised to the hard one.
void TstServerHttp::honestClientsAreServedBesideIdleSockets()
{
    QFETCH(int, descriptors);
    QFETCH(bool, lowSoftLimit);
    constexpr int kIdle = 300;
    TestServer server;
    server.setDescriptorLimit(descriptors);
    rlimit own{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &own) == 0);
    if (lowSoftLimit) {
        const rlimit low{std::min<rlim_t>(256, own.rlim_max), own.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
    }
    const bool started = server.start({}, 0,
                                      {u"--header-timeout"_s, u"3600"_s, u"--request-timeout"_s,
                                       u"3600"_s, u"--idle-timeout"_s, u"3600"_s});
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &own) == 0);
    QVERIFY(started);
    QFile limits(u"/proc/%1/limits"_s.arg(server.processId()));
    QVERIFY(limits.open(QIODevice::ReadOnly));
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (line.startsWith("Max open files")) {
            const QList<QByteArray> fields = line.mid(14).simplified().split(' ');
            QCOMPARE(fields.value(0), fields.value(1)); // soft, hard
        }
    }
    const auto gil = server.signUp(u"gil@example.com"_s, u"gil-pass-1"_s);
    QVERIFY(gil);
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<RawClient>());
        QVERIFY(idle.back()->connectTo(server.port()));
        QVERIFY(idle.back()->send("G"));
    }
    // Room was made for the last of them: the first has its end, and its answer, unless few
    // descriptors made the server cut its socket short.
    QTRY_VERIFY_WITH_TIMEOUT(idle.front()->dropped(), 20000);
    if (descriptors == 0)
        QVERIFY(idle.front()->readSome(4096).startsWith("HTTP/1.1 503"));

    QCOMPARE(rest(server, "GET", u"clients?select=id"_s, gil->accessToken).status, 200);
    QCOMPARE(rest(server, "POST", u"clients"_s, gil->accessToken,
                  json(clientRow(newId(), gil->userId, u"Beside the idle"_s)))
                 .status,
             201);
    const TestReply in =
        testRequest("POST", server.url() + u"/auth/v1/token?grant_type=password"_s,
                    json(QJsonObject{{u"email"_s, gil->email}, {u"password"_s, gil->password}}),
                    {{"apikey", server.anonKey().toUtf8()}, {"Content-Type", "application/json"}});
    QCOMPARE(in.status, 200);
    QVERIFY(!idle.back()->dropped()); // the newest idle socket kept its connection
}

// Making room never cuts a connection whose next request has arrived but not been read: bytes
// waiting in the kernel make it busy, and another idle connection goes instead.
void TstServerHttp::aRequestWaitingInTheKernelIsNotIdle()
{
    constexpr int kSlots = 4;
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--max-connections"_s, QString::number(kSlots)}));
    const auto fay = server.signUp(u"fay@example.com"_s, u"fay-pass"_s);
    QVERIFY(fay);
    const QByteArray get = rawGet(server, *fay, "/rest/v1/clients?select=id");
    auto served = [](RawClient& client) {
        QByteArray reply;
        return QTest::qWaitFor([&] { return (reply += client.readSome(4096)).endsWith("[]"); },
                               5000)
               && reply.startsWith("HTTP/1.1 200");
    };
    std::vector<std::unique_ptr<RawClient>> crowd;
    for (int i = 0; i < kSlots; ++i) {
        crowd.push_back(std::make_unique<RawClient>());
        QVERIFY(crowd.back()->connectTo(server.port()));
        QVERIFY(crowd.back()->send(get));
        QVERIFY(served(*crowd.back()));
    }
    // The longest idle sends its next request and a newcomer knocks while the server is
    // stopped, so the server sees both at once and has read neither.
    QVERIFY(::kill(pid_t(server.processId()), SIGSTOP) == 0);
    auto resume = qScopeGuard([&] { ::kill(pid_t(server.processId()), SIGCONT); });
    QVERIFY(crowd.front()->send(get));
    RawClient newcomer;
    QVERIFY(newcomer.connectTo(server.port()));
    QVERIFY(newcomer.send(get));
    QTest::qWait(100); // both arrive in the server's kernel queues
    resume.dismiss();
    ::kill(pid_t(server.processId()), SIGCONT);
    QVERIFY(served(*crowd.front()));
    QVERIFY(served(newcomer));
    QVERIFY(!crowd.front()->dropped());
}

// A connection closed to make room ends with its end sent first and the rest read: a request
// its client sends before it sees that end (the client has not read it yet here) meets a plain
// end of the connection, which the client may send again elsewhere, never a reset.
void TstServerHttp::aRequestCrossingTheEndIsNotReset()
{
    constexpr int kSlots = 2;
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--max-connections"_s, QString::number(kSlots)}));
    const auto fay = server.signUp(u"fay@example.com"_s, u"fay-pass"_s);
    QVERIFY(fay);
    const QByteArray get = rawGet(server, *fay, "/rest/v1/clients?select=id");
    auto served = [](RawClient& client) {
        QByteArray reply;
        return QTest::qWaitFor([&] { return (reply += client.readSome(4096)).endsWith("[]"); },
                               5000)
               && reply.startsWith("HTTP/1.1 200");
    };
    std::vector<std::unique_ptr<RawClient>> crowd;
    for (int i = 0; i < kSlots; ++i) {
        crowd.push_back(std::make_unique<RawClient>());
        QVERIFY(crowd.back()->connectTo(server.port()));
        QVERIFY(crowd.back()->send(get));
        QVERIFY(served(*crowd.back()));
    }
    // A newcomer is served in place of the longest idle, which is ended by then.
    RawClient newcomer;
    QVERIFY(newcomer.connectTo(server.port()));
    QVERIFY(newcomer.send(get));
    QVERIFY(served(newcomer));
    // Its client sends its next request as if it had not seen the end yet; another exchange
    // with the server makes sure what the server's side answered has arrived.
    QVERIFY(crowd.front()->send(get));
    QVERIFY(newcomer.send(get));
    QVERIFY(served(newcomer));
    QCOMPARE(crowd.front()->tcpState(), int(TCP_CLOSE_WAIT)); // ended, not reset (TCP_CLOSE)
    QVERIFY(!crowd.back()->dropped());
}

// Large bodies are reserved as their bytes arrive: uploads announcing more than the budget
// and sending slowly hold only what they sent, so a sign-in and a row insert still get through
// and the announcers are not turned away; bytes that really arrive past the budget are refused.
void TstServerHttp::uploadsReserveWhatArrives()
{
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--max-buffered-mb"_s, u"4"_s}));
    const auto gus = server.signUp(u"gus@example.com"_s, u"gus-pass"_s);
    QVERIFY(gus);
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(std::make_unique<RawClient>());
        QVERIFY(slow.back()->connectTo(server.port()));
        const QByteArray head = "POST /storage/v1/object/studio-files/" + gus->userId.toUtf8()
                                + "/slow-" + QByteArray::number(i)
                                + ".bin HTTP/1.1\r\nHost: x\r\napikey: " + server.anonKey().toUtf8()
                                + "\r\nAuthorization: Bearer " + gus->accessToken.toUtf8()
                                + "\r\nContent-Type: application/octet-stream\r\n"
                                  "Content-Length: "
                                + QByteArray::number(4 * kMiB) + "\r\n\r\n";
        QVERIFY(slow.back()->send(head + QByteArray(2000, 'x')));
    }
    // A request the server answers after it has read the announcements.
    QTRY_COMPARE_WITH_TIMEOUT(rest(server, "GET", u"clients?select=id"_s, gus->accessToken).status,
                              200, 5000);
    const auto hal = server.signUp(u"hal@example.com"_s, u"hal-pass"_s);
    QVERIFY(hal);
    const TestReply inserted = rest(server, "POST", u"clients"_s, hal->accessToken,
                                    json(clientRow(newId(), hal->userId, u"Harbour & Pine"_s)));
    QCOMPARE(inserted.status, 201);
    for (const auto& client : slow) {
        QCOMPARE(client->readSome(4096), QByteArray()); // still being read, not refused
        QVERIFY(!client->dropped());
    }
    // A body that really arrives whole past the budget is still refused.
    const TestReply big =
        uploadObject(server, *gus, gus->userId + u"/big.bin"_s, QByteArray(5 * kMiB, 'b'));
    QCOMPARE(big.status, 503);
}

// A burst of connections while the server is busy waits in the kernel's queue to be taken, as
// many as the system allows, rather than being dropped at a short queue's end.
void TstServerHttp::burstsWaitToBeTaken()
{
    TestServer server;
    QVERIFY(server.start());
    const auto fay = server.signUp(u"fay@example.com"_s, u"fay-pass"_s);
    QVERIFY(fay);
    constexpr int kBurst = 200;
    QVERIFY(::kill(pid_t(server.processId()), SIGSTOP) == 0);
    const auto resume = qScopeGuard([&] { ::kill(pid_t(server.processId()), SIGCONT); });
    std::vector<int> fds;
    const auto closeAll = qScopeGuard([&] {
        for (int fd : fds)
            ::close(fd);
    });
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < kBurst; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        fds.push_back(fd);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    // The kernel completes each handshake it has room to queue, the server stopped or not.
    const auto connected = [&] {
        int count = 0;
        for (int fd : fds) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            if (::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)
                && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                ++count;
        }
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(connected(), kBurst, 3000);
}

WORKLOOM_TEST_GUILESS_MAIN(TstServerHttp)
#include "tst_server_http.moc"
