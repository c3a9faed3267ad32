#pragma once

#include "models/StudioDocument.h"

#include <QList>

#include <optional>

// Housekeeping of the local file area: the room left on the Documents volume, and removing
// attachment files that no document refers to.
class StorageManager final
{
public:
    StorageManager() = delete;

    // Room a guarded save keeps free beyond its own size.
    static constexpr qint64 saveHeadroom = 100'000'000;

    // Bytes available on the volume of the Documents folder, or none.
    static std::optional<qint64> availableDiskSpace();
    // The guard of a store save: false when the encoded bytes plus the headroom do not fit;
    // true when the room is unknown.
    static bool fits(qint64 encodedBytes, std::optional<qint64> available);

    // Removes every entry of the Attachments folder that no given document's attachment names
    // by its localPath (exact text), and gives how many it removed or tried to. No list (the
    // documents did not load) removes nothing: files are never judged against a list that
    // may be incomplete. Links are removed themselves, never followed.
    static int cleanOrphanedAttachments(const std::optional<QList<StudioDocument>>& documents);
};
