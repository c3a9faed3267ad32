#pragma once

#include "models/Date.h"
#include "models/EnumTable.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>

class JsonReader;
class JsonWriter;

// A file attached to a Studio document. The local copy lies under the user's Documents
// folder; `remotePath` names the uploaded object once there is one.
struct Attachment
{
    enum class AttachmentType
    {
        image,
        audio,
        voiceNote,
        pdf,
        other,
    };

    QUuid id;
    QString filename;
    AttachmentType type = AttachmentType::other;
    QString localPath; // relative to the Documents folder
    Date createdAt;
    std::optional<qint64> fileSize;
    std::optional<double> duration;
    std::optional<QString> remotePath;
    std::optional<QString> mimeType;

    // The absolute path of the local copy: the Documents folder joined with `localPath`.
    // No value when the system reports no Documents folder, or when `localPath` would lead
    // outside it (".." components), so a stored or synced record cannot point at other files.
    // Whether the file exists is not checked.
    std::optional<QString> fullURL() const;

    static Attachment decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

template <>
struct EnumTraits<Attachment::AttachmentType>
{
    using E = Attachment::AttachmentType;
    static constexpr std::array<EnumCase<E>, 5> cases{{
        {E::image, u"image"},
        {E::audio, u"audio"},
        {E::voiceNote, u"voiceNote"},
        {E::pdf, u"pdf"},
        {E::other, u"other"},
    }};
};
