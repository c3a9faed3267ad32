/*
 * Checks how the assistant's records are worded, compared, converted and stored, from number
 * formatting up to database rows. Small builders supply valid artifacts, a conversation and a row,
 * and a test then changes only the part it is about. Conversations go through two JSON forms: the
 * memory file writes dates as numbers, the wire form writes them as text to the whole second. A
 * row carries its messages as memory-file JSON inside a string, so both forms meet there. Decoding
 * and encoding failures come back as a Result whose message names the offending key. The test
 * functions share no mutable state and do not depend on their order.
 */
#include "RecordJson.h"
#include "TestMain.h"
#include "models/AssistantRecords.h"
#include "models/Clock.h"
#include "models/ConversationRecords.h"
#include "models/JsonCoding.h"
#include "models/NumberFormat.h"
#include "models/Uuid.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

using Kind = WrenMessageArtifact::Kind;

// rowDecoding compares decoded rows with these two ids, so they must match the ids written out in
// rowObject. They are in lower case on purpose, because encoding gives them back in upper case.
const QUuid conversationId = QUuid::fromString(u"6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10");
const QUuid ownerId = QUuid::fromString(u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");

// The fields are filled by position. Title and document type are both optional texts, so swapping
// them in the struct would still compile and quietly change what these builders make.
WrenMessageArtifact invoiceArtifact(double amount, const QString& client = u"Acme"_s)
{
    return {Kind::invoice,    u"11111111-2222-4333-8444-555555555555"_s,
            client,           amount,
            u"Logo design"_s, std::nullopt,
            std::nullopt};
}

// The parameters come as type, then title, but the struct wants title, then type, hence the
// reversed moves. Client name and description are required fields, so they are empty and not
// absent.
WrenMessageArtifact documentArtifact(std::optional<QString> type, std::optional<QString> title)
{
    return {
        Kind::document, u"11111111-2222-4333-8444-555555555555"_s, {}, 0.0, {}, std::move(title),
        std::move(type)};
}

// The description "Website" appears in none of the expected confirmations, which shows that a task
// sentence is built from the title alone.
WrenMessageArtifact taskArtifact(std::optional<QString> title)
{
    return {Kind::task,   u"11111111-2222-4333-8444-555555555555"_s,
            {},           0.0,
            u"Website"_s, std::move(title),
            std::nullopt};
}

// The dates carry fractions so that loss shows: the wire form cuts 800.7 to 800, while
// 789.123456789 must survive inside the messages. Message ids are random on each call, so a test
// has to compare against the conversation it started from, not against a second sample.
WrenConversation sampleConversation()
{
    WrenConversation c{conversationId, u"Invoice for Acme"_s, {},
                       Date(800.7),    Date(100.25),          Date(800.7)};
    c.messages.append(
        {Uuid::random(), u"Invoice Acme £1,500"_s, true, Date(789.123456789), std::nullopt});
    c.messages.append({Uuid::random(), u"Done"_s, false, Date(789.123456789),
                       documentArtifact(std::nullopt, std::nullopt)});
    return c;
}

// A valid row as the server would send it, with dates in three accepted spellings: plain Z, a
// fraction, and a +00:00 offset. messages_json is a string that holds JSON, not an array, and
// deleted_at is left out because it is optional.
QJsonObject rowObject()
{
    return parseObject(R"({"id":"6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10",)"
                       R"("user_id":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","summary":"Chat",)"
                       R"("messages_json":"[]","timestamp":"2026-03-01T10:00:00Z",)"
                       R"("created_at":"2026-03-01T09:00:00.250Z",)"
                       R"("updated_at":"2026-03-01T10:00:00+00:00"})");
}

} // namespace

class TestAssistantRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Decimal numbers
    void formatDecimal_data();
    void formatDecimal();

    // Artifacts and chat messages
    void confirmation_data();
    void confirmation();
    void artifactCoding();
    void artifactDecodeFailures_data();
    void artifactDecodeFailures();
    void artifactEquality();
    void chatMessagesAreFreshAndCompareByEveryField();
    void memoryMessageConversions();

    // Conversations and rows
    void memoryMessageOptionalArtifact();
    void conversationMemoryFileForm();
    void rowFromConversation();
    void rowBackToConversation();
    void rowWithUnreadableMessagesHasNoMessages_data();
    void rowWithUnreadableMessagesHasNoMessages();
    void rowDecoding_data();
    void rowDecoding();
    void rowFromUnencodableMessages();
};

// ---- Decimal numbers ---------------------------------------------------------------------

void TestAssistantRecords::formatDecimal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("minDigits");
    QTest::addColumn<int>("maxDigits");
    QTest::addColumn<bool>("grouping");
    QTest::addColumn<QString>("expected");

    const QString gb = u"en_GB"_s;
    QTest::newRow("whole, grouped") << 1500.0 << gb << 0 << 2 << true << u"1,500"_s;
    QTest::newRow("pads to two") << 1234.5 << gb << 2 << 2 << true << u"1,234.50"_s;
    // 12.001 rounds to 12.00 and the minimum of two digits keeps both zeros.
    QTest::newRow("below the half") << 12.001 << gb << 2 << 2 << true << u"12.00"_s;
    QTest::newRow("carry into the integer") << 99.999 << gb << 2 << 2 << true << u"100.00"_s;
    // Rounding to two places gives 1000000.00, and a minimum of zero then drops the decimals. The
    // separators have to be placed after rounding, since the carry adds a seventh digit and with
    // it a second group.
    QTest::newRow("carry adds a group") << 999999.999 << gb << 0 << 2 << true << u"1,000,000"_s;
    // 0.125 and 0.375 are exact in binary, so these are true ties and go to the even digit: 0.12
    // and 0.38.
    QTest::newRow("exact tie to even, down") << 0.125 << gb << 2 << 2 << true << u"0.12"_s;
    QTest::newRow("exact tie to even, up") << 0.375 << gb << 2 << 2 << true << u"0.38"_s;
    // The stored double is slightly less than 2.675, so it is no tie and rounds down. Rounding the
    // short decimal text "2.675" instead would give 2.68.
    QTest::newRow("stored below the tie") << 2.675 << gb << 2 << 2 << true << u"2.67"_s;
    // 1.005 is stored as 1.00499999..., 12.005 as 12.00500000...0078.
    QTest::newRow("1.005 stored below the tie") << 1.005 << gb << 2 << 2 << true << u"1.00"_s;
    QTest::newRow("12.005 stored above the tie") << 12.005 << gb << 2 << 2 << true << u"12.01"_s;
    QTest::newRow("tie at zero places, even") << 2.5 << gb << 0 << 0 << true << u"2"_s;
    QTest::newRow("tie at zero places, odd") << 3.5 << gb << 0 << 0 << true << u"4"_s;
    QTest::newRow("half of one") << 0.5 << gb << 0 << 0 << true << u"0"_s;
    QTest::newRow("negative whole") << -20.0 << gb << 0 << 2 << true << u"-20"_s;
    QTest::newRow("negative tie") << -0.125 << gb << 2 << 2 << true << u"-0.12"_s;
    // The sign is decided after rounding: -0.001 becomes 0.00, then "0", and a zero carries no
    // minus.
    QTest::newRow("rounds to zero: no sign") << -0.001 << gb << 0 << 2 << true << u"0"_s;
    // Negative zero has its sign bit set although it is not less than zero, so code that reads the
    // sign bit alone would print "-0.00".
    QTest::newRow("negative zero") << -0.0 << gb << 2 << 2 << true << u"0.00"_s;
    QTest::newRow("trailing zeros dropped to min") << 1.5 << gb << 0 << 4 << true << u"1.5"_s;
    QTest::newRow("no grouping") << 1234567.891 << gb << 2 << 2 << false << u"1234567.89"_s;
    QTest::newRow("three digits, no separator") << 999.0 << gb << 0 << 2 << true << u"999"_s;
    // 1e21 is above the 64-bit integer range, so the digits cannot come from a cast to an integer.
    QTest::newRow("huge") << 1e21 << gb << 0 << 2 << true << u"1,000,000,000,000,000,000,000"_s;
    QTest::newRow("smallest double")
        << std::numeric_limits<double>::denorm_min() << gb << 2 << 2 << true << u"0.00"_s;
    // When the two limits contradict each other the minimum wins, so 1.0 gets three decimals.
    QTest::newRow("min above max") << 1.0 << gb << 3 << 1 << true << u"1.000"_s;
    QTest::newRow("German separators") << 1234.5 << u"de_DE"_s << 2 << 2 << true << u"1.234,50"_s;
    QTest::newRow("Swedish minus and space")
        << -1234.5 << u"sv_SE"_s << 2 << 2 << true << u"\u22121\u00a0234,50"_s;
    QTest::newRow("Arabic digits") << 1234.5 << u"ar_EG"_s << 2 << 2 << true
                                   << u"\u0661\u066c\u0662\u0663\u0664\u066b\u0665\u0660"_s;
    // NaN and the infinities give an empty text, so a caller that shows the result has to handle
    // them itself.
    QTest::newRow("not finite") << std::numeric_limits<double>::quiet_NaN() << gb << 0 << 2 << true
                                << QString();
    QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << gb << 0 << 2 << true
                              << QString();
}

void TestAssistantRecords::formatDecimal()
{
    QFETCH(double, value);
    QFETCH(QString, locale);
    QFETCH(int, minDigits);
    QFETCH(int, maxDigits);
    QFETCH(bool, grouping);
    QFETCH(QString, expected);

    const QLocale qlocale(locale);
    // A copy, because the expected text for Swedish is adjusted to the separator of the running Qt
    // before the comparison.
    QString wanted = expected;
    // The Swedish group separator differs between CLDR versions (space or no-break space).
    if (locale == u"sv_SE")
        wanted.replace(QChar(0x00a0), qlocale.groupSeparator());
    QCOMPARE(NumberFormat::formatDecimal(value, qlocale, minDigits, maxDigits, grouping), wanted);
}

// ---- Artifacts and chat messages ---------------------------------------------------------

void TestAssistantRecords::confirmation_data()
{
    QTest::addColumn<WrenMessageArtifact>("artifact");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    const QString gb = u"en_GB"_s;
    // The ending that follows the amount when the client is Acme. Its first nine characters are "
    // for Acme", which is what mid(9) cuts off further down to keep only the full stop and the
    // closing sentence.
    const QString tail = u" for Acme. Review it before you download or mark it as sent."_s;
    QTest::newRow("invoice, whole amount")
        << invoiceArtifact(1500) << gb << u"Draft ready \u2014 £1,500"_s + tail;
    QTest::newRow("invoice, half")
        << invoiceArtifact(1234.5) << gb << u"Draft ready \u2014 £1,234.50"_s + tail;
    QTest::newRow("invoice, whole 12")
        << invoiceArtifact(12) << gb << u"Draft ready \u2014 £12"_s + tail;
    // Whether decimals are shown depends on the amount before rounding. 12 is whole and gives
    // "£12", but 12.001 is not and gives "£12.00", just as 99.999 gives "£100.00" and not "£100".
    QTest::newRow("invoice, tiny fraction")
        << invoiceArtifact(12.001) << gb << u"Draft ready \u2014 £12.00"_s + tail;
    QTest::newRow("invoice, rounds to whole")
        << invoiceArtifact(99.999) << gb << u"Draft ready \u2014 £100.00"_s + tail;
    // The locale changes the separators only; the currency symbol stays in front.
    QTest::newRow("invoice, German")
        << invoiceArtifact(1234.5) << u"de_DE"_s << u"Draft ready \u2014 £1.234,50"_s + tail;
    // The symbol is put before the formatted number, so the minus comes after it.
    QTest::newRow("invoice, negative")
        << invoiceArtifact(-20) << gb << u"Draft ready \u2014 £-20"_s + tail;
    QTest::newRow("invoice, no client")
        << invoiceArtifact(10, QString()) << gb
        << u"Draft ready \u2014 £10 for . Review it before you download or mark it as sent."_s;
    // A name that already ends a sentence gets no second full stop: "Co." runs straight into
    // "Review". An ellipsis counts in the same way, as the next row shows.
    QTest::newRow("invoice, a name ending in a full stop")
        << invoiceArtifact(500, u"Marlow Bakery Co."_s) << gb
        << u"Draft ready \u2014 £500 for Marlow Bakery Co. Review it before you download or "
           u"mark it as sent."_s;
    QTest::newRow("invoice, a name ending in an ellipsis")
        << invoiceArtifact(500, u"Wait\u2026"_s) << gb
        << u"Draft ready \u2014 £500 for Wait\u2026 Review it before you download or mark it "
           u"as sent."_s;
    // Only the last character decides. The stop in "St." does not count, so the sentence still
    // gets its own.
    QTest::newRow("invoice, a name with a stop inside")
        << invoiceArtifact(500, u"St. Ives Ltd"_s) << gb
        << u"Draft ready \u2014 £500 for St. Ives Ltd"_s + tail.mid(9);
    // formatDecimal gives an empty text for an infinite value, so confirmation needs another
    // wording for such amounts, here "inf".
    QTest::newRow("invoice, not finite") << invoiceArtifact(std::numeric_limits<double>::infinity())
                                         << gb << u"Draft ready \u2014 £inf"_s + tail;

    const QString docTail = u". Open it to add the details you want."_s;
    QTest::newRow("proposal") << documentArtifact(u"Proposal"_s, u"Website redesign"_s) << gb
                              << u"Draft proposal ready \u2014 Website redesign"_s + docTail;
    // Only some document types are named in the sentence. "Client Brief" is not among them and
    // falls back to "document", as an absent type does.
    QTest::newRow("client brief is a document")
        << documentArtifact(u"Client Brief"_s, u"Kickoff"_s) << gb
        << u"Draft document ready \u2014 Kickoff"_s + docTail;
    // Types are recognised regardless of case and written in lower case.
    QTest::newRow("upper-case contract") << documentArtifact(u"CONTRACT"_s, u"Terms"_s) << gb
                                         << u"Draft contract ready \u2014 Terms"_s + docTail;
    QTest::newRow("type and title absent") << documentArtifact(std::nullopt, std::nullopt) << gb
                                           << u"Draft document ready \u2014 Untitled"_s + docTail;

    QTest::newRow("task without title")
        << taskArtifact(std::nullopt) << gb
        << u"Task ready \u2014 Untitled task. Open it to review the details."_s;
    QTest::newRow("task ending in a full stop")
        << taskArtifact(u"Call Jo re: invoice no."_s) << gb
        << u"Task ready \u2014 Call Jo re: invoice no. Open it to review the details."_s;
    QTest::newRow("document ending in a full stop")
        << documentArtifact(u"Proposal"_s, u"Plans etc."_s) << gb
        << u"Draft proposal ready \u2014 Plans etc. Open it to add the details you want."_s;
    // An empty title is present and is used as it is. Only an absent one is replaced by "Untitled
    // task".
    QTest::newRow("task with empty title")
        << taskArtifact(QString()) << gb << u"Task ready \u2014 . Open it to review the details."_s;
}

void TestAssistantRecords::confirmation()
{
    QFETCH(WrenMessageArtifact, artifact);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(artifact.confirmation(u"£"_s, QLocale(locale)), expected);
}

void TestAssistantRecords::artifactCoding()
{
    const QJsonObject five = Json::encode(invoiceArtifact(1500.5)).value();
    // QJsonObject returns its keys sorted, so the list is alphabetical and not in field order.
    // Five keys show that absent optionals are left out and not written as null.
    QCOMPARE(five.keys(),
             QStringList({u"amount"_s, u"clientName"_s, u"description"_s, u"id"_s, u"kind"_s}));
    QCOMPARE(five.value(u"kind").toString(), u"invoice");
    QCOMPARE(five.value(u"amount").toDouble(), 1500.5);

    const WrenMessageArtifact full = documentArtifact(u"Proposal"_s, u"Brief"_s);
    const QJsonObject seven = Json::encode(full).value();
    QCOMPARE(seven.size(), 7);
    QCOMPARE(Json::decode<WrenMessageArtifact>(seven).value(), full);

    // Missing and null optionals read as absent; unknown keys are ignored.
    const Result<WrenMessageArtifact> bare = Json::decode<WrenMessageArtifact>(
        parseObject(R"({"kind":"task","id":"X","clientName":"","amount":0,"description":"",)"
                    R"("title":null,"extra":1})"));
    // Dereferencing a failed Result has to be avoided, so the check comes first and prints the
    // decoder's message. The id "X" also shows that an artifact id is free text and need not be a
    // UUID.
    QVERIFY2(bare, qPrintable(bare.errorMessage()));
    QCOMPARE(bare->kind, Kind::task);
    QVERIFY(!bare->title && !bare->documentType);
}

void TestAssistantRecords::artifactDecodeFailures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("kind with a capital") << u"kind"_s << QJsonValue(u"Invoice"_s);
    QTest::newRow("kind unknown") << u"kind"_s << QJsonValue(u"expense"_s);
    // Undefined is this table's marker for removing the key, which is a different case from null
    // in the next row.
    QTest::newRow("description missing") << u"description"_s << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("clientName null") << u"clientName"_s << QJsonValue(QJsonValue::Null);
    QTest::newRow("amount as text") << u"amount"_s << QJsonValue(u"12"_s);
    QTest::newRow("id as a number") << u"id"_s << QJsonValue(7);
    // Title may be missing or null, but a value of the wrong type still fails: optional does not
    // mean that anything is accepted.
    QTest::newRow("title as a number") << u"title"_s << QJsonValue(7);
}

void TestAssistantRecords::artifactDecodeFailures()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    // Starts from an artifact that decodes, so the one changed key is the only possible cause of
    // the failure.
    QJsonObject object = Json::encode(invoiceArtifact(10)).value();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    const Result<WrenMessageArtifact> artifact = Json::decode<WrenMessageArtifact>(object);
    QVERIFY(!artifact);
    // The key is looked for with its quotes. Without them "id" would also be found inside a word
    // such as "invalid" and the check would prove little.
    QVERIFY2(artifact.errorMessage().contains(u'"' + key + u'"'),
             qPrintable(artifact.errorMessage()));
}

void TestAssistantRecords::artifactEquality()
{
    QCOMPARE(taskArtifact(u"A"_s), taskArtifact(u"A"_s));
    // QString treats null and empty as equal, so the difference here comes from the optional
    // around it.
    QVERIFY(!(taskArtifact(std::nullopt) == taskArtifact(QString())));
    QVERIFY(!(documentArtifact(std::nullopt, u"A"_s) == documentArtifact(QString(), u"A"_s)));
    // Amounts are compared exactly, without a tolerance.
    QVERIFY(!(invoiceArtifact(10) == invoiceArtifact(10.000001)));
    WrenMessageArtifact otherKind = taskArtifact(u"A"_s);
    otherKind.kind = Kind::document;
    QVERIFY(!(otherKind == taskArtifact(u"A"_s)));
}

void TestAssistantRecords::chatMessagesAreFreshAndCompareByEveryField()
{
    // The clock is passed in and stands still, so both messages get the same timestamp and only
    // the fresh id can tell them apart.
    FixedClock clock(Date(5000.5));
    const ChatMessage first = ChatMessage::make(u"Hi"_s, true, clock, taskArtifact(u"A"_s));
    const ChatMessage second = ChatMessage::make(u"Hi"_s, true, clock, taskArtifact(u"A"_s));
    QCOMPARE(first.timestamp, Date(5000.5));
    QVERIFY(!first.id.isNull());
    QVERIFY(!first.imageData && !first.attachmentName);
    QVERIFY(!(first == second)); // same content, sender and artifact; different id

    ChatMessage copy = first;
    QCOMPARE(copy, first);
    copy.imageData = QByteArray();
    QVERIFY(!(copy == first)); // present but empty is not absent
    // Reset before the next change, so that each comparison differs from the original in one field
    // only.
    copy = first;
    copy.artifact->title = QString();
    QVERIFY(!(copy == first));
    copy = first;
    copy.timestamp = Date(5000.5000001);
    QVERIFY(!(copy == first));
}

void TestAssistantRecords::memoryMessageConversions()
{
    // The clock moves before each conversion, so a timestamp tells which step set it: 100 for the
    // chat message, 200.25 for the stored one, 300 for the reopened one. Ids are also new each
    // time, so a reopened message cannot be matched to its original by id.
    FixedClock clock(Date(100));
    const ChatMessage chat = ChatMessage::make(u"Draft it"_s, false, clock, invoiceArtifact(20),
                                               QByteArray("img"), u"a.png"_s);
    clock.set(Date(200.25));
    const WrenMemoryMessage stored = WrenMemoryMessage::fromChatMessage(chat, clock);
    QVERIFY(stored.id != chat.id);
    QCOMPARE(stored.timestamp, Date(200.25));
    QCOMPARE(stored.content, chat.content);
    QCOMPARE(stored.isUser, false);
    QCOMPARE(stored.artifact, chat.artifact);

    clock.set(Date(300));
    const ChatMessage reopened = stored.toChatMessage(clock);
    QVERIFY(reopened.id != stored.id && reopened.id != chat.id);
    QCOMPARE(reopened.timestamp, Date(300));
    QCOMPARE(reopened.content, chat.content);
    QCOMPARE(reopened.artifact, chat.artifact);
    QVERIFY(!reopened.imageData && !reopened.attachmentName); // not remembered
}

// ---- Conversations and rows --------------------------------------------------------------

void TestAssistantRecords::memoryMessageOptionalArtifact()
{
    const WrenMemoryMessage plain{Uuid::random(), u"Hello"_s, true, Date(1.5), std::nullopt};
    const QJsonObject encoded = Json::encode(plain).value();
    QCOMPARE(encoded.keys(), QStringList({u"content"_s, u"id"_s, u"isUser"_s, u"timestamp"_s}));

    // QJsonValue() is null, so the loop covers both ways an artifact can be missing: no key at
    // all, and a key holding null.
    for (const QJsonValue& artifact : {QJsonValue(QJsonValue::Undefined), QJsonValue()}) {
        QJsonObject object = encoded;
        if (!artifact.isUndefined())
            object.insert(u"artifact", artifact);
        const Result<WrenMemoryMessage> back = Json::decode<WrenMemoryMessage>(object);
        QVERIFY2(back, qPrintable(back.errorMessage()));
        QVERIFY(!back->artifact);
    }

    const WrenMemoryMessage withDoc{Uuid::random(), u"Done"_s, false, Date(2),
                                    documentArtifact(std::nullopt, u"Plan"_s)};
    const QJsonObject nested = Json::encode(withDoc).value().value(u"artifact").toObject();
    QVERIFY(nested.contains(u"title"));
    // The rule for absent optionals also holds for a nested artifact: the title is written, the
    // missing type leaves no key.
    QVERIFY(!nested.contains(u"documentType"));

    QJsonObject badKind = Json::encode(withDoc).value();
    // toObject() returns a copy, so the changed artifact has to be inserted back into its message
    // to take effect.
    QJsonObject artifact = badKind.value(u"artifact").toObject();
    artifact.insert(u"kind", u"Document"_s);
    badKind.insert(u"artifact", artifact);
    const Result<WrenMemoryMessage> failed = Json::decode<WrenMemoryMessage>(badKind);
    QVERIFY(!failed);
    // The error gives the path to the nested key, not just "kind", so a reader can find it inside
    // a larger file.
    QVERIFY2(failed.errorMessage().contains(u"artifact.kind"), qPrintable(failed.errorMessage()));
}

void TestAssistantRecords::conversationMemoryFileForm()
{
    const WrenConversation conversation = sampleConversation();
    const QByteArray file = Json::encodeArrayText(QList<WrenConversation>{conversation}).value();
    const QJsonObject object = QJsonDocument::fromJson(file).array().at(0).toObject();
    // The id was given in lower case; encoding writes UUIDs in upper case.
    QCOMPARE(object.value(u"id").toString(), u"6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10");
    QCOMPARE(object.value(u"createdAt").toDouble(), 100.25);
    QCOMPARE(object.value(u"messages").toArray().size(), 2);

    const QList<WrenConversation> back = Json::decodeArray<WrenConversation>(file).value();
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].messages.size(), 2);
    // Exact equality holds only if the file carries enough digits to restore the same double.
    // Fewer decimals in the memory-file form would break this line.
    QCOMPARE(back[0].messages[0].timestamp, Date(789.123456789));
    QCOMPARE(back[0].messages[1].artifact, conversation.messages[1].artifact);
    QCOMPARE(back[0].updatedAt, Date(800.7));

    // One bad message makes the whole file unreadable.
    QJsonObject broken = object;
    QJsonArray messages = broken.value(u"messages").toArray();
    // Each level taken out of the JSON is a copy, so the edit is put back step by step: message
    // into messages, messages into broken. The original object stays intact and goes first in the
    // array below, which shows that one good conversation does not rescue the file.
    QJsonObject message = messages.at(1).toObject();
    message.remove(u"isUser");
    messages.replace(1, message);
    broken.insert(u"messages", messages);
    const auto failed = Json::decodeArray<WrenConversation>(QJsonArray{object, broken});
    QVERIFY(!failed);
    QVERIFY2(failed.errorMessage().contains(u"messages[1].isUser"),
             qPrintable(failed.errorMessage()));
}

void TestAssistantRecords::rowFromConversation()
{
    const WrenConversation conversation = sampleConversation();
    const DBWrenConversation row = DBWrenConversation::fromConversation(conversation, ownerId);
    QCOMPARE(row.id, conversation.id);
    QCOMPARE(row.user_id, ownerId);
    QCOMPARE(row.summary, conversation.summary);
    QCOMPARE(row.created_at, conversation.createdAt);
    QVERIFY(!row.deleted_at);

    // messages_json is the compact memory-file form of the messages, dates as numbers.
    const QByteArray expected = Json::encodeArrayText(conversation.messages).value();
    QCOMPARE(row.messages_json.toUtf8(), expected);
    QVERIFY(!row.messages_json.contains(u'\n'));

    // The date form applies to the row's own date fields. messages_json is already finished text
    // by now and keeps its numeric dates. An unset deleted_at leaves no key.
    const QJsonObject wire = Json::encode(row, DateForm::wireText).value();
    QCOMPARE(wire.keys(), QStringList({u"created_at"_s, u"id"_s, u"messages_json"_s, u"summary"_s,
                                       u"timestamp"_s, u"updated_at"_s, u"user_id"_s}));
    QCOMPARE(wire.value(u"user_id").toString(), u"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    // 800 seconds are 13 minutes and 20 seconds after the start of 2001; the remaining 0.7 is
    // dropped.
    QCOMPARE(wire.value(u"updated_at").toString(), u"2001-01-01T00:13:20Z"); // 800.7 cut
    QVERIFY(wire.value(u"messages_json").isString());

    WrenConversation empty = conversation;
    empty.messages.clear();
    // No messages still give a valid JSON array, not an empty text.
    QCOMPARE(DBWrenConversation::fromConversation(empty, ownerId).messages_json, u"[]");
}

void TestAssistantRecords::rowBackToConversation()
{
    const WrenConversation conversation = sampleConversation();
    const QJsonObject wire =
        Json::encode(DBWrenConversation::fromConversation(conversation, ownerId),
                     DateForm::wireText)
            .value();
    const DBWrenConversation row =
        Json::decode<DBWrenConversation>(wire, DateForm::wireText).value();
    // messages_json is parsed here and not when the row is decoded, which is why the row and its
    // messages can fail separately.
    const WrenConversation back = row.toConversation();

    QCOMPARE(back.id, conversation.id);
    QCOMPARE(back.summary, conversation.summary);
    // The row's own dates travel to the whole second; the messages keep theirs exactly.
    QCOMPARE(back.updatedAt, Date(800));
    QCOMPARE(back.timestamp, Date(800));
    QCOMPARE(back.createdAt, Date(100));
    // After a round trip the same conversation looks up to a second older than the local one. Code
    // that picks the newer copy by updatedAt has to allow for that.
    QVERIFY(conversation.updatedAt > back.updatedAt);
    QCOMPARE(back.messages.size(), 2);
    QCOMPARE(back.messages[0].id, conversation.messages[0].id);
    QCOMPARE(back.messages[0].timestamp, Date(789.123456789));
    QCOMPARE(back.messages[0].content, u"Invoice Acme £1,500");
    QCOMPARE(back.messages[1].artifact, conversation.messages[1].artifact);
}

void TestAssistantRecords::rowWithUnreadableMessagesHasNoMessages_data()
{
    QTest::addColumn<QString>("messagesJson");

    QTest::newRow("empty array") << u"[]"_s;
    QTest::newRow("empty text") << QString();
    QTest::newRow("truncated") << u"[{\"id\":"_s;
    QTest::newRow("an object") << u"{}"_s;
    // One unknown artifact kind costs the whole list, not only that artifact or its message.
    QTest::newRow("artifact of another kind")
        << uR"([{"id":"6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10","content":"x","isUser":false,)"
           uR"("timestamp":1,"artifact":{"kind":"expense","id":"X","clientName":"",)"
           uR"("amount":0,"description":""}}])"_s;
    // The dates inside messages_json must be numbers. The wire text that is right for the row's
    // own dates makes the messages unreadable.
    QTest::newRow("wire dates inside")
        << uR"([{"id":"6F1C1A52-7D1E-4C55-9A3E-0E5C4F5F2B10","content":"x","isUser":false,)"
           uR"("timestamp":"2026-03-01T10:00:00Z"}])"_s;
}

void TestAssistantRecords::rowWithUnreadableMessagesHasNoMessages()
{
    QFETCH(QString, messagesJson);
    QJsonObject object = rowObject();
    object.insert(u"messages_json", messagesJson);
    const Result<DBWrenConversation> row =
        Json::decode<DBWrenConversation>(object, DateForm::wireText);
    // Decoding the row asks only that messages_json is a string, so all of these texts pass here,
    // even the truncated one.
    QVERIFY2(row, qPrintable(row.errorMessage()));

    const WrenConversation conversation = row->toConversation();
    QVERIFY(conversation.messages.isEmpty());
    QCOMPARE(conversation.summary, u"Chat");
    // Fractions are kept when wire dates are read; they are cut only when dates are written.
    QCOMPARE(conversation.createdAt, Date::fromWireText(u"2026-03-01T09:00:00.250Z").value());
}

void TestAssistantRecords::rowDecoding_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // undefined = remove the key
    QTest::addColumn<QString>("error");    // empty = decodes

    QTest::newRow("deleted_at missing")
        << u"deleted_at"_s << QJsonValue(QJsonValue::Undefined) << QString();
    QTest::newRow("deleted_at null")
        << u"deleted_at"_s << QJsonValue(QJsonValue::Null) << QString();
    QTest::newRow("deleted_at set") << u"deleted_at"_s << QJsonValue(u"2026-03-02"_s) << QString();
    QTest::newRow("lower-case ids")
        << u"id"_s << QJsonValue(u"6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10"_s) << QString();
    QTest::newRow("plain date") << u"timestamp"_s << QJsonValue(u"2026-03-01"_s) << QString();
    QTest::newRow("date of no accepted form")
        << u"updated_at"_s << QJsonValue(u"01/03/2026"_s) << u"Invalid date: 01/03/2026"_s;
    // The reverse of the memory file: in the wire form a number is not accepted as a date.
    QTest::newRow("date as a number") << u"created_at"_s << QJsonValue(800.5) << u"created_at"_s;
    QTest::newRow("summary null") << u"summary"_s << QJsonValue(QJsonValue::Null) << u"summary"_s;
    QTest::newRow("messages_json missing")
        << u"messages_json"_s << QJsonValue(QJsonValue::Undefined) << u"messages_json"_s;
    QTest::newRow("user_id malformed") << u"user_id"_s << QJsonValue(u"nobody"_s) << u"user_id"_s;
}

void TestAssistantRecords::rowDecoding()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);

    QJsonObject object = rowObject();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    // The unchanged row comes first and the changed one second, so a failure shows that one bad
    // row spoils the list, and a success is checked at index 1.
    const Result<QList<DBWrenConversation>> rows =
        Json::decodeArray<DBWrenConversation>(QJsonArray{rowObject(), object}, DateForm::wireText);
    if (!error.isEmpty()) {
        QVERIFY(!rows); // one bad row fails the fetch
        QVERIFY2(rows.errorMessage().contains(error), qPrintable(rows.errorMessage()));
        return;
    }
    QVERIFY2(rows, qPrintable(rows.errorMessage()));
    const DBWrenConversation& row = rows->at(1);
    QCOMPARE(row.id, conversationId);
    QCOMPARE(row.user_id, ownerId);
    // Only the row that sets deleted_at to a text should have a value. Null and a missing key both
    // read as absent, and the base row has no such key.
    QCOMPARE(row.deleted_at.has_value(), key == u"deleted_at" && value.isString());
    if (row.deleted_at)
        QCOMPARE(*row.deleted_at, Date::fromWireText(u"2026-03-02T00:00:00Z").value());
    // A plain day is read as midnight UTC.
    if (key == u"timestamp")
        QCOMPARE(row.timestamp, Date::fromWireText(u"2026-03-01T00:00:00Z").value());
}

void TestAssistantRecords::rowFromUnencodableMessages()
{
    WrenConversation conversation = sampleConversation();
    // JSON has no way to write infinity, so this amount makes the messages impossible to encode.
    conversation.messages[1].artifact = invoiceArtifact(std::numeric_limits<double>::infinity());

    const Result<DBWrenConversation> checked =
        DBWrenConversation::tryFromConversation(conversation, ownerId);
    QVERIFY(!checked);
    QVERIFY2(checked.errorMessage().contains(u"amount"), qPrintable(checked.errorMessage()));

    // Given the same input, this version reports nothing: it writes "[]" and keeps the other
    // fields. An empty list in its row can therefore mean either no messages or messages that
    // failed to encode. A caller that must tell these apart needs tryFromConversation.
    const DBWrenConversation row = DBWrenConversation::fromConversation(conversation, ownerId);
    QCOMPARE(row.messages_json, u"[]");
    QCOMPARE(row.summary, conversation.summary);
}

WORKLOOM_TEST_APPLESS_MAIN(TestAssistantRecords)
#include "tst_assistantrecords.moc"
