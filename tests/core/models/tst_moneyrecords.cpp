/*
 * Checks how invoices, recurring templates and expenses are read from JSON and written back, and
 * how a template works out its next date. Three complete JSON texts serve as fixtures; most tests
 * parse one, change a single key and look at the decoded record, the re-encoded object or the
 * error. The kind name in a row selects the record type through reencodeMoney, so one test body
 * covers all three types. The date tests need no JSON: they step a given instant in a given time
 * zone and compare the result with a fixed UTC time.
 */
#include "RecordJson.h"
#include "TestMain.h"
#include "models/JsonCoding.h"
#include "models/MoneyRecords.h"
#include "models/Uuid.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The lines add up to 800.5 - 50 = 750.5, which invoiceAmountSumsLines expects. The half second in
// "date" shows whether fractions survive the round trip. Keys added here must be ones the record
// writes back, or the round trip no longer matches.
const char* const invoiceJson =
    R"({"id":"6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10","invoiceNumber":7,)"
    R"("clientId":"1E0F7C44-2B8A-4D1B-8F6E-3C2D1B0A9F88","clientName":"Acme Studio",)"
    R"("status":"Sent","date":787000000.5,"paidAt":787100000,"dueDate":789592000,)"
    R"("paymentTerms":"Net 30","project":"Rebrand","notes":"Thanks",)"
    R"("lineItems":[{"id":"A4C0E6B2-5D3F-4E1A-9B7C-8D6E5F4A3B21","description":"Logo","amount":800.5},)"
    R"({"id":"B5D1F7C3-6E4A-4F2B-8C8D-9E7F6A5B4C32","description":"Fonts","amount":-50}],)"
    R"("updatedAt":787000002})";
// One flag is true and the other false, so a false value that was left out on writing would be
// noticed.
const char* const templateJson =
    R"({"id":"C6E2A8D4-7F5B-4A3C-9D9E-0F8A7B6C5D43",)"
    R"("clientId":"1E0F7C44-2B8A-4D1B-8F6E-3C2D1B0A9F88","clientName":"Acme Studio",)"
    R"("lineItems":[{"id":"A4C0E6B2-5D3F-4E1A-9B7C-8D6E5F4A3B21","description":"Retainer","amount":500}],)"
    R"("paymentTerms":"Net 60","project":"Rebrand","frequency":"Bi-Weekly",)"
    R"("nextGenerateDate":787200000,"lastGeneratedDate":786000000,"isActive":true,)"
    R"("autoSend":false,"updatedAt":787000003})";
const char* const expenseJson =
    R"({"id":"D7F3B9E5-8A6C-4B4D-8E0F-1A9B8C7D6E54","title":"Design app","amount":12.99,)"
    R"("category":"Software & Subscriptions","date":787300000,"notes":"monthly",)"
    R"("receiptPath":"receipts/a.pdf","isBusinessExpense":true,"updatedAt":787300001})";

// Decodes the object as the named type and encodes it again; a failure on the way comes back as
// the error. Any name other than the first two is treated as an expense.
Result<QJsonObject> reencodeMoney(const QString& kind, const QJsonObject& object)
{
    if (kind == u"Invoice")
        return reencode<Invoice>(object);
    if (kind == u"RecurringInvoice")
        return reencode<RecurringInvoice>(object);
    return reencode<Expense>(object);
}

// The name does double duty as row label and as the kind that reencodeMoney matches, so its
// spelling must agree with the texts there.
struct MoneyKind
{
    const char* name;
    const char* json;
    QStringList required;
};

// The required lists differ on purpose over "lineItems": a template fails without it, while an
// invoice gets a placeholder line and so does not list it.
QList<MoneyKind> moneyKinds()
{
    return {
        {"Invoice",
         invoiceJson,
         {u"id"_s, u"invoiceNumber"_s, u"clientName"_s, u"status"_s, u"date"_s, u"paymentTerms"_s}},
        {"RecurringInvoice",
         templateJson,
         {u"id"_s, u"clientName"_s, u"lineItems"_s, u"paymentTerms"_s, u"frequency"_s,
          u"nextGenerateDate"_s, u"isActive"_s, u"autoSend"_s}},
        {"Expense",
         expenseJson,
         {u"id"_s, u"title"_s, u"amount"_s, u"category"_s, u"date"_s, u"isBusinessExpense"_s}},
    };
}

// Only for texts known to parse: Q_ASSERT does nothing in a release build, and reading an empty
// optional is undefined.
Date wire(const QString& text)
{
    const std::optional<Date> date = Date::fromWireText(text);
    Q_ASSERT(date);
    return *date;
}

} // namespace

// Makes the enumeration usable as a column type in nextDate_data. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(RecurringInvoice::RecurringFrequency)

class TestMoneyRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsEveryKeyAndDropsUnknownOnes_data();
    void roundTripKeepsEveryKeyAndDropsUnknownOnes();
    void requiredKeys_data();
    void requiredKeys();
    void invoiceWithoutLinesGetsPlaceholder_data();
    void invoiceWithoutLinesGetsPlaceholder();
    void invoiceFailsOnBadLineOrNumber_data();
    void invoiceFailsOnBadLineOrNumber();
    void invoiceAmountSumsLines();
    void templateLinesAreRequiredButMayBeEmpty();
    void encodingAlwaysWritesLineItems();
    void enumerationTextsAreExact_data();
    void enumerationTextsAreExact();
    void enumerationListsAndRawTexts();
    void nextDate_data();
    void nextDate();
    void nextDateKeepsUnusableInput();
};

void TestMoneyRecords::roundTripKeepsEveryKeyAndDropsUnknownOnes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("object");
    for (const MoneyKind& k : moneyKinds())
        QTest::newRow(k.name) << QString::fromLatin1(k.name) << parseObject(k.json);
}

void TestMoneyRecords::roundTripKeepsEveryKeyAndDropsUnknownOnes()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, object);
    QVERIFY(!object.isEmpty());

    // A changed copy; object itself stays as it was and serves as the expected result.
    QJsonObject withExtra = object;
    withExtra.insert(u"total", 750.5);
    withExtra.insert(u"currency", u"GBP"_s);
    const Result<QJsonObject> encoded = reencodeMoney(kind, withExtra);
    QVERIFY2(encoded, qPrintable(encoded.errorMessage()));
    // One comparison covers both halves of the test: a lost or altered key makes the objects
    // differ, and so does an extra key that was kept. The order of keys plays no part in it.
    QCOMPARE(encoded.value(), object);
}

void TestMoneyRecords::requiredKeys_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("key");
    // One row for each required key of each kind: 6 for invoices, 8 for templates and 6 for
    // expenses.
    for (const MoneyKind& k : moneyKinds()) {
        for (const QString& key : k.required) {
            QTest::addRow("%s without %s", k.name, qPrintable(key))
                << QString::fromLatin1(k.name) << parseObject(k.json) << key;
        }
    }
}

void TestMoneyRecords::requiredKeys()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, object);
    QFETCH(QString, key);

    QJsonObject missing = object;
    missing.remove(key);
    const Result<QJsonObject> missingResult = reencodeMoney(kind, missing);
    QVERIFY(!missingResult);
    // The message must name the key, so that a broken record can be traced; for the null and
    // wrong-type cases below only the failure itself is checked.
    QVERIFY2(missingResult.errorMessage().contains(key), qPrintable(missingResult.errorMessage()));

    QJsonObject null = object;
    null.insert(key, QJsonValue::Null);
    QVERIFY(!reencodeMoney(kind, null));

    // A number where a string belongs, else a string.
    QJsonObject wrongType = object;
    // A "clientName" becomes the number 7, and "invoiceNumber" becomes the string "7", which must
    // not be converted back to a number. Booleans and arrays are replaced by the string too.
    wrongType.insert(key, object.value(key).isString() ? QJsonValue(7) : QJsonValue(u"7"_s));
    QVERIFY(!reencodeMoney(kind, wrongType));
}

void TestMoneyRecords::invoiceWithoutLinesGetsPlaceholder_data()
{
    QTest::addColumn<QJsonValue>("lineItems"); // undefined: key left out
    QTest::addColumn<QString>("clientName");

    QTest::newRow("empty array") << QJsonValue(QJsonArray()) << u"Acme Studio"_s;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << u"Acme Studio"_s;
    // Two cases in one row. With an empty name the description is "Services for " and keeps its
    // trailing blank.
    QTest::newRow("missing, empty client name") << QJsonValue(QJsonValue::Undefined) << QString();
}

void TestMoneyRecords::invoiceWithoutLinesGetsPlaceholder()
{
    QFETCH(QJsonValue, lineItems);
    QFETCH(QString, clientName);

    QJsonObject object = parseObject(invoiceJson);
    object.insert(u"clientName", clientName);
    object.remove(u"lineItems");
    // Undefined serves only as a marker, since a JSON object cannot hold it; the key removed above
    // then stays out.
    if (!lineItems.isUndefined())
        object.insert(u"lineItems", lineItems);

    const Result<Invoice> first = Json::decode<Invoice>(object);
    QVERIFY2(first, qPrintable(first.errorMessage()));
    QCOMPARE(first->lineItems.size(), 1);
    // A reference into first, so first has to outlive the checks below that use line.
    const InvoiceLineItem& line = first->lineItems.first();
    QCOMPARE(line.description, u"Services for "_s + clientName);
    QCOMPARE(line.amount, 0.0);
    // The placeholder needs a real id, because it is written back like any other line.
    QVERIFY(!line.id.isNull());
    QCOMPARE(first->amount(), 0.0);

    // Made anew on every read.
    const Result<Invoice> second = Json::decode<Invoice>(object);
    QVERIFY(second);
    // Two reads of the same stored text therefore disagree on the id until the invoice has been
    // written back with its line.
    QVERIFY(second->lineItems.first().id != line.id);

    // Written back as an ordinary line.
    const Result<QJsonObject> encoded = Json::encode(first.value());
    QVERIFY(encoded);
    const QJsonArray lines = encoded->value(u"lineItems").toArray();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).toObject().value(u"description").toString(), line.description);
    QCOMPARE(lines.at(0).toObject().value(u"id").toString(), Uuid::toText(line.id));
    QCOMPARE(lines.at(0).toObject().value(u"amount").toDouble(), 0.0);
}

void TestMoneyRecords::invoiceFailsOnBadLineOrNumber_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");

    // Id and description are fine and only "amount" is missing, so nothing else can cause the
    // failure.
    const QJsonObject badLine{{u"id"_s, u"A4C0E6B2-5D3F-4E1A-9B7C-8D6E5F4A3B21"_s},
                              {u"description"_s, u"No amount"_s}};
    QTest::newRow("line without amount") << u"lineItems"_s << QJsonValue(QJsonArray{badLine});
    QTest::newRow("line not an object") << u"lineItems"_s << QJsonValue(QJsonArray{1});
    // The placeholder is for a missing, null or empty list only. A list that is present but
    // malformed must fail, or the user's lines would be silently replaced.
    QTest::newRow("lineItems not an array") << u"lineItems"_s << QJsonValue(u"none"_s);
    QTest::newRow("fractional number") << u"invoiceNumber"_s << QJsonValue(7.5);
    // 2^32 is a whole number, so it passes the test that stops 7.5 and has to be caught by the
    // range of int.
    QTest::newRow("number beyond int") << u"invoiceNumber"_s << QJsonValue(4294967296.0);
    QTest::newRow("status in lower case") << u"status"_s << QJsonValue(u"paid"_s);
    QTest::newRow("terms without blank") << u"paymentTerms"_s << QJsonValue(u"Net30"_s);
}

void TestMoneyRecords::invoiceFailsOnBadLineOrNumber()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject object = parseObject(invoiceJson);
    object.insert(key, value);
    const Result<Invoice> invoice = Json::decode<Invoice>(object);
    QVERIFY(!invoice);
    // For a bad line the key path leads through the list, so it still contains "lineItems".
    QVERIFY2(invoice.errorMessage().contains(key), qPrintable(invoice.errorMessage()));
}

void TestMoneyRecords::invoiceAmountSumsLines()
{
    const Result<Invoice> invoice = Json::decode<Invoice>(parseObject(invoiceJson));
    QVERIFY2(invoice, qPrintable(invoice.errorMessage()));
    QCOMPARE(invoice->lineItems.size(), 2);
    QCOMPARE(invoice->lineItems.at(0).description, u"Logo"_s);
    QCOMPARE(invoice->amount(), 750.5);
    QCOMPARE(invoice->status, Invoice::InvoiceStatus::sent);
    QCOMPARE(invoice->paymentTerms, Invoice::PaymentTerms::net30);
    QCOMPARE(invoice->invoiceNumber, 7);
}

void TestMoneyRecords::templateLinesAreRequiredButMayBeEmpty()
{
    QJsonObject object = parseObject(templateJson);
    // Unlike an invoice, a template keeps an empty list as it is and gets no placeholder.
    object.insert(u"lineItems", QJsonArray());
    const Result<RecurringInvoice> empty = Json::decode<RecurringInvoice>(object);
    QVERIFY2(empty, qPrintable(empty.errorMessage()));
    QVERIFY(empty->lineItems.isEmpty());
    QCOMPARE(empty->frequency, RecurringInvoice::RecurringFrequency::biweekly);

    object.remove(u"lineItems");
    // A missing key is an error here, where an invoice would be filled in.
    QVERIFY(!Json::decode<RecurringInvoice>(object));
}

void TestMoneyRecords::encodingAlwaysWritesLineItems()
{
    // Only the id and the client name are set; the other fields keep their defaults, which must be
    // enough for encoding.
    Invoice invoice;
    invoice.id = Uuid::random();
    invoice.clientName = u"Acme Studio"_s;
    const Result<QJsonObject> encoded = Json::encode(invoice);
    QVERIFY(encoded);
    // The empty list is written as [] and not left out, while the unset "clientId" is left out and
    // not written as null.
    QVERIFY(encoded->value(u"lineItems").isArray());
    QVERIFY(encoded->value(u"lineItems").toArray().isEmpty());
    QVERIFY(!encoded->contains(u"clientId"));

    // A non-finite amount cannot be written.
    invoice.lineItems.append({Uuid::random(), u"x"_s, std::numeric_limits<double>::infinity()});
    // JSON has no form for infinity, so the whole encoding has to fail instead of storing
    // something else in its place.
    QVERIFY(!Json::encode(invoice));
}

// Each row puts one text under one key and says whether it may be read. The refused ones are near
// misses: another case, a missing hyphen, a trailing blank, or the name of the C++ enumerator
// instead of its stored text.
void TestMoneyRecords::enumerationTextsAreExact_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    const QString inv = u"Invoice"_s;
    const QString tpl = u"RecurringInvoice"_s;
    const QString exp = u"Expense"_s;
    for (const char* raw : {"Paid", "Sent", "Draft", "Overdue"})
        QTest::addRow("status %s", raw) << inv << u"status"_s << QString::fromLatin1(raw) << true;
    QTest::newRow("status lower case") << inv << u"status"_s << u"paid"_s << false;
    for (const char* raw : {"Net 30", "Net 60", "Custom"})
        QTest::addRow("terms %s", raw)
            << inv << u"paymentTerms"_s << QString::fromLatin1(raw) << true;
    for (const char* raw : {"Weekly", "Bi-Weekly", "Monthly", "Quarterly", "Yearly"})
        QTest::addRow("frequency %s", raw)
            << tpl << u"frequency"_s << QString::fromLatin1(raw) << true;
    QTest::newRow("frequency without hyphen") << tpl << u"frequency"_s << u"Biweekly"_s << false;
    QTest::newRow("frequency case name") << tpl << u"frequency"_s << u"biweekly"_s << false;
    QTest::newRow("category display text")
        << exp << u"category"_s << u"Software & Subscriptions"_s << true;
    QTest::newRow("category case name") << exp << u"category"_s << u"software"_s << false;
    QTest::newRow("category trailing blank") << exp << u"category"_s << u"Travel "_s << false;
}

void TestMoneyRecords::enumerationTextsAreExact()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, valid);

    // Here the template is the fallback, while in reencodeMoney it is the expense; a new kind has
    // to be added in both places.
    const char* json = kind == u"Invoice"   ? invoiceJson
                       : kind == u"Expense" ? expenseJson
                                            : templateJson;
    QJsonObject object = parseObject(json);
    object.insert(key, text);
    const Result<QJsonObject> encoded = reencodeMoney(kind, object);
    QCOMPARE(bool(encoded), valid);
    // A text that is accepted must also come back letter for letter; one that is refused must name
    // its key.
    if (valid)
        QCOMPARE(encoded->value(key).toString(), text);
    else
        QVERIFY(encoded.errorMessage().contains(key));
}

void TestMoneyRecords::enumerationListsAndRawTexts()
{
    using Terms = Invoice::PaymentTerms;
    using Frequency = RecurringInvoice::RecurringFrequency;
    using Category = Expense::ExpenseCategory;

    // The order of the cases is checked as well, since lists are equal only in the same order. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(allCases<Terms>(), (QList<Terms>{Terms::net30, Terms::net60, Terms::custom}));
    QCOMPARE(allCases<Frequency>(),
             (QList<Frequency>{Frequency::weekly, Frequency::biweekly, Frequency::monthly,
                               Frequency::quarterly, Frequency::yearly}));

    QStringList categoryTexts;
    for (const Category c : allCases<Category>())
        categoryTexts.append(rawValue(c));
    QCOMPARE(categoryTexts,
             (QStringList{u"Software & Subscriptions"_s, u"Equipment"_s, u"Travel"_s,
                          u"Office Supplies"_s, u"Marketing"_s, u"Professional Services"_s,
                          u"Utilities"_s, u"Insurance"_s, u"Other"_s}));
    // Case names cannot stand in for the stored texts: office is written "Office Supplies".
    QCOMPARE(rawValue(Category::office), u"Office Supplies"_s);
    QCOMPARE(rawValue(Category::professional), u"Professional Services"_s);
    QCOMPARE(enumFromRaw<Category>(u"Software & Subscriptions"), Category::software);
    QCOMPARE(rawValue(Invoice::InvoiceStatus::overdue), u"Overdue"_s);
}

// Steps are taken on the calendar of the zone and the result is given in UTC. For the New York
// month end, 30 January 22:00 plus a month is 28 February 22:00 local time, which is 1 March 03:00
// UTC; counting in UTC days would give 28 February 03:00.
void TestMoneyRecords::nextDate_data()
{
    using F = RecurringInvoice::RecurringFrequency;
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<F>("frequency");
    QTest::addColumn<QString>("from");     // UTC
    QTest::addColumn<QString>("expected"); // UTC

    const QByteArray london = "Europe/London";
    const QByteArray newYork = "America/New_York";

    // There is no 31 February, so the day drops to the last one of the month: 28 here and 29 in
    // the leap year below.
    QTest::newRow("31 Jan monthly, non-leap")
        << london << F::monthly << u"2025-01-31T10:15:00Z"_s << u"2025-02-28T10:15:00Z"_s;
    QTest::newRow("31 Jan monthly, leap")
        << london << F::monthly << u"2024-01-31T10:15:00Z"_s << u"2024-02-29T10:15:00Z"_s;
    // 30 Jan 22:00 EST is already 31 Jan in UTC: the local day is the one that counts.
    QTest::newRow("month end in the local zone")
        << newYork << F::monthly << u"2025-01-31T03:00:00Z"_s << u"2025-03-01T03:00:00Z"_s;
    // The wall clock stays at 09:00. London is at UTC in March and an hour ahead in April, so
    // 09:00 local becomes 08:00 UTC.
    QTest::newRow("monthly across the March change")
        << london << F::monthly << u"2025-03-15T09:00:00Z"_s << u"2025-04-15T08:00:00Z"_s;
    // Three months on from November crosses the year, so the leap year that counts is that of the
    // target February.
    QTest::newRow("30 Nov quarterly, non-leap")
        << london << F::quarterly << u"2024-11-30T09:00:00Z"_s << u"2025-02-28T09:00:00Z"_s;
    QTest::newRow("30 Nov quarterly, leap")
        << london << F::quarterly << u"2023-11-30T09:00:00Z"_s << u"2024-02-29T09:00:00Z"_s;
    QTest::newRow("29 Feb yearly")
        << london << F::yearly << u"2024-02-29T12:00:00Z"_s << u"2025-02-28T12:00:00Z"_s;
    // Adding 7 times 86400 seconds would give 09:00 UTC, which is 10:00 on London clocks; a week
    // has to be added as calendar days.
    QTest::newRow("weekly across the March change")
        << london << F::weekly << u"2025-03-27T09:00:00Z"_s << u"2025-04-03T08:00:00Z"_s;
    // The other way round: 08:00 UTC is 09:00 in summer time, and a week later 09:00 local is
    // 09:00 UTC.
    QTest::newRow("weekly across the October change")
        << london << F::weekly << u"2025-10-23T08:00:00Z"_s << u"2025-10-30T09:00:00Z"_s;
    QTest::newRow("biweekly across the March change")
        << london << F::biweekly << u"2025-03-20T09:00:00Z"_s << u"2025-04-03T08:00:00Z"_s;
    // 23:00 UTC is 18:00 in New York before the change, and 18:00 after it is 22:00 UTC.
    QTest::newRow("weekly across the New York change")
        << newYork << F::weekly << u"2025-03-05T23:00:00Z"_s << u"2025-03-12T22:00:00Z"_s;
    // 01:30 does not exist on 30 March 2025 in London: it moves on by the hour skipped.
    QTest::newRow("weekly into the skipped hour")
        << london << F::weekly << u"2025-03-23T01:30:00Z"_s << u"2025-03-30T01:30:00Z"_s;
    // 01:30 happens twice on 26 October 2025 in London: the first (summer time) one.
    QTest::newRow("weekly into the repeated hour")
        << london << F::weekly << u"2025-10-19T00:30:00Z"_s << u"2025-10-26T00:30:00Z"_s;
    QTest::newRow("fraction of a second kept")
        << london << F::monthly << u"2025-01-15T10:00:00.25Z"_s << u"2025-02-15T10:00:00.25Z"_s;
}

void TestMoneyRecords::nextDate()
{
    QFETCH(QByteArray, zone);
    QFETCH(RecurringInvoice::RecurringFrequency, frequency);
    QFETCH(QString, from);
    QFETCH(QString, expected);

    const QTimeZone tz(zone);
    // Fails early if the machine has no data for the zone; the dates below would mean nothing
    // without it.
    QVERIFY(tz.isValid());
    RecurringInvoice recurring;
    recurring.frequency = frequency;
    // The record supplies only the frequency; the instant to step from and the zone are passed in.
    const Date next = recurring.nextDate(wire(from), tz);
    QCOMPARE(next.unixSeconds(), wire(expected).unixSeconds());
}

// An instant that no calendar can hold comes back unchanged, whether it is not a number, far too
// large or infinite.
void TestMoneyRecords::nextDateKeepsUnusableInput()
{
    RecurringInvoice recurring;
    recurring.frequency = RecurringInvoice::RecurringFrequency::yearly;
    const QTimeZone london("Europe/London");

    const Date nan(std::numeric_limits<double>::quiet_NaN());
    // NaN does not equal itself, so it is tested with isnan and not compared.
    QVERIFY(std::isnan(recurring.nextDate(nan, london).secondsSinceReference()));
    const Date huge(1e300);
    // 1e300 is finite, so a check for NaN and infinity alone would not stop it; it lies far beyond
    // what a date and time can express.
    QCOMPARE(recurring.nextDate(huge, london).secondsSinceReference(), 1e300);
    const Date infinite(-std::numeric_limits<double>::infinity());
    QCOMPARE(recurring.nextDate(infinite, london).secondsSinceReference(),
             -std::numeric_limits<double>::infinity());
}

WORKLOOM_TEST_APPLESS_MAIN(TestMoneyRecords)
#include "tst_moneyrecords.moc"
