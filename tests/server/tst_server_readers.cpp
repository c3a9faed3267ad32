// Black-box tests of how workloom-server judges clients that read their replies slowly: by what
// they take, against the idle timeout and the least rate a reply must drain at.
#include "ConnectionTest.h"
#include "ServerTestUtil.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace ServerTest;

class TstServerReaders final : public QObject
{
    Q_OBJECT

private slots:
    void slowReadersAreJudgedByWhatTheyTake();
};

// With a 10 s idle timeout and the server's own reply-rate settings (a 10 s grace, then at least
// 4 KiB/s over each 20 s window): readers at 32 and 128 KiB/s keep their connections and get
// every byte in order, though the kernel's buffers hide most of their progress from the writer;
// one that stops is reset once the idle timeout passes; one that takes 1 KiB every 5 s, some in
// every idle period, is reset at the end of its first window.
void TstServerReaders::slowReadersAreJudgedByWhatTheyTake()
{
    constexpr qint64 kIdleMs = 10 * 1000;
    constexpr qint64 kGraceMs = 10 * 1000;
    constexpr qint64 kWindowMs = 20 * 1000;
    constexpr qint64 kRunMs = 40 * 1000;
    TestServer server;
    QVERIFY(server.start({}, 0, {u"--idle-timeout"_s, QString::number(kIdleMs / 1000)}));
    const auto gus = server.signUp(u"gus@example.com"_s, u"gus-pass"_s);
    QVERIFY(gus);
    const QByteArray object = numberedBytes(20 * 1024 * 1024);
    const QString name = gus->userId + u"/slow.bin"_s;
    QCOMPARE(uploadObject(server, *gus, name, object).status, 200);
    const QByteArray get =
        rawGet(server, *gus, "/storage/v1/object/authenticated/studio-files/" + name.toUtf8());

    struct Reader
    {
        Reader(const char* what, qsizetype bytes, qint64 everyMs, int buffer, qint64 stopMs = -1)
            : label(what)
            , bytesPerTake(bytes)
            , takeEveryMs(everyMs)
            , receiveBuffer(buffer)
            , stopAtMs(stopMs)
        {}
        const char* label;
        qsizetype bytesPerTake;
        qint64 takeEveryMs;
        int receiveBuffer;
        qint64 stopAtMs; // takes nothing from then on; -1 for never
        int pipelined = 1;
        RawClient client;
        QByteArray received;
        qint64 nextTakeMs = 0;
        qint64 droppedAtMs = -1;
    };
    Reader steady{"32 KiB/s", 32 * 1024 / 10, 100, 16 * 1024};
    // Its next request waits behind the download, which must not time it out.
    Reader brisk{"128 KiB/s", 128 * 1024 / 10, 100, 16 * 1024};
    brisk.pipelined = 2;
    Reader stops{"stops after 3 s", 32 * 1024 / 10, 100, 16 * 1024, 3000};
    // The least buffer the kernel allows, so each kilobyte taken frees room the server sees.
    Reader trickle{"1 KiB every 5 s", 1024, 5000, 1};
    Reader* const readers[] = {&steady, &brisk, &stops, &trickle};
    for (Reader* reader : readers) {
        QVERIFY(reader->client.connectTo(server.port(), reader->receiveBuffer));
        QVERIFY(reader->client.send(get.repeated(reader->pipelined)));
    }

    QElapsedTimer clock;
    clock.start();
    QTimer feed;
    connect(&feed, &QTimer::timeout, &feed, [&] {
        const qint64 now = clock.elapsed();
        for (Reader* reader : readers) {
            if (reader->droppedAtMs >= 0)
                continue;
            if (reader->client.dropped()) {
                reader->droppedAtMs = now;
                continue;
            }
            if ((reader->stopAtMs >= 0 && now >= reader->stopAtMs) || now < reader->nextTakeMs)
                continue;
            reader->nextTakeMs += reader->takeEveryMs;
            reader->received += reader->client.readSome(reader->bytesPerTake);
        }
        if (now >= kRunMs)
            feed.stop();
    });
    feed.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(!feed.isActive(), kRunMs + 10000);

    for (const Reader* reader : {&steady, &brisk}) {
        QVERIFY2(reader->droppedAtMs < 0,
                 qPrintable(u"%1 was dropped at %2 ms"_s.arg(QLatin1StringView(reader->label))
                                .arg(reader->droppedAtMs)));
        QVERIFY(reader->received.startsWith("HTTP/1.1 200"));
        const qsizetype headEnd = reader->received.indexOf("\r\n\r\n");
        QVERIFY(headEnd > 0);
        const QByteArray body = reader->received.mid(headEnd + 4);
        // Most of what it meant to take in the time, each byte where it belongs.
        const qint64 meant = reader->bytesPerTake * (kRunMs / reader->takeEveryMs);
        QVERIFY2(body.size() >= meant / 2,
                 qPrintable(
                     u"%1 took %2 bytes"_s.arg(QLatin1StringView(reader->label)).arg(body.size())));
        QVERIFY(body == object.left(body.size()));
    }
    // Not taken for idle: it is reset by the rate, once its grace and first window are over,
    // within the run. Timers fire late on a busy machine, never much early.
    QVERIFY2(trickle.droppedAtMs >= (kGraceMs + kWindowMs) * 9 / 10,
             qPrintable(QString::number(trickle.droppedAtMs)));
    // The one that stops is reset by the idle timeout, not later by the rate: after the idle
    // timeout has passed, and well before the rate resets the trickle (13 s against 30 s), an
    // order a busy machine keeps unless it stalls for 12 s.
    QVERIFY2(stops.droppedAtMs >= stops.stopAtMs + kIdleMs * 9 / 10
                 && stops.droppedAtMs + kIdleMs / 2 < trickle.droppedAtMs,
             qPrintable(
                 u"%1 ms, the trickle at %2 ms"_s.arg(stops.droppedAtMs).arg(trickle.droppedAtMs)));
}

WORKLOOM_TEST_GUILESS_MAIN(TstServerReaders)
#include "tst_server_readers.moc"
