#pragma once

#include <QString>

#include <optional>

// What "wren--chat" answers when no language model is configured: the common commands read
// from the user's last message and answered with the action tags the app runs, as the model
// would write them. Dates, times and terms go on as the user wrote them; the app reads them.
// A command that changes or deletes a record acts on one named as its kind ("delete the task …",
// "mark invoice #12 paid"), or else on a task of the very name its words give ("delete the New
// Year plan", "mark Call Acme as done"); an event is no task to delete, and a count or a time is
// no task's title. The tag carries the user's words, and the app, which holds every record,
// decides by the one rule of names which record they mean, or asks, or says it found none. Words
// that may only describe a record ("the new task", "the 3rd task") carry a note: they name a
// record only as its exact name. Commands joined by "and", "then" or a comma are read one by
// one, in order; one this reader cannot carry out goes on as a tag the app does not know, so the
// app does nothing for it and says so. A date or time the app could not read changes nothing,
// and the reply says so. A fallback, kept small and table-driven: anything it does not recognise
// gets fallbackReply().
namespace WrenOfflineCommands {

// The reply for a message that is one of the common commands, or nullopt.
std::optional<QString> reply(const QString& userText);

// The one reply for everything else: what works without a model, for the user.
QString fallbackReply();

// How to connect a model, for whoever runs the server: its log, not the chat.
QString setupNote();

} // namespace WrenOfflineCommands
