/*
 * Checks how documents and attachments are read from and written to JSON, and how a document's
 * body becomes a list of blocks. The helpers at the top build small valid inputs; the decode
 * failure tests spoil one key at a time and look for its name in the error message. The body tests
 * put content and structuredData into a document, call resolvedBlocks() and compare the blocks,
 * their ids and the legacy text. The attachment path tests depend on initTestCase(), which moves
 * HOME into a temporary folder before they ask for the Documents folder.
 */
#include "RecordJson.h"
#include "TestMain.h"
#include "models/Attachment.h"
#include "models/JsonCoding.h"
#include "models/StudioDocument.h"
#include "models/Uuid.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fixed ids let the tests compare blocks and encoded text exactly. docId is also the id written
// out in minimalDocument(), so the two must change together.
const QUuid docId = QUuid::fromString(u"6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10");
const QUuid blockA = QUuid::fromString(u"11111111-2222-4333-8444-555555555555");
const QUuid blockB = QUuid::fromString(u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
const QUuid rowA = QUuid::fromString(u"00000000-0000-4000-8000-00000000000a");
const QUuid rowB = QUuid::fromString(u"00000000-0000-4000-8000-00000000000b");

// The smallest valid document object, without the keys that have defaults.
QJsonObject minimalDocument()
{
    return parseObject(R"({"id":"6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10","title":"Brief",)"
                       R"("content":"","preview":"","createdAt":100.5,"updatedAt":200.25,)"
                       R"("type":"Proposal"})");
}

// Holds the five keys that remain when an attachment without optional values is encoded. Tests
// add, replace or remove keys on this base.
QJsonObject attachmentObject()
{
    return parseObject(R"({"id":"0d1e2f30-4a5b-4c6d-8e7f-9a0b1c2d3e4f","filename":"brief.pdf",)"
                       R"("type":"pdf","localPath":"Attachments/brief.pdf","createdAt":12.5})");
}

StudioDocument documentWith(const QString& content, std::optional<QByteArray> structuredData)
{
    StudioDocument doc;
    doc.id = docId;
    doc.content = content;
    doc.structuredData = std::move(structuredData);
    return doc;
}

// The rows do not fit the two columns: rowA has a third cell and rowB has only one, which
// searchableText() has to cut and pad. Version 7 and the kind legacy_grid differ from the default
// grid, so a silent repair of either would show in a comparison.
DocumentGridData sampleGrid()
{
    DocumentGridData grid;
    grid.version = 7;
    grid.kind = u"legacy_grid"_s;
    grid.columns = {{blockA, u"Item"_s}, {blockB, u"Price"_s}};
    grid.rows = {{rowA, {u"Logo"_s, u"300"_s, u"spare"_s}}, {rowB, {u"Site"_s}}};
    return grid;
}

template <typename T>
QByteArray jsonText(const T& value)
{
    return Json::encodeText(value).value();
}

// Leaves the ids out of the check because each default grid gets new ones. The single row has no
// cells at all, although there are two columns.
bool isDefaultGrid(const DocumentGridData& grid)
{
    return grid.version == 1 && grid.kind == u"document_grid" && grid.columns.size() == 2
           && grid.columns[0].title == u"Column 1" && grid.columns[1].title == u"Column 2"
           && grid.rows.size() == 1 && grid.rows[0].cells.isEmpty();
}

} // namespace

class TestStudioDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // Documents
    void defaultsOnlyForMissingOrNullKeys_data();
    void defaultsOnlyForMissingOrNullKeys();
    void documentDecodeFailures_data();
    void documentDecodeFailures();
    void documentRoundTripKeepsEveryField();
    void documentTypeRawTexts();

    // Reading the body
    void resolvesEmptyDocumentToOneEmptyTextBlock();
    void resolvesContentAndGridAsTwoBlocks();
    void resolvesFallbackLegacyText_data();
    void resolvesFallbackLegacyText();
    void resolvesStoredBlocksNormalized();
    void fallbackIdsAreNewOnEveryRead();
    void normalizedRepairsBlocks();
    void blockValuesFollowTheKind();
    void searchableText_data();
    void searchableText();
    void blocksRoundTripThroughStructuredData();

    // Attachments
    void attachmentOptionalKeys();
    void attachmentDecodeFailures_data();
    void attachmentDecodeFailures();
    void attachmentFullUrl_data();
    void attachmentFullUrl();

private:
    // The folder is deleted together with this object, so as a member it outlasts all the test
    // slots that use it.
    QTemporaryDir m_home;
};

void TestStudioDocument::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    // On Linux, Qt also reads the Documents folder from user-dirs.dirs in the configuration
    // folder. With this variable unset, that file is looked up below the new HOME, so a
    // developer's own setting cannot lead attachmentFullUrl() out of the temporary folder.
    qunsetenv("XDG_CONFIG_HOME");
}

// ---- Documents ---------------------------------------------------------------------------

void TestStudioDocument::defaultsOnlyForMissingOrNullKeys_data()
{
    QTest::addColumn<QJsonValue>("value"); // undefined = key left out

    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
}

void TestStudioDocument::defaultsOnlyForMissingOrNullKeys()
{
    QFETCH(QJsonValue, value);
    QJsonObject object = minimalDocument();
    // minimalDocument() already lacks both keys, so the "missing" row decodes it unchanged.
    if (!value.isUndefined()) {
        object.insert(u"createdByWren", value);
        object.insert(u"attachments", value);
    }

    const Result<StudioDocument> doc = Json::decode<StudioDocument>(object);
    QVERIFY2(doc, qPrintable(doc.errorMessage()));
    QCOMPARE(doc->createdByWren, false);
    QVERIFY(doc->attachments.isEmpty());
    QVERIFY(!doc->structuredData);
    QCOMPARE(doc->type, StudioDocument::DocumentType::proposal);

    // The two defaulted keys are written out even though the input did not have them, while
    // optional values that are not set leave no key behind, not even a null.
    const QJsonObject encoded = Json::encode(*doc).value();
    QCOMPARE(encoded.value(u"createdByWren"), QJsonValue(false));
    QCOMPARE(encoded.value(u"attachments"), QJsonValue(QJsonArray()));
    for (const auto key :
         {u"project", u"projectId", u"clientId", u"clientName", u"invoiceId", u"structuredData"})
        QVERIFY2(!encoded.contains(QStringView(key)), qPrintable(QStringView(key).toString()));
}

void TestStudioDocument::documentDecodeFailures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // undefined = remove the key
    QTest::addColumn<QString>("error");

    QTest::newRow("createdByWren as a string")
        << u"createdByWren"_s << QJsonValue(u"true"_s) << u"createdByWren"_s;
    QTest::newRow("attachments as an object")
        << u"attachments"_s << QJsonValue(QJsonObject()) << u"attachments"_s;
    // The first attachment is valid and the second has an id that is no UUID. The error must give
    // the index counted from zero and the key inside the element, not just the name of the array.
    QTest::newRow("one bad attachment")
        << u"attachments"_s
        << QJsonValue(QJsonArray{attachmentObject(), QJsonObject{{u"id"_s, u"x"_s}}})
        << u"attachments[1].id"_s;
    QTest::newRow("type in lower case") << u"type"_s << QJsonValue(u"session notes"_s) << u"type"_s;
    // Three characters are one short of a Base64 group of four and there is no padding, so the
    // text must be refused rather than decoded as far as it goes.
    QTest::newRow("structuredData not Base64")
        << u"structuredData"_s << QJsonValue(u"abc"_s) << u"structuredData"_s;
    QTest::newRow("structuredData as a number")
        << u"structuredData"_s << QJsonValue(3) << u"structuredData"_s;
    // title and content have no default: a missing key or a null is an error here, unlike for
    // createdByWren and attachments.
    QTest::newRow("title missing") << u"title"_s << QJsonValue(QJsonValue::Undefined) << u"title"_s;
    QTest::newRow("content null") << u"content"_s << QJsonValue(QJsonValue::Null) << u"content"_s;
    QTest::newRow("updatedAt as text")
        << u"updatedAt"_s << QJsonValue(u"2024-01-01"_s) << u"updatedAt"_s;
    // QUuid::fromString() accepts braces around an id, so the decoder has to be stricter than that
    // call and refuse the braced form.
    QTest::newRow("clientId malformed")
        << u"clientId"_s << QJsonValue(u"{6f1c1a52-7d1e-4c55-9a3e-0e5c4f5f2b10}"_s)
        << u"clientId"_s;
}

void TestStudioDocument::documentDecodeFailures()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);

    QJsonObject object = minimalDocument();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);

    const Result<StudioDocument> doc = Json::decode<StudioDocument>(object);
    QVERIFY(!doc);
    // The quotes are part of the match, so a key is not found by chance inside a longer word, and
    // a nested path such as "attachments[1].id" must appear as a whole.
    QVERIFY2(doc.errorMessage().contains(u'"' + error + u'"'), qPrintable(doc.errorMessage()));

    // One bad document fails the whole array.
    const Result<QList<StudioDocument>> all =
        Json::decodeArray<StudioDocument>(QJsonArray{minimalDocument(), object});
    QVERIFY(!all);
}

void TestStudioDocument::documentRoundTripKeepsEveryField()
{
    // The zero byte and 0xff, which never occurs in valid UTF-8, survive only if the body is
    // carried as bytes and not as text.
    const QByteArray body = QByteArray::fromHex("00ff2062696e617279c3a9");
    // The values are matched to members by position, so a member added in the middle shifts those
    // after it. blockA ends up as projectId, blockB as clientId and docId as invoiceId.
    StudioDocument doc{docId,
                       u"Proposal for Acme"_s,
                       u"Hello"_s,
                       u"Hel"_s,
                       Date(10.125),
                       Date(20.75),
                       StudioDocument::DocumentType::sessionNotes,
                       u"Website"_s,
                       blockA,
                       blockB,
                       u"Acme"_s,
                       docId,
                       true,
                       {},
                       body};
    doc.attachments.append(Json::decode<Attachment>(attachmentObject()).value());

    const QJsonObject encoded = Json::encode(doc).value();
    QCOMPARE(encoded.value(u"type").toString(), u"Session Notes");
    QCOMPARE(encoded.value(u"projectId").toString(), u"11111111-2222-4333-8444-555555555555");
    // Ids are written in upper case, while QUuid prints them in lower case. blockB contains
    // letters, so the difference shows; the digits of blockA would hide it.
    QCOMPARE(encoded.value(u"clientId").toString(), u"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    QCOMPARE(encoded.value(u"structuredData").toString(), QString::fromLatin1(body.toBase64()));
    // 10.125 and 20.75 are sums of powers of two, so a double holds them exactly and the round
    // trip has nothing to round.
    QCOMPARE(encoded.value(u"createdAt").toDouble(), 10.125);

    const StudioDocument back = Json::decode<StudioDocument>(encoded).value();
    // Comparing the two encodings covers all the written keys at once, but it would miss a value
    // that the encoder never writes. That is why some members are also checked directly below.
    QCOMPARE(Json::encode(back).value(), encoded);
    QCOMPARE(back.structuredData, std::optional<QByteArray>(body));
    QCOMPARE(back.attachments.size(), 1);
    QCOMPARE(back.attachments[0].filename, u"brief.pdf");
    QCOMPARE(back.invoiceId, std::optional<QUuid>(docId));
    QCOMPARE(back.updatedAt, Date(20.75));
}

void TestStudioDocument::documentTypeRawTexts()
{
    using T = StudioDocument::DocumentType;
    const QList<T> expected{T::brief,       T::doc,          T::proposal,
                            T::quote,       T::contract,     T::sessionNotes,
                            T::clientBrief, T::invoiceCover, T::internalNote};
    // The order counts as well as the set of cases, and the raw texts below are compared in the
    // same order.
    QCOMPARE(allCases<T>(), expected);
    QStringList raws;
    for (const T type : allCases<T>())
        raws.append(rawValue(type));
    // These texts are what the JSON holds. Changing one makes documents already saved with the old
    // text fail to decode, because unknown type texts are errors.
    QCOMPARE(raws, QStringList({u"Brief"_s, u"Doc"_s, u"Proposal"_s, u"Quote"_s, u"Contract"_s,
                                u"Session Notes"_s, u"Client Brief"_s, u"Invoice Cover"_s,
                                u"Internal Note"_s}));
    QCOMPARE(enumFromRaw<T>(u"Session Notes"), std::optional<T>(T::sessionNotes));
    // Raw texts must match exactly: neither a different case nor a trailing space, as in the next
    // check, is forgiven.
    QVERIFY(!enumFromRaw<T>(u"session notes"));
    QVERIFY(!enumFromRaw<T>(u"Brief "));
    QCOMPARE(enumFromRaw<StudioDocumentBlock::Kind>(u"table"),
             std::optional<StudioDocumentBlock::Kind>(StudioDocumentBlock::Kind::table));
    QVERIFY(!enumFromRaw<StudioDocumentBlock::Kind>(u"Text"));
}

// ---- Reading the body --------------------------------------------------------------------

void TestStudioDocument::resolvesEmptyDocumentToOneEmptyTextBlock()
{
    const StudioDocumentBlocks blocks = documentWith({}, std::nullopt).resolvedBlocks();
    QCOMPARE(blocks.version, 2);
    QCOMPARE(blocks.kind, u"document_blocks");
    QCOMPARE(blocks.blocks.size(), 1);
    QCOMPARE(blocks.blocks[0].kind, StudioDocumentBlock::Kind::text);
    // The text is set but empty, which is not the same as nullopt; that is how a text block says
    // it has nothing in it yet.
    QCOMPARE(blocks.blocks[0].text, std::optional<QString>(QString()));
    QVERIFY(!blocks.blocks[0].table);
    QVERIFY(!blocks.legacyStructuredData);
}

void TestStudioDocument::resolvesContentAndGridAsTwoBlocks()
{
    const DocumentGridData grid = sampleGrid();
    const StudioDocumentBlocks blocks = documentWith(u"Pricing"_s, jsonText(grid)).resolvedBlocks();
    // Content comes first as a text block and the grid follows as a table block.
    QCOMPARE(blocks.blocks.size(), 2);
    QCOMPARE(blocks.blocks[0].kind, StudioDocumentBlock::Kind::text);
    QCOMPARE(blocks.blocks[0].text, std::optional<QString>(u"Pricing"_s));
    QCOMPARE(blocks.blocks[1].kind, StudioDocumentBlock::Kind::table);
    QVERIFY(!blocks.blocks[1].text);
    // The grid is taken as read: version and kind are not repaired.
    QCOMPARE(blocks.blocks[1].table, std::optional<DocumentGridData>(grid));
    // The bytes were understood as a grid, so nothing is left over to keep as legacy text.
    QVERIFY(!blocks.legacyStructuredData);

    // A grid without content gives the table block alone.
    const StudioDocumentBlocks gridOnly = documentWith({}, jsonText(grid)).resolvedBlocks();
    QCOMPARE(gridOnly.blocks.size(), 1);
    QCOMPARE(gridOnly.blocks[0].kind, StudioDocumentBlock::Kind::table);
}

void TestStudioDocument::resolvesFallbackLegacyText_data()
{
    using Bytes = std::optional<QByteArray>;
    using Text = std::optional<QString>;
    QTest::addColumn<QString>("content");
    QTest::addColumn<Bytes>("data");
    QTest::addColumn<Text>("legacy");

    // Bytes() means that there is no structured data, so no legacy text is expected. The "empty
    // bytes" row has data of length zero, and that must give a legacy text that is set but empty.
    QTest::newRow("no structured data") << u"Body"_s << Bytes() << Text();
    QTest::newRow("plain text") << u"Body"_s << Bytes("Meeting notes, not JSON")
                                << Text(u"Meeting notes, not JSON"_s);
    // Bytes that are not valid UTF-8 give no legacy text at all, rather than a text with
    // replacement characters in it.
    QTest::newRow("not UTF-8") << u"Body"_s << Bytes("\xff\xfe\x80 notes") << Text();
    // 0xc3 opens a sequence of two bytes and the second is missing, so the decoder must also
    // notice an unfinished end.
    QTest::newRow("truncated UTF-8") << u"Body"_s << Bytes("caf\xc3") << Text();
    QTest::newRow("empty bytes") << u"Body"_s << Bytes(QByteArray()) << Text(u""_s);
    // Content made of spaces still becomes the text block as it stands, without trimming.
    QTest::newRow("content of spaces") << u"   "_s << Bytes("x") << Text(u"x"_s);

    const QByteArray otherKind(R"({"version":2,"kind":"page_blocks","blocks":[]})");
    // Valid JSON of the wrong kind is not read as blocks. Its raw text is kept whole as legacy
    // text, and the content becomes the only block.
    QTest::newRow("block document of another kind")
        << u"Body"_s << Bytes(otherKind) << Text(QString::fromUtf8(otherKind));
    const QByteArray badBlock(R"({"version":2,"kind":"document_blocks","blocks":)"
                              R"([{"id":"11111111-2222-4333-8444-555555555555","kind":"image"}]})");
    // One block that cannot be decoded rejects the whole list; the good blocks are not picked out
    // of it.
    QTest::newRow("block of an unknown kind")
        << u"Body"_s << Bytes(badBlock) << Text(QString::fromUtf8(badBlock));
    const QByteArray gridMissingRows(R"({"version":1,"kind":"document_grid","columns":[]})");
    // A missing rows key is an error, not a grid with zero rows, so the bytes fall through to the
    // legacy text.
    QTest::newRow("grid without rows")
        << u"Body"_s << Bytes(gridMissingRows) << Text(QString::fromUtf8(gridMissingRows));
    const QByteArray bom("\xef\xbb\xbfnotes");
    // QString::fromUtf8() drops a leading byte order mark, so the expected text is put together
    // from the character itself.
    QTest::newRow("byte order mark kept")
        << u"Body"_s << Bytes(bom) << Text(QChar(0xfeff) + u"notes"_s);
}

void TestStudioDocument::resolvesFallbackLegacyText()
{
    QFETCH(QString, content);
    QFETCH(std::optional<QByteArray>, data);
    QFETCH(std::optional<QString>, legacy);

    const StudioDocumentBlocks blocks = documentWith(content, data).resolvedBlocks();
    QCOMPARE(blocks.version, 2);
    QCOMPARE(blocks.kind, u"document_blocks");
    QCOMPARE(blocks.blocks.size(), 1);
    QCOMPARE(blocks.blocks[0].kind, StudioDocumentBlock::Kind::text);
    QCOMPARE(blocks.blocks[0].text, std::optional<QString>(content));
    QCOMPARE(blocks.legacyStructuredData.has_value(), legacy.has_value());
    QCOMPARE(blocks.legacyStructuredData, legacy);
}

void TestStudioDocument::resolvesStoredBlocksNormalized()
{
    StudioDocumentBlocks stored;
    stored.version = 1;
    // The text block has no text, and the table block has no table but carries a stray text.
    // Reading must give the first an empty text and the second a default grid without the text,
    // while both keep their ids and their order.
    stored.blocks = {{blockA, StudioDocumentBlock::Kind::text, std::nullopt, std::nullopt},
                     {blockB, StudioDocumentBlock::Kind::table, u"stray"_s, std::nullopt}};
    stored.legacyStructuredData = u"old"_s;

    // Stored blocks win over content: "ignored content" must not turn up as a block of its own.
    const StudioDocumentBlocks blocks =
        documentWith(u"ignored content"_s, jsonText(stored)).resolvedBlocks();
    QCOMPARE(blocks.version, 2);
    QCOMPARE(blocks.blocks.size(), 2);
    QCOMPARE(blocks.blocks[0].id, blockA);
    QCOMPARE(blocks.blocks[0].text, std::optional<QString>(QString()));
    QCOMPARE(blocks.blocks[1].id, blockB);
    QVERIFY(!blocks.blocks[1].text);
    QVERIFY(blocks.blocks[1].table && isDefaultGrid(*blocks.blocks[1].table));
    // Legacy text saved with the blocks passes through the repair unchanged.
    QCOMPARE(blocks.legacyStructuredData, std::optional<QString>(u"old"_s));
}

void TestStudioDocument::fallbackIdsAreNewOnEveryRead()
{
    const StudioDocument fallback = documentWith(u"Body"_s, QByteArray("plain"));
    // Each call builds the fallback block again with a new id, so an id from one call cannot be
    // used to find the block in the next. Keep one result and work on that.
    QVERIFY(fallback.resolvedBlocks().blocks[0].id != fallback.resolvedBlocks().blocks[0].id);

    // Once the blocks are stored, their ids come from the bytes and two reads agree.
    const StudioDocument stored =
        documentWith({}, jsonText(fallback.resolvedBlocks().normalized()));
    QCOMPARE(stored.resolvedBlocks(), stored.resolvedBlocks());
}

void TestStudioDocument::normalizedRepairsBlocks()
{
    StudioDocumentBlocks empty;
    empty.version = 9;
    empty.kind = u"other"_s;
    empty.legacyStructuredData = u"kept"_s;
    // An empty list is repaired to one empty text block, and a foreign version and kind are
    // replaced.
    const StudioDocumentBlocks repaired = empty.normalized();
    QCOMPARE(repaired.version, 2);
    QCOMPARE(repaired.kind, u"document_blocks");
    QCOMPARE(repaired.blocks.size(), 1);
    QCOMPARE(repaired.blocks[0].text, std::optional<QString>(QString()));
    QCOMPARE(repaired.legacyStructuredData, std::optional<QString>(u"kept"_s));
    QCOMPARE(empty.version, 9); // the receiver is unchanged
    QVERIFY(empty.blocks.isEmpty());

    StudioDocumentBlocks mixed;
    // Both blocks carry a text and a table. Normalizing keeps the value that fits the kind and
    // clears the other.
    mixed.blocks = {{blockA, StudioDocumentBlock::Kind::text, u"Intro"_s, sampleGrid()},
                    {blockB, StudioDocumentBlock::Kind::table, u"stray"_s, sampleGrid()}};
    const StudioDocumentBlocks fixed = mixed.normalized();
    QCOMPARE(fixed.blocks[0], (StudioDocumentBlock{blockA, StudioDocumentBlock::Kind::text,
                                                   u"Intro"_s, std::nullopt}));
    // The grid still has version 7 and the kind legacy_grid: the repair works on blocks and does
    // not reach into a table that is present.
    QCOMPARE(fixed.blocks[1], (StudioDocumentBlock{blockB, StudioDocumentBlock::Kind::table,
                                                   std::nullopt, sampleGrid()}));
}

void TestStudioDocument::blockValuesFollowTheKind()
{
    const StudioDocumentBlock table{blockA, StudioDocumentBlock::Kind::table, u"text"_s,
                                    std::nullopt};
    // The kind decides, not the stored value: the text is there, yet a table block reports none.
    QVERIFY(!table.textValue());
    const std::optional<DocumentGridData> first = table.tableValue();
    const std::optional<DocumentGridData> second = table.tableValue();
    QVERIFY(first && isDefaultGrid(*first));
    // A missing table is replaced by a default grid made anew on each call, with new column and
    // row ids. Code that needs stable ids must call once and keep the result.
    QVERIFY(first->columns[0].id != second->columns[0].id);
    QVERIFY(first->rows[0].id != second->rows[0].id);

    const StudioDocumentBlock text{blockB, StudioDocumentBlock::Kind::text, std::nullopt,
                                   sampleGrid()};
    QVERIFY(!text.tableValue());
    QCOMPARE(text.textValue(), std::optional<QString>(QString()));
}

void TestStudioDocument::searchableText_data()
{
    using K = StudioDocumentBlock::Kind;
    QTest::addColumn<QList<StudioDocumentBlock>>("blocks");
    QTest::addColumn<QString>("expected");

    const auto textBlock = [](const QString& t) {
        return StudioDocumentBlock{Uuid::random(), K::text, t, std::nullopt};
    };
    const auto tableBlock = [](std::optional<DocumentGridData> g) {
        return StudioDocumentBlock{Uuid::random(), K::table, std::nullopt, std::move(g)};
    };

    // The blank block is left out and the other parts are joined by an empty line. Table rows
    // become lines with tabs between cells, fitted to the column count: with two columns, "spare"
    // is cut from the first row, and "Site" gets an empty second cell, hence the tab at the end.
    QTest::newRow("text, blank text, table")
        << QList<StudioDocumentBlock>{textBlock(u"Intro"_s), textBlock(u"   "_s),
                                      tableBlock(sampleGrid())}
        << u"Intro\n\nItem\tPrice\nLogo\t300\nSite\t"_s;
    // White space only decides whether a block is dropped; a text that is kept is not trimmed.
    QTest::newRow("letter between spaces kept as is")
        << QList<StudioDocumentBlock>{textBlock(u" a "_s)} << u" a "_s;
    QTest::newRow("no blocks") << QList<StudioDocumentBlock>{} << QString();
    // The blank test has to know Unicode spaces and line separators, not just the ASCII ones.
    QTest::newRow("Unicode white space only")
        << QList<StudioDocumentBlock>{textBlock(u"\t\n\r\u00a0\u0085\u2028\u2029\u3000\u2003"_s),
                                      textBlock(QString())}
        << QString();
    // A part that comes out empty must not leave its separator behind, so "After" starts the
    // result.
    QTest::newRow("grid without columns or rows")
        << QList<StudioDocumentBlock>{tableBlock(DocumentGridData{1, u"document_grid"_s, {}, {}}),
                                      textBlock(u"After"_s)}
        << u"After"_s;
    // With no columns, the cell "x" is cut too, and at most line breaks are left, which count as
    // blank.
    QTest::newRow("grid without columns, two rows")
        << QList<StudioDocumentBlock>{tableBlock(DocumentGridData{
               1, u"document_grid"_s, {}, {{Uuid::random(), {u"x"_s}}, {Uuid::random(), {}}}})}
        << QString();
    // The default row has no cells, so it is padded to two empty ones, which leaves a single tab
    // on the second line.
    QTest::newRow("table block without a table uses the default grid")
        << QList<StudioDocumentBlock>{tableBlock(std::nullopt)} << u"Column 1\tColumn 2\n\t"_s;
    QTest::newRow("text block ignores a stray table")
        << QList<StudioDocumentBlock>{StudioDocumentBlock{Uuid::random(), K::text, u"Only"_s,
                                                          sampleGrid()}}
        << u"Only"_s;
}

void TestStudioDocument::searchableText()
{
    QFETCH(QList<StudioDocumentBlock>, blocks);
    QFETCH(QString, expected);
    StudioDocumentBlocks document;
    document.blocks = blocks;
    // A null and an empty QString compare equal, so the rows that expect QString() ask only for an
    // empty result.
    QCOMPARE(document.searchableText(), expected);
}

void TestStudioDocument::blocksRoundTripThroughStructuredData()
{
    StudioDocumentBlocks blocks;
    blocks.blocks = {{blockA, StudioDocumentBlock::Kind::text, u"Intro"_s, std::nullopt},
                     {blockB, StudioDocumentBlock::Kind::table, std::nullopt, sampleGrid()}};

    const QJsonObject encoded = Json::encode(blocks).value();
    QCOMPARE(encoded.value(u"version").toInt(), 2);
    QVERIFY(!encoded.contains(u"legacyStructuredData"));
    const QJsonArray array = encoded.value(u"blocks").toArray();
    // QJsonObject returns its keys sorted, so these lists are in alphabetical order. The value
    // that does not fit the kind has no key at all.
    QCOMPARE(array[0].toObject().keys(), QStringList({u"id"_s, u"kind"_s, u"text"_s}));
    QCOMPARE(array[1].toObject().keys(), QStringList({u"id"_s, u"kind"_s, u"table"_s}));

    const StudioDocument doc = documentWith({}, jsonText(blocks));
    // Blocks that are already in normal form come back equal, ids included, so reading a
    // well-formed document does not alter it.
    QCOMPARE(doc.resolvedBlocks(), blocks);
}

// ---- Attachments -------------------------------------------------------------------------

void TestStudioDocument::attachmentOptionalKeys()
{
    const Attachment minimal = Json::decode<Attachment>(attachmentObject()).value();
    QCOMPARE(minimal.type, Attachment::AttachmentType::pdf);
    QCOMPARE(minimal.createdAt, Date(12.5));
    QVERIFY(!minimal.fileSize && !minimal.duration && !minimal.remotePath && !minimal.mimeType);
    QCOMPARE(Json::encode(minimal).value().keys(),
             QStringList({u"createdAt"_s, u"filename"_s, u"id"_s, u"localPath"_s, u"type"_s}));

    QJsonObject full = attachmentObject();
    full.insert(u"type", u"voiceNote"_s);
    // Five billion is above 4,294,967,295, the largest unsigned 32-bit number, so a narrower
    // integer anywhere on the way would change it.
    full.insert(u"fileSize", 5'000'000'000LL);
    full.insert(u"duration", 12.75);
    full.insert(u"remotePath", u"user/doc/file.m4a"_s);
    // A null is read like a missing key, and the key is gone after encoding again.
    full.insert(u"mimeType", QJsonValue::Null);
    // Unknown keys do not fail the decode, but they are not carried along either.
    full.insert(u"unknown", u"ignored"_s);
    const Attachment voice = Json::decode<Attachment>(full).value();
    QCOMPARE(voice.type, Attachment::AttachmentType::voiceNote);
    QCOMPARE(voice.fileSize, std::optional<qint64>(5'000'000'000LL));
    QCOMPARE(voice.duration, std::optional<double>(12.75));
    QVERIFY(!voice.mimeType);

    const QJsonObject again = Json::encode(voice).value();
    QCOMPARE(again.value(u"fileSize").toInteger(), 5'000'000'000LL);
    QVERIFY(!again.contains(u"mimeType"));
    QVERIFY(!again.contains(u"unknown"));
}

void TestStudioDocument::attachmentDecodeFailures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("type with a capital") << u"type"_s << QJsonValue(u"VoiceNote"_s);
    QTest::newRow("type of no kind") << u"type"_s << QJsonValue(u"video"_s);
    // A fraction is refused, not rounded to 1 or 2.
    QTest::newRow("fileSize with a fraction") << u"fileSize"_s << QJsonValue(1.5);
    QTest::newRow("fileSize as a string") << u"fileSize"_s << QJsonValue(u"12"_s);
    QTest::newRow("localPath null") << u"localPath"_s << QJsonValue(QJsonValue::Null);
    QTest::newRow("filename missing") << u"filename"_s << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("duration as a string") << u"duration"_s << QJsonValue(u"3"_s);
}

void TestStudioDocument::attachmentDecodeFailures()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject object = attachmentObject();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);

    const Result<Attachment> attachment = Json::decode<Attachment>(object);
    QVERIFY(!attachment);
    QVERIFY2(attachment.errorMessage().contains(u'"' + key + u'"'),
             qPrintable(attachment.errorMessage()));
}

void TestStudioDocument::attachmentFullUrl_data()
{
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("relative"); // below Documents; empty = no value

    QTest::newRow("two components") << u"Attachments/x.pdf"_s << u"Attachments/x.pdf"_s;
    // A leading slash does not make the path absolute; it is still taken as relative to Documents.
    QTest::newRow("leading slash stays inside")
        << u"/Attachments/x.pdf"_s << u"Attachments/x.pdf"_s;
    // Here ".." only cancels "Attachments", so the cleaned path ends at x.pdf directly in
    // Documents.
    QTest::newRow("inner dot-dot that stays inside") << u"Attachments/../x.pdf"_s << u"x.pdf"_s;
    QTest::newRow("leaves the folder") << u"../.ssh/id_rsa"_s << QString();
    // The first ".." cancels "Attachments" and the second climbs above Documents, so there is no
    // path to return.
    QTest::newRow("leaves through a subfolder") << u"Attachments/../../x"_s << QString();
    // An empty localPath would name Documents itself and not something in it, so it also gives no
    // value.
    QTest::newRow("the folder itself") << QString() << QString();
}

void TestStudioDocument::attachmentFullUrl()
{
    QFETCH(QString, localPath);
    QFETCH(QString, relative);

    Attachment attachment = Json::decode<Attachment>(attachmentObject()).value();
    attachment.localPath = localPath;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Confirms that the changed HOME took effect before any path is compared.
    QVERIFY(documents.startsWith(m_home.path()));
    QVERIFY(!QFileInfo::exists(documents + u"/Attachments/x.pdf")); // existence is not needed

    const std::optional<QString> path = attachment.fullURL();
    if (relative.isEmpty()) {
        QVERIFY(!path);
    } else {
        QVERIFY(path);
        // The folder is cleaned before the relative part is added, so the expected path is in
        // normal form like the returned one.
        QCOMPARE(*path, QDir::cleanPath(documents) + u'/' + relative);
    }
}

WORKLOOM_TEST_APPLESS_MAIN(TestStudioDocument)
#include "tst_studiodocument.moc"
