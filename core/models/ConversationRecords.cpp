/*
 * Converts the assistant's conversations between three shapes: chat messages on screen, remembered
 * messages and backend rows. A chat message becomes a WrenMemoryMessage, a WrenConversation holds
 * a list of these, and a DBWrenConversation carries that list as JSON text in a single field. The
 * way back runs through toConversation() and toChatMessage(). Each record has one field list that
 * its decode() and encode() share, so the keys agree.
 */
#include "models/ConversationRecords.h"

#include "models/Clock.h"
#include "models/JsonFields.h"
#include "models/Uuid.h"

#include <utility>

using namespace Qt::StringLiterals;
using JsonFields::field;

// ---- WrenMemoryMessage --------------------------------------------------------------------

WrenMemoryMessage WrenMemoryMessage::fromChatMessage(const ChatMessage& message, const Clock& clock)
{
    // The image, attachment name, suggestion and account are left behind. An account's words
    // survive as the plain end of content.
    return WrenMemoryMessage{Uuid::random(), message.content, message.isUser, clock.now(),
                             message.artifact};
}

ChatMessage WrenMemoryMessage::toChatMessage(const Clock& clock) const
{
    // The new message has an empty account, so its withoutAccount() gives the whole content,
    // including any account text that was remembered with it.
    return ChatMessage::make(content, isUser, clock, artifact);
}

constexpr JsonFields::List wrenMemoryMessageFields{
    field(u"id", &WrenMemoryMessage::id),
    field(u"content", &WrenMemoryMessage::content),
    field(u"isUser", &WrenMemoryMessage::isUser),
    field(u"timestamp", &WrenMemoryMessage::timestamp),
    field(u"artifact", &WrenMemoryMessage::artifact),
};

WrenMemoryMessage WrenMemoryMessage::decode(JsonReader& in)
{
    return JsonFields::decode<wrenMemoryMessageFields>(in);
}

void WrenMemoryMessage::encode(JsonWriter& out) const
{
    JsonFields::encode<wrenMemoryMessageFields>(out, *this);
}

// ---- WrenConversation ---------------------------------------------------------------------

constexpr JsonFields::List wrenConversationFields{
    field(u"id", &WrenConversation::id),
    field(u"summary", &WrenConversation::summary),
    field(u"messages", &WrenConversation::messages),
    field(u"timestamp", &WrenConversation::timestamp),
    field(u"createdAt", &WrenConversation::createdAt),
    field(u"updatedAt", &WrenConversation::updatedAt),
};

WrenConversation WrenConversation::decode(JsonReader& in)
{
    return JsonFields::decode<wrenConversationFields>(in);
}

void WrenConversation::encode(JsonWriter& out) const
{
    JsonFields::encode<wrenConversationFields>(out, *this);
}

// ---- DBWrenConversation -------------------------------------------------------------------

namespace {

// Both ways of making a row end here, so they can differ in messages_json alone. The row is built
// as not deleted: deleted_at has no value.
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
    // The error goes back before a row exists, so a caller cannot mistake a failed encoding for a
    // conversation without messages.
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
    // The summary, ids and dates are still the conversation's own; the messages alone are given
    // up.
    return rowFor(conversation, userId, u"[]"_s);
}

WrenConversation DBWrenConversation::toConversation() const
{
    // The date form must stay the one tryFromConversation() writes with, whatever form the row
    // around the text is coded in. Changing one side alone would leave stored messages unreadable
    // or misdated.
    Result<QList<WrenMemoryMessage>> messages =
        Json::decodeArray<WrenMemoryMessage>(messages_json.toUtf8(), DateForm::referenceSeconds);
    return WrenConversation{
        id,        summary,    messages ? std::move(messages).value() : QList<WrenMemoryMessage>{},
        timestamp, created_at, updated_at};
}

// messages_json is coded as one string, so the date form used for the row's own dates does not
// reach the dates inside it.
constexpr JsonFields::List dbWrenConversationFields{
    field(u"id", &DBWrenConversation::id),
    field(u"user_id", &DBWrenConversation::user_id),
    field(u"summary", &DBWrenConversation::summary),
    field(u"messages_json", &DBWrenConversation::messages_json),
    field(u"timestamp", &DBWrenConversation::timestamp),
    field(u"created_at", &DBWrenConversation::created_at),
    field(u"updated_at", &DBWrenConversation::updated_at),
    field(u"deleted_at", &DBWrenConversation::deleted_at),
};

DBWrenConversation DBWrenConversation::decode(JsonReader& in)
{
    return JsonFields::decode<dbWrenConversationFields>(in);
}

void DBWrenConversation::encode(JsonWriter& out) const
{
    JsonFields::encode<dbWrenConversationFields>(out, *this);
}
