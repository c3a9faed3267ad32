/*
 * Decodes six kinds of record from JSON, encodes them again and compares the result with the
 * input, and checks how a duration in seconds is written as text. A single table of sample objects
 * and their required keys feeds the round-trip, required-key and optional-key tests. Those tests
 * and the enumeration test name the record type as text, and one dispatcher turns that text into
 * the matching template call. Two further tests decode straight into a record, because they look
 * at its fields. The samples are constants parsed again for each use, so a test edits its own
 * copy.
 */
#include "RecordJson.h"
#include "TestMain.h"
#include "models/JsonCoding.h"
#include "models/WorkRecords.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Full objects with every optional key present, written with the keys the files use.
const char* const clientRecordJson =
    R"({"id":"6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10","name":"Acme Studio","contactName":"Ada",)"
    R"("email":"ada@acme.test","address":"1 High St","website":"acme.test","notes":"n",)"
    R"("updatedAt":787000000.5})";
// updatedAt is the only key here outside the required list. The optional-key test needs at least
// one such key, as it checks that the reduced object is smaller than the full one.
const char* const projectJson =
    R"({"id":"1E0F7C44-2B8A-4D1B-8F6E-3C2D1B0A9F88","name":"Rebrand","updatedAt":787000001})";
// Fractions in the samples, such as 787120000.25, have exact binary values, so the round trip can
// compare them without a tolerance.
const char* const taskJson =
    R"({"id":"A4C0E6B2-5D3F-4E1A-9B7C-8D6E5F4A3B21","title":"Send proposal","description":"d",)"
    R"("dueDate":787100000,"dueTime":787130000,"isCompleted":true,"completedAt":787120000.25,)"
    R"("clientId":"6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10","clientName":"Acme Studio",)"
    R"("project":"Rebrand","createdByWren":true,"updatedAt":787120001})";
// calendarEventWithoutTimeIsAllDayOnce repeats the values of date and createdAt as literals, so a
// change here must be made there too.
const char* const eventJson =
    R"({"id":"B5D1F7C3-6E4A-4F2B-8C8D-9E7F6A5B4C32","title":"Kick-off","notes":"bring brief",)"
    R"("date":787200000,"time":787236000,"clientId":"6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10",)"
    R"("clientName":"Acme Studio","project":"Rebrand","recurrence":"monthly",)"
    R"("createdAt":787000000,"updatedAt":787000002})";
// The numbers agree with each other: 787305400.5 - 787300000 gives the duration of 5400.5 seconds.
const char* const timeEntryJson =
    R"({"id":"C6E2A8D4-7F5B-4A3C-9D9E-0F8A7B6C5D43","description":"Logo work","duration":5400.5,)"
    R"("date":787300000,"startTime":787300000,"endTime":787305400.5,)"
    R"("clientId":"6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10","clientName":"Acme Studio",)"
    R"("projectId":"1E0F7C44-2B8A-4D1B-8F6E-3C2D1B0A9F88","projectName":"Rebrand",)"
    R"("taskId":"A4C0E6B2-5D3F-4E1A-9B7C-8D6E5F4A3B21","taskTitle":"Send proposal",)"
    R"("hourlyRate":62.5,"isBillable":true,"isRunning":false,"updatedAt":787305401})";
const char* const pulseJson =
    R"({"id":"D7F3B9E5-8A6C-4B4D-8E0F-1A9B8C7D6E54","type":"invoicePaid","title":"Invoice 007 paid",)"
    R"("detail":"Acme Studio","amount":1200.75,"timestamp":787400000})";

// Test rows can carry a type only as text, while reencode needs it at compile time, so this
// function joins the two. The texts must match the names in workKinds exactly.
Result<QJsonObject> reencodeWork(const QString& kind, const QJsonObject& object)
{
    if (kind == u"Client")
        return reencode<Client>(object);
    if (kind == u"Project")
        return reencode<Project>(object);
    if (kind == u"FreelanceTask")
        return reencode<FreelanceTask>(object);
    if (kind == u"CalendarEventItem")
        return reencode<CalendarEventItem>(object);
    if (kind == u"TimeEntry")
        return reencode<TimeEntry>(object);
    // Every text not matched above ends here, so a new kind needs its own branch before this line
    // or it will be decoded as a PulseEvent.
    return reencode<PulseEvent>(object);
}

// One row of the shared table. The name serves both as the title of a test row and as the text
// reencodeWork chooses by.
struct WorkKind
{
    const char* name;
    const char* json;
    // Keys of the sample not listed here are taken as optional, so both kinds of mistake show up:
    // a key listed wrongly fails requiredKeys, and one left out wrongly fails
    // optionalKeysMayBeMissingOrNull.
    QStringList required;
};

QList<WorkKind> workKinds()
{
    return {
        {"Client",
         clientRecordJson,
         {u"id"_s, u"name"_s, u"contactName"_s, u"email"_s, u"address"_s, u"website"_s,
          u"notes"_s}},
        {"Project", projectJson, {u"id"_s, u"name"_s}},
        {"FreelanceTask", taskJson, {u"id"_s, u"title"_s, u"isCompleted"_s, u"createdByWren"_s}},
        {"CalendarEventItem", eventJson, {u"id"_s, u"title"_s, u"date"_s, u"createdAt"_s}},
        {"TimeEntry",
         timeEntryJson,
         {u"id"_s, u"description"_s, u"duration"_s, u"date"_s, u"isBillable"_s, u"isRunning"_s}},
        {"PulseEvent", pulseJson, {u"id"_s, u"type"_s, u"title"_s, u"timestamp"_s}},
    };
}

} // namespace

// Qt Test pairs slots by name: one ending in _data fills the table, and the slot without that
// ending runs once for each row. Rename the two together.
class TestWorkRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsEveryKeyAndDropsUnknownOnes_data();
    void roundTripKeepsEveryKeyAndDropsUnknownOnes();
    void requiredKeys_data();
    void requiredKeys();
    void optionalKeysMayBeMissingOrNull_data();
    void optionalKeysMayBeMissingOrNull();
    void clientTextKeysMayBeEmpty();
    void enumerationTextsAreExact_data();
    void enumerationTextsAreExact();
    void calendarEventWithoutTimeIsAllDayOnce();
    void formattedDuration_data();
    void formattedDuration();
};

void TestWorkRecords::roundTripKeepsEveryKeyAndDropsUnknownOnes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("object");
    for (const WorkKind& k : workKinds())
        QTest::newRow(k.name) << QString::fromLatin1(k.name) << parseObject(k.json);
}

void TestWorkRecords::roundTripKeepsEveryKeyAndDropsUnknownOnes()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, object);
    QVERIFY(!object.isEmpty());

    // One extra key holds a string and the other a number, so the test covers more than one type
    // of unknown value.
    QJsonObject withExtra = object;
    withExtra.insert(u"futureField", u"x"_s);
    withExtra.insert(u"colour", 3);
    const Result<QJsonObject> encoded = reencodeWork(kind, withExtra);
    QVERIFY2(encoded, qPrintable(encoded.errorMessage()));
    // Comparing with the object as it was before the extra keys catches an unknown key that
    // survives, a known key that is lost and a changed value. Key order plays no part in the
    // comparison.
    QCOMPARE(encoded.value(), object);
}

void TestWorkRecords::requiredKeys_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("key");
    for (const WorkKind& k : workKinds()) {
        // Each pair of kind and key is a row of its own, titled for example "Client without
        // email", so a failure names the key at fault.
        for (const QString& key : k.required) {
            QTest::addRow("%s without %s", k.name, qPrintable(key))
                << QString::fromLatin1(k.name) << parseObject(k.json) << key;
        }
    }
}

void TestWorkRecords::requiredKeys()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, object);
    QFETCH(QString, key);

    QJsonObject missing = object;
    missing.remove(key);
    const Result<QJsonObject> missingResult = reencodeWork(kind, missing);
    QVERIFY(!missingResult);
    // The message has to contain the key, so that whoever reads the error can tell which one was
    // absent.
    QVERIFY2(missingResult.errorMessage().contains(key), qPrintable(missingResult.errorMessage()));

    // For a required key, null counts as no value and must fail just as a missing key does.
    QJsonObject null = object;
    null.insert(key, QJsonValue::Null);
    QVERIFY(!reencodeWork(kind, null));

    // A value of the wrong JSON type: a number for a string, else a string.
    QJsonObject wrongType = object;
    // The "id" text becomes the number 7, while a duration of 5400.5 becomes the text "7". The
    // second case fails a decoder that quietly converts numeric text.
    wrongType.insert(key, object.value(key).isString() ? QJsonValue(7) : QJsonValue(u"7"_s));
    QVERIFY(!reencodeWork(kind, wrongType));
}

void TestWorkRecords::optionalKeysMayBeMissingOrNull_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QStringList>("required");
    for (const WorkKind& k : workKinds())
        QTest::newRow(k.name) << QString::fromLatin1(k.name) << parseObject(k.json) << k.required;
}

void TestWorkRecords::optionalKeysMayBeMissingOrNull()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, object);
    QFETCH(QStringList, required);

    QJsonObject minimal;
    QJsonObject nulls;
    // minimal keeps the required keys alone, while nulls keeps all keys of the sample but sets the
    // optional ones to null. Both must decode to the same record.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (required.contains(it.key())) {
            minimal.insert(it.key(), it.value());
            nulls.insert(it.key(), it.value());
        } else {
            nulls.insert(it.key(), QJsonValue::Null);
        }
    }
    // Without an optional key in the sample, the checks below would only repeat the plain round
    // trip.
    QVERIFY(minimal.size() < object.size());

    const Result<QJsonObject> fromMissing = reencodeWork(kind, minimal);
    QVERIFY2(fromMissing, qPrintable(fromMissing.errorMessage()));
    // An exact match also shows that encoding adds no default value for a key that was absent.
    QCOMPARE(fromMissing.value(), minimal);

    // A null reads as absent, and absent keys are left out when written again.
    const Result<QJsonObject> fromNull = reencodeWork(kind, nulls);
    QVERIFY2(fromNull, qPrintable(fromNull.errorMessage()));
    QCOMPARE(fromNull.value(), minimal);
}

void TestWorkRecords::clientTextKeysMayBeEmpty()
{
    QJsonObject object = parseObject(clientRecordJson);
    // id is left out of the list and keeps its value. The literals reach the loop as plain
    // char16_t pointers, hence the QStringView around each key.
    for (const auto key : {u"name", u"contactName", u"email", u"address", u"website", u"notes"})
        object.insert(QStringView(key), u""_s);
    const Result<Client> client = Json::decode<Client>(object);
    QVERIFY2(client, qPrintable(client.errorMessage()));
    QVERIFY(client->name.isEmpty());
    QVERIFY(client->notes.isEmpty());
}

void TestWorkRecords::enumerationTextsAreExact_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    const QString event = u"CalendarEventItem"_s;
    const QString pulse = u"PulseEvent"_s;
    for (const char* raw : {"daily", "weekly", "monthly", "yearly"})
        QTest::addRow("recurrence %s", raw)
            << event << u"recurrence"_s << QString::fromLatin1(raw) << true;
    // Differs from a valid text in its first letter only, so a comparison that ignores case would
    // fail this row.
    QTest::newRow("recurrence capitalised") << event << u"recurrence"_s << u"Weekly"_s << false;
    QTest::newRow("recurrence unknown") << event << u"recurrence"_s << u"hourly"_s << false;
    for (const char* raw : {"taskCompleted", "invoiceCreated", "invoicePaid", "invoiceSent",
                            "documentCreated", "documentEdited", "expenseAdded"})
        QTest::addRow("type %s", raw) << pulse << u"type"_s << QString::fromLatin1(raw) << true;
    QTest::newRow("type capitalised") << pulse << u"type"_s << u"TaskCompleted"_s << false;
    // A null QString is stored as an empty JSON string, not as JSON null, so this row tests an
    // empty text.
    QTest::newRow("type empty") << pulse << u"type"_s << QString() << false;
}

void TestWorkRecords::enumerationTextsAreExact()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, valid);

    QJsonObject object = parseObject(kind == u"PulseEvent" ? pulseJson : eventJson);
    object.insert(key, text);
    const Result<QJsonObject> encoded = reencodeWork(kind, object);
    QCOMPARE(bool(encoded), valid);
    // An accepted text must come back letter for letter, and a refused one must be reported with
    // the key it stood under.
    if (valid)
        QCOMPARE(encoded->value(key).toString(), text);
    else
        QVERIFY(encoded.errorMessage().contains(key));
}

void TestWorkRecords::calendarEventWithoutTimeIsAllDayOnce()
{
    QJsonObject object = parseObject(eventJson);
    object.remove(u"time");
    object.remove(u"recurrence");
    const Result<CalendarEventItem> event = Json::decode<CalendarEventItem>(object);
    QVERIFY2(event, qPrintable(event.errorMessage()));
    QVERIFY(!event->time);
    QVERIFY(!event->recurrence);
    // date and createdAt lie 200000 seconds apart in the sample, so reading one into the other
    // would be noticed.
    QCOMPARE(event->date.secondsSinceReference(), 787200000.0);
    QCOMPARE(event->createdAt.secondsSinceReference(), 787000000.0);
}

void TestWorkRecords::formattedDuration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << u"00:00"_s;
    // The fraction is cut, not rounded: rounding 59.9 would give 60 seconds and so "01:00".
    QTest::newRow("fraction truncated") << 59.9 << u"00:59"_s;
    QTest::newRow("minutes and seconds") << 754.0 << u"12:34"_s;
    QTest::newRow("just under an hour") << 3599.0 << u"59:59"_s;
    QTest::newRow("one hour") << 3600.0 << u"1:00:00"_s;
    // 3725 is 1 * 3600 + 2 * 60 + 5. Hours appear only from 3600 seconds on and take no leading
    // zero, while minutes and seconds keep two digits.
    QTest::newRow("hours unpadded") << 3725.0 << u"1:02:05"_s;
    QTest::newRow("no wrap at 24 hours") << 90000.0 << u"25:00:00"_s;
    QTest::newRow("many hours") << 360000.0 << u"100:00:00"_s;
    // The sign stands in front of the whole text and the fraction is dropped towards zero: 65
    // seconds are 1 minute and 5 seconds.
    QTest::newRow("negative") << -65.5 << u"-01:05"_s;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << u"00:00"_s;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << u"00:00"_s;
    // 1e300 is far beyond a 64-bit integer, and converting such a double is undefined in C++, so
    // the range has to be checked before the cast.
    QTest::newRow("too large for an integer") << 1e300 << u"00:00"_s;
    // 3.6e12 / 3600 is 1000000000 hours. The seconds no longer fit 32 bits, so this row fails if
    // the calculation is narrowed.
    QTest::newRow("large but castable") << 3.6e12 << u"1000000000:00:00"_s;
}

void TestWorkRecords::formattedDuration()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    TimeEntry entry;
    entry.duration = seconds;
    QCOMPARE(entry.formattedDuration(), text);
}

// A Q_OBJECT class defined in a .cpp file needs its moc output included after the definition,
// which is why the include below comes last.
WORKLOOM_TEST_APPLESS_MAIN(TestWorkRecords)
#include "tst_workrecords.moc"
