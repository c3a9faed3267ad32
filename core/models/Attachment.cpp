/*
 * Turns an attachment's stored relative path into an absolute one inside the Documents folder, and
 * codes the record as JSON through one field list for both directions.
 */
#include "models/Attachment.h"

#include "models/JsonFields.h"

#include <QDir>
#include <QStandardPaths>

using JsonFields::field;

std::optional<QString> Attachment::fullURL() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return std::nullopt;
    const QString base = QDir::cleanPath(documents);
    const QString path = QDir::cleanPath(base + u'/' + localPath);
    // The closing slash keeps sibling folders out: with the base /home/u/Documents,
    // "../Documents2/a.pdf" begins with the base but not with the prefix. A base of "/" already
    // ends in one.
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    // An empty localPath or "." leads to the folder itself, which gives no value.
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return std::nullopt;
    return path;
}

constexpr JsonFields::List attachmentFields{
    field(u"id", &Attachment::id),
    field(u"filename", &Attachment::filename),
    field(u"type", &Attachment::type),
    field(u"localPath", &Attachment::localPath),
    field(u"createdAt", &Attachment::createdAt),
    field(u"fileSize", &Attachment::fileSize),
    field(u"duration", &Attachment::duration),
    field(u"remotePath", &Attachment::remotePath),
    field(u"mimeType", &Attachment::mimeType),
};

Attachment Attachment::decode(JsonReader& in)
{
    return JsonFields::decode<attachmentFields>(in);
}

void Attachment::encode(JsonWriter& out) const
{
    JsonFields::encode<attachmentFields>(out, *this);
}
