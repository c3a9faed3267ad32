// The reply side of a connection: what is written for the client, streamed bodies, and how
// what the client takes is judged.
#include "HttpServer.h"

#include <QIODevice>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <cstring>

namespace {

// From this size on the socket's write buffer shares a written QByteArray instead of copying it.
constexpr qsizetype kSharedBodyBytes = 16 * 1024;
// A body streamed from a file is read in chunks as the socket drains, keeping about this much
// of it in the socket's buffer; the kernel's own buffer holds the rest of what is on its way.
constexpr qint64 kStreamChunk = 64 * 1024;
constexpr qint64 kStreamWindow = 256 * 1024;
// A closing connection whose kernel still holds more than this for its client is half-closed
// and kept, so the bytes stay counted and judged until the client takes them or is cut. None:
// closed, even a few kilobytes stay with the kernel as long as it keeps retrying, counted
// nowhere, and a crowd of clients that never read their replies holds megabytes so.
constexpr qint64 kCloseLeftBytes = 0;
// The kernel's send buffer for a connection sending a streamed body (the kernel doubles it).
// Left to grow by itself it takes megabytes of a reply nobody reads, which no budget sees;
// this much still keeps loopback and local links busy.
constexpr int kStreamSendBuffer = 64 * 1024;

} // namespace

void HttpConnection::onBytesWritten()
{
    if (!m_socket)
        return;
    m_activeAt = m_server->now();
    if (m_stream)
        refillStream();
    noteUnsent();
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_closing) {
        if (m_discard > 0)
            return; // the swallowed body's own timers run
        if (m_socket->bytesToWrite() == 0 && !m_stream)
            closeWhenTaken();
        return;
    }
    if (m_heldBack && !m_server->holdsTooMuch(m_socket->bytesToWrite())) {
        m_heldBack = false;
        pump();
    }
}

void HttpConnection::onDrainCheck()
{
    if (!m_socket)
        return;
    // A streamed body held back while the budget was spent goes on once its share allows.
    if (m_stream)
        refillStream();
    if (!m_socket)
        return;
    const qint64 buffered = m_socket->bytesToWrite();
    const qint64 inKernel = kernelUnsentBytes(m_socket->socketDescriptor());
    if (m_halfClosed) {
        noteUnsent();
        if (inKernel <= kCloseLeftBytes) {
            m_socket->disconnectFromHost();
            return;
        }
    }
    const qint64 toCome = m_stream ? std::max<qint64>(m_streamLeft, 1) : 0;
    switch (m_drain.check(m_server->limits(), m_clock.elapsed(), buffered, inKernel, toCome)) {
    case ReplyDrain::Verdict::Draining:
        return;
    case ReplyDrain::Verdict::Drained:
        m_drainTimer->stop();
        if (m_halfClosed) {
            m_socket->disconnectFromHost();
            return;
        }
        // The idle timeout counts from here; a request being read keeps its own timers.
        if (!m_waiting && waitsOnTheClient())
            armTimer();
        return;
    case ReplyDrain::Verdict::Stalled:
    case ReplyDrain::Verdict::TooSlow:
        // A graceful close would wait on the replies as long as the client likes.
        resetConnection(m_socket);
        return;
    }
}

void HttpConnection::send(const HttpResponse& response, bool keepAlive, bool omitBody)
{
    // A body from a file is read as the client takes it. A large body is handed to the socket
    // as it is, which keeps a reference rather than a copy; a small one goes in the head's
    // buffer so the reply leaves in one write.
    if (sendsBody(response, omitBody) && response.bodyDevice) {
        if (!m_smallSendBuffer && m_socket->socketDescriptor() != -1) {
            ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF,
                         &kStreamSendBuffer, sizeof kStreamSendBuffer);
            m_smallSendBuffer = true;
        }
        m_chunked = response.lengthUnknown() && m_http11;
        write(serializeHead(response, keepAlive, 0, m_chunked));
        m_stream = response.bodyDevice;
        m_streamLeft = response.bodyDeviceLength;
        refillStream();
    } else if (sendsBody(response, omitBody) && response.body.size() >= kSharedBodyBytes) {
        write(serializeHead(response, keepAlive));
        write(response.body);
    } else {
        write(serializeResponse(response, keepAlive, omitBody));
    }
    // Out now rather than on the next turn of the event loop: the reply is whole, and the
    // socket would otherwise need a round of write notifications for each part of it.
    m_socket->flush();
    noteUnsent();
}

void HttpConnection::write(const QByteArray& bytes)
{
    m_drain.add(bytes.size(), m_clock.elapsed());
    if (!m_drainTimer->isActive())
        m_drainTimer->start();
    m_socket->write(bytes);
}

void HttpConnection::noteUnsent()
{
    qint64 unsent = m_socket ? m_socket->bytesToWrite() : 0;
    // What the kernel holds counts too, where a reply may leave much there.
    if (m_socket && (m_halfClosed || m_smallSendBuffer))
        unsent += kernelUnsentBytes(m_socket->socketDescriptor());
    m_server->noteUnsent(m_unsent, unsent);
    m_unsent = unsent;
}

void HttpConnection::refillStream()
{
    if (m_streamLeft < 0) {
        refillMadeStream();
        return;
    }
    while (m_streamLeft > 0 && m_socket->bytesToWrite() < kStreamWindow && mayFillStream()) {
        const QByteArray chunk = m_stream->read(std::min(m_streamLeft, kStreamChunk));
        if (chunk.isEmpty()) {
            // The file ended early or failed: the length already sent cannot be kept.
            m_stream.reset();
            m_streamLeft = 0;
            resetConnection(m_socket);
            return;
        }
        m_streamLeft -= chunk.size();
        write(chunk);
    }
    if (m_streamLeft > 0)
        return;
    endStream();
}

void HttpConnection::refillMadeStream()
{
    while (m_socket->bytesToWrite() < kStreamWindow && mayFillStream()) {
        QByteArray chunk(kStreamChunk + 16, Qt::Uninitialized);
        // Room for the chunk's size line in front, so each chunk is one write.
        constexpr qsizetype kSizeLine = 8;
        const qint64 got = m_stream->read(chunk.data() + kSizeLine, kStreamChunk);
        if (got < 0) {
            // The body cannot be finished; a cut without the last chunk tells the client so.
            m_stream.reset();
            resetConnection(m_socket);
            return;
        }
        if (got == 0) {
            if (m_chunked)
                write(QByteArrayLiteral("0\r\n\r\n"));
            endStream();
            return;
        }
        if (!m_chunked) {
            write(chunk.mid(kSizeLine, got));
            continue;
        }
        const QByteArray size = QByteArray::number(got, 16) + "\r\n";
        const qsizetype start = kSizeLine - size.size();
        std::memcpy(chunk.data() + start, size.constData(), size_t(size.size()));
        std::memcpy(chunk.data() + kSizeLine + got, "\r\n", 2);
        write(chunk.mid(start, size.size() + got + 2));
    }
}

bool HttpConnection::mayFillStream()
{
    // Once all connections together hold more than the budget, one holding more than its share
    // adds nothing until its client takes some.
    noteUnsent();
    return !m_server->holdsTooMuch(m_unsent);
}

void HttpConnection::endStream()
{
    m_stream.reset();
    m_streamLeft = 0;
    // Requests pipelined behind this one; queued, as this may run inside a socket signal.
    if (!m_closing)
        QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
}

void HttpConnection::closeWhenTaken()
{
    const qintptr fd = m_socket->socketDescriptor();
    if (kernelUnsentBytes(fd) <= kCloseLeftBytes) {
        m_socket->disconnectFromHost();
        return;
    }
    // Closed, the socket's bytes would stay with the kernel, counted nowhere and judged by
    // nobody: the end is sent after them, and the connection kept until they are taken.
    if (!m_halfClosed && fd != -1)
        ::shutdown(int(fd), SHUT_WR);
    m_halfClosed = true;
    noteUnsent();
    if (!m_drainTimer->isActive())
        m_drainTimer->start();
    armTimer();
}
