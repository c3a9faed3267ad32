#pragma once

#include "HttpMessage.h"
#include "ReplyDrain.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <deque>
#include <functional>
#include <optional>

class QTcpSocket;
class QTimer;

// What one server lets its clients hold.
struct HttpLimits
{
    int maxConnections = 256;
    qint64 maxBufferedBytes = 128LL * 1024 * 1024; // request bodies held at once, all clients
    int requestTimeoutMs = 15 * 1000;              // a started request that stops sending
    // Bounds a request cannot stretch by sending a byte now and then: its head must be whole
    // this long after its first byte, its body within the request timeout plus its length at
    // the minimum rate.
    int headerTimeoutMs = 15 * 1000;
    // As low as the least rate replies are taken at: a phone link on a poor signal must get a
    // receipt through, and a trickle is still cut at its first window below it.
    qint64 minBodyBytesPerSecond = 4 * 1024;
    // The rate is also measured as the body arrives: after the grace, each window must bring
    // that many bytes a second (or the rest of the body), so a trickle cannot run to the deadline.
    int bodyRateGraceMs = 5 * 1000;
    int bodyRateWindowMs = 10 * 1000;
    // A kept-alive connection between requests, and a client that takes none of its replies.
    int idleTimeoutMs = 120 * 1000;
    // Replies must be taken at a least rate too: after the grace, each window must drain that
    // many bytes a second (or the rest of what is due), so a trickle cannot hold its slot.
    qint64 minReplyBytesPerSecond = 4 * 1024;
    int replyRateGraceMs = 10 * 1000;
    int replyRateWindowMs = 20 * 1000;
    // Reply bytes a connection may leave untaken: past it, its next request is not read.
    qint64 maxUnsentBytes = 4LL * 1024 * 1024;
    // What all connections hold unsent together: past it, those holding the most read no more
    // requests until their bytes drain.
    qint64 maxUnsentTotalBytes = 256LL * 1024 * 1024;
};

// Raises the soft limit on open descriptors to the hard one; call once at start, before the
// server is made (it sizes its connections by the limit).
void raiseDescriptorLimit();

// A small HTTP/1.1 server on loopback: keep-alive, Content-Length request bodies, replies with
// a length or (made as they are sent) chunked, one event loop.
// A request's head is checked before any body byte is read; replies may come later
// (HttpResponse::later) without holding up other connections.
class HttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpServer)

public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // An answer from the head alone (a refused key or token, a size over the limit), or nullopt
    // to read the body.
    using HeadCheck =
        std::function<std::optional<HttpResponse>(const HttpRequest& head, qint64 bodyLength)>;

    HttpServer(Handler handler, HeadCheck headCheck, const HttpLimits& limits,
               QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(quint16 port);
    quint16 port() const;
    QString errorString() const;

    const Handler& handler() const { return m_handler; }
    const HeadCheck& headCheck() const { return m_headCheck; }
    const HttpLimits& limits() const { return m_limits; }
    // Body bytes a connection may hold; false when the server holds too much already.
    bool reserve(qint64 bytes);
    void release(qint64 bytes);
    // A connection's unsent reply bytes went from `before` to `after`.
    void noteUnsent(qint64 before, qint64 after);
    // Whether a connection holding `unsent` bytes must take some before its next request is read.
    bool holdsTooMuch(qint64 unsent) const;
    // Milliseconds on one clock for every connection.
    qint64 now() const { return m_uptime.elapsed(); }
    // Ends a socket that is no connection of ours any more, with `reply` (if any) sent first,
    // its end sent after it and what still arrives swallowed for a short grace. Until it is
    // gone it counts against the descriptor budget.
    void turnAway(QTcpSocket* socket, const QByteArray& reply);

private:
    void onNewConnection();
    // Makes room for a new connection by closing the one that has gone longest without a whole
    // request: one idle between requests first, else the slowest unfinished head. False when
    // every connection is in the middle of a request or a reply.
    bool makeRoom();
    // Closes turned-away sockets at once, oldest first, until at most `keep` are left.
    void shedDraining(int keep);
    void onAcceptError();

    QTcpServer m_server;
    QElapsedTimer m_uptime;
    Handler m_handler;
    HeadCheck m_headCheck;
    HttpLimits m_limits;
    // Sockets open at once (connections and those turned away), by the descriptor limit, and
    // the connections among them.
    int m_socketBudget = 0;
    int m_connectionLimit = 0;
    int m_connections = 0;
    std::deque<QPointer<QTcpSocket>> m_draining; // turned away, oldest first
    int m_drainingCount = 0;
    qint64 m_reserved = 0;
    qint64 m_unsent = 0;     // all connections' unsent reply bytes
    int m_unsentHolders = 0; // connections holding any
};

class HttpConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpConnection)

public:
    HttpConnection(QTcpSocket* socket, HttpServer* server);
    ~HttpConnection() override;

    // When (on HttpServer::now()) a kept-alive connection last did anything, or -1 while it is
    // in the middle of a request or a reply.
    qint64 idleSince() const;
    // When (on HttpServer::now()) the head being read began to be awaited (the connection was
    // taken, or its last request was whole), or -1 when no head is being read.
    qint64 headAwaitedSince() const;
    // Reads a head's bytes that have arrived and not been read yet, so the connection is
    // judged by what its client has sent.
    void readArrived();
    // Ends a connection idle between requests, or one whose head is unfinished with a 503, to
    // make room (and deletes it).
    void letGo();

private:
    void pump();
    bool acceptHead();
    // Reserves `bytes` more of a large body about to be read; refuses the request when the
    // budget has no room.
    bool reserveArriving(qint64 bytes);
    void handleRequest();
    void finishDeferred(const HttpResponse& response, bool keepAlive, bool omitBody);
    void send(const HttpResponse& response, bool keepAlive, bool omitBody);
    // Every byte for the client goes through here, so what it takes can be judged.
    void write(const QByteArray& bytes);
    // Tops the streamed body up to its window; ends it when the file is sent.
    void refillStream();
    // The same for a body made as it is read, sent in chunks (or as it is, to HTTP/1.0).
    void refillMadeStream();
    // Whether the streamed body may hand the socket more now, judged by the unsent budget.
    bool mayFillStream();
    void endStream();
    // Closes once the kernel holds little for the client; until then the connection stays.
    void closeWhenTaken();
    // Tells the server what this connection holds unsent now.
    void noteUnsent();
    void onDrainCheck();
    // Answers from the head and closes, swallowing the announced body so the client reads
    // the reply instead of a reset connection.
    void refuse(const HttpResponse& response, qint64 bodyLength);
    void sendError(int status, const QByteArray& message);
    void onTimeout();
    void armTimer();
    // Held back, sending a body from a file, only waiting for its last reply to leave, or
    // between requests: no request is being read, and what counts is whether the client takes
    // its replies.
    bool waitsOnTheClient() const;
    void onBytesWritten();
    // Reading waits while the client leaves more than the bound of its replies untaken.
    bool holdBackReading();
    // A body (or a refused one being swallowed) of `remaining` more bytes starts arriving.
    void startBodyRate(qint64 remaining);
    void onBodyRateCheck();
    // The time left from now for `bodyBytes` to arrive.
    qint64 bodyAllowanceMs(qint64 bodyBytes) const;
    void closeAfterWrite();
    void releaseReservation();

    QPointer<QTcpSocket> m_socket;
    HttpServer* m_server;
    QString m_peer;
    HttpParser m_parser;
    QByteArray m_buffer;
    QTimer* m_timer = nullptr;
    QTimer* m_rateTimer = nullptr;  // ends the body's grace, then each of its rate windows
    QTimer* m_drainTimer = nullptr; // runs while reply bytes are left for the client
    ReplyDrain m_drain;
    std::shared_ptr<QIODevice> m_stream; // the body being sent from a file
    qint64 m_streamLeft = 0;             // its bytes not read from the file yet; -1 for a made body
    bool m_chunked = false;              // the made body goes out in chunks
    bool m_smallSendBuffer = false;      // the kernel's buffer was bounded for a streamed body
    bool m_http11 = true;                // of the request being answered
    qint64 m_unsent = 0;                 // bytesToWrite() as last told to the server
    QElapsedTimer m_clock;
    qint64 m_deadline = -1; // on m_clock: when the request being read must be whole; -1 for none
    bool m_closing = false;
    bool m_halfClosed = false; // closing, its end sent after bytes the client has not taken
    qint64 m_activeAt = 0;     // on HttpServer::now(): the last byte read or taken
    qint64 m_awaitedAt = 0;    // on HttpServer::now(): taken, or the last request was whole
    bool m_sentContinue = false;
    bool m_waiting = false; // a deferred reply is being computed
    bool m_servedAny = false;
    bool m_heldBack = false;       // not reading: too many reply bytes are unsent
    qint64 m_rateWindowStart = -1; // on m_clock; -1 while in the grace
    qint64 m_rateWindowBytes = 0;  // body bytes read in the current window (or the grace)
    qint64 m_rateRemaining = 0;    // body bytes still due at the window's start
    qint64 m_reserved = 0;
    qint64 m_discard = 0; // body bytes still to swallow after refusing a request
};
