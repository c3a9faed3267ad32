/*
 * Reads and writes studio documents as JSON and turns whatever body a document holds into a list
 * of text and table blocks. Each type's decode and encode share one constexpr field list, so the
 * two directions use the same keys. Structured data stays raw bytes until resolvedBlocks() tries
 * it first as blocks, then as a single grid, and otherwise falls back to the plain content. Blocks
 * found in stored form pass through normalized(), which fills in what is absent, and
 * searchableText() flattens blocks to plain text.
 */
#include "models/StudioDocument.h"

#include "models/JsonFields.h"
#include "models/Uuid.h"

#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;
using JsonFields::field;

namespace {

// resolvedBlocks() accepts stored blocks only under this exact kind, and normalized() stamps it on
// its result. It must match the default in the header, or freshly made blocks would not be
// recognised when read back.
constexpr QStringView blocksKind = u"document_blocks";

// The text is present but empty, the same form normalized() gives a text block. Each call makes a
// new id, so two results never stand for the same block.
StudioDocumentBlock emptyTextBlock()
{
    return StudioDocumentBlock{Uuid::random(), StudioDocumentBlock::Kind::text, u""_s,
                               std::nullopt};
}

// Strict UTF-8, keeping a leading byte-order mark so the text travels unchanged.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless
                                                     | QStringConverter::Flag::ConvertInitialBom);
    // decode() returns a lazy object, and the conversion to QString does the work. hasError()
    // therefore has to come after this line, and auto in place of QString would leave nothing
    // decoded yet.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.isNull())
        text = u""_s; // present, even when there are no bytes
    return text;
}

// Spaces, tabs, line breaks and every other Unicode white space.
bool isBlank(const QString& text)
{
    // Holds for an empty string too, so searchableText() drops empty blocks as well as white ones.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Writes one line of titles, then one line per row, with as many fields as there are columns.
// Titles "A" and "B" with a single row holding only "x" give "A\tB\nx\t".
QString tableText(const DocumentGridData& grid)
{
    QStringList lines;
    lines.reserve(grid.rows.size() + 1);
    QStringList titles;
    titles.reserve(grid.columns.size());
    for (const DocumentGridColumn& column : grid.columns)
        titles.append(column.title);
    lines.append(titles.join(u'\t'));
    for (const DocumentGridRow& row : grid.rows) {
        QStringList cells;
        cells.reserve(grid.columns.size());
        // Runs over the columns, not the cells: value(i) gives an empty string past the end of a
        // short row, and cells beyond the last column are left out.
        for (qsizetype i = 0; i < grid.columns.size(); ++i)
            cells.append(row.cells.value(i));
        lines.append(cells.join(u'\t'));
    }
    return lines.join(u'\n');
}

} // namespace

// ---- DocumentGridColumn, DocumentGridRow, DocumentGridData --------------------------------

constexpr JsonFields::List documentGridColumnFields{
    field(u"id", &DocumentGridColumn::id),
    field(u"title", &DocumentGridColumn::title),
};

DocumentGridColumn DocumentGridColumn::decode(JsonReader& in)
{
    return JsonFields::decode<documentGridColumnFields>(in);
}

void DocumentGridColumn::encode(JsonWriter& out) const
{
    JsonFields::encode<documentGridColumnFields>(out, *this);
}

constexpr JsonFields::List documentGridRowFields{
    field(u"id", &DocumentGridRow::id),
    field(u"cells", &DocumentGridRow::cells),
};

DocumentGridRow DocumentGridRow::decode(JsonReader& in)
{
    return JsonFields::decode<documentGridRowFields>(in);
}

void DocumentGridRow::encode(JsonWriter& out) const
{
    JsonFields::encode<documentGridRowFields>(out, *this);
}

DocumentGridData DocumentGridData::makeDefault()
{
    DocumentGridData grid;
    grid.columns = {DocumentGridColumn{Uuid::random(), u"Column 1"_s},
                    DocumentGridColumn{Uuid::random(), u"Column 2"_s}};
    // The row holds no cells at all; readers treat the absent ones as empty, as tableText() does.
    grid.rows = {DocumentGridRow{Uuid::random(), {}}};
    return grid;
}

constexpr JsonFields::List documentGridDataFields{
    field(u"version", &DocumentGridData::version),
    field(u"kind", &DocumentGridData::kind),
    field(u"columns", &DocumentGridData::columns),
    field(u"rows", &DocumentGridData::rows),
};

DocumentGridData DocumentGridData::decode(JsonReader& in)
{
    return JsonFields::decode<documentGridDataFields>(in);
}

void DocumentGridData::encode(JsonWriter& out) const
{
    JsonFields::encode<documentGridDataFields>(out, *this);
}

// ---- StudioDocumentBlock ------------------------------------------------------------------

std::optional<QString> StudioDocumentBlock::textValue() const
{
    if (kind != Kind::text)
        return std::nullopt;
    return text.value_or(u""_s);
}

std::optional<DocumentGridData> StudioDocumentBlock::tableValue() const
{
    if (kind != Kind::table)
        return std::nullopt;
    // The default grid gets new ids on every call, so keep one result when its ids matter;
    // normalized() fixes them by storing the grid in the block.
    return table ? *table : DocumentGridData::makeDefault();
}

constexpr JsonFields::List studioDocumentBlockFields{
    field(u"id", &StudioDocumentBlock::id),
    field(u"kind", &StudioDocumentBlock::kind),
    field(u"text", &StudioDocumentBlock::text),
    field(u"table", &StudioDocumentBlock::table),
};

StudioDocumentBlock StudioDocumentBlock::decode(JsonReader& in)
{
    return JsonFields::decode<studioDocumentBlockFields>(in);
}

void StudioDocumentBlock::encode(JsonWriter& out) const
{
    JsonFields::encode<studioDocumentBlockFields>(out, *this);
}

// ---- StudioDocumentBlocks -----------------------------------------------------------------

StudioDocumentBlocks StudioDocumentBlocks::normalized() const
{
    StudioDocumentBlocks result;
    result.version = 2;
    result.kind = blocksKind.toString();
    result.legacyStructuredData = legacyStructuredData;
    if (blocks.isEmpty()) {
        result.blocks = {emptyTextBlock()};
        return result;
    }
    result.blocks.reserve(blocks.size());
    for (const StudioDocumentBlock& block : blocks) {
        // Block ids survive, while a payload of the other kind is dropped. Both accessors return a
        // value for their own kind, so normalizing the result again changes nothing.
        if (block.kind == StudioDocumentBlock::Kind::table)
            result.blocks.append({block.id, block.kind, std::nullopt, block.tableValue()});
        else
            result.blocks.append({block.id, block.kind, block.textValue(), std::nullopt});
    }
    return result;
}

QString StudioDocumentBlocks::searchableText() const
{
    QStringList pieces;
    for (const StudioDocumentBlock& block : blocks) {
        // Testing the kind first is what allows the dereferences, since each accessor is empty for
        // the other kind. A table block without a table still adds the default titles "Column 1"
        // and "Column 2".
        const QString piece = block.kind == StudioDocumentBlock::Kind::table
                                  ? tableText(*block.tableValue())
                                  : *block.textValue();
        if (!isBlank(piece))
            pieces.append(piece);
    }
    return pieces.join(u"\n\n"_s);
}

constexpr JsonFields::List studioDocumentBlocksFields{
    field(u"version", &StudioDocumentBlocks::version),
    field(u"kind", &StudioDocumentBlocks::kind),
    field(u"blocks", &StudioDocumentBlocks::blocks),
    field(u"legacyStructuredData", &StudioDocumentBlocks::legacyStructuredData),
};

StudioDocumentBlocks StudioDocumentBlocks::decode(JsonReader& in)
{
    return JsonFields::decode<studioDocumentBlocksFields>(in);
}

void StudioDocumentBlocks::encode(JsonWriter& out) const
{
    JsonFields::encode<studioDocumentBlocksFields>(out, *this);
}

// ---- StudioDocument -----------------------------------------------------------------------

std::optional<StudioDocumentBlocks> StudioDocument::decodeStructuredData() const
{
    if (!structuredData)
        return std::nullopt;
    return Json::decode<StudioDocumentBlocks>(*structuredData).toOptional();
}

std::optional<DocumentGridData> StudioDocument::decodeStructuredDataDirectly() const
{
    if (!structuredData)
        return std::nullopt;
    return Json::decode<DocumentGridData>(*structuredData).toOptional();
}

StudioDocumentBlocks StudioDocument::resolvedBlocks() const
{
    // Decoding is not enough: data of another kind goes on to the fallback below. When stored
    // blocks are taken, content is ignored.
    if (const auto stored = decodeStructuredData(); stored && stored->kind == blocksKind)
        return stored->normalized();

    StudioDocumentBlocks result;
    result.version = 2;
    result.kind = blocksKind.toString();
    if (!content.isEmpty())
        result.blocks.append(
            {Uuid::random(), StudioDocumentBlock::Kind::text, content, std::nullopt});
    // Content comes before the grid, so content "Hi" with a stored grid gives a text block and
    // then a table block.
    const auto grid = decodeStructuredDataDirectly();
    if (grid)
        result.blocks.append(
            {Uuid::random(), StudioDocumentBlock::Kind::table, std::nullopt, *grid});
    if (result.blocks.isEmpty())
        result.blocks.append(emptyTextBlock());
    // Only data that was taken neither as blocks nor as a grid is carried along as text. Bytes
    // that are not valid UTF-8 leave the field empty.
    if (structuredData && !grid)
        result.legacyStructuredData = strictUtf8(*structuredData);
    return result;
}

// Older files have neither createdByWren nor attachments.
constexpr JsonFields::List studioDocumentFields{
    field(u"id", &StudioDocument::id),
    field(u"title", &StudioDocument::title),
    field(u"content", &StudioDocument::content),
    field(u"preview", &StudioDocument::preview),
    field(u"createdAt", &StudioDocument::createdAt),
    field(u"updatedAt", &StudioDocument::updatedAt),
    field(u"type", &StudioDocument::type),
    field(u"project", &StudioDocument::project),
    field(u"projectId", &StudioDocument::projectId),
    field(u"clientId", &StudioDocument::clientId),
    field(u"clientName", &StudioDocument::clientName),
    field(u"invoiceId", &StudioDocument::invoiceId),
    JsonFields::defaulted(u"createdByWren", &StudioDocument::createdByWren),
    JsonFields::defaulted(u"attachments", &StudioDocument::attachments),
    field(u"structuredData", &StudioDocument::structuredData),
};

// The contents of structuredData are not parsed here; that waits for resolvedBlocks().
StudioDocument StudioDocument::decode(JsonReader& in)
{
    return JsonFields::decode<studioDocumentFields>(in);
}

void StudioDocument::encode(JsonWriter& out) const
{
    JsonFields::encode<studioDocumentFields>(out, *this);
}
