#include "models/ConversationRecords.h"

#include "models/Clock.h"
#include "models/JsonCoding.h"
#include "models/Uuid.h"

#include <utility>

using namespace Qt::StringLiterals;

// ---- WrenMemoryMessage --------------------------------------------------------------------

WrenMemoryMessage WrenMemoryMessage::fromChatMessage(const ChatMessage& message, const Clock& clock)
{
    return WrenMemoryMessage{Uuid::random(), message.content, message.isUser, clock.now(),
                             message.artifact};
}

ChatMessage WrenMemoryMessage::toChatMessage(const Clock& clock) const
{
    return ChatMessage::make(content, isUser, clock, artifact);
}

WrenMemoryMessage WrenMemoryMessage::decode(JsonReader& in)
{
    WrenMemoryMessage m;
    m.id = in.uuid(u"id");
    m.content = in.string(u"content");
    m.isUser = in.boolean(u"isUser");
    m.timestamp = in.date(u"timestamp");
    m.artifact = in.optionalObject<WrenMessageArtifact>(u"artifact");
    return m;
}

void WrenMemoryMessage::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"content", content);
    out.setBoolean(u"isUser", isUser);
    out.setDate(u"timestamp", timestamp);
    out.setObject(u"artifact", artifact);
}

// ---- WrenConversation ---------------------------------------------------------------------

WrenConversation WrenConversation::decode(JsonReader& in)
{
    WrenConversation c;
    c.id = in.uuid(u"id");
    c.summary = in.string(u"summary");
    c.messages = in.array<WrenMemoryMessage>(u"messages");
    c.timestamp = in.date(u"timestamp");
    c.createdAt = in.date(u"createdAt");
    c.updatedAt = in.date(u"updatedAt");
    return c;
}

void WrenConversation::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"summary", summary);
    out.setArray(u"messages", messages);
    out.setDate(u"timestamp", timestamp);
    out.setDate(u"createdAt", createdAt);
    out.setDate(u"updatedAt", updatedAt);
}

// ---- DBWrenConversation -------------------------------------------------------------------

namespace {

DBWrenConversation rowFor(const WrenConversation& conversation, const QUuid& userId,
                          QString messagesJson)
{
    return DBWrenConversation{conversation.id,        userId,
                              conversation.summary,   std::move(messagesJson),
                              conversation.timestamp, conversation.createdAt,
                              conversation.updatedAt, std::nullopt};
}

} // namespace

Result<DBWrenConversation>
DBWrenConversation::tryFromConversation(const WrenConversation& conversation, const QUuid& userId)
{
    // The text holds the messages exactly as the memory file does: numbers for dates.
    Result<QByteArray> text =
        Json::encodeArrayText(conversation.messages, DateForm::referenceSeconds);
    if (!text)
        return text.error();
    return rowFor(conversation, userId, QString::fromUtf8(text.value()));
}

DBWrenConversation DBWrenConversation::fromConversation(const WrenConversation& conversation,
                                                        const QUuid& userId)
{
    Result<DBWrenConversation> row = tryFromConversation(conversation, userId);
    if (row)
        return std::move(row).value();
    return rowFor(conversation, userId, u"[]"_s);
}

WrenConversation DBWrenConversation::toConversation() const
{
    Result<QList<WrenMemoryMessage>> messages =
        Json::decodeArray<WrenMemoryMessage>(messages_json.toUtf8(), DateForm::referenceSeconds);
    return WrenConversation{
        id,        summary,    messages ? std::move(messages).value() : QList<WrenMemoryMessage>{},
        timestamp, created_at, updated_at};
}

DBWrenConversation DBWrenConversation::decode(JsonReader& in)
{
    DBWrenConversation r;
    r.id = in.uuid(u"id");
    r.user_id = in.uuid(u"user_id");
    r.summary = in.string(u"summary");
    r.messages_json = in.string(u"messages_json");
    r.timestamp = in.date(u"timestamp");
    r.created_at = in.date(u"created_at");
    r.updated_at = in.date(u"updated_at");
    r.deleted_at = in.optionalDate(u"deleted_at");
    return r;
}

void DBWrenConversation::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"user_id", user_id);
    out.setString(u"summary", summary);
    out.setString(u"messages_json", messages_json);
    out.setDate(u"timestamp", timestamp);
    out.setDate(u"created_at", created_at);
    out.setDate(u"updated_at", updated_at);
    out.setDate(u"deleted_at", deleted_at);
}
