// The server's time as the client reckons it: the offset learnt from replies' Date headers,
// kept for a later launch, and change times stamped in it, never older than the version edited.
#include "BackendFixture.h"
#include "TestMain.h"
#include "backend/ServerClock.h"
#include "backend/SupabaseModels.h"
#include "models/Clock.h"
#include "models/Preferences.h"

#include <QCoroTask>
#include <QDateTime>
#include <QLocale>
#include <QScopeGuard>
#include <QSettings>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const Date serverNow = Date::fromUnixSeconds(1767225600); // 2026-01-01T00:00:00Z

QByteArray imfDate(Date at)
{
    return QLocale::c()
        .toString(at.toDateTime().toUTC(), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s)
        .toLatin1();
}

} // namespace

class TestBackendServerClock final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QSettings().clear();
        ServerClock::setOffsetForTesting(std::nullopt);
    }

    void cleanup()
    {
        ServerClock::setLocalClockForTesting(nullptr);
        ServerClock::setOffsetForTesting(0.0);
        QSettings().clear();
    }

    void learnsTheOffset_data()
    {
        QTest::addColumn<double>("localSkew");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<double>("offset");
        QTest::newRow("ten minutes behind") << -600.0 << imfDate(serverNow) << 600.0;
        QTest::newRow("ten minutes ahead") << 600.0 << imfDate(serverNow) << -600.0;
        QTest::newRow("within the header's rounding") << 1.5 << imfDate(serverNow) << 0.0;
        QTest::newRow("in step") << 0.0 << imfDate(serverNow) << 0.0;
        QTest::newRow("no date") << 600.0 << QByteArray() << 0.0;
        QTest::newRow("not a date") << 600.0 << QByteArray("yesterday") << 0.0;
        QTest::newRow("another form") << 600.0 << QByteArray("2026-01-01T00:00:00Z") << 0.0;
    }

    void learnsTheOffset()
    {
        QFETCH(double, localSkew);
        QFETCH(QByteArray, header);
        QFETCH(double, offset);
        const FixedClock local(serverNow.addingSeconds(localSkew));
        ServerClock::setLocalClockForTesting(&local);
        // A second reply confirms what the first showed.
        ServerClock::learn(header);
        ServerClock::learn(header);
        QCOMPARE(ServerClock::offsetSeconds(), offset);
        QCOMPARE(ServerClock::now(local), offset != 0 ? serverNow : local.now());
        // Kept for the next launch, which stamps in the server's time before any reply.
        ServerClock::setOffsetForTesting(std::nullopt);
        QCOMPARE(ServerClock::offsetSeconds(), offset);
        // A later reply within the header's second keeps it; a clock that moved changes it.
        if (offset != 0) {
            ServerClock::learn(imfDate(serverNow.addingSeconds(0.9).wholeSecond()));
            QCOMPARE(ServerClock::offsetSeconds(), offset);
            ServerClock::learn(imfDate(serverNow.addingSeconds(-120)));
            QCOMPARE(ServerClock::offsetSeconds(), offset);
            ServerClock::learn(imfDate(serverNow.addingSeconds(-120)));
            QCOMPARE(ServerClock::offsetSeconds(), offset - 120);
        }
    }

    // One reply with an odd Date (a proxy's, a cached one, a server that stumbled) among
    // honest ones moves neither the offset nor what is kept for the next launch: every later
    // change would be stamped by it.
    void oneOddDateMovesNothing_data()
    {
        QTest::addColumn<double>("kept");
        QTest::addColumn<QByteArray>("odd");
        QTest::newRow("far future") << 600.0 << QByteArray("Fri, 01 Jan 2100 00:00:00 GMT");
        QTest::newRow("far past") << 600.0 << QByteArray("Thu, 01 Jan 1970 00:00:00 GMT");
        QTest::newRow("an hour out") << 0.0 << imfDate(serverNow.addingSeconds(3600));
        QTest::newRow("two odd, differing")
            << 0.0 << QByteArray("Fri, 01 Jan 2100 00:00:00 GMT\nThu, 01 Jan 1970 00:00:00 GMT");
    }

    void oneOddDateMovesNothing()
    {
        QFETCH(double, kept);
        QFETCH(QByteArray, odd);
        const FixedClock local(serverNow.addingSeconds(-kept));
        ServerClock::setLocalClockForTesting(&local);
        ServerClock::learn(imfDate(serverNow));
        ServerClock::learn(imfDate(serverNow));
        QCOMPARE(ServerClock::offsetSeconds(), kept);
        for (const QByteArray& header : odd.split('\n')) {
            ServerClock::learn(header);
            QCOMPARE(ServerClock::offsetSeconds(), kept);
        }
        ServerClock::learn(imfDate(serverNow));
        QCOMPARE(ServerClock::offsetSeconds(), kept);
        ServerClock::setOffsetForTesting(std::nullopt);
        QCOMPARE(ServerClock::offsetSeconds(), kept);
        QCOMPARE(ServerClock::stamp(local), serverNow);
    }

    void stampsNeverBeforeTheVersionEdited_data()
    {
        // Seconds after serverNow; no base: a new record.
        QTest::addColumn<std::optional<double>>("base");
        QTest::addColumn<double>("stamp");
        QTest::newRow("a new record") << std::optional<double>() << 0.25;
        QTest::newRow("an older version") << std::optional(-30.0) << 0.25;
        QTest::newRow("a version stamped later elsewhere") << std::optional(5.0) << 5.001;
        QTest::newRow("a version the server stamped, with a fraction") << std::optional(5.5) << 6.0;
        QTest::newRow("the same moment") << std::optional(0.25) << 1.0;
    }

    void stampsNeverBeforeTheVersionEdited()
    {
        QFETCH(std::optional<double>, base);
        QFETCH(double, stamp);
        // Ten minutes behind, offset learnt.
        const FixedClock local(serverNow.addingSeconds(-600 + 0.25));
        ServerClock::setLocalClockForTesting(&local);
        ServerClock::setOffsetForTesting(600.0);
        const std::optional<Date> version =
            base ? std::optional(serverNow.addingSeconds(*base)) : std::nullopt;
        // Seconds since 2001 in a double hold a millisecond to within a microsecond.
        QVERIFY(std::abs(ServerClock::stamp(local, version).secondsSince(serverNow) - stamp)
                < 1e-6);
    }

    // The local server's replies carry its Date, and every reply the client reads sets the
    // offset.
    void learntFromTheServersReplies()
    {
        BackendFixture fixture;
        QVERIFY(fixture.start());
        const FixedClock local(serverNow.addingSeconds(600));
        ServerClock::setLocalClockForTesting(&local);
        QVERIFY(fixture.signInNewUser());
        const auto read = [] {
            return QCoro::waitFor(SupabaseManager::fetch<DBClient>(QStringLiteral("clients"),
                                                                   QStringLiteral("select=*")))
                .hasValue();
        };
        // The local server's clock is this machine's: far from the fixed one, as two replies
        // in a row show.
        QVERIFY(read());
        QVERIFY(read());
        const double machine =
            Date::fromDateTime(QDateTime::currentDateTimeUtc()).secondsSince(local.now());
        QVERIFY2(std::abs(ServerClock::offsetSeconds() - machine) <= 2,
                 qPrintable(QString::number(ServerClock::offsetSeconds() - machine)));
        fixture.proxy->setReplyDate([] { return imfDate(serverNow); });
        QVERIFY(read());
        QVERIFY(read());
        QCOMPARE(ServerClock::offsetSeconds(), -600.0);
        QCOMPARE(Preferences().number(ServerClock::preferenceKey()), std::optional(-600.0));
        QCOMPARE(ServerClock::now(local), serverNow);
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestBackendServerClock)
#include "tst_backend_serverclock.moc"
