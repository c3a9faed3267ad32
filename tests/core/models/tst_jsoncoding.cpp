/*
 * Checks how dates, ids, Base64 and integers are read from JSON and written back. The tables for
 * dates, ids and Base64 feed the text parsers directly, and these refuse a text by returning an
 * empty optional. The remaining tests pass a whole record through Json::decode and Json::encode,
 * whose results carry either a value or an error message. Sample supplies the reader and writer
 * calls for that path and holds a list of Client, so nested records and their key paths are
 * covered too. The tests share no state and do not depend on their order.
 */
#include "TestMain.h"
#include "models/JsonCoding.h"
#include "models/WorkRecords.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A small record that exercises every reader and writer kind.
struct Sample
{
    qint64 count = 0;
    std::optional<int> small;
    std::optional<QByteArray> blob;
    std::optional<Date> when;
    QList<Client> clients;

    // Nothing is checked between the reads. A call that meets a bad value leaves the failure with
    // the reader, and Json::decode then returns that error in place of the Sample built here.
    static Sample decode(JsonReader& in)
    {
        Sample s;
        s.count = in.integer(u"count");
        s.small = in.optionalInt32(u"small");
        s.blob = in.optionalBytes(u"blob");
        s.when = in.optionalDate(u"when");
        s.clients = in.array<Client>(u"clients");
        return s;
    }
    void encode(JsonWriter& out) const
    {
        out.setInteger(u"count", count);
        // The int is widened to qint64 by hand, and an absent value stays absent: an empty
        // optional writes no key, which nullReadsAsAbsentAndUnknownKeysIgnored() checks for
        // "small".
        out.setInteger(u"small", small ? std::optional<qint64>(*small) : std::nullopt);
        out.setBytes(u"blob", blob);
        out.setDate(u"when", when);
        out.setArray(u"clients", clients);
    }
};

// The extra text goes in just before the closing brace, so it must start with a comma, as in
// ,"colour":"red". The id is in lower case on purpose: the round trip test expects it back in
// upper case.
QByteArray clientJson(const char* extra = "")
{
    return QByteArray(R"({"id":"6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10","name":"Acme",)"
                      R"("contactName":"","email":"","address":"","website":"","notes":"")")
           + extra + '}';
}

} // namespace

// QTest finds the private slots by name. A slot ending in _data fills a table, and the slot of the
// same name without that ending then runs once for each row, so the two must be renamed together.
class TestJsonCoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wireDateParse_data();
    void wireDateParse();
    void wireDateFormat();
    void uuidText_data();
    void uuidText();
    void uuidTextAsQUuidReadsIt_data();
    void uuidTextAsQUuidReadsIt();
    void base64Strict_data();
    void base64Strict();
    void integers_data();
    void integers();
    void nullReadsAsAbsentAndUnknownKeysIgnored();
    void errorsNameTheKeyPath();
    void nonFiniteNumbersAreRefused();
    void wireFormDates();
    void roundTripKeepsFractionsAndUpperCaseIds();
};

void TestJsonCoding::wireDateParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("unix");

    // 1797305581 is midnight of that day, 1797292800, plus 3 * 3600 + 33 * 60 + 1 = 12781 seconds.
    // The day-only row below expects the midnight value itself.
    QTest::newRow("plain Z") << "2026-12-15T03:33:01Z" << true << 1797305581.0;
    QTest::newRow("fraction") << "2026-12-15T03:33:01.250Z" << true << 1797305581.25;
    // An offset is subtracted to reach UTC: 04:33:01 at +01:00 is 03:33:01Z, hence the same number
    // as the plain row.
    QTest::newRow("offset") << "2026-12-15T04:33:01+01:00" << true << 1797305581.0;
    QTest::newRow("postgres micro offset")
        << "2026-12-15T03:33:01.500000+00:00" << true << 1797305581.5;
    QTest::newRow("day only is midnight UTC") << "2026-12-15" << true << 1797292800.0;
    QTest::newRow("leap day") << "2024-02-29" << true << 1709164800.0;
    QTest::newRow("no leap day") << "2025-02-29" << false << 0.0;
    QTest::newRow("no zone") << "2026-12-15T03:33:01" << false << 0.0;
    QTest::newRow("space separator") << "2026-12-15 03:33:01Z" << false << 0.0;
    QTest::newRow("bad month") << "2026-13-01" << false << 0.0;
    QTest::newRow("empty fraction") << "2026-12-15T03:33:01.Z" << false << 0.0;
    QTest::newRow("trailing text") << "2026-12-15T03:33:01Zx" << false << 0.0;
    QTest::newRow("hour 24") << "2026-12-15T24:00:00Z" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    // The range the writer can write back, and no wider.
    QTest::newRow("first second of year 1") << "0001-01-01T00:00:00Z" << true << -62135596800.0;
    QTest::newRow("first day of year 1") << "0001-01-01" << true << -62135596800.0;
    QTest::newRow("last second of 9999") << "9999-12-31T23:59:59.999Z" << true << 253402300799.999;
    QTest::newRow("year 0") << "0000-06-01" << false << 0.0;
    QTest::newRow("year 0 with a time") << "0000-12-31T23:59:59Z" << false << 0.0;
    // The limits apply to the moment in UTC, not to the digits written: 00:30 at +01:00 is 23:30
    // on the last day of year 0.
    QTest::newRow("offset before year 1") << "0001-01-01T00:30:00+01:00" << false << 0.0;
    // The same rule at the upper end: 23:30 at -01:00 is already 00:30 on the first day of year
    // 10000.
    QTest::newRow("offset past 9999") << "9999-12-31T23:30:00-01:00" << false << 0.0;
}

void TestJsonCoding::wireDateParse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, unix);
    const auto date = Date::fromWireText(text);
    QCOMPARE(date.has_value(), valid);
    // Refused rows carry 0.0 only to fill the column, so it must not be compared.
    if (valid) {
        // QCOMPARE allows doubles a small relative difference, about 0.002 seconds at this size,
        // so the rows with a quarter or half second still show that the fraction was read.
        QCOMPARE(date->unixSeconds(), unix);
        // Whatever is read can be written back.
        QVERIFY(Date::fromWireText(date->toWireText()));
    }
}

void TestJsonCoding::wireDateFormat()
{
    // Whole seconds only, cut toward the past.
    QCOMPARE(Date::fromUnixSeconds(1797305581.7).toWireText(),
             QStringLiteral("2026-12-15T03:33:01Z"));
    // A Date counts seconds from the start of 2001 in UTC, while fromUnixSeconds() takes seconds
    // from 1970. Mixing the two shifts a date by 31 years.
    QCOMPARE(Date(0).toWireText(), QStringLiteral("2001-01-01T00:00:00Z"));
    // Half a second before the reference is 23:59:59.5, which must become 23:59:59. Cutting toward
    // zero would give 00:00:00 of the next day, so negative values need a floor.
    QCOMPARE(Date(-0.5).toWireText(), QStringLiteral("2000-12-31T23:59:59Z"));
    QCOMPARE(Date::fromUnixSeconds(1797305581.7).wholeSecond().unixSeconds(), 1797305581.0);
}

void TestJsonCoding::uuidText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("upper") << "6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10" << true;
    QTest::newRow("lower") << "6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10" << true;
    QTest::newRow("braces") << "{6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10}" << false;
    QTest::newRow("no dashes") << "6f1c1a527d1e4c559a3e0e5c4f5f2b10" << false;
    // This text still has 36 characters and four dashes, so neither a length check nor a count of
    // dashes is enough to refuse it.
    QTest::newRow("dash misplaced") << "6f1c1a5-27d1e-4c55-9a3e-0e5c4f5f2b10" << false;
    QTest::newRow("non hex") << "6g1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10" << false;
    QTest::newRow("nil") << "00000000-0000-0000-0000-000000000000" << true;
    QTest::newRow("every digit") << "01234567-89AB-CDEF-abcd-ef0123456789" << true;
}

void TestJsonCoding::uuidText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto id = Uuid::fromText(text);
    QCOMPARE(id.has_value(), valid);
    // The UTF-8 text of a parsed file reads the same.
    const QByteArray utf8 = text.toUtf8();
    QCOMPARE(Uuid::fromText(QUtf8StringView(utf8)), id);
    if (valid) {
        // The row for the nil id matters here: it is a valid id that QUuid calls null, so validity
        // has to come from the optional and not from isNull().
        QCOMPARE(*id, QUuid::fromString(text));
        QCOMPARE(Uuid::toText(*id), text.toUpper());
        QCOMPARE(Uuid::toLowerText(*id), text.toLower());
    }
}

// Ids in every form QUuid reads and around it: the strict form is QUuid's own of exactly 36
// characters, without braces, so QUuid's reading of those is the answer.
void TestJsonCoding::uuidTextAsQUuidReadsIt_data()
{
    QTest::addColumn<QString>("text");
    const QString base = u"01234567-89ab-cdef-ABCD-EF0123456789"_s;
    QTest::newRow("every digit") << base;
    QTest::newRow("nil") << u"00000000-0000-0000-0000-000000000000"_s;
    QTest::newRow("all f") << u"ffffffff-ffff-ffff-ffff-ffffffffffff"_s;
    QTest::newRow("all F") << u"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"_s;
    // These ids are new in each run and the row names carry just the index, so a failing id has to
    // be taken from the output of the comparison.
    for (int i = 0; i < 6; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString mixed = id;
        // Raises the characters at even places. Digits and dashes are unchanged by toUpper(), so
        // the text stays a valid id with letters of both cases.
        for (qsizetype c = 0; c < mixed.size(); c += 2)
            mixed[c] = mixed[c].toUpper();
        QTest::addRow("random %d lower", i) << id;
        QTest::addRow("random %d upper", i) << id.toUpper();
        QTest::addRow("random %d mixed", i) << mixed;
        QTest::addRow("random %d braces", i) << u'{' + id + u'}';
    }
    // At every place, the characters either side of each range of digits, a dash, and units
    // beyond ASCII, two of them with a digit or a dash as their low byte.
    const char16_t strangers[] = {u'/',      u':',      u'@',      u'G',     u'`',
                                  u'g',      u'-',      u' ',      u'\0',    u'\u0080',
                                  u'\u00e9', u'\u0130', u'\u012d', u'\uff10'};
    // 36 places times 14 characters gives 504 texts, less the 4 skipped below, so 500 rows. Each
    // has 36 UTF-16 units, which means the length alone cannot refuse it.
    for (qsizetype at = 0; at < base.size(); ++at) {
        for (const char16_t stranger : strangers) {
            // Happens for the dash at its own four places, where the text would be the unchanged
            // base.
            if (stranger == base.at(at).unicode())
                continue;
            QString text = base;
            text[at] = QChar(stranger);
            QTest::addRow("U+%04X at %d", unsigned(stranger), int(at)) << text;
        }
    }
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << base.chopped(1);
    QTest::newRow("a digit more") << base + u'0';
    QTest::newRow("braces") << u'{' + base + u'}';
    QTest::newRow("opening brace") << u'{' + base;
    QTest::newRow("braces, a digit short") << u'{' + base.chopped(1) + u'}';
    QTest::newRow("no dashes") << QString(base).remove(u'-');
    QTest::newRow("dashes moved") << u"0123456-789ab-cdef-ABCD-EF0123456789"_s;
    QTest::newRow("space before") << u' ' + base.chopped(1);
    QTest::newRow("space after") << base.mid(1) + u' ';
    // 34 characters and one more make 35 UTF-16 units but 36 bytes in UTF-8, so a reader of UTF-8
    // that checks only the byte count would let it through to the digits.
    QTest::newRow("a two-byte character for two digits") << base.chopped(2) + u'\u00e9';
}

void TestJsonCoding::uuidTextAsQUuidReadsIt()
{
    QFETCH(QString, text);
    std::optional<QUuid> expected;
    // QUuid also reads ids in braces, which the strict form refuses. For any other length the
    // expected value therefore stays empty, without asking QUuid.
    if (text.size() == 36) {
        // QUuid reads the nil id, and nothing else, as null.
        const QUuid read = QUuid::fromString(text);
        // QUuid::fromString() returns a null id for text it cannot read as well, so null counts as
        // a successful reading only when the text is the nil id itself.
        if (!read.isNull() || text == u"00000000-0000-0000-0000-000000000000"_s)
            expected = read;
    }
    QCOMPARE(Uuid::fromText(QStringView(text)), expected);
    const QByteArray utf8 = text.toUtf8();
    QCOMPARE(Uuid::fromText(QUtf8StringView(utf8)), expected);
}

void TestJsonCoding::base64Strict_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("padded") << "aGk=" << true << QByteArray("hi");
    // Empty text is valid and decodes to no bytes, which is different from being refused: the
    // optional must hold a value.
    QTest::newRow("empty") << "" << true << QByteArray();
    QTest::newRow("unpadded") << "aGk" << false << QByteArray();
    // Four characters need no padding, so it is the characters - and _ that get this text refused.
    QTest::newRow("url alphabet") << "a-k_" << false << QByteArray();
    QTest::newRow("inner padding") << "a=k=" << false << QByteArray();
    QTest::newRow("whitespace") << "aG k=" << false << QByteArray();
}

void TestJsonCoding::base64Strict()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    const auto decoded = Json::decodeBase64(text);
    QCOMPARE(decoded.has_value(), valid);
    if (valid)
        QCOMPARE(*decoded, bytes);
}

void TestJsonCoding::integers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::newRow("whole") << QByteArray(R"({"count":42,"clients":[]})") << true;
    QTest::newRow("whole written as double")
        << QByteArray(R"({"count":42.0,"clients":[]})") << true;
    // A number is accepted for an integer by its value, not its spelling: 42.0 above is whole and
    // passes, 4.5 is not and must fail rather than be rounded.
    QTest::newRow("fraction") << QByteArray(R"({"count":4.5,"clients":[]})") << false;
    QTest::newRow("string") << QByteArray(R"({"count":"4","clients":[]})") << false;
    QTest::newRow("bool") << QByteArray(R"({"count":true,"clients":[]})") << false;
    QTest::newRow("too large") << QByteArray(R"({"count":1e300,"clients":[]})") << false;
    // 4294967296 is 2^32 and fits in 64 bits, but its low 32 bits are all zero. Without a range
    // check "small" would silently read as 0.
    QTest::newRow("int32 overflow")
        << QByteArray(R"({"count":1,"small":4294967296,"clients":[]})") << false;
}

void TestJsonCoding::integers()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QCOMPARE(Json::decode<Sample>(json).hasValue(), valid);
}

void TestJsonCoding::nullReadsAsAbsentAndUnknownKeysIgnored()
{
    const auto sample = Json::decode<Sample>(
        QByteArray(R"({"count":1,"small":null,"blob":null,"when":null,"extra":[1,2],"clients":[)")
        + clientJson(R"(,"colour":"red")") + "]}");
    QVERIFY2(sample, qPrintable(sample.errorMessage()));
    QVERIFY(!sample->small && !sample->blob && !sample->when);
    QCOMPARE(sample->clients.size(), 1);

    // Encoding the record again shows what was kept. Absent values leave their keys out instead of
    // writing null, and unknown keys are dropped both at the top and inside a client.
    const auto encoded = Json::encode(*sample);
    QVERIFY(encoded);
    QVERIFY(!encoded->contains(u"small"));
    QVERIFY(!encoded->contains(u"extra"));
    QVERIFY(!encoded->value(u"clients").toArray().at(0).toObject().contains(u"colour"));
    QVERIFY(!encoded->value(u"clients").toArray().at(0).toObject().contains(u"updatedAt"));
}

void TestJsonCoding::errorsNameTheKeyPath()
{
    // The first client is valid and the second has a number for its name, so the expected path
    // shows that indexes count from 0.
    const QByteArray bad = QByteArray(R"({"count":1,"clients":[)") + clientJson() + ","
                           + R"({"id":"6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10","name":3}]})";
    const auto sample = Json::decode<Sample>(bad);
    QVERIFY(!sample);
    QCOMPARE(sample.errorMessage(), QStringLiteral("Key \"clients[1].name\": expected a string"));

    const auto missing =
        Json::decode<Client>(QByteArray(R"({"id":"6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10"})"));
    QCOMPARE(missing.errorMessage(), QStringLiteral("Key \"name\": is missing"));

    // With an array at the root there is no key to begin the path, so it starts with the index.
    const auto array = Json::decodeArray<Client>(QByteArray("[") + clientJson() + ",7]");
    QCOMPARE(array.errorMessage(), QStringLiteral("Key \"[1]\": expected an object"));

    // Text that ends in the middle of an array is refused as a whole, with no elements handed
    // back.
    QVERIFY(!Json::decodeArray<Client>(QByteArray("[1,")));
}

void TestJsonCoding::nonFiniteNumbersAreRefused()
{
    // JSON has no way to write infinity or NaN, so encoding must fail, and the message must name
    // the key.
    Sample s;
    s.when = Date(std::numeric_limits<double>::infinity());
    const auto encoded = Json::encode(s);
    QVERIFY(!encoded);
    QVERIFY(encoded.errorMessage().contains(u"\"when\""));

    Sample nested;
    // Client is filled by position, with the date as its eighth member. Adding or moving a member
    // in Client means changing this line. The NaN lies two arrays deep, so the failure has to
    // travel up from the client through the sample to the outer call.
    nested.clients.append(Client{QUuid::createUuid(), {}, {}, {}, {}, {}, {}, Date(std::nan(""))});
    QVERIFY(!Json::encodeArrayText(QList<Sample>{nested}));
}

void TestJsonCoding::wireFormDates()
{
    Sample s;
    // The .9 is cut and not rounded, so the text ends in :01 and not :02.
    s.when = Date::fromUnixSeconds(1797305581.9);
    const auto wire = Json::encode(s, DateForm::wireText);
    QVERIFY(wire);
    QCOMPARE(wire->value(u"when").toString(), QStringLiteral("2026-12-15T03:33:01Z"));

    const auto back = Json::decode<Sample>(
        QByteArray(R"({"count":1,"when":"yesterday","clients":[]})"), DateForm::wireText);
    QVERIFY(!back);
    QVERIFY(back.errorMessage().endsWith(u"Invalid date: yesterday"));
    // A year the writer could not write back is refused the same way.
    const auto yearZero = Json::decode<Sample>(
        QByteArray(R"({"count":1,"when":"0000-01-01T00:00:00Z","clients":[]})"),
        DateForm::wireText);
    QVERIFY(!yearZero);
    QVERIFY(yearZero.errorMessage().endsWith(u"Invalid date: 0000-01-01T00:00:00Z"));
}

void TestJsonCoding::roundTripKeepsFractionsAndUpperCaseIds()
{
    Sample s;
    s.count = 9007199254740991; // 2^53 - 1 survives
    // The length is given because the first byte is zero: without it the constructor would stop
    // there and yield an empty array. The bytes are two escapes, a space and six letters, 9 in
    // all.
    s.blob = QByteArray("\x00\xff binary", 9);
    s.when = Date(787654321.123456789);
    const auto text = Json::encodeArrayText(QList<Sample>{s});
    QVERIFY(text);
    const auto back = Json::decodeArray<Sample>(*text);
    QVERIFY2(back, qPrintable(back.errorMessage()));
    QCOMPARE(back->at(0).count, s.count);
    QCOMPARE(*back->at(0).blob, *s.blob);
    // This is the default date form, a number of seconds, which keeps the fraction. The wire text
    // form would cut it to a whole second.
    QCOMPARE(back->at(0).when->secondsSinceReference(), s.when->secondsSinceReference());

    const auto client = Json::decode<Client>(clientJson());
    QVERIFY(client);
    QCOMPARE(Json::encode(*client)->value(u"id").toString(),
             QStringLiteral("6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10"));
}

// The .moc include below holds the meta-object code for the class. It has to follow the class
// definition, because Q_OBJECT is used in a .cpp file and not in a header.
WORKLOOM_TEST_APPLESS_MAIN(TestJsonCoding)
#include "tst_jsoncoding.moc"
