#pragma once

#include "assistant/WrenAction.h"
#include "assistant/WrenCalendar.h"
#include "backend/BackendResult.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <optional>

// The assistant's transport: one prepared request to the backend's "wren--chat" function, the
// whole reply awaited, the reply text handed to the reply parser. Nothing is retried or
// streamed.
namespace WrenService {

// Everything a request sends, fixed before any network work starts, so a sign-out or token
// refresh meanwhile cannot change what goes out.
struct RequestSnapshot
{
    QUuid userID;
    QString accessToken;
    QByteArray body;
    // What the reply is read against: the currency and the data the body carries.
    ReplyContext reading{};
};

// One turn of the conversation as the function receives it.
struct APIMessage
{
    QString role; // "system", "user" or "assistant"
    QString content;
};

inline constexpr auto chatModel = u"gpt-4o-mini";
inline constexpr int chatMaxTokens = 1500;
inline constexpr double chatTemperature = 0.7;
inline constexpr int requestTimeoutMs = 30'000;

// The request body: {"model","messages","max_tokens","temperature"}, each message
// {"role","content"} with the content as a bare string.
QByteArray encodeChatRequest(const QList<APIMessage>& messages);

// The first choice's content of a chat-completion reply; nothing when the body is not one
// (a missing key or a null anywhere in it, or no choices).
std::optional<QString> decodeChatReply(const QByteArray& body);

// The body as UTF-8 text; nothing when it is not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray& body);

class WrenError
{
public:
    enum class Kind
    {
        requestFailed,
        offline,
        noResponse,
        timeout,
        serverError,
        rateLimited,
    };

    WrenError() = default;
    static WrenError requestFailed(QString text)
    {
        return WrenError(Kind::requestFailed, std::move(text));
    }
    static WrenError offline() { return WrenError(Kind::offline, {}); }
    static WrenError noResponse() { return WrenError(Kind::noResponse, {}); }
    static WrenError timeout() { return WrenError(Kind::timeout, {}); }
    static WrenError serverError() { return WrenError(Kind::serverError, {}); }
    static WrenError rateLimited() { return WrenError(Kind::rateLimited, {}); }

    Kind kind() const { return m_kind; }
    // The text the chat shows as the assistant's answer.
    QString description() const;

    friend bool operator==(const WrenError&, const WrenError&) = default;

private:
    WrenError(Kind kind, QString text)
        : m_kind(kind)
        , m_text(std::move(text))
    {}

    Kind m_kind = Kind::requestFailed;
    QString m_text;
};

using SendResult = Outcome<WrenResponse, WrenError>;

// Lets the caller give a running request up: cancel() aborts its network reply. The reply then
// ends as a failure, which the caller is expected to drop.
class RequestCancellation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestCancellation)

public:
    explicit RequestCancellation(QObject* parent = nullptr)
        : QObject(parent)
    {}

    bool isCancelled() const { return m_cancelled; }
    void cancel();

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// The function's address: the backend base address + "/functions/v1/wren--chat".
QString endpoint();

// Test hook: a shorter limit than the 30 s a request waits.
void setRequestTimeoutForTesting(std::optional<int> milliseconds);

// Sends the snapshot and parses the reply with the calendar (whose clock must outlive the
// call). Fails with a WrenError; never retries.
QCoro::Task<SendResult> sendMessage(RequestSnapshot snapshot, WrenCalendar calendar,
                                    QPointer<RequestCancellation> cancellation = {});

} // namespace WrenService
