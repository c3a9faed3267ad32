#pragma once

#include "models/Attachment.h"
#include "models/Date.h"
#include "models/EnumTable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>

class JsonReader;
class JsonWriter;

// A table column: its heading.
struct DocumentGridColumn
{
    QUuid id;
    QString title;

    bool operator==(const DocumentGridColumn&) const = default;

    static DocumentGridColumn decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// A table row; cell i belongs to column i, and a row may hold fewer or more cells than the
// table has columns.
struct DocumentGridRow
{
    QUuid id;
    QStringList cells;

    bool operator==(const DocumentGridRow&) const = default;

    static DocumentGridRow decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// A table. Its version and kind are kept as read; nothing checks them.
struct DocumentGridData
{
    int version = 1;
    QString kind = QStringLiteral("document_grid");
    QList<DocumentGridColumn> columns;
    QList<DocumentGridRow> rows;

    bool operator==(const DocumentGridData&) const = default;

    // Two columns "Column 1" and "Column 2" and one empty row, all with new ids: what a new
    // table starts with and what stands in for a table block without a table.
    static DocumentGridData makeDefault();

    static DocumentGridData decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// One block of a document body. Decoding accepts any mix of text and table; normalized()
// makes a text block carry only text and a table block only a table.
struct StudioDocumentBlock
{
    enum class Kind
    {
        text,
        table,
    };

    QUuid id;
    Kind kind = Kind::text;
    std::optional<QString> text;
    std::optional<DocumentGridData> table;

    bool operator==(const StudioDocumentBlock&) const = default;

    // A text block's text (empty when absent); no value for a table block.
    std::optional<QString> textValue() const;
    // A table block's table (a new default grid when absent); no value for a text block.
    std::optional<DocumentGridData> tableValue() const;

    static StudioDocumentBlock decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// A document body in block form, as the block editor saves it in structuredData.
struct StudioDocumentBlocks
{
    int version = 2;
    QString kind = QStringLiteral("document_blocks");
    QList<StudioDocumentBlock> blocks;
    // Structured data of an older, unreadable form, carried through unchanged.
    std::optional<QString> legacyStructuredData;

    bool operator==(const StudioDocumentBlocks&) const = default;

    // A repaired copy: version 2, kind "document_blocks", at least one block, and every block
    // holding only what its kind uses.
    StudioDocumentBlocks normalized() const;

    // The plain text that stands for the body in search and in a document's content: the
    // non-blank blocks, tables as tab-separated lines, joined by blank lines.
    QString searchableText() const;

    static StudioDocumentBlocks decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// One of the user's written documents.
struct StudioDocument
{
    enum class DocumentType
    {
        brief,
        doc,
        proposal,
        quote,
        contract,
        sessionNotes,
        clientBrief,
        invoiceCover,
        internalNote,
    };

    QUuid id;
    QString title;
    QString content;
    QString preview;
    Date createdAt;
    Date updatedAt;
    DocumentType type = DocumentType::doc;
    std::optional<QString> project;
    std::optional<QUuid> projectId;
    std::optional<QUuid> clientId;
    std::optional<QString> clientName;
    std::optional<QUuid> invoiceId;
    bool createdByWren = false;
    QList<Attachment> attachments;
    std::optional<QByteArray> structuredData;

    // The body as blocks, whatever structuredData holds: a stored block document, else
    // blocks built from content and a stored grid (with new ids on every call). Never fails.
    StudioDocumentBlocks resolvedBlocks() const;

    static StudioDocument decode(JsonReader& in);
    void encode(JsonWriter& out) const;

private:
    std::optional<StudioDocumentBlocks> decodeStructuredData() const;
    std::optional<DocumentGridData> decodeStructuredDataDirectly() const;
};

template <>
struct EnumTraits<StudioDocumentBlock::Kind>
{
    using E = StudioDocumentBlock::Kind;
    static constexpr std::array<EnumCase<E>, 2> cases{{
        {E::text, u"text"},
        {E::table, u"table"},
    }};
};

template <>
struct EnumTraits<StudioDocument::DocumentType>
{
    using E = StudioDocument::DocumentType;
    static constexpr std::array<EnumCase<E>, 9> cases{{
        {E::brief, u"Brief"},
        {E::doc, u"Doc"},
        {E::proposal, u"Proposal"},
        {E::quote, u"Quote"},
        {E::contract, u"Contract"},
        {E::sessionNotes, u"Session Notes"},
        {E::clientBrief, u"Client Brief"},
        {E::invoiceCover, u"Invoice Cover"},
        {E::internalNote, u"Internal Note"},
    }};
};
