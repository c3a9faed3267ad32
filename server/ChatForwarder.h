#pragma once

#include "HttpMessage.h"
#include "RateLimiter.h"

#include <QJsonObject>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

// Where "wren--chat" sends its requests when the user has a language model: an
// OpenAI-compatible chat-completions endpoint. The key lives in memory only and is never
// logged, echoed or written to the data folder.
struct ChatModelSettings
{
    QUrl url;
    QString model;  // replaces the request's "model" when set
    QByteArray key; // sent as a bearer token; a local model server may need none
    int timeoutMs = 60'000;
    qint64 maxRequestBytes = 1024 * 1024;
    qint64 maxReplyBytes = 1024 * 1024;
    int requestsPerUserPerMinute = 20;

    bool enabled() const { return !url.isEmpty(); }
    // Why these settings cannot be used, or empty: the address must be absolute, and https
    // unless it is a loopback address.
    QString problem() const;
};

class ChatForwarder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatForwarder)

public:
    explicit ChatForwarder(ChatModelSettings settings, QObject* parent = nullptr);
    ~ChatForwarder() override;

    const ChatModelSettings& settings() const { return m_settings; }

    // Sends the request body on and answers later: the endpoint's reply when it is a chat
    // completion (or a function-call reply), else an error whose status and plain-text body
    // the client turns into its own texts.
    HttpResponse forward(const QString& userId, const QByteArray& body);

    // The request body with the configured model in place of the client's.
    QByteArray outgoingBody(const QByteArray& body) const;
    // Whether a 2xx reply body is a completion the chat function can answer with.
    static bool isChatReply(const QByteArray& body);
    // The app's rule for a function-call reply: "type" "function_call", "calls" an array of
    // objects each with a string "name" and an "arguments" object of string arguments, and
    // "message", when given, a string.
    static bool isFunctionCallReply(const QJsonObject& reply);
    // A plain-text answer, as the forwarder gives its failures.
    static HttpResponse textReply(int status, const QString& text);

private:
    ChatModelSettings m_settings;
    RateLimiter m_limiter;
    QNetworkAccessManager* m_network;
};
