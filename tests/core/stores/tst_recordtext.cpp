/*
 * Checks that JSON text streamed straight from records matches what Qt's own JSON tree writes for
 * them. Small builders make lists of records with hard text, numbers, dates and missing options;
 * checkRoundTrip() encodes each list both ways, compares the parsed documents and decodes both
 * texts again. Further tests go below whole records and compare single strings, single numbers and
 * a probe with one member of each kind byte for byte. The tests share no state except the constant
 * awkward text, so they can run in any order.
 */
#include "BenchRecords.h"
#include "TestMain.h"
#include "backend/SupabaseDocumentModels.h"
#include "backend/SyncOutbox.h"
#include "models/ConversationRecords.h"
#include "models/MoneyRecords.h"
#include "stores/MoneyAuditLog.h"
#include "stores/RecordFile.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Quotes, backslashes, control characters, non-ASCII and a character outside the BMP.
const QString awkward =
    u"Tab\there \"quoted\" back\\slash\nnew line \u0001\u001f caf\u00e9 \U0001F4B7 /"_s;

// The first invoice has no paidAt and the other two have one, so a missing date and a present one
// both pass through the writer in the same list.
QList<Invoice> invoices()
{
    QList<Invoice> out;
    for (int i = 0; i < 3; ++i) {
        Invoice in;
        in.id = Uuid::random();
        in.invoiceNumber = i + 1;
        in.clientName = awkward;
        // 0.1 + 0.2 is not the double nearest to 0.3 and needs 17 significant digits, so a writer
        // that rounds to fewer digits changes the amount and fails the comparison.
        in.lineItems = {{Uuid::random(), awkward, 1234.56}, {Uuid::random(), u"Two"_s, 0.1 + 0.2}};
        in.status = Invoice::InvoiceStatus::paid;
        in.date = Date(700000000.125 + i);
        if (i > 0)
            in.paidAt = Date(700086400.0 + i);
        in.notes = awkward;
        out.append(in);
    }
    return out;
}

QList<Expense> expenses()
{
    QList<Expense> out;
    for (int i = 0; i < 3; ++i) {
        Expense e;
        e.id = Uuid::random();
        e.title = awkward;
        // The amounts come out as 1e-7, 1e15 and 2e15: neighbouring doubles near 1e15 lie 0.125
        // apart, so the added 1e-7 vanishes there. That gives one very small number and two large
        // ones.
        e.amount = 1e-7 + i * 1e15;
        e.category = Expense::ExpenseCategory::travel;
        // A negative time with a half second, to check sign and fraction together: -978307200.5,
        // -978307199.5 and -978307198.5.
        e.date = Date(-978307200.5 + i);
        e.isBusinessExpense = i % 2 == 0;
        out.append(e);
    }
    return out;
}

// Each optional member is present in some templates and absent in others: clientId is missing from
// the middle one, project is set only on the last, and lastGeneratedDate is missing from the
// first. The two flags also take both values across the list.
QList<RecurringInvoice> recurringInvoices()
{
    QList<RecurringInvoice> out;
    for (int i = 0; i < 3; ++i) {
        RecurringInvoice r;
        r.id = Uuid::random();
        if (i != 1)
            r.clientId = Uuid::random();
        r.clientName = awkward;
        r.lineItems = {{Uuid::random(), awkward, 99.99 * (i + 1)}};
        r.paymentTerms = Invoice::PaymentTerms::net60;
        if (i == 2)
            r.project = awkward;
        r.frequency = RecurringInvoice::RecurringFrequency::quarterly;
        r.nextGenerateDate = Date(800000000.0 + i * 86400.0);
        if (i > 0)
            r.lastGeneratedDate = Date(790000000.75);
        r.isActive = i != 2;
        r.autoSend = i == 1;
        r.updatedAt = Date(790000001.0);
        out.append(r);
    }
    return out;
}

// The first event has both detail and amount, the second lacks detail and the third lacks amount,
// so leaving out one optional member is tested separately from leaving out the other.
QList<PulseEvent> pulseEvents()
{
    QList<PulseEvent> out;
    for (int i = 0; i < 3; ++i) {
        PulseEvent e;
        e.id = Uuid::random();
        e.type = i == 0 ? PulseEvent::PulseEventType::invoicePaid
                        : PulseEvent::PulseEventType::expenseAdded;
        e.title = awkward;
        if (i != 1)
            e.detail = u"Bramley Cycles"_s;
        if (i != 2)
            e.amount = 1250.0 + i * 0.01;
        e.timestamp = Date(700000000.0 + i);
        out.append(e);
    }
    return out;
}

QList<DocumentBusinessLink> documentLinks()
{
    QList<DocumentBusinessLink> out;
    // One link for each case that allCases() lists, so a target added there is covered without a
    // change here.
    for (DocumentBusinessTarget target : allCases<DocumentBusinessTarget>())
        out.append({Uuid::random(), Uuid::random(), target, Uuid::random(), awkward});
    return out;
}

QList<MoneyAuditEvent> auditEvents()
{
    return {
        {Uuid::random(), u"invoice"_s, Uuid::random(), u"marked paid"_s, awkward, Date(700000000.5),
         u"macOS"_s},
        {Uuid::random(), u"expense"_s, Uuid::random(), u"deleted"_s, u""_s, Date(0.0), u"macOS"_s}};
}

QList<SyncOutbox::Op> outboxOps()
{
    // A body holding each byte value from 0 to 255 once, including zero and bytes that are not
    // valid UTF-8, which shows that bodies are carried as bytes and not as text.
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(static_cast<char>(b));
    // The first operation has a body and a preference, the second has neither. Both must come back
    // as they were, with absent kept apart from empty.
    return {
        {u"POST"_s, u"invoices?on_conflict=id"_s, everyByte, u"resolution=merge-duplicates"_s, 2},
        {u"DELETE"_s, u"tasks?id=eq."_s + awkward, std::nullopt, std::nullopt, 0}};
}

QList<WrenConversation> conversations()
{
    WrenMessageArtifact artifact;
    artifact.kind = WrenMessageArtifact::Kind::document;
    artifact.id = Uuid::toText(Uuid::random());
    artifact.clientName = awkward;
    artifact.amount = 0.1;
    artifact.description = awkward;
    artifact.title = u"Proposal"_s;
    WrenConversation c;
    c.id = Uuid::random();
    c.summary = awkward;
    // One message goes without an artifact and one with it, so the nested optional record is seen
    // in both states.
    c.messages = {{Uuid::random(), awkward, true, Date(700000000.0), std::nullopt},
                  {Uuid::random(), u"Done."_s, false, Date(700000000.0), artifact}};
    c.timestamp = Date(700000000.0);
    c.createdAt = Date(699999000.25);
    c.updatedAt = Date(700000000.0);
    // The second conversation has nothing in the two members after its id, which tests empty
    // values beside the filled conversation.
    return {c, WrenConversation{Uuid::random(), {}, {}, Date(1.0), Date(1.0), Date(1.0)}};
}

template <typename T>
QList<T> withAwkwardText(QList<T> records)
{
    // The requires expression asks at compile time whether T has a notes member that takes a
    // QString. For other types the assignment is discarded and the list passes through unchanged.
    // A type that does have notes needs a list with at least one record, because first() must not
    // be called on an empty list.
    if constexpr (requires(T t) { t.notes = awkward; })
        records.first().notes = awkward;
    return records;
}

// The streamed text against today's tree-built text: the same JSON, and both read back into
// the same records.
template <typename T>
void checkRoundTrip(const QList<T>& records)
{
    // A failing QVERIFY or QCOMPARE returns from this helper only, not from the test that called
    // it. The calls in roundTrip() are therefore the last thing each branch does.
    const Result<QByteArray> streamed = Json::encodeArrayText(records);
    QVERIFY(streamed);
    const Result<QJsonArray> tree = Json::encodeArray(records);
    QVERIFY(tree);
    const QByteArray today = QJsonDocument(tree.value()).toJson(QJsonDocument::Compact);

    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(streamed.value(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Parsed documents are compared, not bytes, because QJsonObject keeps its keys sorted while
    // the streamed text keeps the order in which the record writes them.
    QCOMPARE(parsed, QJsonDocument::fromJson(today));

    const Result<QList<T>> fromStreamed = RecordFile<T>::decodeInParallel(streamed.value());
    QVERIFY2(fromStreamed, qPrintable(fromStreamed.errorMessage()));
    const Result<QList<T>> fromToday = RecordFile<T>::decodeInParallel(today);
    QVERIFY(fromToday);
    // Equality is judged on the re-encoded JSON, so the record types need no comparison operator.
    // A member lost in decoding shows up as a difference from the first tree.
    QCOMPARE(Json::encodeArray(fromStreamed.value()).value(), tree.value());
    QCOMPARE(Json::encodeArray(fromToday.value()).value(), tree.value());
}

// The text QJsonDocument writes for one value, without the array around it.
QByteArray treeText(const QJsonValue& value)
{
    // QJsonDocument holds only an object or an array at the top, so the value is put in an array
    // and the two brackets are cut off: the five bytes ["a"] leave the three bytes "a" with its
    // quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// One member of each kind, keyed in alphabetical order so the tree writer's sorted keys give
// the same text.
struct Probe
{
    QByteArray bytes;
    bool flag = false;
    Date date;
    Expense::ExpenseCategory category = Expense::ExpenseCategory::other;
    QUuid id;
    qint64 integer = 0;
    double number = 0.0;
    QString text;
    QStringList texts;

    // The keys must stay in ascending order, because the member test compares bytes and the tree
    // writes its keys sorted. A new member belongs after "i" with a later letter, and needs a
    // value in membersAsTheTreeWriterWrites() as well.
    void encode(JsonWriter& out) const
    {
        out.setBytes(u"a", bytes);
        out.setBoolean(u"b", flag);
        out.setDate(u"c", date);
        out.setEnumeration(u"d", category);
        out.setUuid(u"e", id);
        out.setInteger(u"f", integer);
        out.setNumber(u"g", number);
        out.setString(u"h", text);
        out.setStringArray(u"i", texts);
    }
};

} // namespace

// Qt Test keeps column values by their meta-type, so DateForm has to be declared to it before
// addColumn() and QFETCH can use it. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(DateForm)

class TestRecordText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests and calls a slot ending in _data first, to supply
    // the rows for the slot of the same name.
    void roundTrip_data();
    void roundTrip();
    void failsWithTheElementsPath();
    void stringsAsTheTreeWriterWrites_data();
    void stringsAsTheTreeWriterWrites();
    void numbersAsTheTreeWriterWrites();
    void membersAsTheTreeWriterWrites_data();
    void membersAsTheTreeWriterWrites();
};

// Each row is only a name, which roundTrip() turns into a type. A new type needs both a row here
// and a branch there, since the last branch takes whatever is left and encodes an empty list.
void TestRecordText::roundTrip_data()
{
    QTest::addColumn<QString>("type");
    for (const char* type :
         {"Client", "FreelanceTask", "Project", "CalendarEventItem", "TimeEntry", "StudioDocument",
          "Invoice", "Expense", "RecurringInvoice", "PulseEvent", "DocumentBusinessLink",
          "MoneyAuditEvent", "SyncOutbox::Op", "WrenConversation", "empty"})
        QTest::newRow(type) << QString::fromLatin1(type);
}

void TestRecordText::roundTrip()
{
    QFETCH(QString, type);
    using namespace BenchRecords;
    if (type == u"Client")
        checkRoundTrip(withAwkwardText(make<Client>(3)));
    else if (type == u"FreelanceTask")
        checkRoundTrip(make<FreelanceTask>(3));
    else if (type == u"Project")
        checkRoundTrip(make<Project>(3));
    else if (type == u"CalendarEventItem")
        checkRoundTrip(make<CalendarEventItem>(3));
    else if (type == u"TimeEntry")
        checkRoundTrip(make<TimeEntry>(3));
    else if (type == u"StudioDocument")
        checkRoundTrip(make<StudioDocument>(3));
    else if (type == u"Invoice")
        checkRoundTrip(invoices());
    else if (type == u"Expense")
        checkRoundTrip(expenses());
    else if (type == u"RecurringInvoice")
        checkRoundTrip(recurringInvoices());
    else if (type == u"PulseEvent")
        checkRoundTrip(pulseEvents());
    else if (type == u"DocumentBusinessLink")
        checkRoundTrip(documentLinks());
    else if (type == u"MoneyAuditEvent")
        checkRoundTrip(auditEvents());
    else if (type == u"SyncOutbox::Op")
        checkRoundTrip(outboxOps());
    else if (type == u"WrenConversation")
        checkRoundTrip(conversations());
    else
        checkRoundTrip(QList<Expense>());
}

// JSON has no way to write NaN, so encoding must fail. The bad amount sits in the second line item
// of the second invoice, so the streaming writer has already passed a good record and must still
// name the place, counted from zero, as [1].lineItems[1]. Both writers have to give the same
// message.
void TestRecordText::failsWithTheElementsPath()
{
    QList<Invoice> records = invoices();
    records[1].lineItems[1].amount = std::nan("");
    const Result<QByteArray> streamed = Json::encodeArrayText(records);
    QVERIFY(!streamed);
    const Result<QJsonArray> tree = Json::encodeArray(records);
    QVERIFY(!tree);
    QCOMPARE(streamed.errorMessage(), tree.errorMessage());
    QVERIFY2(streamed.errorMessage().contains(u"[1].lineItems[1]"_s),
             qPrintable(streamed.errorMessage()));
}

void TestRecordText::stringsAsTheTreeWriterWrites_data()
{
    QTest::addColumn<QString>("text");
    // Builds a string from raw UTF-16 units, because a literal cannot contain a surrogate without
    // its partner.
    const auto units = [](std::initializer_list<char16_t> list) {
        QString out;
        for (char16_t u : list)
            out.append(QChar(u));
        return out;
    };
    // A null QString compares equal to an empty one, so the read-back check holds for this row
    // too.
    QTest::newRow("empty") << QString();
    // JSON requires escapes for the units below 32. The row adds 32 and 127, which need none, to
    // catch a limit set one too high.
    QTest::newRow("every control character")
        << units({0, 1, 7, 8, 9, 10, 11, 12, 13, 14, 27, 31, 32, 127});
    QTest::newRow("quotes and backslashes") << u"\"\\\"/\\"_s;
    // U+07FF is the last character with two bytes in UTF-8, U+0800 the first with three and U+FFFF
    // the last with three, so an error of one at either limit changes the text.
    QTest::newRow("two and three byte forms") << u"caf\u00e9 \u07ff \u0800 \u20ac \uffff"_s;
    QTest::newRow("line and paragraph separators") << u"a\u2028b\u2029c"_s;
    QTest::newRow("outside the BMP") << u"\U0001F4B7\U0010FFFF"_s;
    // The lone surrogates in this row and the next three are not valid text and have no UTF-8
    // form, yet each must match the tree writer and come back as the same unit.
    QTest::newRow("lone high surrogate") << units({u'a', 0xd800, u'b'});
    QTest::newRow("lone low surrogate") << units({0xdc00, u'x'});
    QTest::newRow("high surrogate at the end") << units({u'x', 0xdbff});
    QTest::newRow("pair in reverse") << units({0xdc00, 0xd800});
    // Escapes and wide characters at each place of an eight-unit block, and past it.
    QTest::newRow("escapes across blocks") << u"abcdefg\"hijklmno\\pqrstuvwxyz\n0123456\u00e9"_s;
    // 43 units without escapes: five full blocks of eight and three left over.
    QTest::newRow("plain ASCII in blocks") << u"The quick brown fox jumps over the lazy dog"_s;
}

void TestRecordText::stringsAsTheTreeWriterWrites()
{
    QFETCH(QString, text);
    QByteArray streamed;
    JsonWriter::writeString(streamed, text);
    QCOMPARE(streamed, treeText(text));
    const QJsonDocument back = QJsonDocument::fromJson('[' + streamed + ']');
    QCOMPARE(back.array().at(0).toString(), text);
}

void TestRecordText::numbersAsTheTreeWriterWrites()
{
    // This is 2^53, up to which a double holds each whole number exactly. Above it the step is 2,
    // which is why the list uses maxExact + 2.0: adding 1.0 would round back to maxExact.
    constexpr double maxExact = 9007199254740992.0;
    QList<double> values{0.0,
                         -0.0,
                         1.0,
                         -1.0,
                         0.1 + 0.2,
                         1e-3,
                         1e-4,
                         1.5e-4,
                         1e4,
                         1e5,
                         1.5e6,
                         1.5e7,
                         700000000.0,
                         700000000.125,
                         -978307200.5,
                         1e15,
                         1e16,
                         1e21,
                         1e22,
                         1e100,
                         1.5e-100,
                         maxExact,
                         -maxExact,
                         maxExact + 2.0,
                         -maxExact - 2.0,
                         123456789012345678.0,
                         std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::lowest(),
                         std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::denorm_min()};
    // Every magnitude and digit count: random bit patterns, whole numbers near 2^53 and
    // amounts in pence.
    std::mt19937_64 rng(2201);
    // The generator starts from a fixed seed, so each run tests the same numbers and a failure can
    // be repeated.
    for (int i = 0; i < 20000; ++i) {
        // Any 64 bits form some double, which spreads the values over all exponents. One pattern
        // in 2048 has all exponent bits set and means infinity or NaN; those are skipped because
        // JSON cannot hold them.
        const double d = std::bit_cast<double>(rng());
        if (std::isfinite(d))
            values.append(d);
        // The remainder runs from 0 to 2^55 - 1, so the result runs from -2^54 to 2^54 - 1 and
        // covers both sides of the 2^53 limit with either sign.
        values.append(static_cast<double>(static_cast<qint64>(rng() % (1ULL << 55)) - (1LL << 54)));
        values.append(static_cast<double>(rng() % 10000000) / 100.0);
        // Dates in seconds: milliseconds, eighths and tenths of a second, either sign, and
        // values near the edges of the short form (1 and 2^31).
        values.append(700000000.0 + static_cast<double>(rng() % 100000000) / 1000.0);
        values.append(-978307200.0 + static_cast<double>(rng() % 100000) / 8.0);
        // Tenths from -2000000000.0 to 1999999999.9.
        values.append(
            static_cast<double>(static_cast<qint64>(rng() % 40000000000ULL) - 20000000000LL)
            / 10.0);
        values.append(1.0 + static_cast<double>(rng() % 1000) / 1000.0);
        values.append(2147483648.0 - static_cast<double>(rng() % 4000000) / 1000.0);
    }
    for (const double d : std::as_const(values)) {
        QByteArray streamed;
        JsonWriter::writeNumber(streamed, d);
        const QByteArray tree = treeText(d);
        // The failure message prints the value with 17 significant digits, enough to identify any
        // double exactly.
        QVERIFY2(streamed == tree,
                 qPrintable(QString::number(d, 'g', 17) + u": "_s + QString::fromLatin1(streamed)
                            + u" was "_s + QString::fromLatin1(tree)));
    }
}

void TestRecordText::membersAsTheTreeWriterWrites_data()
{
    QTest::addColumn<DateForm>("dateForm");
    QTest::addColumn<bool>("empty");
    QTest::newRow("local dates") << DateForm::referenceSeconds << false;
    QTest::newRow("wire dates") << DateForm::wireText << false;
    // The empty row leaves the members at their defaults, with a zero date, a null id and no bytes
    // or texts.
    QTest::newRow("empty values") << DateForm::referenceSeconds << true;
}

void TestRecordText::membersAsTheTreeWriterWrites()
{
    QFETCH(DateForm, dateForm);
    QFETCH(bool, empty);
    QList<Probe> probes;
    for (int i = 0; i < 4; ++i) {
        Probe p;
        p.date = Date(empty ? 0.0 : 700000000.0 + i * 1000.5);
        // These integers lie far above 2^53, so a writer that goes through a double changes the
        // last digits: 9223372036854775806 would come out as another number.
        p.integer = empty ? 0 : std::numeric_limits<qint64>::max() - i;
        p.number = empty ? 0.0 : -1234.5 * i;
        if (!empty) {
            // The lengths 40 to 43 cover each remainder after division by three and by four, so an
            // encoder that works in groups meets every kind of leftover. The cast lets values
            // above 127 wrap, which gives high bytes too.
            for (int b = 0; b < 40 + i; ++b)
                p.bytes.append(static_cast<char>(b * 7 + i));
            p.flag = i % 2 == 0;
            p.category = Expense::ExpenseCategory::insurance;
            p.id = Uuid::random();
            p.text = awkward;
            p.texts = {awkward, u"two"_s, QString()};
        }
        probes.append(p);
    }
    const Result<QByteArray> streamed = Json::encodeArrayText(probes, dateForm);
    QVERIFY(streamed);
    const Result<QJsonArray> tree = Json::encodeArray(probes, dateForm);
    QVERIFY(tree);
    // Bytes can be compared directly here because Probe writes its keys in the order in which the
    // tree sorts them.
    QCOMPARE(streamed.value(), QJsonDocument(tree.value()).toJson(QJsonDocument::Compact));
    QByteArray appended = "kept";
    // appendArrayText() returns something that tests false on success, the reverse of Result. It
    // must add to what the buffer already holds, so the text "kept" has to remain in front.
    QVERIFY(!Json::appendArrayText(probes, appended, dateForm));
    QCOMPARE(appended, "kept" + streamed.value());
}

// The class with Q_OBJECT is defined in this source file, so the code moc makes for it has to be
// included after it.
WORKLOOM_TEST_APPLESS_MAIN(TestRecordText)
#include "tst_recordtext.moc"
