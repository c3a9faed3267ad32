#include "DownloadConditions.h"

#include "HttpMessage.h"

#include <QList>

#include <algorithm>

namespace DownloadConditions {

namespace {

struct EntityTag
{
    bool weak = false;
    QByteArray opaque; // with its quotes
};

// A list of entity tags ("\"a\", W/\"b\""), or nullopt for "*". Members that are not entity
// tags are skipped, so they match nothing.
std::optional<QList<EntityTag>> entityTags(const QByteArray& field)
{
    if (field.trimmed() == "*")
        return std::nullopt;
    QList<EntityTag> tags;
    qsizetype at = 0;
    while (at < field.size()) {
        const char c = field.at(at);
        if (c == ' ' || c == '\t' || c == ',') {
            ++at;
            continue;
        }
        EntityTag tag;
        if (field.mid(at, 2) == "W/") {
            tag.weak = true;
            at += 2;
        }
        const qsizetype close =
            at < field.size() && field.at(at) == '"' ? field.indexOf('"', at + 1) : -1;
        if (close < 0) { // not a tag: skip to the next member
            const qsizetype comma = field.indexOf(',', at);
            at = comma < 0 ? field.size() : comma + 1;
            continue;
        }
        tag.opaque = field.mid(at, close - at + 1);
        tags << tag;
        at = close + 1;
    }
    return tags;
}

// Every line of a list header, as one list; nullopt when the request has none.
std::optional<QByteArray> listField(const HttpRequest& request, QByteArrayView name)
{
    const QList<QByteArray> lines = request.headerValues(name);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(',');
}

bool anyMatches(const QList<EntityTag>& tags, const QByteArray& etag, bool weakComparison)
{
    return std::any_of(tags.begin(), tags.end(), [&](const EntityTag& tag) {
        return tag.opaque == etag && (weakComparison || !tag.weak);
    });
}

bool parseNumber(const QByteArray& text, qint64* out)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *out = text.toLongLong();
    return true;
}

} // namespace

std::optional<std::pair<qint64, qint64>> byteRange(const QByteArray& header, qint64 size)
{
    QByteArray ranges = header.trimmed();
    if (!ranges.startsWith("bytes="))
        return std::nullopt;
    ranges = ranges.mid(6).trimmed();
    const qsizetype dash = ranges.indexOf('-');
    if (dash < 0 || ranges.contains(','))
        return std::nullopt; // several ranges: the whole object is a valid answer
    const QByteArray first = ranges.left(dash).trimmed();
    const QByteArray last = ranges.mid(dash + 1).trimmed();
    qint64 a = 0;
    qint64 b = size - 1;
    if (first.isEmpty()) {
        qint64 suffix = 0;
        if (!parseNumber(last, &suffix))
            return std::nullopt;
        if (suffix == 0 || size == 0)
            return std::pair<qint64, qint64>{-1, -1};
        a = std::max<qint64>(0, size - suffix);
    } else {
        if (!parseNumber(first, &a) || (!last.isEmpty() && !parseNumber(last, &b)))
            return std::nullopt;
        if (!last.isEmpty() && b < a)
            return std::nullopt; // not a valid range: ignored, as HTTP says
        if (a >= size)
            return std::pair<qint64, qint64>{-1, -1};
        b = std::min(b, size - 1);
    }
    return std::pair<qint64, qint64>{a, b};
}

Verdict preconditions(const HttpRequest& request, const QByteArray& etag)
{
    if (const auto ifMatch = listField(request, "if-match")) {
        const auto tags = entityTags(*ifMatch);
        if (tags && !anyMatches(*tags, etag, false))
            return Verdict::PreconditionFailed;
    }
    if (const auto ifNoneMatch = listField(request, "if-none-match")) {
        const auto tags = entityTags(*ifNoneMatch);
        if (!tags || anyMatches(*tags, etag, true))
            return Verdict::NotModified;
    }
    return Verdict::Send;
}

bool rangeApplies(const HttpRequest& request, const QByteArray& etag,
                  const QByteArray& lastModified, bool replaced)
{
    const QList<QByteArray> validators = request.headerValues("if-range");
    if (validators.isEmpty())
        return true;
    // The field holds one validator: a second field makes it a list, which names no version.
    if (validators.size() > 1)
        return false;
    const QByteArray validator = request.header("if-range").trimmed();
    // One strong tag and nothing else; a weak tag, or anything around the tag, is no validator
    // to resume on, and the whole object goes.
    if (validator.startsWith('"') || validator.startsWith("W/"))
        return validator == etag;
    return !replaced && !lastModified.isEmpty() && validator == lastModified;
}

} // namespace DownloadConditions
