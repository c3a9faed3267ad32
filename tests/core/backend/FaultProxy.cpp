/*
 * Stands between a client and a local server, passes bytes both ways and spoils chosen exchanges
 * on purpose. accept() pairs a client socket with an upstream socket through a shared Connection.
 * Except in drop and stall, client data goes through record(), which builds the Request list, and
 * then on to the server, into the held list or to a made-up error reply. Server data comes back
 * through optional Date rewriting and then through loss or cutting. Mode and hooks are read as
 * data arrives, so a change reaches open connections, while marks already set on a Connection
 * stay.
 */
#include "FaultProxy.h"

#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The replies of one connection, read head by head, so that each head's Date can be set.
struct ReplyFraming
{
    // What the next byte belongs to. The state outlives a call of take(), since a socket may hand
    // over one reply in several pieces.
    enum class State
    {
        head,
        body,
        chunkSize,
        chunkData,
        trailer,
        rest, // to the connection's end
    };
    State state = State::head;
    QByteArray pending; // a head or a line not yet whole
    qint64 left = 0;

    static QByteArray withDate(QByteArray head, const QByteArray& date)
    {
        // The search is for exactly this spelling; a head without it is passed on unchanged.
        const qsizetype at = head.indexOf("\r\nDate: ");
        if (at < 0)
            return head;
        // Skips the 8 bytes of the line break and "Date: ", so that just the value is replaced.
        const qsizetype from = at + 8;
        const qsizetype end = head.indexOf("\r\n", from);
        return head.replace(from, end - from, date);
    }

    // The bytes to pass on, each head's Date set.
    QByteArray take(QByteArray in, const QByteArray& date)
    {
        QByteArray out;
        // Each turn uses up one element and leaves the rest in `in`. An unfinished head or line
        // moves to `pending`, which empties `in` and ends the loop until more bytes come.
        while (!in.isEmpty()) {
            switch (state) {
            case State::head: {
                pending.append(in);
                in.clear();
                const qsizetype end = pending.indexOf("\r\n\r\n");
                if (end < 0)
                    break;
                const QByteArray head = pending.left(end + 4);
                in = pending.mid(end + 4);
                pending.clear();
                out += withDate(head, date);
                // "HTTP/1.1 " is 9 characters long, so the status is the three digits from index
                // 9.
                const int status = head.mid(9, 3).toInt();
                const QByteArray lower = head.toLower();
                const qsizetype length = lower.indexOf("\r\ncontent-length:");
                // These replies have no body whatever their headers say, so another head follows
                // directly: after a 100, for example, comes the final reply. Chunked coding is
                // tested before the length because it takes precedence in HTTP.
                if (status == 204 || status == 304 || status < 200) {
                    state = State::head;
                } else if (lower.contains("\r\ntransfer-encoding: chunked")) {
                    state = State::chunkSize;
                } else if (length >= 0) {
                    // The line break and "content-length:" make 17 bytes; the value runs from
                    // there to the end of the line.
                    const qsizetype value = length + 17;
                    left = lower.mid(value, lower.indexOf("\r\n", value) - value)
                               .trimmed()
                               .toLongLong();
                    state = left > 0 ? State::body : State::head;
                } else {
                    state = State::rest;
                }
                break;
            }
            case State::body:
            case State::chunkData: {
                // One read may end inside the body or run past it. With 10 bytes left and 25 read,
                // 10 pass here and 15 stay for the next state.
                const qsizetype n = std::min<qint64>(left, in.size());
                out += in.left(n);
                in.remove(0, n);
                left -= n;
                if (left == 0)
                    state = state == State::body ? State::head : State::chunkSize;
                break;
            }
            case State::chunkSize:
            case State::trailer: {
                pending.append(in);
                in.clear();
                const qsizetype end = pending.indexOf("\r\n");
                if (end < 0)
                    break;
                const QByteArray line = pending.left(end);
                in = pending.mid(end + 2);
                pending.clear();
                out += line + "\r\n";
                if (state == State::trailer) {
                    if (line.isEmpty())
                        state = State::head;
                    break;
                }
                // The size is hexadecimal and may be followed by extensions after a semicolon:
                // "1a;x=y" gives 26, so 28 bytes follow with the line end. Size 0 marks the last
                // chunk, after which trailer lines run up to an empty one.
                const qint64 size = line.split(';').value(0).trimmed().toLongLong(nullptr, 16);
                if (size == 0) {
                    state = State::trailer;
                } else {
                    left = size + 2; // the data and its line end
                    state = State::chunkData;
                }
                break;
            }
            case State::rest:
                // Without a length or chunks the body ends when the connection closes, so no
                // further head is looked for.
                out += in;
                in.clear();
                break;
            }
        }
        return out;
    }
};

// What a failing server or gateway answers.
QByteArray errorReply(int status, const QByteArray& reason)
{
    // The reason goes into the JSON unescaped, so it must hold no quotes or backslashes. The
    // length is taken from the finished body (25 for "Bad Gateway"), which lets the client go on
    // using the connection.
    const QByteArray body = R"({"message":")" + reason + R"("})";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
           + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// State of one client and its upstream socket, shared by the handlers set in accept() and by Held.
// The socket pointers are not owned here: they are valid as long as the client socket lives.
struct FaultProxy::Connection
{
    ReplyFraming framing;
    QTcpSocket* client = nullptr;
    QTcpSocket* upstream = nullptr;
    QByteArray pendingToUpstream;
    // Bytes that record() has not yet turned into a Request; kept apart from the bytes meant for
    // the server, which go on unparsed.
    QByteArray parseBuffer;
    QByteArray unsent; // a request not yet whole, while some requests are failed
    bool loseReply = false;
    bool cutInBody = false; // a lost reply's head reaches the client before the cut
    // Cutting: the reply bytes passed on so far, and how many of its body may pass (-1: all).
    QByteArray passed;
    qsizetype written = 0;
    qsizetype cutAfter = -1;
    bool cut = false;
};

// A whole request waiting for releaseHeld(). It keeps the Connection alive but not its sockets, so
// `client` must be checked before either socket is used.
struct FaultProxy::Held
{
    std::shared_ptr<Connection> connection;
    // Gone when the client gave up meanwhile (the upstream socket is its child).
    QPointer<QTcpSocket> client;
    QByteArray whole;
};

QList<QByteArray> FaultProxy::Request::values(const QByteArray& name) const
{
    // Repeated headers stay separate, in the order received; an absent one gives an empty list, on
    // which has() relies.
    QList<QByteArray> out;
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            out.append(header.second);
    }
    return out;
}

FaultProxy::FaultProxy(quint16 upstreamPort, QObject* parent)
    : QObject(parent)
    , m_upstreamPort(upstreamPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FaultProxy::accept);
}

bool FaultProxy::listen()
{
    // Port 0 lets the system pick a free port, so url() is meaningful after this has succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString FaultProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void FaultProxy::accept()
{
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->client = client;
        // As a child of the client, the upstream socket is deleted with it, and neither outlives
        // the pair.
        connection->upstream = new QTcpSocket(client);
        QTcpSocket* upstream = connection->upstream;

        // The client may send before the upstream connection is up; what was saved meanwhile goes
        // out first, in order.
        connect(upstream, &QTcpSocket::connected, client, [connection] {
            connection->upstream->write(connection->pendingToUpstream);
            connection->pendingToUpstream.clear();
        });
        connect(upstream, &QTcpSocket::readyRead, client, [this, connection] {
            QByteArray reply = connection->upstream->readAll();
            // Runs before loss and cutting, so those see the rewritten bytes. An unfinished head
            // is kept back by the framing, and the result may then be empty.
            if (m_replyDate)
                reply = connection->framing.take(std::move(reply), m_replyDate());
            if (connection->loseReply) {
                if (connection->cutInBody) {
                    // The head and the body's first byte.
                    const qsizetype headEnd = reply.indexOf("\r\n\r\n");
                    // headEnd + 5 covers the blank line's four bytes and one byte of body. The
                    // flush is needed because abort() throws away what is still unwritten.
                    connection->client->write(reply.left(headEnd < 0 ? 0 : headEnd + 5));
                    connection->client->flush();
                }
                connection->client->abort();
                return;
            }
            if (connection->cut)
                return;
            if (connection->cutAfter >= 0) {
                connection->passed.append(reply);
                const qsizetype headEnd = connection->passed.indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return; // the head waits until it is whole
                // Counted from the start of `passed`. With headEnd 196 and cutAfter 4 the limit is
                // 204: if 202 bytes came first, the next read passes 2 more and then cuts. A
                // shorter reply passes whole.
                const qsizetype limit = headEnd + 4 + connection->cutAfter;
                const qsizetype end = std::min(connection->passed.size(), limit);
                connection->client->write(
                    connection->passed.mid(connection->written, end - connection->written));
                connection->written = end;
                if (end == limit) {
                    connection->cut = true;
                    // Closes after the written bytes have gone out, unlike abort(), so the client
                    // does receive the part up to the limit.
                    connection->client->disconnectFromHost();
                    connection->upstream->abort();
                }
                return;
            }
            connection->client->write(reply);
        });
        connect(upstream, &QTcpSocket::disconnected, client,
                [connection] { connection->client->disconnectFromHost(); });
        // With the server stopped the upstream connection is refused: drop the client too.
        connect(upstream, &QTcpSocket::errorOccurred, client, [connection] {
            // An error raised while the upstream still counts as connected is left to the
            // disconnected handler, which lets the client's remaining bytes go out.
            if (connection->upstream->state() != QAbstractSocket::ConnectedState)
                connection->client->abort();
        });
        connect(client, &QTcpSocket::readyRead, this, [this, connection] {
            const QByteArray data = connection->client->readAll();
            // Drop and stall return before record(), so their requests do not appear in
            // requests().
            switch (m_mode) {
            case Mode::drop:
                connection->client->abort();
                return;
            case Mode::stall:
                return; // read and never answer
            case Mode::refuse: {
                // One answer for each request completed, none for a partial one; the connection
                // stays open.
                const qsizetype completed = record(*connection, data);
                for (qsizetype i = 0; i < completed; ++i)
                    connection->client->write(errorReply(502, "Bad Gateway"));
                return;
            }
            case Mode::loseReply:
                // The mark stays on the connection even if the mode changes before the reply
                // arrives.
                connection->loseReply = true;
                break;
            case Mode::cutReply:
                connection->cutAfter = m_cutAfter;
                break;
            case Mode::forward:
                if (m_failing || m_holding) {
                    // Requests are not pipelined: each is held until whole, then either
                    // failed or sent on.
                    connection->unsent.append(data);
                    // record() appends to the same list, so the request just completed is at
                    // before + completed - 1.
                    const qsizetype before = m_requests.size();
                    const qsizetype completed = record(*connection, data);
                    if (completed == 0)
                        return;
                    const QByteArray whole = std::exchange(connection->unsent, {});
                    const Request& last = m_requests.at(before + completed - 1);
                    // Failing is asked before holding, so a request named by both gets the 500.
                    // This branch returns before the count of lost replies below, which therefore
                    // does not apply here.
                    if (m_failing && m_failing(last)) {
                        connection->client->write(errorReply(500, "Internal Server Error"));
                        return;
                    }
                    if (m_holding && m_holding(last)) {
                        m_held.append(
                            std::make_shared<Held>(Held{connection, connection->client, whole}));
                        return;
                    }
                    if (connection->upstream->state() == QAbstractSocket::ConnectedState)
                        connection->upstream->write(whole);
                    else
                        connection->pendingToUpstream.append(whole);
                    return;
                }
                // Counts connections, not reads: a request that arrives in three pieces takes one
                // from the count.
                if (m_repliesToLose > 0 && !connection->loseReply) {
                    --m_repliesToLose;
                    connection->loseReply = true;
                    connection->cutInBody = m_cutInBody;
                }
                break;
            }
            // Recording comes first, so the hook has run before the bytes that complete the
            // request reach the server.
            record(*connection, data);
            if (connection->upstream->state() == QAbstractSocket::ConnectedState)
                connection->upstream->write(data);
            else
                connection->pendingToUpstream.append(data);
        });
        // Deleting the client also removes its upstream child and the handlers that share the
        // Connection.
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
    }
}

void FaultProxy::releaseHeld(Release how)
{
    // The list is emptied before the loop, so a request held later waits for the next release.
    // Released requests are not recorded again.
    for (const std::shared_ptr<Held>& held : std::exchange(m_held, {})) {
        if (!held->client)
            continue;
        Connection& connection = *held->connection;
        switch (how) {
        case Release::forward:
            if (connection.upstream->state() == QAbstractSocket::ConnectedState)
                connection.upstream->write(held->whole);
            else
                connection.pendingToUpstream.append(held->whole);
            break;
        case Release::drop:
            connection.client->abort();
            break;
        case Release::fail:
            connection.client->write(errorReply(500, "Internal Server Error"));
            break;
        case Release::unauthorized:
            connection.client->write(errorReply(401, "Unauthorized"));
            break;
        }
    }
}

qsizetype FaultProxy::record(Connection& connection, const QByteArray& data)
{
    connection.parseBuffer.append(data);
    qsizetype completed = 0;
    // One read may complete no request or several; an incomplete one stays in the buffer and is
    // parsed again from its start when more data comes.
    for (;;) {
        const qsizetype headEnd = connection.parseBuffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return completed;
        const QList<QByteArray> lines = connection.parseBuffer.left(headEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // With headEnd 120 and a body of 30 the buffer must hold 154 bytes. Without a
        // Content-Length the body counts as empty.
        if (connection.parseBuffer.size() < headEnd + 4 + length)
            return completed;
        request.body = connection.parseBuffer.mid(headEnd + 4, length);
        connection.parseBuffer.remove(0, headEnd + 4 + length);
        m_requests.append(request);
        ++completed;
        if (m_beforeForward && m_mode == Mode::forward) {
            // A copy: the hook may replace itself.
            const std::function<void(const Request&)> hook = m_beforeForward;
            hook(request);
        }
    }
}
