#include "models/StudioDocument.h"

#include "models/JsonCoding.h"
#include "models/Uuid.h"

#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView blocksKind = u"document_blocks";

StudioDocumentBlock emptyTextBlock()
{
    return StudioDocumentBlock{Uuid::random(), StudioDocumentBlock::Kind::text, u""_s,
                               std::nullopt};
}

// Strict UTF-8, keeping a leading byte-order mark so the text travels unchanged.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless
                                                     | QStringConverter::Flag::ConvertInitialBom);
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
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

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
        for (qsizetype i = 0; i < grid.columns.size(); ++i)
            cells.append(row.cells.value(i));
        lines.append(cells.join(u'\t'));
    }
    return lines.join(u'\n');
}

} // namespace

// ---- DocumentGridColumn, DocumentGridRow, DocumentGridData --------------------------------

DocumentGridColumn DocumentGridColumn::decode(JsonReader& in)
{
    DocumentGridColumn c;
    c.id = in.uuid(u"id");
    c.title = in.string(u"title");
    return c;
}

void DocumentGridColumn::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"title", title);
}

DocumentGridRow DocumentGridRow::decode(JsonReader& in)
{
    DocumentGridRow r;
    r.id = in.uuid(u"id");
    r.cells = in.stringArray(u"cells");
    return r;
}

void DocumentGridRow::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setStringArray(u"cells", cells);
}

DocumentGridData DocumentGridData::makeDefault()
{
    DocumentGridData grid;
    grid.columns = {DocumentGridColumn{Uuid::random(), u"Column 1"_s},
                    DocumentGridColumn{Uuid::random(), u"Column 2"_s}};
    grid.rows = {DocumentGridRow{Uuid::random(), {}}};
    return grid;
}

DocumentGridData DocumentGridData::decode(JsonReader& in)
{
    DocumentGridData g;
    g.version = in.int32(u"version");
    g.kind = in.string(u"kind");
    g.columns = in.array<DocumentGridColumn>(u"columns");
    g.rows = in.array<DocumentGridRow>(u"rows");
    return g;
}

void DocumentGridData::encode(JsonWriter& out) const
{
    out.setInteger(u"version", version);
    out.setString(u"kind", kind);
    out.setArray(u"columns", columns);
    out.setArray(u"rows", rows);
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
    return table ? *table : DocumentGridData::makeDefault();
}

StudioDocumentBlock StudioDocumentBlock::decode(JsonReader& in)
{
    StudioDocumentBlock b;
    b.id = in.uuid(u"id");
    b.kind = in.enumeration<Kind>(u"kind");
    b.text = in.optionalString(u"text");
    b.table = in.optionalObject<DocumentGridData>(u"table");
    return b;
}

void StudioDocumentBlock::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setEnumeration(u"kind", kind);
    out.setString(u"text", text);
    out.setObject(u"table", table);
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
        const QString piece = block.kind == StudioDocumentBlock::Kind::table
                                  ? tableText(*block.tableValue())
                                  : *block.textValue();
        if (!isBlank(piece))
            pieces.append(piece);
    }
    return pieces.join(u"\n\n"_s);
}

StudioDocumentBlocks StudioDocumentBlocks::decode(JsonReader& in)
{
    StudioDocumentBlocks d;
    d.version = in.int32(u"version");
    d.kind = in.string(u"kind");
    d.blocks = in.array<StudioDocumentBlock>(u"blocks");
    d.legacyStructuredData = in.optionalString(u"legacyStructuredData");
    return d;
}

void StudioDocumentBlocks::encode(JsonWriter& out) const
{
    out.setInteger(u"version", version);
    out.setString(u"kind", kind);
    out.setArray(u"blocks", blocks);
    out.setString(u"legacyStructuredData", legacyStructuredData);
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
    if (const auto stored = decodeStructuredData(); stored && stored->kind == blocksKind)
        return stored->normalized();

    StudioDocumentBlocks result;
    result.version = 2;
    result.kind = blocksKind.toString();
    if (!content.isEmpty())
        result.blocks.append(
            {Uuid::random(), StudioDocumentBlock::Kind::text, content, std::nullopt});
    const auto grid = decodeStructuredDataDirectly();
    if (grid)
        result.blocks.append(
            {Uuid::random(), StudioDocumentBlock::Kind::table, std::nullopt, *grid});
    if (result.blocks.isEmpty())
        result.blocks.append(emptyTextBlock());
    if (structuredData && !grid)
        result.legacyStructuredData = strictUtf8(*structuredData);
    return result;
}

StudioDocument StudioDocument::decode(JsonReader& in)
{
    StudioDocument d;
    d.id = in.uuid(u"id");
    d.title = in.string(u"title");
    d.content = in.string(u"content");
    d.preview = in.string(u"preview");
    d.createdAt = in.date(u"createdAt");
    d.updatedAt = in.date(u"updatedAt");
    d.type = in.enumeration<DocumentType>(u"type");
    d.project = in.optionalString(u"project");
    d.projectId = in.optionalUuid(u"projectId");
    d.clientId = in.optionalUuid(u"clientId");
    d.clientName = in.optionalString(u"clientName");
    d.invoiceId = in.optionalUuid(u"invoiceId");
    // Older files have neither key; a present value of the wrong type still fails.
    d.createdByWren = in.optionalBoolean(u"createdByWren").value_or(false);
    d.attachments = in.optionalArray<Attachment>(u"attachments").value_or(QList<Attachment>{});
    d.structuredData = in.optionalBytes(u"structuredData");
    return d;
}

void StudioDocument::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"title", title);
    out.setString(u"content", content);
    out.setString(u"preview", preview);
    out.setDate(u"createdAt", createdAt);
    out.setDate(u"updatedAt", updatedAt);
    out.setEnumeration(u"type", type);
    out.setString(u"project", project);
    out.setUuid(u"projectId", projectId);
    out.setUuid(u"clientId", clientId);
    out.setString(u"clientName", clientName);
    out.setUuid(u"invoiceId", invoiceId);
    out.setBoolean(u"createdByWren", createdByWren);
    out.setArray(u"attachments", attachments);
    out.setBytes(u"structuredData", structuredData);
}
