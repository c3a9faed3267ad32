/*
 * Turns the application's documents and business links into table rows and back, and reads and
 * writes these types as JSON. Each type has one constant list that ties a JSON key to a member,
 * and both its decode and its encode run from that list, so the two directions cannot drift apart.
 * On the way out, from() or beforeEditing() fills a row that is then encoded; on the way in, a
 * decoded row passes through toModel() or toLink(). No state is kept between calls.
 */
#include "backend/SupabaseDocumentModels.h"

#include "backend/RowColumns.h"
#include "models/JsonFields.h"
#include "models/Uuid.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;
using JsonFields::field;

namespace {

// Absent bytes and bytes that are not UTF-8 both give nullopt, so a caller cannot tell the two
// apart. Present but empty bytes give a present, empty text. The stateless decoder counts a
// character cut off at the end as an error instead of waiting for more input.
std::optional<QString> utf8Text(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result is assigned to the QString, so hasError() means
    // something only after this line. With auto in place of QString nothing would have been
    // decoded yet.
    QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// ---- links ---------------------------------------------------------------------------------

constexpr JsonFields::List documentBusinessLinkFields{
    field(u"id", &DocumentBusinessLink::id),
    field(u"documentId", &DocumentBusinessLink::documentId),
    field(u"targetType", &DocumentBusinessLink::targetType),
    field(u"targetId", &DocumentBusinessLink::targetId),
    field(u"createdBy", &DocumentBusinessLink::createdBy),
};

DocumentBusinessLink DocumentBusinessLink::decode(JsonReader& in)
{
    return JsonFields::decode<documentBusinessLinkFields>(in);
}

void DocumentBusinessLink::encode(JsonWriter& out) const
{
    JsonFields::encode<documentBusinessLinkFields>(out, *this);
}

// The row is filled by position in the order its members are declared. Several neighbours are
// QUuids, so reordering the struct would swap ids without a compile error. The link carries no
// time of its own, so created_at is the moment of this call.
DBDocumentBusinessLink DBDocumentBusinessLink::from(const DocumentBusinessLink& link,
                                                    const QUuid& userId, const Clock& clock)
{
    return {link.id,       userId,         link.documentId, rawValue(link.targetType),
            link.targetId, link.createdBy, clock.now()};
}

// Looks the text up among the enum's cases: "bank_transaction" gives bankTransaction, while an
// unlisted text gives no link at all. The row's owner and creation time have no place in the link
// and are dropped.
std::optional<DocumentBusinessLink> DBDocumentBusinessLink::toLink() const
{
    const std::optional<DocumentBusinessTarget> target =
        enumFromRaw<DocumentBusinessTarget>(target_type);
    if (!target)
        return std::nullopt;
    return DocumentBusinessLink{id, document_id, *target, target_id, created_by};
}

constexpr JsonFields::List dbDocumentBusinessLinkFields{
    field(u"id", &DBDocumentBusinessLink::id),
    field(u"user_id", &DBDocumentBusinessLink::user_id),
    field(u"document_id", &DBDocumentBusinessLink::document_id),
    field(u"target_type", &DBDocumentBusinessLink::target_type),
    field(u"target_id", &DBDocumentBusinessLink::target_id),
    field(u"created_by", &DBDocumentBusinessLink::created_by),
    field(u"created_at", &DBDocumentBusinessLink::created_at),
};

DBDocumentBusinessLink DBDocumentBusinessLink::decode(JsonReader& in)
{
    return JsonFields::decode<dbDocumentBusinessLinkFields>(in);
}

void DBDocumentBusinessLink::encode(JsonWriter& out) const
{
    JsonFields::encode<dbDocumentBusinessLinkFields>(out, *this);
}

// ---- documents -----------------------------------------------------------------------------

constexpr auto documentColumns = [](auto pair) {
    // One list serves both directions: from() copies model to row and toModel() copies row to
    // model through the same pairs. Only members that need no conversion belong here; type,
    // creation time, the created-by flag and the structured data are handled by hand in both
    // functions.
    pair(&StudioDocument::id, &DBDocument::id);
    pair(&StudioDocument::title, &DBDocument::title);
    pair(&StudioDocument::content, &DBDocument::content);
    pair(&StudioDocument::preview, &DBDocument::preview);
    pair(&StudioDocument::updatedAt, &DBDocument::updated_at);
    pair(&StudioDocument::project, &DBDocument::project);
    pair(&StudioDocument::projectId, &DBDocument::project_id);
    pair(&StudioDocument::clientId, &DBDocument::client_id);
    pair(&StudioDocument::clientName, &DBDocument::client_name);
    pair(&StudioDocument::invoiceId, &DBDocument::invoice_id);
};

// The owner comes from the caller, and deleted_at stays unset, so a row built here never marks a
// document as deleted.
DBDocument DBDocument::from(const StudioDocument& document, const QUuid& userId)
{
    DBDocument row;
    RowColumns::copy(document, row, documentColumns);
    row.user_id = userId;
    row.created_at = document.createdAt;
    row.type = rawValue(document.type);
    row.created_by_wren = document.createdByWren;
    row.structured_data = utf8Text(document.structuredData);
    return row;
}

// The owner and deleted_at do not survive this step. A caller that must treat deleted rows
// differently has to look at the row before converting it.
StudioDocument DBDocument::toModel() const
{
    StudioDocument document;
    RowColumns::copy(*this, document, documentColumns);
    // A row without a creation time takes its last update as the nearest known one, so the model
    // has a date in either case.
    document.createdAt = created_at.value_or(updated_at);
    document.type =
        enumFromRaw<StudioDocument::DocumentType>(type).value_or(StudioDocument::DocumentType::doc);
    document.createdByWren = created_by_wren.value_or(false);
    if (structured_data)
        document.structuredData = structured_data->toUtf8();
    return document;
}

// The keys are the column names. A member missing from this list would be neither read nor
// written, so a new column needs its entry here as well as in the struct.
constexpr JsonFields::List dbDocumentFields{
    field(u"id", &DBDocument::id),
    field(u"user_id", &DBDocument::user_id),
    field(u"title", &DBDocument::title),
    field(u"content", &DBDocument::content),
    field(u"preview", &DBDocument::preview),
    field(u"created_at", &DBDocument::created_at),
    field(u"updated_at", &DBDocument::updated_at),
    field(u"type", &DBDocument::type),
    field(u"project", &DBDocument::project),
    field(u"project_id", &DBDocument::project_id),
    field(u"client_id", &DBDocument::client_id),
    field(u"client_name", &DBDocument::client_name),
    field(u"invoice_id", &DBDocument::invoice_id),
    field(u"created_by_wren", &DBDocument::created_by_wren),
    field(u"structured_data", &DBDocument::structured_data),
    field(u"deleted_at", &DBDocument::deleted_at),
};

DBDocument DBDocument::decode(JsonReader& in)
{
    return JsonFields::decode<dbDocumentFields>(in);
}

void DBDocument::encode(JsonWriter& out) const
{
    JsonFields::encode<dbDocumentFields>(out, *this);
}

// ---- revisions -----------------------------------------------------------------------------

DBDocumentRevision DBDocumentRevision::beforeEditing(const StudioDocument& previous,
                                                     const QUuid& userId, const Clock& clock)
{
    // The snapshot gets a fresh id, and the document's own id goes into document_id, so many
    // revisions can point at one document. Structured data that is not UTF-8 is left absent from
    // the snapshot.
    DBDocumentRevision row;
    row.id = Uuid::random();
    row.user_id = userId;
    row.document_id = previous.id;
    row.title = previous.title;
    row.content = previous.content;
    row.structured_data = utf8Text(previous.structuredData);
    row.client_id = previous.clientId;
    row.project_id = previous.projectId;
    row.change_source = u"user"_s;
    row.change_summary = u"Before editing"_s;
    // The time the snapshot was taken, not the time the previous version was last saved.
    row.created_at = clock.now();
    return row;
}

constexpr JsonFields::List dbDocumentRevisionFields{
    field(u"id", &DBDocumentRevision::id),
    field(u"user_id", &DBDocumentRevision::user_id),
    field(u"document_id", &DBDocumentRevision::document_id),
    field(u"title", &DBDocumentRevision::title),
    field(u"content", &DBDocumentRevision::content),
    field(u"structured_data", &DBDocumentRevision::structured_data),
    field(u"client_id", &DBDocumentRevision::client_id),
    field(u"project_id", &DBDocumentRevision::project_id),
    field(u"change_source", &DBDocumentRevision::change_source),
    field(u"change_summary", &DBDocumentRevision::change_summary),
    field(u"created_at", &DBDocumentRevision::created_at),
};

DBDocumentRevision DBDocumentRevision::decode(JsonReader& in)
{
    return JsonFields::decode<dbDocumentRevisionFields>(in);
}

void DBDocumentRevision::encode(JsonWriter& out) const
{
    JsonFields::encode<dbDocumentRevisionFields>(out, *this);
}

// ---- attachment rows -----------------------------------------------------------------------

constexpr JsonFields::List dbStudioAssetFields{
    field(u"id", &DBStudioAsset::id),
    field(u"user_id", &DBStudioAsset::user_id),
    field(u"document_id", &DBStudioAsset::document_id),
    field(u"storage_path", &DBStudioAsset::storage_path),
    field(u"original_name", &DBStudioAsset::original_name),
    field(u"mime_type", &DBStudioAsset::mime_type),
    field(u"size_bytes", &DBStudioAsset::size_bytes),
    field(u"created_at", &DBStudioAsset::created_at),
};

DBStudioAsset DBStudioAsset::decode(JsonReader& in)
{
    return JsonFields::decode<dbStudioAssetFields>(in);
}

void DBStudioAsset::encode(JsonWriter& out) const
{
    JsonFields::encode<dbStudioAssetFields>(out, *this);
}
