#pragma once

#include <QString>

#include <optional>

// What "wren--chat" answers when no language model is configured: the common commands read
// from the user's last message and answered with the action tags the app runs, as the model
// would write them. Dates, times and terms go on as the user wrote them; the app reads them.
// A command that changes or deletes a record acts only on one named as its kind ("delete the
// task …", "mark invoice #12 paid") whose name picks out exactly one of the caller's records;
// the tag then carries the user's words, which the app reads by the same rule of names. A date or
// time the app could not read changes nothing, and the reply says so. A fallback, kept small and
// table-driven: anything it does not recognise gets fallbackReply().
namespace WrenOfflineRecords {
class Source;
}

namespace WrenOfflineCommands {

// The reply for a message that is one of the common commands, or nullopt. The records a command
// acts on are looked up in `records`.
std::optional<QString> reply(const QString& userText, const WrenOfflineRecords::Source& records);

// The one reply for everything else: what works without a model, for the user.
QString fallbackReply();

// How to connect a model, for whoever runs the server: its log, not the chat.
QString setupNote();

} // namespace WrenOfflineCommands
