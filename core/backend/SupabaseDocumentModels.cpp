#include "backend/SupabaseDocumentModels.h"

#include "models/JsonCoding.h"
#include "models/Uuid.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> utf8Text(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// ---- links ---------------------------------------------------------------------------------

DocumentBusinessLink DocumentBusinessLink::decode(JsonReader& in)
{
    DocumentBusinessLink link;
    link.id = in.uuid(u"id");
    link.documentId = in.uuid(u"documentId");
    link.targetType = in.enumeration<DocumentBusinessTarget>(u"targetType");
    link.targetId = in.uuid(u"targetId");
    link.createdBy = in.string(u"createdBy");
    return link;
}

void DocumentBusinessLink::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"documentId", documentId);
    out.setEnumeration(u"targetType", targetType);
    out.setUuid(u"targetId", targetId);
    out.setString(u"createdBy", createdBy);
}

DBDocumentBusinessLink DBDocumentBusinessLink::from(const DocumentBusinessLink& link,
                                                    const QUuid& userId, const Clock& clock)
{
    return {link.id,       userId,         link.documentId, rawValue(link.targetType),
            link.targetId, link.createdBy, clock.now()};
}

std::optional<DocumentBusinessLink> DBDocumentBusinessLink::toLink() const
{
    const std::optional<DocumentBusinessTarget> target =
        enumFromRaw<DocumentBusinessTarget>(target_type);
    if (!target)
        return std::nullopt;
    return DocumentBusinessLink{id, document_id, *target, target_id, created_by};
}

DBDocumentBusinessLink DBDocumentBusinessLink::decode(JsonReader& in)
{
    DBDocumentBusinessLink row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.document_id = in.uuid(u"document_id");
    row.target_type = in.string(u"target_type");
    row.target_id = in.uuid(u"target_id");
    row.created_by = in.string(u"created_by");
    row.created_at = in.optionalDate(u"created_at");
    return row;
}

void DBDocumentBusinessLink::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setUuid(u"document_id", document_id);
    out.setString(u"target_type", target_type);
    out.setUuid(u"target_id", target_id);
    out.setString(u"created_by", created_by);
    out.setDate(u"created_at", created_at);
}

// ---- documents -----------------------------------------------------------------------------

DBDocument DBDocument::from(const StudioDocument& document, const QUuid& userId)
{
    DBDocument row;
    row.id = document.id;
    row.user_id = userId;
    row.title = document.title;
    row.content = document.content;
    row.preview = document.preview;
    row.created_at = document.createdAt;
    row.updated_at = document.updatedAt;
    row.type = rawValue(document.type);
    row.project = document.project;
    row.project_id = document.projectId;
    row.client_id = document.clientId;
    row.client_name = document.clientName;
    row.invoice_id = document.invoiceId;
    row.created_by_wren = document.createdByWren;
    row.structured_data = utf8Text(document.structuredData);
    return row;
}

StudioDocument DBDocument::toModel() const
{
    StudioDocument document;
    document.id = id;
    document.title = title;
    document.content = content;
    document.preview = preview;
    document.createdAt = created_at.value_or(updated_at);
    document.updatedAt = updated_at;
    document.type =
        enumFromRaw<StudioDocument::DocumentType>(type).value_or(StudioDocument::DocumentType::doc);
    document.project = project;
    document.projectId = project_id;
    document.clientId = client_id;
    document.clientName = client_name;
    document.invoiceId = invoice_id;
    document.createdByWren = created_by_wren.value_or(false);
    if (structured_data)
        document.structuredData = structured_data->toUtf8();
    return document;
}

DBDocument DBDocument::decode(JsonReader& in)
{
    DBDocument row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.title = in.string(u"title");
    row.content = in.string(u"content");
    row.preview = in.string(u"preview");
    row.created_at = in.optionalDate(u"created_at");
    row.updated_at = in.date(u"updated_at");
    row.type = in.string(u"type");
    row.project = in.optionalString(u"project");
    row.project_id = in.optionalUuid(u"project_id");
    row.client_id = in.optionalUuid(u"client_id");
    row.client_name = in.optionalString(u"client_name");
    row.invoice_id = in.optionalUuid(u"invoice_id");
    row.created_by_wren = in.optionalBoolean(u"created_by_wren");
    row.structured_data = in.optionalString(u"structured_data");
    row.deleted_at = in.optionalDate(u"deleted_at");
    return row;
}

void DBDocument::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setString(u"title", title);
    out.setString(u"content", content);
    out.setString(u"preview", preview);
    out.setDate(u"created_at", created_at);
    out.setDate(u"updated_at", updated_at);
    out.setString(u"type", type);
    out.setString(u"project", project);
    out.setUuid(u"project_id", project_id);
    out.setUuid(u"client_id", client_id);
    out.setString(u"client_name", client_name);
    out.setUuid(u"invoice_id", invoice_id);
    out.setBoolean(u"created_by_wren", created_by_wren);
    out.setString(u"structured_data", structured_data);
    out.setDate(u"deleted_at", deleted_at);
}

// ---- revisions -----------------------------------------------------------------------------

DBDocumentRevision DBDocumentRevision::beforeEditing(const StudioDocument& previous,
                                                     const QUuid& userId, const Clock& clock)
{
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
    row.created_at = clock.now();
    return row;
}

DBDocumentRevision DBDocumentRevision::decode(JsonReader& in)
{
    DBDocumentRevision row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.document_id = in.uuid(u"document_id");
    row.title = in.string(u"title");
    row.content = in.string(u"content");
    row.structured_data = in.optionalString(u"structured_data");
    row.client_id = in.optionalUuid(u"client_id");
    row.project_id = in.optionalUuid(u"project_id");
    row.change_source = in.string(u"change_source");
    row.change_summary = in.optionalString(u"change_summary");
    row.created_at = in.date(u"created_at");
    return row;
}

void DBDocumentRevision::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setUuid(u"document_id", document_id);
    out.setString(u"title", title);
    out.setString(u"content", content);
    out.setString(u"structured_data", structured_data);
    out.setUuid(u"client_id", client_id);
    out.setUuid(u"project_id", project_id);
    out.setString(u"change_source", change_source);
    out.setString(u"change_summary", change_summary);
    out.setDate(u"created_at", created_at);
}

// ---- attachment rows -----------------------------------------------------------------------

DBStudioAsset DBStudioAsset::decode(JsonReader& in)
{
    DBStudioAsset row;
    row.id = in.uuid(u"id");
    row.user_id = in.uuid(u"user_id");
    row.document_id = in.uuid(u"document_id");
    row.storage_path = in.string(u"storage_path");
    row.original_name = in.string(u"original_name");
    row.mime_type = in.string(u"mime_type");
    row.size_bytes = in.integer(u"size_bytes");
    row.created_at = in.optionalDate(u"created_at");
    return row;
}

void DBStudioAsset::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setUuid(u"document_id", document_id);
    out.setString(u"storage_path", storage_path);
    out.setString(u"original_name", original_name);
    out.setString(u"mime_type", mime_type);
    out.setInteger(u"size_bytes", size_bytes);
    out.setDate(u"created_at", created_at);
}
