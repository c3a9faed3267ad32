#pragma once

// Helpers for tests of how the server treats its connections.

#include "TestServer.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ServerTest {

// A plain loopback client for tests of how the server treats its connections: it reads only
// when told (Qt's socket would take every reply into its own buffer), and its receive buffer
// is small, so what it has not read piles up on the server's side.
class RawClient final
{
public:
    RawClient() = default;
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // The kernel doubles the size asked and keeps it above its own least.
    bool connectTo(quint16 port, int receiveBuffer = 32 * 1024)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    bool send(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // What has arrived, up to `most` bytes, without waiting.
    QByteArray readSome(qsizetype most)
    {
        QByteArray out(most, Qt::Uninitialized);
        const ssize_t n = ::recv(m_fd, out.data(), size_t(most), MSG_DONTWAIT);
        out.truncate(n > 0 ? qsizetype(n) : 0);
        return out;
    }

    // The server has let the connection go (a reset or a close), whatever is still unread.
    bool dropped() const { return tcpState() != TCP_ESTABLISHED; }

    // TCP_ESTABLISHED, TCP_CLOSE_WAIT (the server's end arrived), TCP_CLOSE (reset), ...; -1
    // where it cannot tell.
    int tcpState() const
    {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            return -1;
        return info.tcpi_state;
    }

private:
    int m_fd = -1;
};

// Starts a server whose resident memory the test reads. AddressSanitizer keeps freed memory in
// a quarantine, which would count as held, so the server of such a build runs without one.
inline bool startMeasured(TestServer& server, const QStringList& options = {})
{
#if defined(__SANITIZE_ADDRESS__)
    const bool wasSet = qEnvironmentVariableIsSet("ASAN_OPTIONS");
    const QByteArray saved = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", saved + (saved.isEmpty() ? "" : ":") + "quarantine_size_mb=0");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("ASAN_OPTIONS", saved);
        else
            qunsetenv("ASAN_OPTIONS");
    });
#endif
    return server.start({}, 0, options);
}

// An object whose every four bytes hold their own offset, so a byte out of place shows.
inline QByteArray numberedBytes(qsizetype size)
{
    QByteArray out(size, 0);
    for (qsizetype at = 0; at + 4 <= size; at += 4)
        qToLittleEndian(quint32(at), out.data() + at);
    return out;
}

// The bytes as `name` in the bucket, sent as they are (not as a form).
inline TestReply uploadObject(const TestServer& server, const TestUser& user, const QString& name,
                              const QByteArray& bytes)
{
    return testRequest(
        "POST", server.url() + QStringLiteral("/storage/v1/object/studio-files/") + name, bytes,
        {{"apikey", server.anonKey().toUtf8()},
         {"Authorization", "Bearer " + user.accessToken.toUtf8()},
         {"Content-Type", "application/octet-stream"}},
        60000);
}

// A GET written by hand, for clients that send their requests themselves.
inline QByteArray rawGet(const TestServer& server, const TestUser& user, const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\napikey: " + server.anonKey().toUtf8()
           + "\r\nAuthorization: Bearer " + user.accessToken.toUtf8() + "\r\n\r\n";
}

} // namespace ServerTest
