#include "ReplyDrain.h"

#include "HttpServer.h"

#include <QTcpSocket>

#include <algorithm>

#include <sys/socket.h>

#if defined(__linux__)
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

void ReplyDrain::add(qint64 bytes, qint64 now)
{
    if (!m_active) {
        // Nothing was left for the client when judging last stopped, so it has taken it all.
        m_active = true;
        m_taken = m_queued;
        m_startedAt = now;
        m_progressAt = now;
        m_windowStart = -1;
    }
    m_queued += bytes;
}

ReplyDrain::Verdict ReplyDrain::check(const HttpLimits& limits, qint64 now, qint64 buffered,
                                      qint64 inKernel, qint64 toCome)
{
    if (!m_active)
        return Verdict::Drained;
    const qint64 taken = m_queued - buffered - inKernel;
    const qint64 pending = buffered + inKernel + toCome;
    if (taken > m_taken) {
        m_taken = taken;
        m_progressAt = now;
    }
    if (pending <= 0) {
        m_active = false;
        return Verdict::Drained;
    }
    if (now - m_progressAt >= limits.idleTimeoutMs)
        return Verdict::Stalled;
    if (now - m_startedAt < limits.replyRateGraceMs)
        return Verdict::Draining;
    if (m_windowStart < 0) {
        startWindow(now, m_taken, pending);
        return Verdict::Draining;
    }
    const qint64 span = now - m_windowStart;
    if (span < limits.replyRateWindowMs)
        return Verdict::Draining;
    // Over the time that really passed, as the checks run on a timer's ticks.
    const qint64 due = std::min(m_windowDue, limits.minReplyBytesPerSecond * span / 1000);
    if (m_taken - m_windowTaken < due)
        return Verdict::TooSlow;
    startWindow(now, m_taken, pending);
    return Verdict::Draining;
}

void ReplyDrain::startWindow(qint64 now, qint64 taken, qint64 pending)
{
    m_windowStart = now;
    m_windowTaken = taken;
    m_windowDue = pending;
}

qint64 kernelUnsentBytes(qintptr socketDescriptor)
{
#if defined(__linux__)
    int unsent = 0;
    if (socketDescriptor >= 0 && ::ioctl(int(socketDescriptor), SIOCOUTQ, &unsent) == 0)
        return std::max(0, unsent);
#else
    Q_UNUSED(socketDescriptor);
#endif
    return 0;
}

qint64 kernelUnreadBytes(qintptr socketDescriptor)
{
#if defined(__linux__)
    int unread = 0;
    if (socketDescriptor >= 0 && ::ioctl(int(socketDescriptor), SIOCINQ, &unread) == 0)
        return std::max(0, unread);
#else
    Q_UNUSED(socketDescriptor);
#endif
    return 0;
}

// Drops a connection whose client takes nothing: with no linger the kernel resets it and lets
// go of the unsent bytes too, where a plain close would queue them behind a FIN it keeps
// retrying, and the client would go on waiting on an open connection.
void resetConnection(QTcpSocket* socket)
{
    if (socket->socketDescriptor() != -1) {
        const linger none{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &none, sizeof none);
    }
    socket->abort();
}
