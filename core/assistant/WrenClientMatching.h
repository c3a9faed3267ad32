#pragma once

#include "assistant/WrenAction.h"
#include "models/WorkRecords.h"

#include <QList>
#include <QString>

#include <optional>

class WrenCalendar;

// The runner's supporting rules: which saved client an assistant-made record belongs to, and
// the task to create when a reply promised one but its actions created nothing. Pure functions
// over the records they are given (the stores' lists, in store order).
namespace MacWrenActionRunner {

// The clients an invoice's client text names, by the one rule of names (WrenNameForm::match):
// those whose name is the text, else those whose name is it once accents are off, else those
// whose name holds it as whole words. Never a client whose name is only part of the text.
// Several are the user's to choose from.
QList<Client> clientsNamed(const QString& name, const QList<Client>& clients);
// The one client the text names; nothing when it names none or several.
std::optional<Client> matchingClient(const QString& name, const QList<Client>& clients);

// The longer reading of an invoice command whose client a saved client is named, the longest
// one: "Studio 54 for the logo" is for "Studio 54" when a client has that name. The name is the
// words as the rule of names compares them (in form, else once accents are off both), never a
// part of them; nothing when no longer client is a saved client's name.
std::optional<WrenService::WrenAction::LongerClient>
longestSavedClient(const QList<WrenService::WrenAction::LongerClient>& readings,
                   const QList<Client>& clients);

// The single client whose name occurs as whole words in the user's message, compared in the
// names' form; when no name does, once accents are off the message and the names.
std::optional<Client> explicitlyNamedClient(const QString& message, const QList<Client>& clients);

// A task for a reply that says it was "added to your tasks" when the user's message reads
// "add a task to ..." or "create task for ...", dated to a trailing weekday if it names one; the
// word that led to the weekday ("on", "by", "this", ...) goes with it.
std::optional<WrenService::WrenAction>
fallbackTaskAction(const QString& sourceText, const QString& reply, const WrenCalendar& calendar);

// The start of the next day after today with that weekday (a full name of the calendar's
// locale, any case): one to seven days ahead.
std::optional<Date> nextWeekday(const QString& name, const WrenCalendar& calendar);

} // namespace MacWrenActionRunner
