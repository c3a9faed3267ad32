#pragma once

#include <QtGlobal>

class QTcpSocket;
struct HttpLimits;

// Judges whether a client takes the reply bytes handed to it. Qt hands bytes to the kernel long
// before the client reads them, and the kernel wakes the writer only after much of its buffer
// drained, so what counts as taken is what left the kernel's queue for this socket too.
class ReplyDrain final
{
public:
    enum class Verdict
    {
        Draining,
        Drained, // nothing is left for the client: judging stops until the next bytes
        Stalled, // nothing taken for the idle timeout
        TooSlow  // a window after the grace fell short of the least rate
    };

    bool active() const { return m_active; }
    // Bytes handed to the socket for the client; judging starts with the first of them.
    void add(qint64 bytes, qint64 now);
    // `buffered`: still in the socket's own buffer; `inKernel`: in the kernel's send queue;
    // `toCome`: of the reply being made, not handed over yet.
    Verdict check(const HttpLimits& limits, qint64 now, qint64 buffered, qint64 inKernel,
                  qint64 toCome);

private:
    void startWindow(qint64 now, qint64 taken, qint64 pending);

    bool m_active = false;
    qint64 m_queued = 0;       // every byte handed to the socket
    qint64 m_taken = 0;        // of those, what the client took, as last seen
    qint64 m_startedAt = 0;    // when the bytes being judged began; the grace counts from here
    qint64 m_progressAt = 0;   // when the client was last seen to take bytes
    qint64 m_windowStart = -1; // -1 while in the grace
    qint64 m_windowTaken = 0;  // m_taken at the window's start
    qint64 m_windowDue = 0;    // bytes still to be taken at the window's start
};

// Bytes the kernel holds for the peer of a connected TCP socket (not sent, or not acknowledged);
// 0 where it cannot tell.
qint64 kernelUnsentBytes(qintptr socketDescriptor);

// Bytes that have arrived from the peer and wait in the kernel, not yet read; 0 where it cannot
// tell.
qint64 kernelUnreadBytes(qintptr socketDescriptor);

// Drops a connection whose client takes nothing, letting go of what the kernel holds for it.
void resetConnection(QTcpSocket* socket);
