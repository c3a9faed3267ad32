#pragma once

#include "assistant/TextFolding.h"
#include "chat/MacWrenActionRunner.h"

#include <optional>

// The runner's own pieces, shared by its two sources.
namespace MacWrenActionRunner {

// A document's preview: its first graphemes.
constexpr qsizetype previewLength = 120;

// The actions that change records without a result card.
ActionResult executeEdit(const WrenService::WrenAction& action, const Stores& stores,
                         const WrenCalendar& calendar);

inline QString trimmed(const QString& text)
{
    return TextFolding::trimWhitespaceAndNewlines(text);
}

// A search text that is blank matches nothing, so a reply cannot reach every record at once.
inline bool isBlank(const QString& text)
{
    return trimmed(text).isEmpty();
}

template <typename T, typename Predicate>
std::optional<T> firstMatch(const QList<T>& records, Predicate&& matches)
{
    for (const T& record : records) {
        if (matches(record))
            return record;
    }
    return std::nullopt;
}

// The stored copy of a record just added (the store may have changed it), else the record
// as built.
template <typename T>
T storedCopy(const QList<T>& records, const T& built)
{
    return firstMatch(records, [&built](const T& record) { return record.id == built.id; })
        .value_or(built);
}

} // namespace MacWrenActionRunner
