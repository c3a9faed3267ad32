/*
 * Turns bytes from a connection into requests, and responses into bytes. The parser is fed a
 * buffer again and again: it reports the head first, then the complete request once the announced
 * body length has arrived, and handing the request over resets it for the next one on the same
 * connection. Responses start from small factories and are written as a head, followed by the body
 * if the status allows one. Bodies read from a device and deferred replies are only recorded here,
 * not sent. The same check on header values guards both directions.
 */
#include "HttpMessage.h"

#include <QDateTime>
#include <QLocale>

// The name must be given in lower case: the parser stores names that way and the comparison is
// exact. The first of several equal headers wins, and an absent one gives a null array.
QByteArray HttpRequest::header(QByteArrayView lowerName) const
{
    for (const auto& h : headers) {
        if (h.first == lowerName)
            return h.second;
    }
    return {};
}

// Keeps the order in which the values arrived, for headers that may occur more than once.
QList<QByteArray> HttpRequest::headerValues(QByteArrayView lowerName) const
{
    QList<QByteArray> out;
    for (const auto& h : headers) {
        if (h.first == lowerName)
            out << h.second;
    }
    return out;
}

// Replaces the value of an existing header whatever its case, and keeps the spelling already
// there. This lets callers override what a factory set, but it cannot add a second header of the
// same name.
void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

// Response names keep the case they were set with, so the comparison ignores it. An absent header
// gives a null array, by which serializeHead() sees that no Date was set.
QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto& h : headers) {
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// The in-memory body is cleared so that the device is the only source. The response shares
// ownership of the device, which therefore stays alive as long as the response needs it.
void HttpResponse::streamBody(std::shared_ptr<QIODevice> device, qint64 length)
{
    body.clear();
    bodyDevice = std::move(device);
    bodyDeviceLength = length;
}

HttpResponse HttpResponse::json(int status, const QByteArray& body)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.setHeader("Content-Type", "application/json; charset=utf-8");
    return r;
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse r;
    r.status = status;
    return r;
}

// The function is only stored here, not run; whoever handles the response has to start it and pass
// it a Finish.
HttpResponse HttpResponse::later(std::function<void(Finish)> start)
{
    HttpResponse r;
    r.deferred = std::move(start);
    return r;
}

// The HTML goes out as given, so callers must escape any text they insert. The policy blocks
// scripts, images and outside styles, so only inline styles work, and forms may post only to the
// same origin. X-Frame-Options repeats the ban on framing for browsers that do not know
// frame-ancestors.
HttpResponse HttpResponse::page(int status, const QString& html)
{
    HttpResponse r;
    r.status = status;
    r.body = html.toUtf8();
    r.setHeader("Content-Type", "text/html; charset=utf-8");
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("Referrer-Policy", "no-referrer");
    r.setHeader("X-Frame-Options", "DENY");
    r.setHeader("Content-Security-Policy",
                "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                "frame-ancestors 'none'");
    return r;
}

// The location is sent as UTF-8 without percent-encoding. If it held a line break or another
// control character, serializeHead() would leave the header out.
HttpResponse HttpResponse::redirect(const QString& location)
{
    HttpResponse r = empty(302);
    r.setHeader("Location", location.toUtf8());
    r.setHeader("Cache-Control", "no-store");
    r.setHeader("Referrer-Policy", "no-referrer");
    return r;
}

// Tabs and bytes from 0x80 up are allowed; CR, LF, NUL, the other control characters and DEL are
// not.
bool isValidHeaderValue(QByteArrayView value)
{
    for (char c : value) {
        // Plain char may be signed, in which case a UTF-8 byte such as 0xC3 would be negative and
        // wrongly count as a control character.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

// A code without an entry gets a neutral word, since clients act on the number and not on the
// phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 422:
        return "Unprocessable Entity";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Status";
    }
}

QByteArray serializeResponse(const HttpResponse& response, bool keepAlive, bool omitBody)
{
    // With the body omitted, the head still announces the length that the body would have, as a
    // reply to HEAD should.
    QByteArray out = serializeHead(response, keepAlive, omitBody ? 0 : response.body.size());
    if (sendsBody(response, omitBody))
        out += response.body;
    return out;
}

// HTTP allows no body with 204 or 304. On a kept connection the client would take such bytes for
// the start of the next response.
bool sendsBody(const HttpResponse& response, bool omitBody)
{
    return !omitBody && response.status != 204 && response.status != 304;
}

// The room is only a hint for the buffer, so that appending the body need not reallocate. The
// chunked flag matters only when the length is unknown.
QByteArray serializeHead(const HttpResponse& response, bool keepAlive, qsizetype room, bool chunked)
{
    QByteArray out;
    out.reserve(256 + room);
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
           + "\r\n";
    // Clients set their clocks' offset by it, as by the hosted services' replies.
    if (response.header("Date").isNull())
        out += "Date: "
               + QLocale::c()
                     .toString(QDateTime::currentDateTimeUtc(), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'")
                     .toLatin1()
               + "\r\n";
    for (const auto& h : response.headers) {
        // A value that could split the line is never sent, whatever stored text it came from.
        if (isValidHeaderValue(h.second))
            out += h.first + ": " + h.second + "\r\n";
    }
    const bool noBody = response.status == 204 || response.status == 304;
    // If the length is unknown and chunking is off, no header marks the body's end. The client
    // then finds it only by the connection closing, so the caller must not ask for keep-alive.
    if (!noBody && response.lengthUnknown()) {
        if (chunked)
            out += "Transfer-Encoding: chunked\r\n";
    } else if (!noBody) {
        out += "Content-Length: " + QByteArray::number(response.contentLength()) + "\r\n";
    }
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    return out;
}

// Returns the Error state so that a check can record the reason and leave in a single statement.
HttpParser::State HttpParser::fail(int status, const char* message)
{
    m_errorStatus = status;
    m_errorMessage = message;
    return State::Error;
}

// The characters HTTP allows in methods and header names. Spaces, colons and control characters
// are not among them.
static bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Where the head ends (just past its empty line) and how long it is without that line, or -1.
static qsizetype findHeadEnd(const QByteArray& buffer, qsizetype* headLength)
{
    qsizetype pos = 0;
    while (true) {
        const qsizetype nl = buffer.indexOf('\n', pos);
        if (nl < 0)
            return -1;
        const bool crlf = nl > pos && buffer.at(nl - 1) == '\r';
        // A line is empty when nothing but its own ending lies between pos and the newline. In
        // "GET / HTTP/1.1\r\n\r\n" the second line starts at 16 and its newline is at 17; less the
        // CR that leaves 0, so the head is 16 long and ends at 18.
        if (nl - pos - (crlf ? 1 : 0) == 0) {
            *headLength = pos;
            return nl + 1;
        }
        pos = nl + 1;
    }
}

// Takes what it has used off the front of the buffer and leaves the rest. Headers is returned even
// if the body has already arrived, so the caller must call again; a request without a body is then
// complete at once.
HttpParser::State HttpParser::feed(QByteArray& buffer)
{
    if (!m_haveHeaders) {
        // Empty lines before a request line are ignored, as HTTP asks of servers.
        qsizetype skip = 0;
        while (skip < buffer.size()) {
            if (buffer.at(skip) == '\n')
                skip += 1;
            else if (buffer.at(skip) == '\r' && skip + 1 < buffer.size()
                     && buffer.at(skip + 1) == '\n')
                skip += 2;
            else
                break;
        }
        if (skip)
            buffer.remove(0, skip);
        qsizetype headLength = 0;
        const qsizetype end = findHeadEnd(buffer, &headLength);
        if (end < 0) {
            // The limit is tested twice: here to stop an unfinished head from growing without end,
            // and below for an overlong head that arrived complete in one piece.
            if (buffer.size() > kMaxHeaderBytes)
                return fail(431, "Request header fields too large");
            return State::NeedMore;
        }
        if (headLength > kMaxHeaderBytes)
            return fail(431, "Request header fields too large");
        const State head = parseHead(buffer.left(headLength));
        if (head == State::Error)
            return head;
        buffer.remove(0, end);
        m_haveHeaders = true;
        return State::Headers;
    }
    // The body stays in the buffer until all of it is there, so a caller keeps appending to the
    // same buffer after NeedMore.
    if (buffer.size() < m_contentLength)
        return State::NeedMore;
    if (buffer.size() == m_contentLength) {
        m_request.body = std::move(buffer); // the usual case: no copy of a large body
        // A moved-from array has no specified content, so the buffer is set to empty before the
        // caller appends to it again.
        buffer = QByteArray();
    } else {
        // Bytes beyond the body belong to the next request, which a client may send without
        // waiting for this reply.
        m_request.body = buffer.left(m_contentLength);
        buffer.remove(0, m_contentLength);
    }
    return State::Complete;
}

HttpParser::State HttpParser::parseHead(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    // The head ends in a newline, so the split leaves an empty last item. Were it kept, the loop
    // over the headers would refuse it as malformed.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // A bare CR is no line end; inside a line it could only smuggle one.
        if (line.contains('\r'))
            return fail(400, "Bare CR in the request head");
    }
    const QByteArray requestLine = lines.value(0);
    const QList<QByteArray> parts = requestLine.split(' ');
    // Exactly two single spaces are accepted: "GET  / HTTP/1.1" splits into four parts and is
    // refused.
    if (parts.size() != 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
        return fail(400, "Malformed request line");
    for (char c : parts.at(0)) {
        if (!isTokenChar(c))
            return fail(400, "Malformed request method");
    }
    const QByteArray& version = parts.at(2);
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return fail(505, "HTTP version not supported");
    // HTTP/1.1 keeps the connection open by default and HTTP/1.0 closes it; a Connection header
    // further down may change either.
    m_keepAlive = version == "HTTP/1.1";
    m_http11 = m_keepAlive;
    m_request = HttpRequest{};
    m_request.method = parts.at(0);
    const QByteArray& target = parts.at(1);
    if (!target.startsWith('/'))
        return fail(400, "Malformed request target");
    for (char c : target) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return fail(400, "Malformed request target");
    }
    // Only the first question mark divides: "/a?b?c" gives the path "/a" and the query "b?c". Both
    // stay percent-encoded.
    const qsizetype q = target.indexOf('?');
    m_request.path = q < 0 ? target : target.left(q);
    m_request.query = q < 0 ? QByteArray() : target.mid(q + 1);
    bool haveLength = false;
    m_contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty())
            return fail(400, "Malformed header");
        if (line.startsWith(' ') || line.startsWith('\t'))
            return fail(400, "Obsolete header folding is not accepted");
        const qsizetype colon = line.indexOf(':');
        // A colon at position 0 would mean an empty name, so it is refused together with a missing
        // colon.
        if (colon <= 0)
            return fail(400, "Malformed header");
        // Lower-casing here is what lets header() and the comparisons below match exactly. A space
        // before the colon stays in the name and fails the token check.
        const QByteArray name = line.left(colon).toLower();
        for (char c : name) {
            if (!isTokenChar(c))
                return fail(400, "Malformed header name");
        }
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isValidHeaderValue(value))
            return fail(400, "Control character in a header value");
        if (name == "content-length") {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            // A repeated length is accepted only if it is the same; two different ones would leave
            // it unclear where the body ends and the next request begins. A number too large for
            // 64 bits fails through ok.
            if (!ok || n < 0 || (haveLength && n != m_contentLength))
                return fail(400, "Invalid Content-Length");
            // The conversion alone would accept a sign, as in "+5", so the text must also consist
            // of digits only.
            for (char c : value) {
                if (c < '0' || c > '9')
                    return fail(400, "Invalid Content-Length");
            }
            m_contentLength = n;
            haveLength = true;
        } else if (name == "transfer-encoding") {
            // Bodies must announce their length; chunked uploads are refused.
            return fail(411, "Transfer-Encoding is not supported; send Content-Length");
        } else if (name == "connection") {
            const QByteArray v = value.toLower();
            // If the header names both, close wins.
            if (v.contains("close"))
                m_keepAlive = false;
            else if (v.contains("keep-alive"))
                m_keepAlive = true;
        } else if (name == "expect") {
            if (value.toLower() != "100-continue")
                return fail(400, "Unsupported Expect header");
            m_expectContinue = true;
        }
        // Headers acted on above are stored as well, so handlers see the full list in the order of
        // arrival.
        m_request.headers.append({name, value});
    }
    return State::Headers;
}

// Meant to be called once feed() has returned Complete. The keep-alive and version flags are left
// alone, so they can still be consulted while the reply is written; the next head sets them anew.
// The expect flag has to be cleared here, because parseHead() only ever sets it.
HttpRequest HttpParser::takeRequest()
{
    HttpRequest r = std::move(m_request);
    m_request = HttpRequest{};
    m_haveHeaders = false;
    m_contentLength = 0;
    m_expectContinue = false;
    return r;
}
