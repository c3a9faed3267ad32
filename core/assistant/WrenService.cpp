/*
 * Carries one chat request from a prepared snapshot to a parsed reply or a WrenError. The caller
 * encodes the turns into the snapshot's body beforehand; sendMessage() then checks the connection
 * and address, posts, and suspends until the reply finishes. The outcome is sorted by HTTP status:
 * without one it is a transport failure, a 2xx body goes to the tag parser, and other statuses
 * become errors. The test timeout is process-wide state, read as each request is built.
 */
#include "assistant/WrenService.h"

#include "assistant/WrenNetworkPath.h"
#include "assistant/WrenTagParser.h"
#include "backend/SupabaseManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

#include <QCoroNetworkReply>

using namespace Qt::StringLiterals;

namespace WrenService {

namespace {

std::optional<int>& timeoutOverride()
{
    static std::optional<int> value;
    return value;
}

// A required string field; nothing for a missing key, a null or another type.
std::optional<QString> stringField(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The whole ResponseMessage must decode, even where its role is not used.
std::optional<QString> decodeChoice(const QJsonValue& value)
{
    // An empty string still counts as content, so a blank answer decodes; a null content does not.
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue message = value.toObject().value(u"message");
    if (!message.isObject())
        return std::nullopt;
    const QJsonObject fields = message.toObject();
    if (!stringField(fields, u"role"))
        return std::nullopt;
    return stringField(fields, u"content");
}

// Used when no HTTP status arrived, so the network error is all there is to go by.
WrenError transportFailure(QNetworkReply::NetworkError error, const QString& text)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer limit aborts the reply
        return WrenError::timeout();
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::RemoteHostClosedError:
        return WrenError::offline();
    default:
        return WrenError::requestFailed(text);
    }
}

} // namespace

QString WrenError::description() const
{
    switch (m_kind) {
    case Kind::requestFailed:
        return m_text;
    case Kind::offline:
        return u"You're offline. Connect to the internet to chat with Wren."_s;
    case Kind::noResponse:
        return u"No response from Wren"_s;
    case Kind::timeout:
        return u"Request timed out. Try again."_s;
    case Kind::serverError:
        return u"Wren is having issues. Try again in a moment."_s;
    case Kind::rateLimited:
        return u"Too many requests. Wait a moment and try again."_s;
    }
    // Follows a switch that covers every Kind, so that each path returns a value.
    return m_text;
}

void RequestCancellation::cancel()
{
    // The flag is set before the signal goes out, so a slot that calls cancel() again returns here
    // and cancelled() is emitted once.
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelled();
}

QByteArray encodeChatRequest(const QList<APIMessage>& messages)
{
    QJsonArray turns;
    for (const APIMessage& message : messages)
        turns.append(QJsonObject{{u"role"_s, message.role}, {u"content"_s, message.content}});
    // QJsonObject keeps its keys sorted, so the body's key order is not the order written here.
    const QJsonObject request{{u"model"_s, QStringView(chatModel).toString()},
                              {u"messages"_s, turns},
                              {u"max_tokens"_s, chatMaxTokens},
                              {u"temperature"_s, chatTemperature}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

std::optional<QString> decodeChatReply(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue choices = document.object().value(u"choices");
    if (!choices.isArray())
        return std::nullopt;
    std::optional<QString> first;
    const QJsonArray list = choices.toArray();
    // One unreadable choice rejects the whole body, even after a good first one: two choices with
    // a null content in the second give nothing. An empty list leaves first unset.
    for (qsizetype i = 0; i < list.size(); ++i) {
        std::optional<QString> content = decodeChoice(list.at(i));
        if (!content)
            return std::nullopt;
        if (i == 0)
            first = std::move(content);
    }
    return first;
}

std::optional<QString> utf8Text(const QByteArray& body)
{
    // Stateless makes a character cut off at the end of the body an error instead of input held
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString endpoint()
{
    // Plain concatenation: a base address ending in "/" would give a double slash.
    return SupabaseManager::baseURL() + u"/functions/v1/wren--chat";
}

void setRequestTimeoutForTesting(std::optional<int> milliseconds)
{
    // nullopt brings back requestTimeoutMs; requests already posted keep their limit.
    timeoutOverride() = milliseconds;
}

// The parameters are taken by value because the coroutine still reads them after it resumes, when
// a caller's originals may be gone.
QCoro::Task<SendResult> sendMessage(RequestSnapshot snapshot, WrenCalendar calendar,
                                    QPointer<RequestCancellation> cancellation)
{
    const QUrl url(endpoint(), QUrl::StrictMode);
    if (!WrenNetworkPath::isOnline(url))
        co_return WrenError::offline();
    // A relative address can be a valid QUrl, so scheme and host are checked as well: an empty
    // base would leave just the path.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        co_return WrenError::requestFailed(u"Invalid endpoint URL"_s);

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + snapshot.accessToken.toUtf8());
    request.setRawHeader("apikey", SupabaseManager::apiKey().toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setTransferTimeout(timeoutOverride().value_or(requestTimeoutMs));
    // A redirect would carry the token elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* started = SupabaseManager::network().post(request, snapshot.body);
    QPointer<QNetworkReply> reply(started);
    // A request cancelled before this point has already emitted its signal, so connecting would
    // miss it; the flag is checked first. With started as the receiver, the connection ends with
    // the reply.
    if (cancellation) {
        if (cancellation->isCancelled())
            started->abort();
        else
            QObject::connect(cancellation, &RequestCancellation::cancelled, started,
                             &QNetworkReply::abort);
    }
    co_await qCoro(started).waitForFinished();
    // The reply can be destroyed while this is suspended, so from here on it is reached through
    // the QPointer, not started.
    if (!reply)
        co_return WrenError::requestFailed(u"Invalid response"_s);
    // Deletion waits for the event loop, so the reads below still work; a co_await added between
    // them could let it happen first.
    reply->deleteLater();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt also reports HTTP errors such as 404 through error(), so the status decides first.
    if (!statusAttribute.isValid())
        co_return transportFailure(reply->error(), reply->errorString());
    const int status = statusAttribute.toInt();
    const QByteArray body = reply->readAll();

    if (status >= 200 && status <= 299) {
        // Calls come only as the function's own reply body; a model's message is text, even
        // one shaped as a call.
        if (const std::optional<QString> content = decodeChatReply(body))
            co_return parseMessage(*content, calendar, snapshot.reading);
        // Reached when the body is not a chat completion; parseActions() looks for function calls,
        // then reads it as a plain message.
        const std::optional<QString> text = utf8Text(body);
        if (!text)
            co_return WrenError::noResponse();
        co_return parseActions(*text, calendar, snapshot.reading);
    }
    if (status == 429)
        co_return WrenError::rateLimited();
    const QString bodyText = utf8Text(body).value_or(u"Unknown error"_s);
    if (status >= 500 && status <= 599)
        co_return WrenError::requestFailed(u"Server error: "_s + bodyText);
    // Also takes redirects, which are not followed: a 302 ends here with its body as the text.
    co_return WrenError::requestFailed(bodyText);
}

} // namespace WrenService
