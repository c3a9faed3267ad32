#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

struct HttpRequest
{
    QByteArray method;
    QByteArray path;  // still percent-encoded, without the query
    QByteArray query; // raw, without '?'
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    QByteArray header(QByteArrayView lowerName) const;
    QList<QByteArray> headerValues(QByteArrayView lowerName) const;
};

struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(QByteArrayView name) const;
    static HttpResponse json(int status, const QByteArray& body);
    static HttpResponse empty(int status);
};

QByteArray reasonPhrase(int status);
QByteArray serializeResponse(const HttpResponse& response, bool keepAlive, bool omitBody);

// Incremental HTTP/1.1 request parser for one connection.
class HttpParser final
{
public:
    enum class State { NeedMore, Complete, Error };

    // Decides the body limit once the headers are known (storage takes larger bodies).
    using BodyLimit = qint64 (*)(const HttpRequest& headersOnly);

    explicit HttpParser(BodyLimit limit) : m_limit(limit) {}

    State feed(QByteArray& buffer);
    HttpRequest takeRequest();
    int errorStatus() const { return m_errorStatus; }
    QByteArray errorMessage() const { return m_errorMessage; }
    bool expectsContinue() const { return m_expectContinue; }
    bool clientKeepAlive() const { return m_keepAlive; }
    // The announced body length of the request whose headers were refused for its size.
    qint64 refusedBodyLength() const { return m_refusedLength; }

    static constexpr qsizetype kMaxHeaderBytes = 32 * 1024;

private:
    State fail(int status, const char* message);

    BodyLimit m_limit;
    HttpRequest m_request;
    bool m_haveHeaders = false;
    qint64 m_contentLength = 0;
    bool m_expectContinue = false;
    bool m_keepAlive = true;
    qint64 m_refusedLength = 0;
    int m_errorStatus = 400;
    QByteArray m_errorMessage;
};
