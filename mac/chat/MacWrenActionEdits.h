#pragma once

#include "assistant/TextFolding.h"
#include "chat/MacWrenActionRunner.h"
#include "names/WrenNameForm.h"

#include <optional>

// The runner's own pieces, shared by its two sources.
namespace MacWrenActionRunner {

// A document's preview: its first graphemes.
constexpr qsizetype previewLength = 120;

// The actions that change records without a result card.
ActionResult executeEdit(const WrenService::WrenAction& action, const Stores& stores, Plan& plan,
                         const WrenCalendar& calendar);

inline QString trimmed(const QString& text)
{
    return TextFolding::trimWhitespaceAndNewlines(text);
}

// A text with nothing in its name form (blanks, zero-width and other invisible characters) is
// blank: no name, and no search text, so a reply cannot reach every record at once.
inline bool isBlank(const QString& text)
{
    return WrenNameForm::isBlank(text);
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

// The record with this id as a store holds it now.
template <typename T>
std::optional<T> liveRecord(const QList<T>& records, const QUuid& id)
{
    return firstMatch(records, [&id](const T& record) { return record.id == id; });
}

} // namespace MacWrenActionRunner
