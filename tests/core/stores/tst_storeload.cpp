// Store files as today's writer leaves them read the same through the simdjson load as through
// QJsonDocument, for every store's record type, serially and in parallel slices.
#include "BenchRecords.h"
#include "TestMain.h"
#include "models/MoneyRecords.h"
#include "stores/RecordFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Quotes, backslashes, control characters, non-ASCII and a character outside the BMP.
const QString loadAwkward = u"Tab\there \"quoted\" back\\slash\nnew line \u0001\u001f caf\u00e9 "
                            u"\U0001F4B7 /"_s;

// Loads tasks.json from dir as the task store does. A damaged text loads as no tasks and is kept
// aside byte for byte.
void loadTasksKeepingDamage(const QTemporaryDir& dir, const QByteArray& text, bool damaged,
                            std::optional<QList<FreelanceTask>>& loaded)
{
    RecordFile<FreelanceTask> file(
        StoreFileOptions{dir.path(), u"tasks.json"_s, StoreFileVariant::robust, true, {}, {}});
    loaded = file.load();
    file.flush();
    QVERIFY(loaded);
    if (damaged) {
        QVERIFY(loaded->isEmpty());
        QFile kept(dir.filePath(u"tasks.corrupted.json"_s));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), text);
    }
}

QList<Invoice> loadInvoices(int count)
{
    QList<Invoice> out;
    for (int i = 0; i < count; ++i) {
        Invoice in;
        in.id = Uuid::random();
        in.invoiceNumber = i + 1;
        in.clientName = loadAwkward;
        in.lineItems = {{Uuid::random(), loadAwkward, 1234.56},
                        {Uuid::random(), u"Two"_s, 0.1 + 0.2}};
        in.status = Invoice::InvoiceStatus::paid;
        in.date = Date(700000000.125 + i);
        if (i % 2 == 1)
            in.paidAt = Date(700086400.0 + i);
        in.notes = loadAwkward;
        out.append(in);
    }
    return out;
}

QList<Expense> loadExpenses(int count)
{
    QList<Expense> out;
    for (int i = 0; i < count; ++i) {
        Expense e;
        e.id = Uuid::random();
        e.title = loadAwkward;
        e.amount = i % 3 == 0 ? -0.0 : 1e-7 + i * 1e15;
        e.category = Expense::ExpenseCategory(i % 9);
        e.date = Date(-978307200.5 + i);
        e.isBusinessExpense = i % 2 == 0;
        out.append(e);
    }
    return out;
}

QList<PulseEvent> loadPulses(int count)
{
    QList<PulseEvent> out;
    for (int i = 0; i < count; ++i) {
        PulseEvent p;
        p.id = Uuid::random();
        p.type = PulseEvent::PulseEventType(i % 7);
        p.title = loadAwkward;
        if (i % 2 == 0)
            p.amount = 99.99 * i;
        p.timestamp = Date(700000000.0 + i * 0.001);
        out.append(p);
    }
    return out;
}

// Today's reading of a store file: QJsonDocument, then the layer over its values.
template <typename T>
Result<QList<T>> loadThroughQt(const QByteArray& text)
{
    Result<QJsonDocument> document = Json::parse(text);
    if (!document)
        return document.error();
    if (!document->isArray())
        return CodingError{u"Expected a JSON array"_s};
    return Json::decodeArray<T>(document->array());
}

template <typename T>
void checkLoadReadsTheSame(const QList<T>& records)
{
    const QByteArray text = Json::encodeArrayText(records).value();

    // The parse itself reads the text, without handing it over to QJsonDocument.
    const Json::ParsedText parsed(text);
    QVERIFY(parsed.ok());
    const JsonPath top;
    QVERIFY(JsonReader::decodeElements<T>(parsed.root(), DateForm::referenceSeconds, top));
    QVERIFY(!parsed.needsQtReading());

    const Result<QList<T>> throughFile = RecordFile<T>::decodeInParallel(text);
    QVERIFY2(throughFile, qPrintable(throughFile.errorMessage()));
    const Result<QList<T>> throughQt = loadThroughQt<T>(text);
    QVERIFY2(throughQt, qPrintable(throughQt.errorMessage()));
    QCOMPARE(throughFile->size(), records.size());
    // Written again, both readings give back the very same bytes.
    QCOMPARE(Json::encodeArrayText(throughFile.value()).value(), text);
    QCOMPARE(Json::encodeArrayText(throughQt.value()).value(), text);
}

} // namespace

class TestStoreLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filesOfTodayReadTheSame_data();
    void filesOfTodayReadTheSame();
    void fixtureFileLoads();
    void badElementInALaterSliceIsNamed_data();
    void badElementInALaterSliceIsNamed();
    void largeFilesReadTheSame();
    void largeStoreFilesLoadAsRead_data();
    void largeStoreFilesLoadAsRead();
    void filesLoadedInTurnReadTheirOwnBytes_data();
    void filesLoadedInTurnReadTheirOwnBytes();
    void runsReadAsTheWholeText_data();
    void runsReadAsTheWholeText();
};

void TestStoreLoad::filesOfTodayReadTheSame_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("count");
    for (const char* type : {"Client", "FreelanceTask", "Project", "CalendarEventItem", "TimeEntry",
                             "StudioDocument", "Invoice", "Expense", "PulseEvent"}) {
        // A handful decodes serially, thousands in slices on several threads.
        for (const int count : {0, 3, 9000}) {
            const QByteArray tag = QByteArray(type) + " x" + QByteArray::number(count);
            QTest::newRow(tag.constData()) << QString::fromLatin1(type) << count;
        }
    }
}

void TestStoreLoad::filesOfTodayReadTheSame()
{
    QFETCH(QString, type);
    QFETCH(int, count);
    using namespace BenchRecords;
    if (type == u"Client")
        checkLoadReadsTheSame(make<Client>(count));
    else if (type == u"FreelanceTask")
        checkLoadReadsTheSame(make<FreelanceTask>(count));
    else if (type == u"Project")
        checkLoadReadsTheSame(make<Project>(count));
    else if (type == u"CalendarEventItem")
        checkLoadReadsTheSame(make<CalendarEventItem>(count));
    else if (type == u"TimeEntry")
        checkLoadReadsTheSame(make<TimeEntry>(count));
    else if (type == u"StudioDocument")
        checkLoadReadsTheSame(make<StudioDocument>(count));
    else if (type == u"Invoice")
        checkLoadReadsTheSame(loadInvoices(count));
    else if (type == u"Expense")
        checkLoadReadsTheSame(loadExpenses(count));
    else
        checkLoadReadsTheSame(loadPulses(count));
}

// An invoices file as today's writer leaves it, with a key a later version added.
void TestStoreLoad::fixtureFileLoads()
{
    const QByteArray fixture =
        R"([{"id":"2B7E1516-28AE-D2A6-ABF7-158809CF4F3C","invoiceNumber":7,)"
        R"("clientName":"Caf\u00e9 \"Nord\"\n\u0001","status":"Paid","date":787654321.125,)"
        R"("paidAt":787740721,"paymentTerms":"Net 30","notes":"\ud83d\udcb7 \\ /",)"
        R"("futureKey":{"a":[1,2.5,null]},"lineItems":[{"id":"3243F6A8-885A-308D-3131-98A2E0370734",)"
        R"("description":"Design","amount":1234.56},{"id":"3243F6A8-885A-308D-3131-98A2E0370735",)"
        R"("description":"","amount":-0}]}])";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QFile file(dir.filePath(u"invoices.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fixture);
    }
    RecordFile<Invoice> file(
        StoreFileOptions{dir.path(), u"invoices.json"_s, StoreFileVariant::robust, true, {}, {}});
    const std::optional<QList<Invoice>> loaded = file.load();
    QVERIFY(loaded);
    QCOMPARE(loaded->size(), 1);
    const Invoice& invoice = loaded->first();
    QCOMPARE(Uuid::toText(invoice.id), u"2B7E1516-28AE-D2A6-ABF7-158809CF4F3C"_s);
    QCOMPARE(invoice.invoiceNumber, 7);
    QCOMPARE(invoice.clientName, u"Caf\u00e9 \"Nord\"\n\u0001"_s);
    QCOMPARE(invoice.status, Invoice::InvoiceStatus::paid);
    QCOMPARE(invoice.date.secondsSinceReference(), 787654321.125);
    QCOMPARE(invoice.paidAt->secondsSinceReference(), 787740721.0);
    QCOMPARE(*invoice.notes, u"\U0001F4B7 \\ /"_s);
    QCOMPARE(invoice.lineItems.size(), 2);
    QCOMPARE(invoice.lineItems.at(0).amount, 1234.56);
    QVERIFY(!std::signbit(invoice.lineItems.at(1).amount));

    const Result<QList<Invoice>> throughQt = loadThroughQt<Invoice>(fixture);
    QVERIFY(throughQt);
    QCOMPARE(Json::encodeArrayText(*loaded).value(),
             Json::encodeArrayText(throughQt.value()).value());
    // A file that loaded is not rewritten.
    file.flush();
    QFile again(dir.filePath(u"invoices.json"_s));
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), fixture);
}

void TestStoreLoad::badElementInALaterSliceIsNamed_data()
{
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong type") << QByteArray(R"("name":7)")
                                << u"Key \"[7321].name\": expected a string"_s;
    QTest::newRow("null") << QByteArray(R"("name":null)")
                          << u"Key \"[7321].name\": must not be null"_s;
    QTest::newRow("underflowing number")
        << QByteArray(R"("name":"x","extra":[1e-400])") << u"illegal number"_s;
}

void TestStoreLoad::badElementInALaterSliceIsNamed()
{
    QFETCH(QByteArray, replacement);
    QFETCH(QString, error);
    QList<Client> clients = BenchRecords::make<Client>(9000);
    clients[7321].name = u"REPLACE-ME"_s;
    QByteArray text = Json::encodeArrayText(clients).value();
    text.replace(R"("name":"REPLACE-ME")", replacement);

    const Result<QList<Client>> throughFile = RecordFile<Client>::decodeInParallel(text);
    QVERIFY(!throughFile);
    QCOMPARE(throughFile.errorMessage(), loadThroughQt<Client>(text).errorMessage());
    QVERIFY2(throughFile.errorMessage().contains(error), qPrintable(throughFile.errorMessage()));
}

// Files large enough to decode in slices of a megabyte or more on several threads, and one past the
// size whose parse reuses the thread's buffers, read the same as a serial decode; a bad record
// in a later slice is the one named.
void TestStoreLoad::largeFilesReadTheSame()
{
    const QList<Client> clients = BenchRecords::make<Client>(20000);
    const QByteArray text = Json::encodeArrayText(clients).value();
    const Result<QList<Client>> sliced = RecordFile<Client>::decodeInParallel(text);
    QVERIFY2(sliced, qPrintable(sliced.errorMessage()));
    QCOMPARE(Json::encodeArrayText(sliced.value()).value(), text);
    QByteArray bad = text;
    const QByteArray name = R"("name":")" + clients.at(17321).name.toUtf8() + '"';
    QVERIFY(bad.contains(name));
    bad.replace(name, R"("name":7)");
    const Result<QList<Client>> failed = RecordFile<Client>::decodeInParallel(bad);
    QVERIFY(!failed);
    QVERIFY2(failed.errorMessage().contains(u"[17321].name"_s), qPrintable(failed.errorMessage()));

    QList<FreelanceTask> tasks = BenchRecords::make<FreelanceTask>(48000);
    const QByteArray large = Json::encodeArrayText(tasks).value();
    QVERIFY(large.size() > 16 << 20);
    const Result<QList<FreelanceTask>> read = RecordFile<FreelanceTask>::decodeInParallel(large);
    QVERIFY2(read, qPrintable(read.errorMessage()));
    QCOMPARE(Json::encodeArrayText(read.value()).value(), large);
}

void TestStoreLoad::largeStoreFilesLoadAsRead_data()
{
    // How far the text ends before a 4 KB page boundary; the parse reads 64 bytes past the
    // end, so a file past the kept size that ends closer than that to its page's end is read,
    // not mapped.
    QTest::addColumn<int>("beforePageEnd");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("pastKeptSize");
    for (const bool past : {false, true}) {
        const char* size = past ? "past the kept size, " : "";
        const auto row = [size](const char* name) -> QTestData& {
            return QTest::newRow(QByteArray(QByteArray(size) + name).constData());
        };
        row("room after the end") << 1000 << false << past;
        row("just room for the padding") << 64 << false << past;
        row("short of the padding") << 63 << false << past;
        row("ends on the page") << 0 << false << past;
        row("damaged, room after the end") << 1000 << true << past;
        row("damaged, ends on the page") << 0 << true << past;
    }
}

// A store file of hundreds of kilobytes loads the records its text holds however it ends
// against the page, and a damaged one is kept aside byte for byte, the store starting empty.
void TestStoreLoad::largeStoreFilesLoadAsRead()
{
    QFETCH(int, beforePageEnd);
    QFETCH(bool, damaged);
    QFETCH(bool, pastKeptSize);
    const QList<FreelanceTask> tasks = BenchRecords::make<FreelanceTask>(2000);
    QByteArray text = Json::encodeArrayText(tasks).value();
    if (damaged) {
        const QByteArray title = R"("title":")" + tasks.at(1500).title.toUtf8() + '"';
        QVERIFY(text.contains(title));
        text.replace(title, R"("title":7)");
    }
    // Trailing white space is part of a valid text.
    constexpr qsizetype page = 4096;
    const qsizetype least = pastKeptSize ? StoreFiles::keptTextLimit : text.size();
    const qsizetype end = (least / page + 2) * page - beforePageEnd;
    text.append(QByteArray(end - text.size(), ' '));
    QVERIFY(text.size() > 256 << 10);
    QCOMPARE(text.size() > StoreFiles::keptTextLimit, pastKeptSize);
    QCOMPARE(text.size() % page, (page - beforePageEnd) % page);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QFile file(dir.filePath(u"tasks.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
    }
    std::optional<QList<FreelanceTask>> loaded;
    loadTasksKeepingDamage(dir, text, damaged, loaded);
    if (QTest::currentTestFailed() || damaged)
        return;
    QCOMPARE(loaded->size(), tasks.size());
    QCOMPARE(Json::encodeArrayText(*loaded).value(), Json::encodeArrayText(tasks).value());
    QVERIFY(!QFile::exists(dir.filePath(u"tasks.corrupted.json"_s)));
}

void TestStoreLoad::filesLoadedInTurnReadTheirOwnBytes_data()
{
    // Tasks in the file loaded first, then in the one loaded after it on the same thread.
    QTest::addColumn<int>("firstCount");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("after a larger file") << 3000 << 40 << false;
    QTest::newRow("after a smaller file") << 40 << 3000 << false;
    QTest::newRow("damaged, after a larger file") << 3000 << 40 << true;
    QTest::newRow("damaged, after a smaller file") << 40 << 3000 << true;
    QTest::newRow("empty, after a larger file") << 3000 << 0 << false;
}

// A load reads into what an earlier load on its thread left: it reads its own file's records,
// and a damaged file is kept aside byte for byte, nothing of the earlier file's text with it.
void TestStoreLoad::filesLoadedInTurnReadTheirOwnBytes()
{
    QFETCH(int, firstCount);
    QFETCH(int, count);
    QFETCH(bool, damaged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto write = [&dir](const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const QList<FreelanceTask> first = BenchRecords::make<FreelanceTask>(firstCount);
    QVERIFY(write(u"first.json"_s, Json::encodeArrayText(first).value()));
    QList<FreelanceTask> tasks = BenchRecords::make<FreelanceTask>(count);
    for (FreelanceTask& task : tasks)
        task.title = u"second "_s + task.title;
    QByteArray text = Json::encodeArrayText(tasks).value();
    if (damaged) {
        // Cut short inside the last record: the text ends before the earlier file's did.
        text.chop(text.size() / 3);
    }
    QVERIFY(write(u"tasks.json"_s, text));

    RecordFile<FreelanceTask> earlier(
        StoreFileOptions{dir.path(), u"first.json"_s, StoreFileVariant::simple, true, {}, {}});
    const std::optional<QList<FreelanceTask>> loadedFirst = earlier.load();
    QVERIFY(loadedFirst);
    QCOMPARE(loadedFirst->size(), first.size());

    std::optional<QList<FreelanceTask>> loaded;
    loadTasksKeepingDamage(dir, text, damaged, loaded);
    if (QTest::currentTestFailed() || damaged)
        return;
    QCOMPARE(Json::encodeArrayText(*loaded).value(), text);
    QVERIFY(!QFile::exists(dir.filePath(u"tasks.corrupted.json"_s)));
}

void TestStoreLoad::runsReadAsTheWholeText_data()
{
    // A text of three clients, each named as its row says; "%1" in the text stands for them.
    QTest::addColumn<QByteArray>("text");
    // Read in runs; otherwise handed back to the whole-text decode.
    QTest::addColumn<bool>("inRuns");
    const auto three = [](const QByteArray& layout, const QList<QString>& names) {
        QList<Client> clients = BenchRecords::make<Client>(3);
        QByteArrayList elements;
        for (qsizetype i = 0; i < clients.size(); ++i) {
            clients[i].name = names.at(i);
            elements.append(Json::encodeArrayText(QList<Client>{clients.at(i)}).value().mid(1));
            elements.last().chop(1);
        }
        QByteArray text = layout;
        for (const QByteArray& element : elements)
            text.replace(text.indexOf("%1"), 2, element);
        return text;
    };
    const QList<QString> plain{u"One"_s, u"Two"_s, u"Three"_s};
    QTest::newRow("plain") << three("[%1,%1,%1]", plain) << true;
    QTest::newRow("brackets and quotes in names")
        << three("[%1,%1,%1]", {u"} ] { [ , :"_s, u"say \"hi\", \\"_s, u"\\\"}"_s}) << true;
    QTest::newRow("back slashes before a closing quote")
        << three("[%1,%1,%1]", {u"a\\"_s, u"\\\\"_s, u"\\\\\\"_s}) << true;
    QTest::newRow("white space around elements")
        << three(" \r\n[ %1 ,\n\t%1\n, %1 ]\n ", plain) << true;
    QTest::newRow("empty array") << QByteArray(" [ ] ") << true;
    QTest::newRow("trailing comma") << three("[%1,%1,%1,]", plain) << false;
    QTest::newRow("missing comma") << three("[%1,%1 %1]", plain) << false;
    QTest::newRow("text after the array") << three("[%1,%1,%1] x", plain) << false;
    QTest::newRow("unclosed array") << three("[%1,%1,%1", plain) << false;
    QTest::newRow("not objects") << QByteArray("[1,2,3]") << false;
    QTest::newRow("an object at the top") << QByteArray(R"({"a":[]})") << false;
    QTest::newRow("bracket closing an object")
        << three("[%1,%1,%1]", plain).replace("},{", "],{") << false;
    QTest::newRow("wrong type in the last element")
        << three("[%1,%1,%1]", plain).replace(R"("name":"Three")", R"("name":3)") << false;
    QTest::newRow("number that underflows")
        << three("[%1,%1,%1]", plain).replace(R"("name":"Two")", R"("name":"Two","x":1e-400)")
        << false;
}

// A large file on one CPU is parsed a run of elements at a time: whatever the text, the runs
// give the records (or the error) of the whole-text decode, or leave the text to it.
void TestStoreLoad::runsReadAsTheWholeText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, inRuns);
    const Result<QList<Client>> whole = loadThroughQt<Client>(text);
    // Runs of one element each, so that every boundary between elements is one between runs.
    const std::optional<QList<Client>> runs = RecordFile<Client>::decodeInRuns(text, 1);
    QCOMPARE(runs.has_value(), inRuns);
    if (runs) {
        QVERIFY2(whole, qPrintable(whole.errorMessage()));
        QCOMPARE(Json::encodeArrayText(*runs).value(), Json::encodeArrayText(*whole).value());
    }
    const Result<QList<Client>> loaded = RecordFile<Client>::decodeInParallel(text);
    QCOMPARE(bool(loaded), bool(whole));
    if (!loaded)
        QCOMPARE(loaded.errorMessage(), whole.errorMessage());
}

WORKLOOM_TEST_GUILESS_MAIN(TestStoreLoad)
#include "tst_storeload.moc"
