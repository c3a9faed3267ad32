#pragma once

#include "models/Date.h"
#include "models/EnumTable.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>

class Clock;
class JsonReader;
class JsonWriter;

// What an assistant action created (an invoice, a document or a task), shown as a result
// card beside Wren's reply. `id` is the created record's id as upper-case UUID text.
struct WrenMessageArtifact
{
    enum class Kind
    {
        invoice,
        document,
        task,
    };

    Kind kind = Kind::invoice;
    QString id;
    QString clientName;
    double amount = 0.0;
    QString description;
    std::optional<QString> title;
    std::optional<QString> documentType; // a StudioDocument::DocumentType raw text

    bool operator==(const WrenMessageArtifact&) const = default;

    // The one sentence the chat shows in place of the model's text once a record exists.
    // An invoice amount is laid out in `locale` with the symbol directly before it.
    QString confirmation(const QString& currencySymbol, const QLocale& locale = QLocale()) const;

    static WrenMessageArtifact decode(JsonReader& in);
    void encode(JsonWriter& out) const;
};

// Changes a reply proposed and the user has not asked for: a card lists them, with a button that
// makes them all and one that leaves them. It lives only in memory, as the bubble does.
struct WrenSuggestion
{
    enum class State
    {
        open,
        confirmed,
        left,
    };
    QStringList changes;
    State state = State::open;
    bool operator==(const WrenSuggestion&) const = default;
};

// One bubble of a chat; it lives only in memory. Make new messages with make(): the id is
// always fresh and the time is the clock's now.
struct ChatMessage
{
    QUuid id;
    QString content;
    bool isUser = false;
    Date timestamp;
    std::optional<QByteArray> imageData;
    std::optional<QString> attachmentName;
    std::optional<WrenMessageArtifact> artifact;
    std::optional<WrenSuggestion> suggestion = std::nullopt;
    // The app's own account of what an assistant's reply changed: the end of content, drawn in
    // a style of its own beneath the rest. Empty for the user's messages and errors.
    QString account;

    bool operator==(const ChatMessage&) const = default;
    // content without the account at its end.
    QString withoutAccount() const;

    static ChatMessage make(const QString& content, bool isUser, const Clock& clock,
                            std::optional<WrenMessageArtifact> artifact = std::nullopt,
                            std::optional<QByteArray> imageData = std::nullopt,
                            std::optional<QString> attachmentName = std::nullopt);
};

template <>
struct EnumTraits<WrenMessageArtifact::Kind>
{
    using E = WrenMessageArtifact::Kind;
    static constexpr std::array<EnumCase<E>, 3> cases{{
        {E::invoice, u"invoice"},
        {E::document, u"document"},
        {E::task, u"task"},
    }};
};
