#include "HttpServer.h"

#include <QIODevice>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>
#include <sys/socket.h>

namespace {

constexpr qint64 kRestBodyLimit = 10LL * 1024 * 1024;
// Storage objects may be 50 MB; allow a little framing room above it.
constexpr qint64 kStorageBodyLimit = 50LL * 1024 * 1024 + 1024 * 1024;
constexpr qint64 kDiscardLimit = 128LL * 1024 * 1024;
// Bytes the socket itself may hold unread: past it, the sender waits (TCP back-pressure).
constexpr qint64 kSocketReadBuffer = 256 * 1024;
constexpr qint64 kReadChunk = 64 * 1024;
// Bodies up to this size (a sign-in, a row) are read without a reservation: however many
// large uploads are arriving, small requests still get through. The connection limit bounds
// what they hold together.
constexpr qint64 kUnreservedBody = 64 * 1024;

// How often a connection with reply bytes left for its client looks at what was taken.
int drainCheckMs(const HttpLimits& limits)
{
    return std::clamp(limits.idleTimeoutMs / 4, 100, 1000);
}

qint64 bodyLimit(const HttpRequest& request)
{
    return request.path.startsWith("/storage/v1/") ? kStorageBodyLimit : kRestBodyLimit;
}

HttpResponse plainError(int status, const QByteArray& message)
{
    return HttpResponse::json(status, "{\"code\":\"" + QByteArray::number(status)
                                          + "\",\"message\":\"" + message
                                          + "\",\"details\":null,\"hint\":null}");
}

HttpResponse tooManyConnections()
{
    HttpResponse busy = plainError(503, "Too many connections; try again shortly");
    busy.setHeader("Retry-After", "1");
    return busy;
}

// How long a socket turned away is drained before it is closed (HttpServer::turnAway).
constexpr int kTurnAwayGraceMs = 2000;

// Descriptors kept for what is not a client's socket: the database and its readers, the log,
// and the sockets the listener has taken and not yet handed over.
constexpr qint64 kReservedDescriptors = 128;

} // namespace

HttpServer::HttpServer(Handler handler, HeadCheck headCheck, const HttpLimits& limits,
                       QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_headCheck(std::move(headCheck))
    , m_limits(limits)
{
    m_uptime.start();
    rlimit limit{};
    const qint64 descriptors =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            ? qint64(limit.rlim_cur)
            : qint64(1) << 20;
    // A connection may hold a file beside its socket (a download, a reply waiting in a file);
    // a quarter of the sockets is kept for those being turned away.
    m_socketBudget =
        int(std::clamp<qint64>((descriptors - kReservedDescriptors) / 2, 8, qint64(1) << 20));
    m_connectionLimit =
        std::max(1, std::min(limits.maxConnections, m_socketBudget - m_socketBudget / 4));
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
    connect(&m_server, &QTcpServer::acceptError, this, &HttpServer::onAcceptError);
}

void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0 && limit.rlim_max == RLIM_INFINITY) {
        raised.rlim_cur = 1 << 20; // the kernel's usual ceiling; else the old limit stands
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
}

HttpServer::~HttpServer()
{
    // Connections hand their reservations back to this object, so they go first.
    qDeleteAll(findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly));
}

bool HttpServer::listen(quint16 port)
{
    // A burst of new connections waits in the kernel's queue rather than being dropped there.
    m_server.setListenBacklogSize(SOMAXCONN);
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 HttpServer::port() const
{
    return m_server.serverPort();
}

QString HttpServer::errorString() const
{
    return m_server.errorString();
}

bool HttpServer::reserve(qint64 bytes)
{
    if (bytes > m_limits.maxBufferedBytes - m_reserved)
        return false;
    m_reserved += bytes;
    return true;
}

void HttpServer::release(qint64 bytes)
{
    m_reserved -= bytes;
}

void HttpServer::noteUnsent(qint64 before, qint64 after)
{
    m_unsent += after - before;
    m_unsentHolders += int(after > 0) - int(before > 0);
}

bool HttpServer::holdsTooMuch(qint64 unsent) const
{
    if (unsent > m_limits.maxUnsentBytes)
        return true;
    // Past the budget, a connection holding more than its share of it waits; one holding less
    // is served, so clients that take their replies are not held up by those that do not.
    return m_unsent > m_limits.maxUnsentTotalBytes
           && unsent * m_unsentHolders > m_limits.maxUnsentTotalBytes;
}

// A client turned away at the door has usually sent its request already. Closing on unread
// bytes makes the kernel answer with a reset, which can wipe the reply before the client
// reads it, so the reply goes out with a half-close and what arrives is drained until the
// client hangs up or a short grace runs out.
// The same, with no reply, ends a kept-alive connection between requests: a request its client
// sent as the end was on its way meets a plain end, which a client takes as leave to send it
// again elsewhere, not a reset.
void HttpServer::turnAway(QTcpSocket* socket, const QByteArray& reply)
{
    socket->setParent(this);
    shedDraining(m_socketBudget - m_connections - 1);
    m_draining.emplace_back(socket);
    ++m_drainingCount;
    connect(socket, &QObject::destroyed, this, [this] { --m_drainingCount; });
    socket->setReadBufferSize(4096);
    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                     [socket] { socket->skip(socket->bytesAvailable()); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0 && socket->socketDescriptor() != -1)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kTurnAwayGraceMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    if (!reply.isEmpty())
        socket->write(reply);
    else if (socket->socketDescriptor() != -1)
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    socket->skip(socket->bytesAvailable());
}

void HttpServer::shedDraining(int keep)
{
    while (m_drainingCount > std::max(0, keep) && !m_draining.empty()) {
        const QPointer<QTcpSocket> socket = m_draining.front();
        m_draining.pop_front();
        if (!socket)
            continue;
        // Its descriptor goes now; the object follows.
        disconnect(socket, &QObject::destroyed, this, nullptr);
        --m_drainingCount;
        socket->abort();
        socket->deleteLater();
    }
    while (!m_draining.empty() && !m_draining.front())
        m_draining.pop_front();
}

void HttpServer::onAcceptError()
{
    // Out of descriptors after all (files count too): the listener pauses, so make some room
    // and take connections again shortly.
    shedDraining(m_drainingCount / 2);
    QTimer::singleShot(100, this, [this] { m_server.resumeAccepting(); });
}

bool HttpServer::makeRoom()
{
    QList<QPointer<HttpConnection>> connections;
    for (HttpConnection* c : findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly))
        connections.append(c);
    HttpConnection* chosen = nullptr;
    std::pair<int, qint64> chosenRank;
    for (const QPointer<HttpConnection>& c : std::as_const(connections)) {
        if (c)
            c->readArrived();
        if (!c)
            continue;
        std::pair<int, qint64> rank{0, c->idleSince()};
        if (rank.second < 0)
            rank = {1, c->headAwaitedSince()};
        if (rank.second >= 0 && (!chosen || rank < chosenRank)) {
            chosen = c;
            chosenRank = rank;
        }
    }
    if (!chosen)
        return false;
    chosen->letGo();
    return true;
}

void HttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_connections >= m_connectionLimit && !makeRoom()) {
            turnAway(socket, serializeResponse(tooManyConnections(), false, false));
            continue;
        }
        shedDraining(m_socketBudget - m_connections - 1);
        ++m_connections;
        auto* connection = new HttpConnection(socket, this);
        connect(connection, &QObject::destroyed, this, [this] { --m_connections; });
    }
}

HttpConnection::HttpConnection(QTcpSocket* socket, HttpServer* server)
    : QObject(server)
    , m_socket(socket)
    , m_server(server)
    , m_peer(socket->peerAddress().toString())
{
    socket->setParent(this);
    socket->setReadBufferSize(kSocketReadBuffer);
    // Replies go out whole in one write; Nagle's delay would only hold back their last segment.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    m_rateTimer = new QTimer(this);
    m_rateTimer->setSingleShot(true);
    connect(m_rateTimer, &QTimer::timeout, this, &HttpConnection::onBodyRateCheck);
    m_drainTimer = new QTimer(this);
    m_drainTimer->setInterval(drainCheckMs(server->limits()));
    connect(m_drainTimer, &QTimer::timeout, this, &HttpConnection::onDrainCheck);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::pump);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    // The first request's head is due from the moment the connection is taken.
    m_clock.start();
    m_deadline = server->limits().headerTimeoutMs;
    m_activeAt = server->now();
    m_awaitedAt = m_activeAt;
    armTimer();
}

qint64 HttpConnection::idleSince() const
{
    if (!m_socket || !m_servedAny || m_waiting || m_closing || m_stream || m_heldBack
        || m_discard > 0 || m_parser.haveHeaders() || !m_buffer.isEmpty()
        || m_socket->bytesAvailable() > 0 || m_socket->bytesToWrite() > 0
        || m_socket->state() != QAbstractSocket::ConnectedState
        || kernelUnsentBytes(m_socket->socketDescriptor()) > 0
        || kernelUnreadBytes(m_socket->socketDescriptor()) > 0)
        return -1;
    return m_activeAt;
}

void HttpConnection::readArrived()
{
    if (!m_socket || m_waiting || m_closing || m_stream || m_heldBack || m_discard > 0
        || m_parser.haveHeaders())
        return;
    if (m_socket->bytesAvailable() > 0)
        pump();
    else if (kernelUnreadBytes(m_socket->socketDescriptor()) > 0)
        m_socket->waitForReadyRead(0); // takes what the kernel holds, and reads it (pump)
}

qint64 HttpConnection::headAwaitedSince() const
{
    if (!m_socket || m_waiting || m_closing || m_stream || m_heldBack || m_discard > 0
        || m_parser.haveHeaders() || m_socket->bytesAvailable() > 0 || m_socket->bytesToWrite() > 0
        || m_socket->state() != QAbstractSocket::ConnectedState
        || kernelUnsentBytes(m_socket->socketDescriptor()) > 0
        || kernelUnreadBytes(m_socket->socketDescriptor()) > 0)
        return -1;
    return m_awaitedAt;
}

void HttpConnection::letGo()
{
    // Its slot is free at once; the socket ends apart, its end sent first and what still
    // arrives swallowed, as a request sent before the client saw the end may be on its way.
    // A head left unfinished is answered: the client may ask again shortly.
    const bool betweenRequests = idleSince() >= 0;
    if (QTcpSocket* socket = m_socket) {
        socket->disconnect(this);
        m_socket = nullptr;
        m_server->turnAway(socket, betweenRequests
                                       ? QByteArray()
                                       : serializeResponse(tooManyConnections(), false, false));
    }
    delete this;
}

HttpConnection::~HttpConnection()
{
    releaseReservation();
    m_server->noteUnsent(m_unsent, 0);
}

void HttpConnection::releaseReservation()
{
    if (m_reserved > 0)
        m_server->release(m_reserved);
    m_reserved = 0;
}

qint64 HttpConnection::bodyAllowanceMs(qint64 bodyBytes) const
{
    const HttpLimits& limits = m_server->limits();
    return limits.requestTimeoutMs
           + std::max<qint64>(0, bodyBytes) * 1000
                 / std::max<qint64>(1, limits.minBodyBytesPerSecond);
}

void HttpConnection::armTimer()
{
    if (m_waiting) {
        m_timer->stop();
        return;
    }
    // While reply bytes are left for the client, what it takes of them is judged instead.
    if (waitsOnTheClient()) {
        if (m_drainTimer->isActive())
            m_timer->stop();
        else
            m_timer->start(m_server->limits().idleTimeoutMs);
        return;
    }
    // Whichever comes first: a stall, or the request's deadline, which new bytes do not move.
    qint64 wait = m_server->limits().requestTimeoutMs;
    if (m_deadline >= 0)
        wait = std::min(wait, m_deadline - m_clock.elapsed());
    m_timer->start(int(std::max<qint64>(0, wait)));
}

bool HttpConnection::waitsOnTheClient() const
{
    const bool reading =
        m_parser.haveHeaders() || !m_buffer.isEmpty() || m_discard > 0 || !m_servedAny;
    return m_heldBack || m_stream || (m_closing && m_discard <= 0) || !reading;
}

void HttpConnection::onTimeout()
{
    if (!m_socket || m_waiting)
        return;
    if (m_heldBack || m_stream || (m_closing && m_discard <= 0)) {
        // Its replies made no progress: a graceful close would wait for them forever.
        resetConnection(m_socket);
        return;
    }
    if ((m_parser.haveHeaders() || !m_buffer.isEmpty()) && !m_closing) {
        m_discard = 0;
        sendError(408, "The request was not completed in time");
        return;
    }
    if (m_discard > 0 || m_closing) {
        m_socket->abort();
        return;
    }
    if (m_socket->bytesToWrite() > 0)
        resetConnection(m_socket);
    else
        m_socket->disconnectFromHost();
}

bool HttpConnection::holdBackReading()
{
    // Only bytes the client takes move its timer on, not more requests it sends meanwhile.
    if (m_heldBack)
        return true;
    if (m_parser.haveHeaders() || !m_server->holdsTooMuch(m_socket->bytesToWrite()))
        return false;
    // The client's next requests wait in its own buffers until it takes its replies.
    m_heldBack = true;
    m_deadline = -1; // a head already begun is timed again from when reading resumes
    armTimer();
    return true;
}

void HttpConnection::startBodyRate(qint64 remaining)
{
    m_rateWindowStart = -1;
    m_rateWindowBytes = 0;
    m_rateRemaining = remaining;
    if (remaining > 0)
        m_rateTimer->start(m_server->limits().bodyRateGraceMs);
    else
        m_rateTimer->stop();
}

void HttpConnection::onBodyRateCheck()
{
    const bool reading = m_discard > 0 || (m_parser.haveHeaders() && !m_closing);
    if (!m_socket || m_waiting || !reading)
        return;
    const HttpLimits& limits = m_server->limits();
    const qint64 now = m_clock.elapsed();
    if (m_rateWindowStart >= 0) {
        // Over the time that really passed, should the timer have run early or late.
        const qint64 due = std::min(m_rateRemaining, limits.minBodyBytesPerSecond
                                                         * (now - m_rateWindowStart) / 1000);
        if (m_rateWindowBytes < due) {
            if (m_discard > 0) {
                m_socket->abort(); // as at a swallowed body's deadline: its reply is out
                return;
            }
            sendError(408, "The request body is arriving too slowly");
            return;
        }
    }
    m_rateRemaining -= m_rateWindowBytes;
    m_rateWindowBytes = 0;
    m_rateWindowStart = now;
    m_rateTimer->start(limits.bodyRateWindowMs);
}

void HttpConnection::pump()
{
    if (!m_socket)
        return;
    if (m_discard > 0) {
        while (m_discard > 0 && m_socket->bytesAvailable() > 0) {
            const QByteArray dropped = m_socket->read(std::min(m_discard, kReadChunk));
            if (dropped.isEmpty())
                break;
            m_discard -= dropped.size();
            m_rateWindowBytes += dropped.size();
        }
        if (m_discard <= 0)
            m_rateTimer->stop();
        armTimer();
        if (m_discard <= 0 && m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromHost();
        return;
    }
    while (m_socket && !m_closing && !m_waiting && !m_stream) {
        if (holdBackReading())
            return;
        // Read only what the current request still needs: a sender never makes us hold more
        // than the head limit or the body it announced and was granted.
        const qint64 want = m_parser.haveHeaders()
                                ? m_parser.bodyLength() - m_buffer.size()
                                : HttpParser::kMaxHeaderBytes + 2 - m_buffer.size();
        if (want > 0 && m_socket->bytesAvailable() > 0) {
            m_activeAt = m_server->now();
            const qint64 take = std::min({want, m_socket->bytesAvailable(), kReadChunk});
            if (m_parser.haveHeaders() && !reserveArriving(take))
                return;
            const QByteArray got = m_socket->read(take);
            if (m_parser.haveHeaders())
                m_rateWindowBytes += got.size();
            m_buffer += got;
        }
        // A later request's head is due from its first byte.
        if (m_deadline < 0 && !m_parser.haveHeaders() && !m_buffer.isEmpty())
            m_deadline = m_clock.elapsed() + m_server->limits().headerTimeoutMs;
        switch (m_parser.feed(m_buffer)) {
        case HttpParser::State::NeedMore:
            if (m_parser.haveHeaders() && m_parser.expectsContinue() && !m_sentContinue) {
                write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
                m_sentContinue = true;
            }
            if (m_socket->bytesAvailable() > 0)
                continue;
            armTimer();
            return;
        case HttpParser::State::Error:
            sendError(m_parser.errorStatus(), m_parser.errorMessage());
            return;
        case HttpParser::State::Headers:
            if (!acceptHead())
                return;
            continue;
        case HttpParser::State::Complete:
            handleRequest();
            continue;
        }
    }
}

bool HttpConnection::acceptHead()
{
    const qint64 length = m_parser.bodyLength();
    HttpRequest head = m_parser.request();
    head.peer = m_peer;
    // The services' own refusals first: they answer in their own shapes (storage's 413).
    if (const std::optional<HttpResponse> refused = m_server->headCheck()(head, length)) {
        refuse(*refused, length);
        return false;
    }
    if (length > bodyLimit(head)) {
        refuse(plainError(413, "Request body too large"), length);
        return false;
    }
    // A large body is reserved as its bytes arrive (pump), not as announced: a slow upload holds
    // only what it has sent.
    if (length > 0 && length <= kUnreservedBody)
        m_buffer.reserve(length);
    m_deadline = m_clock.elapsed() + bodyAllowanceMs(length - m_buffer.size());
    startBodyRate(length - m_buffer.size());
    return true;
}

bool HttpConnection::reserveArriving(qint64 bytes)
{
    const qint64 length = m_parser.bodyLength();
    const qint64 needed = m_buffer.size() + bytes;
    if (length <= kUnreservedBody || needed <= m_reserved)
        return true;
    // What is reserved is what the buffer allocates: it grows by an eighth at a time, so it
    // is copied few times and holds little more than has arrived.
    const qint64 grown =
        std::min(length, std::max({needed, m_reserved + m_reserved / 8, needed + kReadChunk * 4}));
    if (m_server->reserve(grown - m_reserved)) {
        m_reserved = grown;
        m_buffer.reserve(grown);
        return true;
    }
    HttpResponse busy = plainError(503, "The server holds too many uploads; try again shortly");
    busy.setHeader("Retry-After", "1");
    refuse(busy, length);
    return false;
}

void HttpConnection::handleRequest()
{
    bool keepAlive = m_parser.clientKeepAlive();
    m_http11 = m_parser.clientHttp11();
    m_sentContinue = false;
    m_rateTimer->stop();
    HttpResponse response;
    bool omitBody = false;
    {
        HttpRequest request = m_parser.takeRequest();
        m_deadline = -1;
        m_awaitedAt = m_server->now();
        request.peer = m_peer;
        omitBody = request.method == "HEAD";
        response = m_server->handler()(request);
    } // the body is let go here, before a deferred reply waits
    releaseReservation();
    if (!m_socket)
        return;
    // HTTP/1.0 has no chunks: a body of unknown length ends with the connection.
    if (response.lengthUnknown() && !m_http11)
        keepAlive = false;
    if (response.isDeferred()) {
        m_waiting = true;
        armTimer();
        const QPointer<HttpConnection> self(this);
        response.deferred([self, keepAlive, omitBody](const HttpResponse& finished) {
            if (self)
                self->finishDeferred(finished, keepAlive, omitBody);
        });
        return;
    }
    m_servedAny = true;
    send(response, keepAlive, omitBody);
    if (!keepAlive)
        closeAfterWrite();
    else if (m_stream)
        armTimer(); // nothing more is read until the body is out
}

void HttpConnection::finishDeferred(const HttpResponse& response, bool keepAlive, bool omitBody)
{
    if (!m_socket || !m_waiting)
        return;
    m_waiting = false;
    m_servedAny = true;
    send(response, keepAlive, omitBody);
    if (!keepAlive) {
        closeAfterWrite();
        return;
    }
    armTimer();
    // Pipelined requests that arrived meanwhile; queued, as this may run inside the handler.
    QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
}

void HttpConnection::refuse(const HttpResponse& response, qint64 bodyLength)
{
    const qint64 unread = bodyLength - m_buffer.size();
    m_buffer.clear();
    releaseReservation(); // what is swallowed from here on is not held
    m_discard = unread > 0 && bodyLength <= kDiscardLimit ? unread : 0;
    m_deadline = m_clock.elapsed() + bodyAllowanceMs(m_discard);
    startBodyRate(m_discard);
    write(serializeResponse(response, false, false));
    m_closing = true;
    armTimer();
    if (m_discard > 0)
        pump(); // swallow what already arrived
    else
        closeAfterWrite();
}

void HttpConnection::sendError(int status, const QByteArray& message)
{
    write(serializeResponse(plainError(status, message), false, false));
    closeAfterWrite();
}

void HttpConnection::closeAfterWrite()
{
    m_closing = true;
    m_buffer.clear();
    m_buffer.squeeze();
    releaseReservation();
    if (!m_socket || m_discard > 0)
        return;
    m_rateTimer->stop();
    noteUnsent();
    if (m_socket->bytesToWrite() == 0 && !m_stream)
        closeWhenTaken();
    else
        armTimer(); // judged by what it takes, and reset should it take nothing
}
