#pragma once

#include <QByteArray>

#include <optional>
#include <utility>

struct HttpRequest;

// What a download's Range and conditional headers ask of an object as it is now.
namespace DownloadConditions {

// One byte range of a `size`-byte object from "bytes=a-b", "bytes=a-" or "bytes=-n": nullopt
// to send it whole (no header, a form we do not serve), {-1, -1} when it cannot be satisfied.
std::optional<std::pair<qint64, qint64>> byteRange(const QByteArray& header, qint64 size);

enum class Verdict
{
    Send,
    NotModified,       // 304: the client holds these bytes already
    PreconditionFailed // 412: the client asked for bytes the object no longer holds
};

// If-Match (strong comparison), then If-None-Match (weak), against the object's quoted ETag.
Verdict preconditions(const HttpRequest& request, const QByteArray& etag);

// Whether a Range still applies: no If-Range, or one that names the object as it is now, by
// its ETag (strong comparison) or by the date it was last modified. A date is weak where the
// object may have changed twice within its second, so it counts only for an object that was
// never replaced (`replaced` false).
bool rangeApplies(const HttpRequest& request, const QByteArray& etag,
                  const QByteArray& lastModified, bool replaced);

} // namespace DownloadConditions
