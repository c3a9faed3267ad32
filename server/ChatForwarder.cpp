#include "ChatForwarder.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

HttpResponse ChatForwarder::textReply(int status, const QString& text)
{
    HttpResponse response;
    response.status = status;
    response.body = text.toUtf8();
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    return response;
}

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// What the client shows after "Server error: " (5xx) or alone (other statuses). The endpoint's
// own body is never passed on: some providers echo a part of the key in their errors.
HttpResponse refusalFor(int upstreamStatus)
{
    if (upstreamStatus == 429)
        return ChatForwarder::textReply(429, u"The language model is rate limited"_s);
    if (upstreamStatus == 401 || upstreamStatus == 403)
        return ChatForwarder::textReply(
            502, u"The language model refused its key (HTTP %1). Check the key the "
                 u"local backend was started with."_s.arg(upstreamStatus));
    if (upstreamStatus >= 500)
        return ChatForwarder::textReply(
            502,
            u"The language model failed (HTTP %1). Try again in a moment."_s.arg(upstreamStatus));
    return ChatForwarder::textReply(
        502, u"The language model refused the request (HTTP %1)."_s.arg(upstreamStatus));
}

// The app's rule for a completion: at least one choice, and every choice (not only the first,
// which is the one shown) with a message whose role and content are strings. The first may
// instead carry the model's tool calls, which the chat function makes into its function-call
// reply, with no content or a null one.
bool isCompletion(const QJsonObject& reply)
{
    const QJsonValue choices = reply.value(u"choices");
    if (!choices.isArray() || choices.toArray().isEmpty())
        return false;
    bool first = true;
    for (const QJsonValue& choice : choices.toArray()) {
        const QJsonObject message = choice.toObject().value(u"message").toObject();
        const QJsonValue content = message.value(u"content");
        const bool calls = first && message.value(u"tool_calls").isArray()
                           && !message.value(u"tool_calls").toArray().isEmpty()
                           && (content.isNull() || content.isUndefined());
        if (!choice.isObject() || !choice.toObject().value(u"message").isObject()
            || !message.value(u"role").isString() || !(content.isString() || calls))
            return false;
        first = false;
    }
    return true;
}

// The app's rule for a body as text: it decodes as UTF-8 without a replaced byte. The JSON
// parser is not relied on for this, so what passes here is what the app can read.
bool isUtf8Text(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder runs only when its result is taken as a string.
    [[maybe_unused]] const QString text = decoder.decode(body);
    return !decoder.hasError();
}

// Absent, null or a string: how the app reads each optional text of a function-call reply.
bool isOptionalString(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull() || value.isString();
}

// The arguments the app reads from a call; any of them given as anything but a string or null
// fails the whole reply there.
constexpr QStringView callArguments[] = {
    u"title",
    u"clientName",
    u"dueDate",
    u"dueTerms",
    u"paymentTerms",
    u"projectName",
    u"amount",
    u"description",
    u"date",
    u"time",
    u"titleFragment",
    u"content",
    u"type",
    u"name",
    u"email",
    u"notes",
    u"identifier",
    u"newDate",
    u"newTime",
    u"nameOrId",
    u"newEmail",
    u"newNotes",
    u"newContact",
    u"newAmount",
    u"newDescription",
    u"newDueDate",
    u"oldName",
    u"newName",
    u"taskTitleFragment",
};

} // namespace

bool ChatForwarder::isFunctionCallReply(const QJsonObject& reply)
{
    if (reply.value(u"type") != QJsonValue(u"function_call"_s)
        || !isOptionalString(reply.value(u"message")) || !reply.value(u"calls").isArray())
        return false;
    for (const QJsonValue& call : reply.value(u"calls").toArray()) {
        const QJsonObject fields = call.toObject();
        if (!call.isObject() || !fields.value(u"name").isString()
            || !fields.value(u"arguments").isObject())
            return false;
        const QJsonObject arguments = fields.value(u"arguments").toObject();
        for (QStringView key : callArguments) {
            if (!isOptionalString(arguments.value(key)))
                return false;
        }
    }
    return true;
}

QString ChatModelSettings::problem() const
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return u"--chat-url must be an absolute http or https address"_s;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return {};
    if (scheme == u"http" && isLoopbackHost(url.host()))
        return {};
    if (scheme == u"http")
        return u"--chat-url must use https unless it points at this machine"_s;
    return u"--chat-url must be an absolute http or https address"_s;
}

ChatForwarder::ChatForwarder(ChatModelSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_limiter(m_settings.requestsPerUserPerMinute)
    , m_network(new QNetworkAccessManager(this))
{
    // Requests go only to the configured address: a redirect is an error, not a hop.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ChatForwarder::~ChatForwarder() = default;

QByteArray ChatForwarder::outgoingBody(const QByteArray& body) const
{
    if (m_settings.model.isEmpty())
        return body;
    QJsonObject request = QJsonDocument::fromJson(body).object();
    request.insert(u"model"_s, m_settings.model);
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

bool ChatForwarder::isChatReply(const QByteArray& body)
{
    if (!isUtf8Text(body))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    // A model answers with a completion; calls come only as its tool calls, which the chat
    // function turns into the app's function-call reply.
    return isCompletion(document.object());
}

HttpResponse ChatForwarder::forward(const QString& userId, const QByteArray& body)
{
    if (body.size() > m_settings.maxRequestBytes)
        return textReply(413, u"The conversation is too long to send to the language model. "
                              u"Start a new chat."_s);
    if (!m_limiter.allow(userId))
        return textReply(429, u"Too many requests"_s);

    const QByteArray outgoing = outgoingBody(body);
    return HttpResponse::later([this, outgoing](HttpResponse::Finish finish) {
        QNetworkRequest request(m_settings.url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (!m_settings.key.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + m_settings.key);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        QNetworkReply* reply = m_network->post(request, outgoing);

        // Exactly one answer per request, whichever of reply, size cap and timer comes first.
        auto answered = std::make_shared<bool>(false);
        auto answer = [reply, answered, finish](HttpResponse response) {
            if (*answered)
                return;
            *answered = true;
            finish(std::move(response));
            reply->abort();
            reply->deleteLater();
        };

        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, reply, [this, answer] {
            answer(textReply(504, u"The language model did not answer within %1 seconds."_s.arg(
                                      m_settings.timeoutMs / 1000)));
        });
        timer->start(m_settings.timeoutMs);

        const qint64 limit = m_settings.maxReplyBytes;
        connect(reply, &QNetworkReply::readyRead, reply, [reply, limit, answer] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (reply->bytesAvailable() > limit
                || (length.isValid() && length.toLongLong() > limit))
                answer(textReply(502, u"The language model's reply was too large."_s));
        });
        connect(reply, &QNetworkReply::finished, reply, [this, reply, limit, answer] {
            const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!statusValue.isValid()) {
                // Host and port only: the address may carry a user name and password.
                answer(
                    textReply(502, u"Could not reach the language model at %1."_s.arg(
                                       m_settings.url.adjusted(QUrl::RemoveUserInfo).authority())));
                return;
            }
            const int status = statusValue.toInt();
            if (status < 200 || status > 299) {
                answer(refusalFor(status));
                return;
            }
            const QByteArray bytes = reply->read(limit + 1);
            if (bytes.size() > limit) {
                answer(textReply(502, u"The language model's reply was too large."_s));
                return;
            }
            if (!isChatReply(bytes)) {
                answer(textReply(502, u"The language model's reply was not a chat completion."_s));
                return;
            }
            HttpResponse passed = HttpResponse::json(200, bytes);
            answer(std::move(passed));
        });
    });
}
