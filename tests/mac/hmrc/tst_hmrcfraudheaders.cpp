/*
 * Turns a fixed set of machine facts into Gov-Client values and compares them with exact texts, so
 * most results do not depend on the machine running the tests. fixture() supplies the facts, a
 * Preferences object on a temporary ini file holds the device id, and HMRCFraudHeaders::client()
 * joins the two into one JSON object. Tests that need other facts change their own copy of the
 * fixture. The last test reads the real system instead, so it checks names and presence there, not
 * exact values.
 */
#include "TestMain.h"

#include "hmrc/HMRCFraudHeaders.h"
#include "models/Preferences.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

using Facts = HMRCMachineFacts;

// The lists mix entries that must be reported with entries that must be dropped, so a filter that
// stops working changes the compared text.
Facts fixture()
{
    Facts f;
    f.utcOffsetSeconds = 3600;
    f.userName = u"ada"_s;
    f.osVersion = u"14.5.0"_s;
    f.hardwareModel = u"MacBookPro18,3"_s;
    // Sizes are multiplied by the scale: 1440 x 900 at scale 2 is reported as 2880 x 1800.
    f.screens = {{1440, 900, 2, 30}, {1920, 1080, 1, 24}};
    // Fractions are cut, not rounded: 1280.7 must come out as 1280.
    f.windowSize = QSizeF(1280.7, 800.2);
    f.addresses = QList<Facts::Address>{
        {true, false, u"192.168.1.20"_s}, {true, false, u"2001:db8::1%en0"_s},
        {true, false, u"fe80::1%en0"_s},  {true, true, u"127.0.0.1"_s},
        {false, false, u"10.0.0.9"_s},
    };
    // One address comes out of these five: the second repeats the first, the third is all zeros,
    // the fourth has its flag set, and the fifth has five bytes instead of six.
    f.linkAddresses = QList<Facts::LinkAddress>{
        {false, QByteArray::fromHex("a1b2c3d4e5f6")},
        {false, QByteArray::fromHex("a1b2c3d4e5f6")},
        {false, QByteArray(6, '\0')},
        {true, QByteArray::fromHex("111111111111")},
        {false, QByteArray::fromHex("0102030405")},
    };
    f.now = QDateTime(QDate(2025, 7, 1), QTime(9, 30, 12, 345), QTimeZone::utc());
    return f;
}

} // namespace

// The Gov-Client values from fixed machine facts.
class TestHMRCFraudHeaders : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;

private slots:
    // Every test gets a new Preferences object on the same path, and dir lives as long as the test
    // object, so a test should not count on an empty store.
    void init() { prefs = std::make_unique<Preferences>(dir.filePath(u"p.ini"_s)); }

    void everyValueFromTheFacts()
    {
        const QJsonObject h = HMRCFraudHeaders::client(fixture(), *prefs);
        QCOMPARE(h.value(u"Gov-Client-Timezone").toString(), u"UTC+01:00"_s);
        QCOMPARE(h.value(u"Gov-Client-User-IDs").toString(), u"os=ada"_s);
        // Values are encoded but the & and = between them are not. The comma in the model becomes
        // %2C, because a bare comma separates entries, as in the screens list.
        QCOMPARE(h.value(u"Gov-Client-User-Agent").toString(),
                 u"os-family=macOS&os-version=14.5.0&device-manufacturer=Apple%20Inc."
                 u"&device-model=MacBookPro18%2C3"_s);
        QCOMPARE(h.value(u"Gov-Client-Screens").toString(),
                 u"width=2880&height=1800&scaling-factor=2&colour-depth=30,"
                 u"width=1920&height=1080&scaling-factor=1&colour-depth=24"_s);
        QCOMPARE(h.value(u"Gov-Client-Window-Size").toString(), u"width=1280&height=800"_s);
        // The zone index goes, link-local, loopback and down interfaces are left out.
        QCOMPARE(h.value(u"Gov-Client-Local-IPs").toString(), u"192.168.1.20,2001%3Adb8%3A%3A1"_s);
        QCOMPARE(h.value(u"Gov-Client-Local-IPs-Timestamp").toString(),
                 u"2025-07-01T09:30:12.345Z"_s);
        QCOMPARE(h.value(u"Gov-Client-MAC-Addresses").toString(), u"a1%3Ab2%3Ac3%3Ad4%3Ae5%3Af6"_s);
        // The eight headers compared above plus Gov-Client-Device-ID.
        QCOMPARE(h.size(), 9);
        // Every value is plain US-ASCII text.
        static const QRegularExpression ascii(u"\\A[\\x20-\\x7E]*\\z"_s);
        for (const QJsonValue& value : h)
            QVERIFY2(ascii.match(value.toString()).hasMatch(), qPrintable(value.toString()));
    }

    void deviceIdIsMadeOnceAndKept()
    {
        const QString first = HMRCFraudHeaders::deviceID(*prefs);
        // 36 characters is a UUID without braces: 32 hex digits and 4 hyphens.
        QCOMPARE(first.size(), 36);
        QCOMPARE(first, first.toLower());
        QCOMPARE(prefs->string(u"hmrc_device_id"_s), first);
        QCOMPARE(
            HMRCFraudHeaders::client(fixture(), *prefs).value(u"Gov-Client-Device-ID").toString(),
            first);
        // A blank stored id counts as none, so the next call must make a new one rather than
        // return the blank.
        prefs->setString(u"hmrc_device_id"_s, QString());
        const QString replaced = HMRCFraudHeaders::deviceID(*prefs);
        QVERIFY(!replaced.isEmpty());
        QVERIFY(replaced != first);
    }

    void timezones_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << u"UTC+00:00"_s;
        // -12600 seconds: the sign has to be split off first, or the minutes would come out as
        // -30.
        QTest::newRow("minus three thirty") << -(3 * 3600 + 1800) << u"UTC-03:30"_s;
        QTest::newRow("india") << (5 * 3600 + 1800) << u"UTC+05:30"_s;
    }
    void timezones()
    {
        QFETCH(int, offset);
        QFETCH(QString, text);
        QCOMPARE(HMRCFraudHeaders::timezone(offset), text);
    }

    void encoding_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("space") << u"ada lovelace"_s << u"ada%20lovelace"_s;
        QTest::newRow("accents stay") << u"zoë"_s << u"zoë"_s;
        QTest::newRow("unreserved marks") << u"a-b.c_d~e"_s << u"a-b.c_d~e"_s;
        QTest::newRow("ampersand and equals") << u"a&b=c"_s << u"a%26b%3Dc"_s;
        // One emoji is two UTF-16 units but four UTF-8 bytes, so the pair must be encoded
        // together.
        QTest::newRow("emoji as utf-8") << u"a😀"_s << u"a%F0%9F%98%80"_s;
    }
    void encoding()
    {
        QFETCH(QString, raw);
        QFETCH(QString, encoded);
        QCOMPARE(HMRCFraudHeaders::encoded(raw), encoded);
    }

    void missingSourcesLeaveTheirHeadersOut()
    {
        Facts f = fixture();
        f.screens.clear();
        f.windowSize.reset();
        f.hardwareModel.reset();
        // The one address is link-local, so filtering leaves nothing, and the timestamp has to go
        // together with the list it dates.
        f.addresses = QList<Facts::Address>{{true, false, u"fe80::abcd%en0"_s}};
        f.linkAddresses.reset();
        const QJsonObject h = HMRCFraudHeaders::client(f, *prefs);
        for (const QString& absent :
             {u"Gov-Client-Screens"_s, u"Gov-Client-Window-Size"_s, u"Gov-Client-Local-IPs"_s,
              u"Gov-Client-Local-IPs-Timestamp"_s, u"Gov-Client-MAC-Addresses"_s})
            QVERIFY2(!h.contains(absent), qPrintable(absent));
        QVERIFY(h.value(u"Gov-Client-User-Agent").toString().endsWith(u"&device-model=Mac"_s));
        // What remains is the time zone, user ids, user agent and device id.
        QCOMPARE(h.size(), 4);
        // A size that is present but has no width is treated like a missing one.
        f.windowSize = QSizeF(0, 700);
        QVERIFY(!HMRCFraudHeaders::client(f, *prefs).contains(u"Gov-Client-Window-Size"_s));
    }

    // The system's own facts carry no secret of the environment: only the listed headers.
    void systemFactsGiveOnlyTheListedHeaders()
    {
        qputenv("WORKLOOM_TEST_SECRET_PROBE", "sk_live_probe");
        const QJsonObject h = HMRCFraudHeaders::client(HMRCFraudHeaders::systemFacts(), *prefs);
        for (const QString& key : h.keys())
            QVERIFY2(key.startsWith(u"Gov-Client-"_s), qPrintable(key));
        for (const QJsonValue& value : h)
            QVERIFY(!value.toString().contains(u"sk_live_probe"_s));
        QVERIFY(h.contains(u"Gov-Client-Device-ID"_s));
        QVERIFY(h.contains(u"Gov-Client-User-Agent"_s));
    }
};

WORKLOOM_TEST_GUILESS_MAIN(TestHMRCFraudHeaders)
#include "tst_hmrcfraudheaders.moc"
