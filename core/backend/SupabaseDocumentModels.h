#pragma once

// Table rows of the Studio documents: documents, their revisions, attachment rows and
// business links; wire dates, absent optional columns left out.

#include "models/Clock.h"
#include "models/EnumTable.h"
#include "models/StudioDocument.h"

#include <array>

// The kind of record a document can be linked to.
enum class DocumentBusinessTarget
{
    task,
    invoice,
    expense,
    bankTransaction,
};

template <>
struct EnumTraits<DocumentBusinessTarget>
{
    using E = DocumentBusinessTarget;
    static constexpr std::array<EnumCase<E>, 4> cases{{
        {E::task, u"task"},
        {E::invoice, u"invoice"},
        {E::expense, u"expense"},
        {E::bankTransaction, u"bank_transaction"},
    }};
};

// The application's own form of a link, kept by the document store in its file.
struct DocumentBusinessLink
{
    QUuid id;
    QUuid documentId;
    DocumentBusinessTarget targetType = DocumentBusinessTarget::task;
    QUuid targetId;
    QString createdBy;

    friend bool operator==(const DocumentBusinessLink&, const DocumentBusinessLink&) = default;

    static DocumentBusinessLink decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

struct DBDocument
{
    QUuid id;
    QUuid user_id;
    QString title;
    QString content;
    QString preview;
    std::optional<Date> created_at;
    Date updated_at;
    QString type;
    std::optional<QString> project;
    std::optional<QUuid> project_id;
    std::optional<QUuid> client_id;
    std::optional<QString> client_name;
    std::optional<QUuid> invoice_id;
    std::optional<bool> created_by_wren;
    // The block document's JSON as text; absent when the bytes are not UTF-8.
    std::optional<QString> structured_data;
    std::optional<Date> deleted_at;

    // Attachments are not part of the row.
    static DBDocument from(const StudioDocument& document, const QUuid& userId);
    // Unknown type texts give Doc; attachments come from the asset rows.
    StudioDocument toModel() const;

    static DBDocument decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// The snapshot of a document as it was before an edit; only ever inserted.
struct DBDocumentRevision
{
    QUuid id;
    QUuid user_id;
    QUuid document_id;
    QString title;
    QString content;
    std::optional<QString> structured_data;
    std::optional<QUuid> client_id;
    std::optional<QUuid> project_id;
    QString change_source;
    std::optional<QString> change_summary;
    Date created_at;

    // The row recorded with a remote update, from the version before the edit.
    static DBDocumentRevision beforeEditing(const StudioDocument& previous, const QUuid& userId,
                                            const Clock& clock = Clock::system());

    static DBDocumentRevision decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// One attachment file of a document, stored in the bucket studio-files.
struct DBStudioAsset
{
    QUuid id;
    QUuid user_id;
    QUuid document_id;
    QString storage_path;
    QString original_name;
    QString mime_type;
    qint64 size_bytes = 0;
    std::optional<Date> created_at;

    static DBStudioAsset decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

struct DBDocumentBusinessLink
{
    QUuid id;
    QUuid user_id;
    QUuid document_id;
    QString target_type;
    QUuid target_id;
    QString created_by;
    std::optional<Date> created_at;

    static DBDocumentBusinessLink from(const DocumentBusinessLink& link, const QUuid& userId,
                                       const Clock& clock = Clock::system());
    // No link for a target kind this application does not know.
    std::optional<DocumentBusinessLink> toLink() const;

    static DBDocumentBusinessLink decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};
