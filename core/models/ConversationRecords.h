#pragma once

#include "models/AssistantRecords.h"
#include "models/Date.h"
#include "models/Result.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class Clock;
class JsonReader;
class JsonWriter;

// One message of a remembered conversation, as the memory file and the rows' messages_json
// hold it. Dates are always the local number form, also inside a backend row.
struct WrenMemoryMessage
{
    QUuid id;
    QString content;
    bool isUser = false;
    Date timestamp; // when the conversation was saved, not when the message was sent
    std::optional<WrenMessageArtifact> artifact;

    // Remembering keeps content, sender and artifact; the id is fresh and the time is now.
    static WrenMemoryMessage fromChatMessage(const ChatMessage& message, const Clock& clock);
    // Reopening makes a new chat message (fresh id, time now) with the stored content,
    // sender and artifact.
    ChatMessage toChatMessage(const Clock& clock) const;

    static WrenMemoryMessage decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// One remembered conversation of the assistant.
struct WrenConversation
{
    QUuid id;
    QString summary;
    QList<WrenMemoryMessage> messages;
    Date timestamp;
    Date createdAt;
    Date updatedAt;

    static WrenConversation decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// A row of wren_conversations. Coded with DateForm::wireText like every backend row; the
// messages inside messages_json keep the local number dates.
struct DBWrenConversation
{
    QUuid id;
    QUuid user_id;
    QString summary;
    QString messages_json;
    Date timestamp;
    Date created_at;
    Date updated_at;
    std::optional<Date> deleted_at;

    // The row for a conversation and its owner; never fails. Messages that cannot be encoded
    // (a number that is not finite) give "[]".
    static DBWrenConversation fromConversation(const WrenConversation& conversation,
                                               const QUuid& userId);
    // As fromConversation(), but fails when the messages cannot be encoded. Use this for a
    // row that is sent, so that an upsert never replaces the stored messages with "[]".
    static Result<DBWrenConversation> tryFromConversation(const WrenConversation& conversation,
                                                          const QUuid& userId);

    // The conversation the row carries; messages_json that is not a JSON array of messages
    // gives no messages. user_id and deleted_at are not carried.
    WrenConversation toConversation() const;

    static DBWrenConversation decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};
