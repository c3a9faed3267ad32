#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

struct HttpRequest
{
    QByteArray method;
    QByteArray path;                              // still percent-encoded, without the query
    QByteArray query;                             // raw, without '?'
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    QString peer; // the client's address, for limits kept per address

    QByteArray header(QByteArrayView lowerName) const;
    QList<QByteArray> headerValues(QByteArrayView lowerName) const;
};

struct HttpResponse
{
    // Sends a reply that was finished later, on the server's thread; called once.
    using Finish = std::function<void(HttpResponse)>;

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // In place of `body`: `bodyDeviceLength` bytes read from the device's current position as
    // the client takes them, so a large file is never held whole. A length of -1 stands for a
    // body made as it is read (rows of a large result), sent chunked: the device's read gives
    // 0 bytes only at its end and -1 when the body cannot be finished.
    std::shared_ptr<QIODevice> bodyDevice;
    qint64 bodyDeviceLength = 0;
    // Set for a reply that is computed off the request thread (a password check): the server
    // calls it with the function that sends the finished reply. The other fields are unused.
    std::function<void(Finish)> deferred;

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(QByteArrayView name) const;
    bool isDeferred() const { return bool(deferred); }
    void streamBody(std::shared_ptr<QIODevice> device, qint64 length);
    qint64 contentLength() const { return bodyDevice ? bodyDeviceLength : body.size(); }
    bool lengthUnknown() const { return bodyDevice && bodyDeviceLength < 0; }
    static HttpResponse json(int status, const QByteArray& body);
    static HttpResponse empty(int status);
    static HttpResponse later(std::function<void(Finish)> start);
    // A sign-in page for a browser: never cached or framed, no referrer sent on, and nothing
    // loaded or posted elsewhere (inline style only, forms to this server).
    static HttpResponse page(int status, const QString& html);
    // A browser's 302 to `location`, never cached and with no referrer sent on.
    static HttpResponse redirect(const QString& location);
};

QByteArray reasonPhrase(int status);
// The whole reply; a streamed body is not part of it (the server sends it after the head).
QByteArray serializeResponse(const HttpResponse& response, bool keepAlive, bool omitBody);
// The status line and headers alone, with `room` spare bytes for a body appended after them.
// A body of unknown length is announced chunked, or (`chunked` false, for HTTP/1.0) by neither
// header, ending with the connection.
QByteArray serializeHead(const HttpResponse& response, bool keepAlive, qsizetype room = 0,
                         bool chunked = true);
bool sendsBody(const HttpResponse& response, bool omitBody);
// CR, LF and NUL would end a header line early; no other control byte belongs in one either.
bool isValidHeaderValue(QByteArrayView value);

// Incremental HTTP/1.1 request parser for one connection. Accepts CRLF and bare LF line ends.
class HttpParser final
{
public:
    // Headers: the head was just read (request() holds it, without a body); feed again for the
    // body once the caller accepted the announced length.
    enum class State
    {
        NeedMore,
        Headers,
        Complete,
        Error
    };

    State feed(QByteArray& buffer);
    HttpRequest takeRequest();
    const HttpRequest& request() const { return m_request; }
    bool haveHeaders() const { return m_haveHeaders; }
    qint64 bodyLength() const { return m_contentLength; }
    int errorStatus() const { return m_errorStatus; }
    QByteArray errorMessage() const { return m_errorMessage; }
    bool expectsContinue() const { return m_expectContinue; }
    bool clientKeepAlive() const { return m_keepAlive; }
    bool clientHttp11() const { return m_http11; }

    static constexpr qsizetype kMaxHeaderBytes = 32 * 1024;

private:
    State fail(int status, const char* message);
    State parseHead(const QByteArray& head);

    HttpRequest m_request;
    bool m_haveHeaders = false;
    qint64 m_contentLength = 0;
    bool m_expectContinue = false;
    bool m_keepAlive = true;
    bool m_http11 = true;
    int m_errorStatus = 400;
    QByteArray m_errorMessage;
};
