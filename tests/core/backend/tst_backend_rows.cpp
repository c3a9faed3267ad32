// Table rows: what a row made from a record carries, and what a fetched row gives back,
// fallbacks and tombstones included.
#include "TestMain.h"
#include "backend/BankTransactionRow.h"
#include "backend/SupabaseDocumentModels.h"
#include "backend/SupabaseManager.h"
#include "backend/SupabaseModels.h"
#include "backend/SupabaseSettingsModels.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// The user every converted row is written for. The JSON literals below repeat it as user_id.
const QUuid owner = QUuid::fromString(QStringLiteral("5e6f0000-0000-4000-8000-000000000001"));
// 2025-03-01T10:15:30.6Z. The fraction is deliberate input: it shows whether a step keeps the full
// value or cuts it to whole seconds, which a round number could not.
const Date now = Date::fromUnixSeconds(1740824130.6);

// Encodes a row the way the manager does and parses the bytes again, so tests look at the keys
// that would really be sent. The result is dereferenced without a check, so the row must be one
// that can be encoded.
template <typename Row>
QJsonObject encoded(const Row& row)
{
    return QJsonDocument::fromJson(*SupabaseManager::encodeRow(row)).object();
}

// decodeRows expects an array, so the single object is wrapped in brackets and the first row taken
// out again. A decoding error is passed on unchanged, which lets callers test for failure with a
// plain boolean check.
template <typename Row>
BackendResult<Row> decodeOne(const QByteArray& object)
{
    BackendResult<QList<Row>> rows = SupabaseManager::decodeRows<Row>('[' + object + ']');
    if (!rows)
        return rows.error();
    return rows->first();
}

// Builds an invoice object by leaving the base text open and closing it after the changes. The
// changes must therefore be empty or start with a comma. Repeating a key from the base overrides
// it, and a new key adds a column.
QByteArray invoiceRow(const QByteArray& changes)
{
    return R"({"id":"0A1B0000-0000-4000-8000-000000000002","user_id":"5e6f0000-0000-4000-8000-000000000001",
              "invoice_number":7,"client_name":"Acme","line_items":[],"status":"Sent","date":"2025-03-01T10:00:00Z",
              "payment_terms":"Net 30","updated_at":"2025-03-02")"
           + changes + "}";
}

} // namespace

// Qt Test runs each private slot as a test and pairs a slot with its _data namesake to feed it
// rows. The class has no members, so no test depends on what another one left behind.
class TestBackendRows final : public QObject
{
    Q_OBJECT

private slots:
    void taskRowLeavesOutAbsentColumns();
    void updatedAtFallsBackToNowCutToSeconds();
    void taskWithoutCreatedByWren();
    void enumerationFallbacks_data();
    void enumerationFallbacks();
    void invoicePlaceholderLineAndDueDates();
    void requiredColumnsFailTheRow_data();
    void requiredColumnsFailTheRow();
    void recurringLinesAsText();
    void conversationWithBadMessages();
    void calendarEventCreatedAtIsConversionTime();
    void tombstoneIsRead();
    void documentRows();
    void links();
    void userSettings();
    void bankTransactionRow();
};

void TestBackendRows::taskRowLeavesOutAbsentColumns()
{
    FreelanceTask task;
    task.id = QUuid::createUuid();
    task.title = QStringLiteral("Write brief");
    task.updatedAt = now;
    const QJsonObject json = encoded(DBTask::from(task, owner));
    // A column without a value must be missing from the object altogether, not sent as null. The
    // key doubles as the failure message, so a failing run names the column.
    for (const char* key : {"description", "due_date", "due_time", "completed_at", "client_id",
                            "client_name", "project", "deleted_at"})
        QVERIFY2(!json.contains(QLatin1StringView(key)), key);
    // Comparing with QJsonValue(false) also proves the key is there: a missing key gives an
    // undefined value, which toBool() would quietly turn into false.
    QCOMPARE(json.value(QStringLiteral("created_by_wren")), QJsonValue(false));
    QCOMPARE(json.value(QStringLiteral("user_id")).toString(), Uuid::toText(owner));
    // The task was stamped 10:15:30.6, and the text on the wire ends at 10:15:30.
    QCOMPARE(json.value(QStringLiteral("updated_at")).toString(),
             QStringLiteral("2025-03-01T10:15:30Z"));
}

void TestBackendRows::updatedAtFallsBackToNowCutToSeconds()
{
    const FixedClock clock(now);
    // The client's updatedAt is left unset, so the row has to take its time from the clock passed
    // in.
    Client client;
    client.id = QUuid::createUuid();
    const DBClient row = DBClient::from(client, owner, clock);
    // The row in memory still holds the .6 fraction. It is encoding that cuts it, which is why the
    // decoded value below is compared with now.wholeSecond().
    QCOMPARE(row.updated_at, now);
    const auto back = decodeOne<DBClient>(*SupabaseManager::encodeRow(row));
    // QVERIFY leaves the test function on failure, so the dereference after it is not reached
    // without a row.
    QVERIFY(back);
    QCOMPARE(back->toModel().updatedAt, std::optional<Date>(now.wholeSecond()));
}

void TestBackendRows::taskWithoutCreatedByWren()
{
    // A missing key and an explicit null must both decode and both read as false. The timestamp
    // also covers a fraction combined with a numeric offset.
    for (const QByteArray& extra : {QByteArray(), QByteArray(R"(,"created_by_wren":null)")}) {
        const auto row = decodeOne<DBTask>(R"({"id":"0a1b0000-0000-4000-8000-000000000002",
            "user_id":"5e6f0000-0000-4000-8000-000000000001","title":"T","is_completed":false,
            "updated_at":"2025-03-01T10:15:30.5+00:00")"
                                           + extra + "}");
        QVERIFY(row);
        QVERIFY(!row->toModel().createdByWren);
    }
}

// Each row names a branch of the test below, the raw column text and the raw value expected after
// conversion. Matching is exact: neither case nor trailing spaces are forgiven, so "paid" becomes
// Draft and "Travel " becomes Other. Known values such as Net 60 are included to show that the
// fallback does not swallow them.
void TestBackendRows::enumerationFallbacks_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("status in lower case")
        << QStringLiteral("invoice_status") << QStringLiteral("paid") << QStringLiteral("Draft");
    QTest::newRow("unknown terms")
        << QStringLiteral("invoice_terms") << QStringLiteral("Net 90") << QStringLiteral("Net 30");
    QTest::newRow("terms Net 60") << QStringLiteral("invoice_terms") << QStringLiteral("Net 60")
                                  << QStringLiteral("Net 60");
    QTest::newRow("unknown frequency")
        << QStringLiteral("frequency") << QStringLiteral("Fortnightly")
        << QStringLiteral("Monthly");
    QTest::newRow("category with trailing space")
        << QStringLiteral("category") << QStringLiteral("Travel ") << QStringLiteral("Other");
    QTest::newRow("category in lower case")
        << QStringLiteral("category") << QStringLiteral("travel") << QStringLiteral("Other");
    QTest::newRow("category exact")
        << QStringLiteral("category") << QStringLiteral("Travel") << QStringLiteral("Travel");
    QTest::newRow("unknown activity") << QStringLiteral("pulse") << QStringLiteral("invoiceVoided")
                                      << QStringLiteral("taskCompleted");
    QTest::newRow("unknown recurrence")
        << QStringLiteral("recurrence") << QStringLiteral("hourly") << QStringLiteral("");
    QTest::newRow("unknown document type")
        << QStringLiteral("document") << QStringLiteral("Memo") << QStringLiteral("Doc");
    QTest::newRow("document type in lower case")
        << QStringLiteral("document") << QStringLiteral("brief") << QStringLiteral("Doc");
}

// Sets the column directly on a default row, bypassing JSON decoding, so what is tested is the
// mapping from text to enumeration. An unknown text never fails the conversion here.
void TestBackendRows::enumerationFallbacks()
{
    QFETCH(QString, table);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QString actual;
    if (table == u"invoice_status") {
        DBInvoice row;
        row.status = text;
        actual = rawValue(row.toModel().status);
    } else if (table == u"invoice_terms") {
        // Payment terms are checked through the recurring invoice's toLocal(), not through
        // DBInvoice.
        DBRecurringInvoice row;
        row.payment_terms = text;
        actual = rawValue(row.toLocal().paymentTerms);
    } else if (table == u"frequency") {
        DBRecurringInvoice row;
        row.frequency = text;
        actual = rawValue(row.toLocal().frequency);
    } else if (table == u"category") {
        DBExpense row;
        row.category = text;
        actual = rawValue(row.toModel().category);
    } else if (table == u"pulse") {
        DBPulseEvent row;
        row.type = text;
        actual = rawValue(row.toModel().type);
    } else if (table == u"recurrence") {
        DBCalendarEvent row;
        row.recurrence = text;
        // Recurrence is optional in the model, so an unknown text gives no recurrence instead of a
        // default one. Absence is turned into a null QString for the comparison.
        const auto recurrence = row.toModel().recurrence;
        actual = recurrence ? rawValue(*recurrence) : QString();
    } else {
        // This branch takes any table name not matched above. A misspelt name in the data would
        // end up testing documents.
        DBDocument row;
        row.type = text;
        actual = rawValue(row.toModel().type);
    }
    QCOMPARE(actual, expected);
}

void TestBackendRows::invoicePlaceholderLineAndDueDates()
{
    const auto row = decodeOne<DBInvoice>(invoiceRow(""));
    QVERIFY(row);
    // London is used because its clocks go forward on 30 March 2025, inside the 30 days. Adding 30
    // times 24 hours would land on 11:00 local time instead of 10:00.
    const QTimeZone london("Europe/London");
    const Invoice first = row->toModel(london);
    // An invoice stored with an empty line list gets one placeholder line of amount 0, described
    // from the client name.
    QCOMPARE(first.lineItems.size(), 1);
    QCOMPARE(first.lineItems.first().description, QStringLiteral("Services for Acme"));
    QCOMPARE(first.lineItems.first().amount, 0.0);
    // The placeholder's id is made anew on each conversion, so two models from the same row do not
    // share it. Code must not rely on that id staying the same.
    QVERIFY(first.lineItems.first().id != row->toModel(london).lineItems.first().id);
    QVERIFY(!first.notes);
    // 1 March + 30 calendar days, across the clock change, keeps 10:00 London time.
    QCOMPARE(first.dueDate->toDateTime().toTimeZone(london).toString(Qt::ISODate),
             QStringLiteral("2025-03-31T10:00:00+01:00"));
    // The row's updated_at is a bare date, which reads as midnight UTC.
    QCOMPARE(first.updatedAt->toWireText(), QStringLiteral("2025-03-02T00:00:00Z"));

    // The row has no due_date, so it is worked out from the terms: 1 March plus 60 days is 30
    // April, and UTC has no clock change to allow for.
    DBInvoice net60 = *row;
    net60.payment_terms = QStringLiteral("Net 60");
    QCOMPARE(net60.toModel(QTimeZone::utc()).dueDate->toWireText(),
             QStringLiteral("2025-04-30T10:00:00Z"));
    // Custom terms give nothing to calculate from. The due date stays absent until the column
    // holds one, and then that value is used as it is.
    DBInvoice custom = *row;
    custom.payment_terms = QStringLiteral("Custom");
    QVERIFY(!custom.toModel().dueDate);
    custom.due_date = Date::fromUnixSeconds(1741000000);
    QCOMPARE(custom.toModel().dueDate, custom.due_date);

    DBInvoice noName = *row;
    // Without a client name the description keeps its fixed part, trailing space included.
    noName.client_name.clear();
    QCOMPARE(noName.toModel().lineItems.first().description, QStringLiteral("Services for "));
}

void TestBackendRows::requiredColumnsFailTheRow_data()
{
    QTest::addColumn<QByteArray>("object");
    // Null is not the same as an empty list here: the empty list decodes and leads to a
    // placeholder line, while null fails the row.
    QTest::newRow("line_items null") << invoiceRow(R"(,"line_items":null)");
    // One bad line fails the whole invoice; the line is not dropped.
    QTest::newRow("line without id")
        << invoiceRow(R"(,"line_items":[{"description":"x","amount":1}])");
    QTest::newRow("bad date") << invoiceRow(R"(,"date":"01/03/2025")");
}

void TestBackendRows::requiredColumnsFailTheRow()
{
    QFETCH(QByteArray, object);
    // Later keys replace earlier ones in the object.
    QVERIFY(!decodeOne<DBInvoice>(object));
    // A null is_completed fails the task, although a null created_by_wren is accepted. The bare
    // date is not the cause, since other rows here decode with one.
    QVERIFY(!decodeOne<DBTask>(R"({"id":"0a1b0000-0000-4000-8000-000000000002","user_id":
        "5e6f0000-0000-4000-8000-000000000001","title":"T","is_completed":null,"updated_at":"2025-03-01"})"));
}

void TestBackendRows::recurringLinesAsText()
{
    RecurringInvoice recurring;
    recurring.id = QUuid::createUuid();
    recurring.lineItems = {{QUuid::createUuid(), QStringLiteral("Retainer"), 500.0}};
    const DBRecurringInvoice row = DBRecurringInvoice::from(recurring, owner);
    // The lines travel as JSON text inside a string column, not as a nested array.
    QVERIFY(encoded(row).value(QStringLiteral("line_items")).isString());
    QCOMPARE(*Json::encodeArrayText(row.toLocal().lineItems),
             *Json::encodeArrayText(recurring.lineItems));

    // Text that is an empty array, not an array or not JSON at all reads as no lines. No error is
    // reported, and unlike DBInvoice no placeholder line is added.
    for (const QString& text :
         {QStringLiteral("[]"), QStringLiteral("{\"a\":1}"), QStringLiteral("not json")}) {
        DBRecurringInvoice other = row;
        other.line_items = text;
        QVERIFY(other.toLocal().lineItems.isEmpty());
    }
    // Lines that cannot be encoded never become an empty list on the wire.
    recurring.lineItems.first().amount = qInf();
    QVERIFY(!DBRecurringInvoice::tryFrom(recurring, owner));
}

void TestBackendRows::conversationWithBadMessages()
{
    DBWrenConversation row;
    row.id = QUuid::createUuid();
    row.summary = QStringLiteral("Plans");
    // Unreadable messages cost just the messages. The summary and timestamp still come through.
    row.messages_json = QStringLiteral("{not json");
    row.timestamp = now;
    const WrenConversation conversation = row.toConversation();
    QVERIFY(conversation.messages.isEmpty());
    QCOMPARE(conversation.summary, QStringLiteral("Plans"));
    QCOMPARE(conversation.timestamp, now);
}

void TestBackendRows::calendarEventCreatedAtIsConversionTime()
{
    CalendarEventItem event;
    event.id = QUuid::createUuid();
    // This creation time is lost on the way: the row does not send created_at, so toModel() stamps
    // the event with the clock's time instead.
    event.createdAt = Date::fromUnixSeconds(1000);
    event.recurrence = CalendarEventItem::RecurrenceType::weekly;
    const DBCalendarEvent row = DBCalendarEvent::from(event, owner);
    QVERIFY(!encoded(row).contains(QStringLiteral("created_at")));
    QCOMPARE(encoded(row).value(QStringLiteral("recurrence")).toString(), QStringLiteral("weekly"));
    const FixedClock clock(now);
    QCOMPARE(row.toModel(clock).createdAt, now);
    // With no recurrence the key is left out, not written as null.
    event.recurrence.reset();
    QVERIFY(!encoded(DBCalendarEvent::from(event, owner)).contains(QStringLiteral("recurrence")));
}

void TestBackendRows::tombstoneIsRead()
{
    const auto row = decodeOne<DBExpense>(R"({"id":"0a1b0000-0000-4000-8000-000000000002",
        "user_id":"5e6f0000-0000-4000-8000-000000000001","title":"Train","amount":12.5,"category":"Travel",
        "date":"2025-03-01","is_business_expense":true,"updated_at":"2025-03-01","deleted_at":"2025-03-03T09:00:00.123Z"})");
    QVERIFY(row);
    // A deleted row still decodes, with its deletion time set, so code that reads rows has to look
    // at deleted_at itself.
    QVERIFY(row->deleted_at);
    QCOMPARE(row->updated_at.toWireText(), QStringLiteral("2025-03-01T00:00:00Z"));
}

void TestBackendRows::documentRows()
{
    StudioDocument document;
    document.id = QUuid::createUuid();
    document.title = QStringLiteral("Proposal");
    document.createdAt = Date::fromUnixSeconds(1740800000);
    document.updatedAt = Date::fromUnixSeconds(1740824130);
    document.type = StudioDocument::DocumentType::proposal;
    document.structuredData = QByteArray(R"({"version":2})");
    // Attachments have no place in the row. One is added here to show below that it does not
    // survive the conversion.
    document.attachments = {Attachment{}};
    const QJsonObject json = encoded(DBDocument::from(document, owner));
    for (const char* key :
         {"project", "project_id", "client_id", "client_name", "invoice_id", "deleted_at"})
        QVERIFY2(!json.contains(QLatin1StringView(key)), key);
    QVERIFY(json.contains(QStringLiteral("created_at")));
    QCOMPARE(json.value(QStringLiteral("created_by_wren")), QJsonValue(false));
    // The structured data is sent as a string holding the JSON text, not as a nested object.
    QCOMPARE(json.value(QStringLiteral("structured_data")).toString(),
             QStringLiteral(R"({"version":2})"));

    StudioDocument back = DBDocument::from(document, owner).toModel();
    QVERIFY(back.attachments.isEmpty());
    // The attachments are put back by hand so that comparing the encoded models covers everything
    // else.
    back.attachments = document.attachments;
    QCOMPARE(Json::encodeText(back).value(), Json::encodeText(document).value());

    // These bytes are not valid UTF-8 and cannot become text, so the column is left unset instead
    // of carrying altered data.
    document.structuredData = QByteArray("\xff\xfe");
    QVERIFY(!DBDocument::from(document, owner).structured_data);

    DBDocument row = DBDocument::from(document, owner);
    // Without created_at the model takes updated_at as its creation time.
    row.created_at.reset();
    // A column that is present but empty gives present, empty bytes, which is different from
    // having no structured data.
    row.structured_data = QString();
    QCOMPARE(row.toModel().createdAt, row.updated_at);
    QCOMPARE(row.toModel().structuredData, std::optional<QByteArray>(QByteArray()));

    // An asset with these columns alone is refused; the gaps are not filled with defaults.
    QVERIFY(!decodeOne<DBStudioAsset>(R"({"id":"0a1b0000-0000-4000-8000-000000000002","user_id":
        "5e6f0000-0000-4000-8000-000000000001","document_id":"0a1b0000-0000-4000-8000-000000000003",
        "storage_path":"a","original_name":"a","mime_type":"text/plain"})"));

    // The revision gets an id of its own, distinct from the document's, and is marked as made by
    // the user.
    const DBDocumentRevision revision = DBDocumentRevision::beforeEditing(document, owner);
    QCOMPARE(revision.change_source, QStringLiteral("user"));
    QCOMPARE(revision.change_summary, std::optional<QString>(QStringLiteral("Before editing")));
    QVERIFY(revision.id != document.id);
}

void TestBackendRows::links()
{
    const DocumentBusinessLink link{QUuid::createUuid(), QUuid::createUuid(),
                                    DocumentBusinessTarget::bankTransaction, QUuid::createUuid(),
                                    QStringLiteral("wren")};
    DBDocumentBusinessLink row = DBDocumentBusinessLink::from(link, owner);
    QCOMPARE(row.target_type, QStringLiteral("bank_transaction"));
    QCOMPARE(row.toLink(), std::optional(link));
    // An unknown target type gives no link at all. The enumerations above fall back to a default,
    // but here a default would point the link at the wrong kind of record.
    row.target_type = QStringLiteral("client");
    QVERIFY(!row.toLink());
    // The model's own JSON form, with camelCase keys, is refused for this target type too.
    QVERIFY(!Json::decode<DocumentBusinessLink>(QByteArray(
        R"({"id":"0a1b0000-0000-4000-8000-000000000002","documentId":"0a1b0000-0000-4000-8000-000000000002",
            "targetType":"client","targetId":"0a1b0000-0000-4000-8000-000000000002","createdBy":"x"})")));
}

void TestBackendRows::userSettings()
{
    // The object is left open so that each case can add or override keys before closing it. The
    // extra unlisted_column shows that unknown columns are ignored.
    const QByteArray base = R"({"user_id":"5e6f0000-0000-4000-8000-000000000001","currency":"",
        "next_invoice_number":12,"business_name":"B","invoice_footer":"","payment_notes":"",
        "bank_name":null,"account_name":null,"sort_code":null,"account_number":null,"iban_number":null,
        "bic_swift":null,"tab_slot_1":"tasks","tab_slot_2":"money","tab_slot_3":"wren","display_name":"Zoë",
        "website":"","instagram":"","twitter":"","linkedin":"","freelance_type":"","experience_level":"",
        "unlisted_column":1)";
    const auto row = decodeOne<DBUserSettings>(base + "}");
    QVERIFY(row);
    const UserSettingsValues settings = row->toSettings();
    // The base row's currency is replaced by the default on reading, while USD ($) further down
    // passes through unchanged.
    QCOMPARE(settings.currency, QStringLiteral("GBP (£)"));
    QCOMPARE(settings.nextInvoiceNumber, 12);
    // The bank columns may be null and then read as empty strings. A null twitter, tested below,
    // fails the row.
    QVERIFY(settings.bankName.isEmpty() && settings.bicSwift.isEmpty());
    // The onboarding, income goal and growth focus columns are missing from the base row and read
    // as false, 0 and empty.
    QVERIFY(!settings.onboardingCompleted);
    QCOMPARE(settings.incomeGoal, 0.0);
    QVERIFY(settings.growthFocus.isEmpty());
    // The raw string needs its own delimiter because the text contains a closing bracket followed
    // by a quote, which would end a plain one early.
    QCOMPARE(decodeOne<DBUserSettings>(base + R"x(,"currency":"USD ($)"})x")->toSettings().currency,
             QStringLiteral("USD ($)"));
    QVERIFY(!decodeOne<DBUserSettings>(base + R"(,"twitter":null})"));

    const QJsonObject write = encoded(DBUserSettingsWrite::from(UserSettingsValues{}, owner));
    // Empty bank details are written as empty strings, neither left out nor sent as null.
    QCOMPARE(write.value(QStringLiteral("bank_name")), QJsonValue(QString()));
    QCOMPARE(write.value(QStringLiteral("bic_swift")), QJsonValue(QString()));
    // The write row carries none of these columns, so a save sends no value for them.
    for (const char* key :
         {"onboarding_completed", "annual_earnings", "income_goal", "growth_focus"})
        QVERIFY2(!write.contains(QLatin1StringView(key)), key);
    // Pins the number of columns written, so adding or dropping one in the write row means
    // changing this count as well.
    QCOMPARE(write.size(), 22);
}

void TestBackendRows::bankTransactionRow()
{
    const auto row = decodeOne<BankTransactionRow>(R"({"id":"0a1b0000-0000-4000-8000-000000000002",
        "tx_key":"k","date":"2025-03-01","description":"Coffee","amount":-3.2,"status":"new",
        "expense_id":null})");
    QVERIFY(row);
    QCOMPARE(row->amount, -3.2);
    // The merchant key is missing and expense_id is null; both read as no value. In the order
    // checked below, id settles ties between transactions of the same date.
    QVERIFY(!row->merchant && !row->expense_id);
    // A stable order, so that pages neither skip nor repeat a row; the pager adds the range.
    QVERIFY(BankTransactionRow::fetchQuery().endsWith(QStringLiteral("&order=date.desc,id.asc")));
}

// Q_OBJECT is used in a class defined in this source file, so the generated moc file has to be
// included here, after the class.
WORKLOOM_TEST_GUILESS_MAIN(TestBackendRows)
#include "tst_backend_rows.moc"
