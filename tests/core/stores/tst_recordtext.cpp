#include "BenchRecords.h"
#include "MoneyRecords.h"
#include "RecordFile.h"
#include "TestMain.h"

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Quotes, backslashes, control characters, non-ASCII and a character outside the BMP.
const QString awkward =
    u"Tab\there \"quoted\" back\\slash\nnew line \u0001\u001f caf\u00e9 \U0001F4B7 /"_s;

QList<Invoice> invoices()
{
    QList<Invoice> out;
    for (int i = 0; i < 3; ++i) {
        Invoice in;
        in.id = Uuid::random();
        in.invoiceNumber = i + 1;
        in.clientName = awkward;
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
        e.amount = 1e-7 + i * 1e15;
        e.category = Expense::ExpenseCategory::travel;
        e.date = Date(-978307200.5 + i);
        e.isBusinessExpense = i % 2 == 0;
        out.append(e);
    }
    return out;
}

template <typename T>
QList<T> withAwkwardText(QList<T> records)
{
    if constexpr (requires(T t) { t.notes = awkward; })
        records.first().notes = awkward;
    return records;
}

// The streamed text against today's tree-built text: the same JSON, and both read back into
// the same records.
template <typename T>
void checkRoundTrip(const QList<T>& records)
{
    const Result<QByteArray> streamed = Json::encodeArrayText(records);
    QVERIFY(streamed);
    const Result<QJsonArray> tree = Json::encodeArray(records);
    QVERIFY(tree);
    const QByteArray today = QJsonDocument(tree.value()).toJson(QJsonDocument::Compact);

    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(streamed.value(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(parsed, QJsonDocument::fromJson(today));

    const Result<QList<T>> fromStreamed = RecordFile<T>::decodeInParallel(streamed.value());
    QVERIFY2(fromStreamed, qPrintable(fromStreamed.errorMessage()));
    const Result<QList<T>> fromToday = RecordFile<T>::decodeInParallel(today);
    QVERIFY(fromToday);
    QCOMPARE(Json::encodeArray(fromStreamed.value()).value(), tree.value());
    QCOMPARE(Json::encodeArray(fromToday.value()).value(), tree.value());
}

} // namespace

class TestRecordText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void failsWithTheElementsPath();
};

void TestRecordText::roundTrip_data()
{
    QTest::addColumn<QString>("type");
    for (const char* type : {"Client", "FreelanceTask", "Project", "CalendarEventItem", "TimeEntry",
                             "StudioDocument", "Invoice", "Expense", "empty"})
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
    else
        checkRoundTrip(QList<Expense>());
}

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

WORKLOOM_TEST_APPLESS_MAIN(TestRecordText)
#include "tst_recordtext.moc"
