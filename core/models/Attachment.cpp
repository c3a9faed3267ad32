#include "models/Attachment.h"

#include "models/JsonCoding.h"

#include <QDir>
#include <QStandardPaths>

std::optional<QString> Attachment::fullURL() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return std::nullopt;
    const QString base = QDir::cleanPath(documents);
    const QString path = QDir::cleanPath(base + u'/' + localPath);
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return std::nullopt;
    return path;
}

Attachment Attachment::decode(JsonReader& in)
{
    Attachment a;
    a.id = in.uuid(u"id");
    a.filename = in.string(u"filename");
    a.type = in.enumeration<AttachmentType>(u"type");
    a.localPath = in.string(u"localPath");
    a.createdAt = in.date(u"createdAt");
    a.fileSize = in.optionalInteger(u"fileSize");
    a.duration = in.optionalNumber(u"duration");
    a.remotePath = in.optionalString(u"remotePath");
    a.mimeType = in.optionalString(u"mimeType");
    return a;
}

void Attachment::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"filename", filename);
    out.setEnumeration(u"type", type);
    out.setString(u"localPath", localPath);
    out.setDate(u"createdAt", createdAt);
    out.setInteger(u"fileSize", fileSize);
    out.setNumber(u"duration", duration);
    out.setString(u"remotePath", remotePath);
    out.setString(u"mimeType", mimeType);
}
