/*
 * Compares a record coded from a JsonFields::List with its twin coded by hand. fullObject() builds
 * a valid object, each table row removes or replaces at most one key, and both twins then decode
 * the result from text and from a QJson tree. Failures must agree in their message, and successes
 * are encoded again and compared byte for byte. Because agreement alone would not show what the
 * outcome should be, two further tests check the list-coded record against fixed values: its
 * defaults and the order of its keys.
 */
#include "TestMain.h"
#include "models/JsonFields.h"

#include <QJsonDocument>
#include <QTest>

#include <array>

using namespace Qt::StringLiterals;

// A record with a member of every kind, coded twice: by hand, with the reader and writer
// calls a record made before field lists, and from its field list. Both must read the same
// texts the same way, fail with the same words and write the same bytes.

namespace {

enum class Shade
{
    light,
    dark,
};

} // namespace

// A template can be specialised only in a namespace that encloses it, so the unnamed namespace is
// closed before this and opened again after it.
template <>
struct EnumTraits<Shade>
{
    using E = Shade;
    // The count must match the entries: a larger one would compile and add entries with the value
    // of light and an empty text. These are the texts used in JSON, and fullObject() relies on
    // both.
    static constexpr std::array<EnumCase<E>, 2> cases{{
        {E::light, u"light"},
        {E::dark, u"dark"},
    }};
};

namespace {

// Coded by hand for both twins, so a difference between them can come only from how Every handles
// its own members.
struct Leaf
{
    QUuid id;
    QString label;

    static Leaf decode(JsonReader& in)
    {
        Leaf leaf;
        leaf.id = in.uuid(u"id");
        leaf.label = in.string(u"label");
        return leaf;
    }
    void encode(JsonWriter& out) const
    {
        out.setUuid(u"id", id);
        out.setString(u"label", label);
    }
};

// The flag picks the coding and leaves the members alone, giving two separate types with the same
// layout. A new member has to be added here, in byListFields, in the hand-written branches of
// decode() and encode(), and in fullObject(). If it is written when unset, the text expected in
// membersKeepTheListOrder() changes too.
template <bool FromList>
struct Every
{
    QString text;
    std::optional<QString> note;
    bool flag = false;
    std::optional<bool> maybe;
    double amount = 0.0;
    std::optional<double> rate;
    qint64 count = 0;
    std::optional<qint64> size;
    int small = 0;
    std::optional<int> smallMaybe;
    QUuid id;
    std::optional<QUuid> other;
    Date when;
    std::optional<Date> later;
    QByteArray blob;
    std::optional<QByteArray> blobMaybe;
    QStringList tags;
    std::optional<QStringList> moreTags;
    Shade shade = Shade::light;
    std::optional<Shade> shadeMaybe;
    Leaf leaf;
    std::optional<Leaf> leafMaybe;
    QList<Leaf> leaves;
    std::optional<QList<Leaf>> leavesMaybe;
    // The default for a missing key. The list entry names no value of its own, so this initialiser
    // supplies it there, while the hand-written decode() repeats it in value_or(true). The two
    // must stay equal.
    bool older = true;
    QList<Leaf> olderLeaves;

    // Declared here and defined further down, because the bodies use byListFields, which in turn
    // needs the members of Every<true> to be declared first.
    static Every decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

using JsonFields::field;

// The list is used as a template argument, so it must be fixed at compile time. Its order is the
// order of the keys in the written text. Each entry takes its kind from the type of the member;
// the last two use defaulted() so that their keys may be missing although the members are not
// optional.
constexpr JsonFields::List byListFields{
    field(u"text", &Every<true>::text),
    field(u"note", &Every<true>::note),
    field(u"flag", &Every<true>::flag),
    field(u"maybe", &Every<true>::maybe),
    field(u"amount", &Every<true>::amount),
    field(u"rate", &Every<true>::rate),
    field(u"count", &Every<true>::count),
    field(u"size", &Every<true>::size),
    field(u"small", &Every<true>::small),
    field(u"smallMaybe", &Every<true>::smallMaybe),
    field(u"id", &Every<true>::id),
    field(u"other", &Every<true>::other),
    field(u"when", &Every<true>::when),
    field(u"later", &Every<true>::later),
    field(u"blob", &Every<true>::blob),
    field(u"blobMaybe", &Every<true>::blobMaybe),
    field(u"tags", &Every<true>::tags),
    field(u"moreTags", &Every<true>::moreTags),
    field(u"shade", &Every<true>::shade),
    field(u"shadeMaybe", &Every<true>::shadeMaybe),
    field(u"leaf", &Every<true>::leaf),
    field(u"leafMaybe", &Every<true>::leafMaybe),
    field(u"leaves", &Every<true>::leaves),
    field(u"leavesMaybe", &Every<true>::leavesMaybe),
    JsonFields::defaulted(u"older", &Every<true>::older),
    JsonFields::defaulted(u"olderLeaves", &Every<true>::olderLeaves),
};

template <bool FromList>
Every<FromList> Every<FromList>::decode(JsonReader& in)
{
    // The branch not taken is discarded for each type. This is needed, since byListFields refers
    // to members of Every<true> and could not be applied to Every<false>.
    if constexpr (FromList) {
        return JsonFields::decode<byListFields>(in);
    } else {
        Every e;
        e.text = in.string(u"text");
        e.note = in.optionalString(u"note");
        e.flag = in.boolean(u"flag");
        e.maybe = in.optionalBoolean(u"maybe");
        e.amount = in.number(u"amount");
        e.rate = in.optionalNumber(u"rate");
        e.count = in.integer(u"count");
        e.size = in.optionalInteger(u"size");
        e.small = in.int32(u"small");
        e.smallMaybe = in.optionalInt32(u"smallMaybe");
        e.id = in.uuid(u"id");
        e.other = in.optionalUuid(u"other");
        e.when = in.date(u"when");
        e.later = in.optionalDate(u"later");
        e.blob = in.bytes(u"blob");
        e.blobMaybe = in.optionalBytes(u"blobMaybe");
        e.tags = in.stringArray(u"tags");
        e.moreTags = in.optionalStringArray(u"moreTags");
        e.shade = in.enumeration<Shade>(u"shade");
        e.shadeMaybe = in.optionalEnumeration<Shade>(u"shadeMaybe");
        e.leaf = in.object<Leaf>(u"leaf");
        e.leafMaybe = in.optionalObject<Leaf>(u"leafMaybe");
        e.leaves = in.array<Leaf>(u"leaves");
        e.leavesMaybe = in.optionalArray<Leaf>(u"leavesMaybe");
        // Missing and null both give an empty optional, which the default replaces. A value of the
        // wrong type is still an error, because the reader has already noted the failure by the
        // time value_or() runs.
        e.older = in.optionalBoolean(u"older").value_or(true);
        e.olderLeaves = in.optionalArray<Leaf>(u"olderLeaves").value_or(QList<Leaf>{});
        return e;
    }
}

template <bool FromList>
void Every<FromList>::encode(JsonWriter& out) const
{
    if constexpr (FromList) {
        JsonFields::encode<byListFields>(out, *this);
    } else {
        out.setString(u"text", text);
        out.setString(u"note", note);
        out.setBoolean(u"flag", flag);
        out.setBoolean(u"maybe", maybe);
        out.setNumber(u"amount", amount);
        out.setNumber(u"rate", rate);
        out.setInteger(u"count", count);
        out.setInteger(u"size", size);
        out.setInteger(u"small", small);
        // An absent value writes no key, as with the other optional members.
        if (smallMaybe)
            out.setInteger(u"smallMaybe", *smallMaybe);
        out.setUuid(u"id", id);
        out.setUuid(u"other", other);
        out.setDate(u"when", when);
        out.setDate(u"later", later);
        out.setBytes(u"blob", blob);
        out.setBytes(u"blobMaybe", blobMaybe);
        out.setStringArray(u"tags", tags);
        out.setStringArray(u"moreTags", moreTags);
        out.setEnumeration(u"shade", shade);
        out.setEnumeration(u"shadeMaybe", shadeMaybe);
        out.setObject(u"leaf", leaf);
        out.setObject(u"leafMaybe", leafMaybe);
        out.setArray(u"leaves", leaves);
        out.setArray(u"leavesMaybe", leavesMaybe);
        // The two defaulted members are written even when they hold their defaults; the leniency
        // applies to reading alone.
        out.setBoolean(u"older", older);
        out.setArray(u"olderLeaves", olderLeaves);
    }
}

using ByHand = Every<false>;
using ByList = Every<true>;

constexpr QStringView leafId = u"6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10";

QJsonObject leafObject(const QString& label)
{
    return QJsonObject{{u"id"_s, leafId.toString()}, {u"label"_s, label}};
}

// Every key present with a valid value, dates in the given form.
QJsonObject fullObject(DateForm form)
{
    // The two arguments need not be the same moment. 787654321.25 is 2025-12-17T08:52:01.25Z,
    // while the text beside it is two days earlier. That does no harm, because results are
    // compared only within one form.
    const auto date = [form](double seconds, const QString& wire) {
        return form == DateForm::referenceSeconds ? QJsonValue(seconds) : QJsonValue(wire);
    };
    // QJsonObject keeps its keys sorted, so the text made from this object lists them
    // alphabetically and not in the order of the fields. Several values sit on a limit: "count" is
    // 2^53 - 1, and "small" and "smallMaybe" are the largest and smallest int.
    return QJsonObject{
        {u"text"_s, u"caf\u00e9 \"quoted\"\n"_s},
        {u"note"_s, u"a note"_s},
        {u"flag"_s, true},
        {u"maybe"_s, false},
        {u"amount"_s, 12.5},
        {u"rate"_s, 0.1},
        {u"count"_s, 9007199254740991.0},
        {u"size"_s, -3},
        {u"small"_s, 2147483647},
        {u"smallMaybe"_s, -2147483647 - 1},
        {u"id"_s, leafId.toString()},
        {u"other"_s, u"a4c0e6b2-5d3f-4e1a-9b7c-8d6e5f4a3b21"_s},
        {u"when"_s, date(787654321.25, u"2025-12-15T09:30:00Z"_s)},
        {u"later"_s, date(-1.5, u"2024-02-29T23:59:59.5Z"_s)},
        {u"blob"_s, u"AP8gYmluYXJ5"_s},
        {u"blobMaybe"_s, u""_s},
        {u"tags"_s, QJsonArray{u"x"_s, u""_s}},
        {u"moreTags"_s, QJsonArray{}},
        {u"shade"_s, u"dark"_s},
        {u"shadeMaybe"_s, u"light"_s},
        {u"leaf"_s, leafObject(u"one"_s)},
        {u"leafMaybe"_s, leafObject(u"two"_s)},
        {u"leaves"_s, QJsonArray{leafObject(u"three"_s), leafObject(u"four"_s)}},
        {u"leavesMaybe"_s, QJsonArray{}},
        {u"older"_s, false},
        {u"olderLeaves"_s, QJsonArray{leafObject(u"five"_s)}},
    };
}

// Each way of reading: a parsed text (simdjson) and a QJson tree.
template <typename T>
QList<Result<T>> decodeBothSources(const QJsonObject& object, DateForm form)
{
    // Text first, tree second. The comparison pairs the results of the two types by this index.
    return {Json::decode<T>(QJsonDocument(object).toJson(QJsonDocument::Compact), form),
            Json::decode<T>(object, form)};
}

template <typename T>
QByteArray encodedText(const T& value, DateForm form)
{
    // A failed encode turns into bytes with its message, so the reason appears in the output when
    // the comparison fails.
    const Result<QByteArray> text = Json::encodeText(value, form);
    return text ? text.value() : "error: " + text.errorMessage().toUtf8();
}

template <typename T>
QByteArray encodedTree(const T& value, DateForm form)
{
    // Printing a tree gives sorted keys, so this compares content only. The order of the keys is
    // compared through encodedText().
    const Result<QJsonObject> tree = Json::encode(value, form);
    return tree ? QJsonDocument(tree.value()).toJson(QJsonDocument::Compact)
                : "error: " + tree.errorMessage().toUtf8();
}

} // namespace

class TestJsonFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAndWritesAsByHand_data();
    void readsAndWritesAsByHand();
    void defaultedKeysMayBeMissing();
    void membersKeepTheListOrder();
};

void TestJsonFields::readsAndWritesAsByHand_data()
{
    QTest::addColumn<QString>("key");
    // Undefined: the key is left out.
    QTest::addColumn<QJsonValue>("value");

    // An empty key means the object is used unchanged, and the value is then ignored. It could not
    // serve as the mark itself: a default QJsonValue is null, not undefined.
    QTest::newRow("every key valid") << QString() << QJsonValue();
    const QJsonObject full = fullObject(DateForm::referenceSeconds);
    // Three rows for each of the 26 keys. Required, optional and defaulted members are treated
    // alike here, because the hand-written twin decides what the outcome should be.
    for (const QString& key : full.keys()) {
        QTest::addRow("%s missing", qPrintable(key)) << key << QJsonValue(QJsonValue::Undefined);
        QTest::addRow("%s null", qPrintable(key)) << key << QJsonValue(QJsonValue::Null);
        // Chosen from the form with dates as numbers, so dates get the text "seven". In the wire
        // text pass the same row therefore tests a string that is no date, rather than a wrong
        // type.
        const QJsonValue wrong =
            full.value(key).isString() ? QJsonValue(7) : QJsonValue(u"seven"_s);
        QTest::addRow("%s of the wrong type", qPrintable(key)) << key << wrong;
    }
    QTest::newRow("a fraction for a whole number") << u"count"_s << QJsonValue(1.5);
    QTest::newRow("a whole number beyond 2^53") << u"size"_s << QJsonValue(1e300);
    // One more than the largest int, which fullObject() uses as a valid value, so the two together
    // mark the exact limit.
    QTest::newRow("an int out of range") << u"small"_s << QJsonValue(2147483648.0);
    QTest::newRow("an optional int out of range") << u"smallMaybe"_s << QJsonValue(-3e9);
    QTest::newRow("not a UUID") << u"other"_s << QJsonValue(u"6f1c1a52"_s);
    QTest::newRow("Base64 without padding") << u"blob"_s << QJsonValue(u"AP8"_s);
    QTest::newRow("a number among the strings") << u"tags"_s << QJsonValue(QJsonArray{u"a"_s, 1});
    QTest::newRow("an unknown enumeration text") << u"shadeMaybe"_s << QJsonValue(u"grey"_s);
    QTest::newRow("a bad member of an object")
        << u"leaf"_s << QJsonValue(QJsonObject{{u"id"_s, leafId.toString()}, {u"label"_s, 1}});
    // The first element is valid and the second has no keys, so both twins must blame the same
    // index and key inside the array.
    QTest::newRow("a bad element of an array")
        << u"leaves"_s << QJsonValue(QJsonArray{leafObject(u"ok"_s), QJsonObject{}});
    QTest::newRow("an element that is no object")
        << u"olderLeaves"_s << QJsonValue(QJsonArray{leafObject(u"ok"_s), 3});
}

void TestJsonFields::readsAndWritesAsByHand()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);

    for (const DateForm form : {DateForm::referenceSeconds, DateForm::wireText}) {
        QJsonObject object = fullObject(form);
        if (!key.isEmpty()) {
            // The key is removed first and put back only if there is a value. Null is not
            // undefined, so the null rows do insert a null.
            object.remove(key);
            if (!value.isUndefined())
                object.insert(key, value);
        }
        const QList<Result<ByHand>> byHand = decodeBothSources<ByHand>(object, form);
        const QList<Result<ByList>> byList = decodeBothSources<ByList>(object, form);
        for (qsizetype source = 0; source < byHand.size(); ++source) {
            const Result<ByHand>& hand = byHand.at(source);
            const Result<ByList>& list = byList.at(source);
            // The full object must read, or the rows compare nothing but failures.
            if (key.isEmpty())
                QVERIFY2(hand, qPrintable(hand.errorMessage()));
            QCOMPARE(bool(list), bool(hand));
            // A failed pair must give the same words. There is no record to encode then, so the
            // loop goes on to the next source.
            if (!hand) {
                QVERIFY(!hand.errorMessage().isEmpty());
                QCOMPARE(list.errorMessage(), hand.errorMessage());
                continue;
            }
            QCOMPARE(encodedText(list.value(), form), encodedText(hand.value(), form));
            QCOMPARE(encodedTree(list.value(), form), encodedTree(hand.value(), form));
        }
    }
}

void TestJsonFields::defaultedKeysMayBeMissing()
{
    QJsonObject object = fullObject(DateForm::referenceSeconds);
    // fullObject() holds false and one leaf for these two keys, the opposite of the defaults, so
    // the values checked below cannot come from the object.
    object.remove(u"older"_s);
    object.insert(u"olderLeaves"_s, QJsonValue::Null);
    const Result<ByList> decoded = Json::decode<ByList>(object);
    QVERIFY2(decoded, qPrintable(decoded.errorMessage()));
    QCOMPARE(decoded->older, true);
    QVERIFY(decoded->olderLeaves.isEmpty());

    // The default covers a missing or null key but not a wrong value, which must still be
    // reported.
    object.insert(u"older"_s, u"yes"_s);
    QCOMPARE(Json::decode<ByList>(object).errorMessage(),
             u"Key \"older\": expected true or false"_s);
}

void TestJsonFields::membersKeepTheListOrder()
{
    // Just three of the optional members' neighbours are filled in: the optionals left empty must
    // not appear in the text, while plain members appear with their initial values, even an id
    // that is nil.
    ByList record;
    record.text = u"t"_s;
    record.rate = 2.0;
    record.smallMaybe = 4;
    record.when = Date(1.0);
    const Result<QByteArray> text = Json::encodeText(record);
    QVERIFY(text);
    // The keys follow byListFields and not the alphabet: "text" comes first and "flag" before
    // "amount". Whole doubles are written without a fraction, so 2.0 becomes 2, and the date
    // appears as seconds since the reference because no form was given.
    QCOMPARE(text.value(),
             QByteArray(R"({"text":"t","flag":false,"amount":0,"rate":2,"count":0,"small":0,)"
                        R"("smallMaybe":4,"id":"00000000-0000-0000-0000-000000000000",)"
                        R"("when":1,"blob":"","tags":[],"shade":"light",)"
                        R"("leaf":{"id":"00000000-0000-0000-0000-000000000000","label":""},)"
                        R"("leaves":[],"older":true,"olderLeaves":[]})"));
}

WORKLOOM_TEST_APPLESS_MAIN(TestJsonFields)
#include "tst_jsonfields.moc"
