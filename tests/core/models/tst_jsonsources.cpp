// The strict coding layer reads the same from both of its sources: a QJsonValue from
// QJsonDocument (as rows come from the network layer) and a text parsed with simdjson (as the
// store files are read). Each row decodes one text both ways and asserts the same record or
// the same error, key path included.
#include "TestMain.h"
#include "models/JsonCoding.h"
#include "models/MoneyRecords.h"

#include <QTest>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Element type of the probe's "items" array. Its one key is read with the required reader, so an
// element can fail for a missing, a null or a mistyped name, and the rows can check the path and
// message of each case.
struct SourceItem
{
    QString name;

    // Returns a record even when the key is bad: the reader remembers the failure, and the caller
    // turns it into an error Result.
    static SourceItem decode(JsonReader& in) { return SourceItem{in.string(u"name")}; }
};

// One field of each kind the layer reads, all optional so that each row can set just one.
struct SourceProbe
{
    std::optional<qint64> whole;
    std::optional<int> small;
    std::optional<double> amount;
    std::optional<QString> text;
    std::optional<QUuid> id;
    std::optional<Date> when;
    std::optional<bool> flag;
    std::optional<QByteArray> blob;
    std::optional<QStringList> tags;
    std::optional<Invoice::InvoiceStatus> status;
    std::optional<QList<SourceItem>> items;

    // Keys are asked for by name, so their order in the text does not matter, but the order of
    // these calls does: the first failure is the one reported. For {"whole":"x","text":1} that is
    // "whole", because it is read before "text".
    static SourceProbe decode(JsonReader& in)
    {
        SourceProbe p;
        p.whole = in.optionalInteger(u"whole");
        p.small = in.optionalInt32(u"small");
        p.amount = in.optionalNumber(u"amount");
        p.text = in.optionalString(u"text");
        p.id = in.optionalUuid(u"id");
        p.when = in.optionalDate(u"when");
        p.flag = in.optionalBoolean(u"flag");
        p.blob = in.optionalBytes(u"blob");
        p.tags = in.optionalStringArray(u"tags");
        p.status = in.optionalEnumeration<Invoice::InvoiceStatus>(u"status");
        p.items = in.optionalArray<SourceItem>(u"items");
        return p;
    }
};

// Doubles by their bits, so that -0.0 and 0.0 differ.
QString sourceBits(double d)
{
    // memcpy gets at the bit pattern without breaking the aliasing rules. 17 significant digits
    // tell any two different values apart, and the hex after the slash adds the sign of zero: 0.0
    // gives "0/0", while the bits of -0.0 are 8000000000000000.
    quint64 raw = 0;
    std::memcpy(&raw, &d, sizeof raw);
    return QString::number(d, 'g', 17) + u'/' + QString::number(raw, 16);
}

// Flattens a record or its error into one text, so that two readings compare with a single
// QCOMPARE and a row can expect a fragment. Absent fields print nothing; the others come in the
// fixed order below, so a fragment that spans two fields must follow it, as in "whole=4 small=2".
QString sourceDescribe(const Result<SourceProbe>& decoded)
{
    if (!decoded)
        return u"error: "_s + decoded.errorMessage();
    const SourceProbe& p = decoded.value();
    QStringList out;
    if (p.whole)
        out << u"whole="_s + QString::number(*p.whole);
    if (p.small)
        out << u"small="_s + QString::number(*p.small);
    if (p.amount)
        out << u"amount="_s + sourceBits(*p.amount);
    if (p.text)
        out << u"text="_s + QString::fromLatin1(p.text->toUtf8().toHex());
    if (p.id)
        out << u"id="_s + Uuid::toText(*p.id);
    if (p.when)
        out << u"when="_s + sourceBits(p.when->secondsSinceReference());
    if (p.flag)
        out << u"flag="_s + (*p.flag ? u"true"_s : u"false"_s);
    if (p.blob)
        out << u"blob="_s + QString::fromLatin1(p.blob->toHex());
    if (p.tags)
        out << u"tags="_s + p.tags->join(u'|');
    if (p.status)
        out << u"status="_s + rawValue(*p.status);
    // An empty list still prints "items=", which keeps a present [] apart from an absent or null
    // key.
    if (p.items) {
        QStringList names;
        for (const SourceItem& item : *p.items)
            names << item.name;
        out << u"items="_s + names.join(u'|');
    }
    return out.join(u' ');
}

// Today's reading: QJsonDocument, then the layer over its values.
Result<SourceProbe> sourceThroughQt(const QByteArray& json)
{
    Result<QJsonDocument> document = Json::parse(json);
    if (!document)
        return document.error();
    // Must come before object(): for a document that holds an array, object() returns an empty
    // object, and since all probe fields are optional that would decode as a valid record with
    // nothing set.
    if (!document->isObject())
        return CodingError{u"Expected a JSON object"_s};
    // The empty path makes reported keys start at the record itself, as in "items[1].name". Dates
    // are taken as numbers of seconds, so a text date is an error.
    return JsonReader::decodeValue<SourceProbe>(QJsonValue(document->object()),
                                                DateForm::referenceSeconds, QString());
}

// Puts depth nested arrays under an unknown key, after a known one that shows the text was read.
// The enclosing object is a level too: depth 1023 makes 1024 levels, which are still accepted, and
// 1100 makes 1101, which are refused.
QByteArray sourceNesting(int depth)
{
    return R"({"whole":1,"extra":)" + QByteArray(depth, '[') + QByteArray(depth, ']') + '}';
}

} // namespace

// Qt Test calls a _data slot first and then the slot of the same name once per row, so the pairs
// must keep matching names, and the QFETCH names must match the columns.
class TestJsonSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameReadingFromBothSources_data();
    void sameReadingFromBothSources();
    void arraysNameTheSameElement_data();
    void arraysNameTheSameElement();
    void textParsedWhileAnotherIsRead();
};

// Each row is a text and a fragment that the QJsonDocument reading must contain. An empty fragment
// matches everything, so the rows with QString() rely on the two readings being equal. A fragment
// that ends in a slash, such as "amount=1/", pins the whole number, where "amount=1" would also
// match 1.5.
void TestJsonSources::sameReadingFromBothSources_data()
{
    QTest::addColumn<QByteArray>("json");
    // A fragment of the reading both sources must give.
    QTest::addColumn<QString>("expect");

    // Numbers: QJsonDocument keeps a whole value as an integer whatever its form.
    QTest::newRow("whole from 1.0") << QByteArray(R"({"whole":1.0})") << u"whole=1"_s;
    QTest::newRow("whole from 1e3") << QByteArray(R"({"whole":1e3})") << u"whole=1000"_s;
    QTest::newRow("whole from 2.5e1") << QByteArray(R"({"whole":2.5e1})") << u"whole=25"_s;
    QTest::newRow("whole refuses a fraction")
        << QByteArray(R"({"whole":4.5})") << u"\"whole\": expected a whole number"_s;
    QTest::newRow("whole refuses 1e300")
        << QByteArray(R"({"whole":1e300})") << u"expected a whole number"_s;
    QTest::newRow("whole -0") << QByteArray(R"({"whole":-0})") << u"whole=0"_s;
    // No double holds 9007199254740993; rounding gives 9007199254740992. The last digit survives
    // only if the value stays an integer all the way.
    QTest::newRow("whole 2^53 + 1 kept exactly")
        << QByteArray(R"({"whole":9007199254740993})") << u"whole=9007199254740993"_s;
    QTest::newRow("whole int64 max")
        << QByteArray(R"({"whole":9223372036854775807})") << u"whole=9223372036854775807"_s;
    QTest::newRow("whole int64 min")
        << QByteArray(R"({"whole":-9223372036854775808})") << u"whole=-9223372036854775808"_s;
    // One above the int64 maximum, so it is held as a double, and that double, exactly 2^63, lies
    // outside the int64 range.
    QTest::newRow("whole 2^63 is a double")
        << QByteArray(R"({"whole":9223372036854775808})") << u"expected a whole number"_s;
    QTest::newRow("whole beyond 64 bits")
        << QByteArray(R"({"whole":18446744073709551616})") << u"expected a whole number"_s;
    // Too low for int64, so it becomes a double, and the nearest double is exactly -2^63. That is
    // the int64 minimum and in range, which is why this row reads a number while 2^63 above is
    // refused.
    QTest::newRow("whole below int64 min rounds onto it")
        << QByteArray(R"({"whole":-9223372036854775809})") << u"whole=-9223372036854775808"_s;
    QTest::newRow("whole 1e18") << QByteArray(R"({"whole":1e18})")
                                << u"whole=1000000000000000000"_s;
    QTest::newRow("whole as a string")
        << QByteArray(R"({"whole":"4"})") << u"expected a whole number"_s;
    // 2^32 fits the 64-bit reading, but cut to its low 32 bits it would turn into 0. It must be
    // reported as out of range instead.
    QTest::newRow("int32 overflow")
        << QByteArray(R"({"small":4294967296})") << u"\"small\": number out of range"_s;
    QTest::newRow("int32 min") << QByteArray(R"({"small":-2147483648})") << u"small=-2147483648"_s;
    QTest::newRow("amount -0 reads as 0") << QByteArray(R"({"amount":-0})") << u"amount=0/0"_s;
    QTest::newRow("amount -0.0 reads as 0") << QByteArray(R"({"amount":-0.0})") << u"amount=0/0"_s;
    QTest::newRow("amount 0.0") << QByteArray(R"({"amount":0.0})") << u"amount=0/0"_s;
    QTest::newRow("amount 0e-5") << QByteArray(R"({"amount":0e-5})") << u"amount=0/0"_s;
    // The value lies far below the smallest double above zero, about 4.9e-324. It does not become
    // 0: the whole text is refused, and no key is named.
    QTest::newRow("amount underflow refuses the text")
        << QByteArray(R"({"amount":1e-400})") << u"not valid JSON"_s;
    QTest::newRow("negative underflow refuses the text")
        << QByteArray(R"({"amount":-1e-400})") << u"not valid JSON"_s;
    QTest::newRow("amount overflow refuses the text")
        << QByteArray(R"({"amount":1e400})") << u"not valid JSON"_s;
    // The double nearest to 1e300 prints like this with 17 digits. The long form of 5e-324 in the
    // next row has the same cause.
    QTest::newRow("amount 1e300") << QByteArray(R"({"amount":1e300})")
                                  << u"amount=1.0000000000000001e+300"_s;
    QTest::newRow("amount smallest subnormal")
        << QByteArray(R"({"amount":5e-324})") << u"amount=4.9406564584124654e-324"_s;
    QTest::newRow("amount shortest digits")
        << QByteArray(R"({"amount":0.30000000000000004})") << u"amount=0.30000000000000004"_s;
    QTest::newRow("amount long mantissa")
        << QByteArray(R"({"amount":3.14159265358979323846264338327950288419716939937510})")
        << u"amount=3.1415926535897931"_s;
    QTest::newRow("amount big integer literal")
        << QByteArray(R"({"amount":123456789012345678901234567890})")
        << u"amount=1.2345678901234568e+29"_s;
    // JSON's grammar asks for a digit after the point, yet this text is read as 1, and the reading
    // of the store files has to agree.
    QTest::newRow("amount with a bare point") << QByteArray(R"({"amount":1.})") << u"amount=1/"_s;
    QTest::newRow("amount as a bool")
        << QByteArray(R"({"amount":true})") << u"\"amount\": expected a number"_s;
    QTest::newRow("date from an integer")
        << QByteArray(R"({"when":700000000})") << u"when=700000000/"_s;
    QTest::newRow("date fraction before 2001")
        << QByteArray(R"({"when":-978307200.5})") << u"when=-978307200.5/"_s;
    QTest::newRow("date as text") << QByteArray(R"({"when":"2026-01-01"})")
                                  << u"expected a number of seconds"_s;

    // Strings: escapes, surrogates and bytes that are not UTF-8.
    QTest::newRow("escapes") << QByteArray(R"({"text":"\"\\\/\b\f\n\r\t"})")
                             << u"text=225c2f080c0a0d09"_s;
    QTest::newRow("escaped NUL") << QByteArray(R"({"text":"a\u0000b"})") << u"text=610062"_s;
    QTest::newRow("escaped and raw e acute")
        << QByteArray("{\"text\":\"\\u00e9\xc3\xa9\"}") << u"text=c3a9c3a9"_s;
    // The halves join to 0x10000 + (0x3d << 10) + 0xb7 = U+1F4B7, which is four bytes in UTF-8.
    QTest::newRow("escaped surrogate pair")
        << QByteArray(R"({"text":"\ud83d\udcb7"})") << u"text=f09f92b7"_s;
    QTest::newRow("upper-case surrogate escapes")
        << QByteArray(R"({"text":"\uD83D\uDCB7"})") << u"text=f09f92b7"_s;
    QTest::newRow("raw four-byte character")
        << QByteArray("{\"text\":\"\xf0\x9f\x92\xb7\"}") << u"text=f09f92b7"_s;
    // A surrogate without its partner is accepted, not refused. The fragment stops at "text=" and
    // leaves the resulting bytes open; only the comparison of the two readings checks them.
    QTest::newRow("lone high surrogate") << QByteArray(R"({"text":"\ud800"})") << u"text="_s;
    QTest::newRow("lone low surrogate") << QByteArray(R"({"text":"x\udc00"})") << u"text="_s;
    QTest::newRow("surrogates reversed") << QByteArray(R"({"text":"\udcb7\ud83d"})") << u"text="_s;
    QTest::newRow("raw control character") << QByteArray("{\"text\":\"a\x01\"}") << u"text="_s;
    QTest::newRow("raw DEL") << QByteArray("{\"text\":\"\x7f\"}") << u"text=7f"_s;
    QTest::newRow("noncharacter escaped and raw")
        << QByteArray("{\"text\":\"\\uffff\xef\xbf\xbf\"}") << u"text=efbfbfefbfbf"_s;
    QTest::newRow("invalid UTF-8 byte") << QByteArray("{\"text\":\"\xff\"}") << u"not valid JSON"_s;
    // c0 af would be a two-byte spelling of the slash, but UTF-8 allows only the shortest form. As
    // with the other malformed bytes here, the whole text is refused, not just the one key.
    QTest::newRow("overlong UTF-8") << QByteArray("{\"text\":\"\xc0\xaf\"}") << u"not valid JSON"_s;
    QTest::newRow("UTF-8 encoded surrogate")
        << QByteArray("{\"text\":\"\xed\xa0\x80\"}") << u"not valid JSON"_s;
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("{\"text\":\"\xf4\x90\x80\x80\"}") << u"not valid JSON"_s;
    // An escape that JSON does not define loses its backslash: \x reads as the letter x, 78 in
    // hex.
    QTest::newRow("unknown escape") << QByteArray(R"({"text":"\x"})") << u"text=78"_s;
    QTest::newRow("text as a number")
        << QByteArray(R"({"text":1})") << u"\"text\": expected a string"_s;

    // Ids, enumerations, Base64, booleans, string arrays.
    QTest::newRow("lower-case id") << QByteArray(R"({"id":"6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10"})")
                                   << u"id=6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10"_s;
    QTest::newRow("id with braces")
        << QByteArray(R"({"id":"{6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b1}"})") << u"is not a UUID"_s;
    // The accented letter takes two bytes, so this id is 36 bytes long in UTF-8, just like a real
    // one, though it has only 35 characters. A check of the byte length alone would let it
    // through.
    QTest::newRow("id with a letter beyond ASCII")
        << QByteArray("{\"id\":\"6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b\xc3\xa9\"}")
        << u"is not a UUID"_s;
    QTest::newRow("status through an escape")
        << QByteArray(R"({"status":"\u0050aid"})") << u"status=Paid"_s;
    QTest::newRow("status of another case")
        << QByteArray(R"({"status":"paid"})") << u"\"paid\" is not one of its values"_s;
    QTest::newRow("blob") << QByteArray(R"({"blob":"AP8gYmluYXJ5"})")
                          << u"blob=00ff2062696e617279"_s;
    QTest::newRow("blob unpadded") << QByteArray(R"({"blob":"aGk"})") << u"is not valid Base64"_s;
    QTest::newRow("flag false") << QByteArray(R"({"flag":false})") << u"flag=false"_s;
    QTest::newRow("flag as 1") << QByteArray(R"({"flag":1})") << u"expected true or false"_s;
    QTest::newRow("tags") << QByteArray(R"({"tags":["a","",  "b"]})") << u"tags=a||b"_s;
    // Elements are counted from 0. For an array of plain strings the index stands in the message;
    // for an array of objects it is part of the key path.
    QTest::newRow("tags with a number")
        << QByteArray(R"({"tags":["a",1]})") << u"\"tags\": element 1 is not a string"_s;

    // Structure: null, unknown and repeated keys, nesting, key paths.
    QTest::newRow("null reads as absent")
        << QByteArray(R"({"whole":null,"text":null,"items":null})") << QString();
    QTest::newRow("repeated key: the last counts")
        << QByteArray(R"({"whole":1,"whole":2})") << u"whole=2"_s;
    QTest::newRow("repeated key: a null last")
        << QByteArray(R"({"whole":1,"whole":null})") << QString();
    // The second "whole" comes after other keys, so a reader that has already taken the 1 must
    // still end up with 4.
    QTest::newRow("repeated key after others: the last counts")
        << QByteArray(R"({"whole":1,"small":2,"amount":3,"whole":4})") << u"whole=4 small=2"_s;
    // The reverse of the order in which decode asks for these keys, so a search that only moves
    // forward from the last match would miss some.
    QTest::newRow("keys in another order")
        << QByteArray(R"({"items":[],"text":"a","small":2,"whole":1})")
        << u"whole=1 small=2 text=61 items="_s;
    QTest::newRow("unknown keys of every shape")
        << QByteArray(R"({"x":{"a":[1,{"b":null}]},"":1,"caf\u00e9":2,"whole":3})") << u"whole=3"_s;
    QTest::newRow("key written with an escape")
        << QByteArray(R"({"\u0077hole":7})") << u"whole=7"_s;
    QTest::newRow("nested element of the wrong type")
        << QByteArray(R"({"items":[{"name":"a"},{"name":3}]})")
        << u"error: Key \"items[1].name\": expected a string"_s;
    // Missing, null and mistyped are three separate messages for a required key; this row and its
    // neighbours cover one each.
    QTest::newRow("nested element missing its key")
        << QByteArray(R"({"items":[{"name":"a"},{}]})")
        << u"error: Key \"items[1].name\": is missing"_s;
    QTest::newRow("nested element null") << QByteArray(R"({"items":[{"name":null}]})")
                                         << u"error: Key \"items[0].name\": must not be null"_s;
    QTest::newRow("nested element not an object")
        << QByteArray(R"({"items":[{"name":"a"},7]})")
        << u"error: Key \"items[1]\": expected an object"_s;
    QTest::newRow("nested array as an object")
        << QByteArray(R"({"items":{"name":"a"}})") << u"\"items\": expected an array"_s;
    QTest::newRow("first error is kept")
        << QByteArray(R"({"whole":"x","text":1})") << u"\"whole\""_s;
    QTest::newRow("whitespace everywhere")
        << QByteArray(" \t\r\n{ \"whole\" :\r\n 5 ,\t\"items\" : [ ] }\n ") << u"whole=5 items="_s;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{\"whole\":1}") << u"whole=1"_s;
    QTest::newRow("nesting at the limit") << sourceNesting(1023) << u"whole=1"_s;
    QTest::newRow("nesting beyond the limit") << sourceNesting(1100) << u"not valid JSON"_s;

    // Texts that are not one object.
    QTest::newRow("array at the top")
        << QByteArray(R"([{"whole":1}])") << u"Expected a JSON object"_s;
    // A bare number fails as a parse error, while the array above parses and then fails the check
    // for an object, hence the different message.
    QTest::newRow("number at the top") << QByteArray("42") << u"not valid JSON"_s;
    QTest::newRow("empty text") << QByteArray() << u"not valid JSON"_s;
    QTest::newRow("garbage after the object")
        << QByteArray(R"({"whole":1}x)") << u"not valid JSON"_s;
    QTest::newRow("cut short") << QByteArray(R"({"whole":)") << u"not valid JSON"_s;
    QTest::newRow("trailing comma") << QByteArray(R"({"whole":1,})") << u"not valid JSON"_s;
}

void TestJsonSources::sameReadingFromBothSources()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expect);
    const QString throughQt = sourceDescribe(sourceThroughQt(json));
    const QString throughFile = sourceDescribe(Json::decode<SourceProbe>(json));
    QCOMPARE(throughFile, throughQt);
    // Equal readings could still be wrong in the same way; the fragment ties them to a fixed
    // result.
    QVERIFY2(throughQt.contains(expect), qPrintable(throughQt));

    // simdjson's own reading, wherever it does not hand the text over to QJsonDocument.
    const Json::ParsedText parsed(json);
    // A text that does not parse, or has no object at the top, gives no record to decode here; its
    // error has already been compared above.
    if (parsed.ok() && parsed.root().type() == JsonView::Type::object) {
        const JsonPath top;
        const QString direct = sourceDescribe(
            JsonReader::decodeView<SourceProbe>(parsed.root(), DateForm::referenceSeconds, top));
        // Where needsQtReading() is true the direct reading is allowed to differ, so it is made
        // but not compared.
        if (!parsed.needsQtReading())
            QCOMPARE(direct, throughQt);
    }
}

void TestJsonSources::arraysNameTheSameElement_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expect");
    QTest::newRow("empty") << QByteArray("[]") << u"0 records"_s;
    QTest::newRow("two") << QByteArray(R"([{"whole":1},{"text":"b"}])") << u"2 records"_s;
    // With the array as the top value the path begins with the index, and no name stands before
    // the bracket.
    QTest::newRow("bad second element") << QByteArray(R"([{"whole":1},{"whole":1.5}])")
                                        << u"Key \"[1].whole\": expected a whole number"_s;
    QTest::newRow("element not an object")
        << QByteArray(R"([{"whole":1},null])") << u"Key \"[1]\": expected an object"_s;
    // The first element {} is valid, since all probe fields are optional, and still counts as
    // index 0.
    QTest::newRow("deep key path") << QByteArray(R"([{},{"items":[{"name":"a"},{"name":[]}]}])")
                                   << u"Key \"[1].items[1].name\": expected a string"_s;
    QTest::newRow("object at the top")
        << QByteArray(R"({"whole":1})") << u"Expected a JSON array"_s;
    // The first element is complete, but no partial list comes back: the whole text fails.
    QTest::newRow("cut short") << QByteArray(R"([{"whole":1},)") << u"not valid JSON"_s;
}

void TestJsonSources::arraysNameTheSameElement()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expect);
    // Gives the count, then each record. The count is needed because an empty record prints
    // nothing: [{}] starts with "1 records" and [] with "0 records". An error stands alone,
    // without the "error: " that sourceDescribe puts in front.
    const auto summary = [](const Result<QList<SourceProbe>>& decoded) {
        if (!decoded)
            return decoded.errorMessage();
        QStringList out{QString::number(decoded->size()) + u" records"_s};
        for (const SourceProbe& p : decoded.value())
            out << sourceDescribe(p);
        return out.join(u"; ");
    };
    Result<QJsonDocument> document = Json::parse(json);
    QString throughQt;
    // The checks are spelled out because this decodeArray starts from a QJsonArray. For a document
    // that holds an object, array() returns an empty array, which would pass as "0 records".
    if (!document)
        throughQt = document.errorMessage();
    else if (!document->isArray())
        throughQt = u"Expected a JSON array"_s;
    else
        throughQt = summary(Json::decodeArray<SourceProbe>(document->array()));
    QCOMPARE(summary(Json::decodeArray<SourceProbe>(json)), throughQt);
    QVERIFY2(throughQt.contains(expect), qPrintable(throughQt));
}

// A decoder may parse a text of its own while the outer text is still being read (the outer
// one reuses its thread's parsed document): neither reading may disturb the other.
void TestJsonSources::textParsedWhileAnotherIsRead()
{
    // A string, an object and a string, so that a mix-up with the nested text would show in the
    // kinds, the order or the number of elements.
    const QByteArray outer = R"(["outer first",{"whole":9},"outer last"])";
    QString inner;
    const Result<QStringList> read =
        Json::decodeText<QStringList>(outer, [&inner](const JsonView& root) -> Result<QStringList> {
            // Runs before the first outer element is read, so all of the walk below happens after
            // the nested parse has come and gone.
            const Result<SourceProbe> nested = Json::decode<SourceProbe>(
                QByteArray(R"({"text":"inner","whole":1,"tags":["x","y","z"]})"));
            if (nested && nested.value().text)
                inner = *nested.value().text;
            QStringList texts;
            JsonArrayCursor elements(root);
            // next() fills element and returns false at the end, so the loop needs no step of its
            // own.
            for (JsonView element; elements.next(element);)
                texts << (element.type() == JsonView::Type::string ? element.toString()
                                                                   : u"object"_s);
            return texts;
        });
    QVERIFY(read);
    QCOMPARE(inner, u"inner"_s);
    QCOMPARE(read.value(), QStringList({u"outer first"_s, u"object"_s, u"outer last"_s}));
}

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
WORKLOOM_TEST_APPLESS_MAIN(TestJsonSources)
#include "tst_jsonsources.moc"
