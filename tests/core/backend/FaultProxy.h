#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;

// A loopback proxy in front of the test server: forwards, stalls (reads and never answers),
// drops connections, refuses as a failing gateway does (502) or loses the server's replies,
// and records every request that passes so tests can read the exact
// headers the client sent.
class FaultProxy final : public QObject
{
    Q_OBJECT

public:
    enum class Mode
    {
        forward,
        stall,
        drop,
        // Every request is answered "502 Bad Gateway" without reaching the server.
        refuse,
        // Requests reach the server; its reply is lost (the connection drops instead).
        loseReply,
        // The server's reply passes up to cutAfter bytes of its body, then the connection
        // closes, as a network that gives out partway does.
        cutReply,
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // Every value of the header, by case-insensitive name.
        QList<QByteArray> values(const QByteArray& name) const;
        bool has(const QByteArray& name) const { return !values(name).isEmpty(); }
    };

    explicit FaultProxy(quint16 upstreamPort, QObject* parent = nullptr);

    bool listen();
    QString url() const;
    void setMode(Mode mode) { m_mode = mode; }
    // While forwarding, the replies to the next `count` connections' requests are lost (as in
    // loseReply), or with `inBody` cut after their head; later connections are forwarded whole.
    void loseNextReplies(int count, bool inBody = false)
    {
        m_repliesToLose = count;
        m_cutInBody = inBody;
    }
    void setCutAfter(qsizetype bodyBytes) { m_cutAfter = bodyBytes; }
    QList<Request> requests() const { return m_requests; }
    // Runs for each whole request before it goes on to the server (in forward mode), so a test
    // can change the server's data between two requests of one read.
    void setBeforeForward(std::function<void(const Request&)> hook)
    {
        m_beforeForward = std::move(hook);
    }
    void clearRequests() { m_requests.clear(); }
    // Every reply's Date header says the time given (an IMF-fixdate), as a server whose clock
    // is the test's would; none: as the server sent it.
    void setReplyDate(std::function<QByteArray()> date) { m_replyDate = std::move(date); }
    // While forwarding, each request the test names is answered "500 Internal Server Error"
    // without reaching the server, as a server that always fails on one change does.
    void setFailing(std::function<bool(const Request&)> failing) { m_failing = std::move(failing); }
    // While forwarding, each request the test names is held, unanswered, until released: as a
    // slow server, or one that then fails (500) or refuses the session (401).
    enum class Release
    {
        forward,
        drop,
        fail,
        unauthorized,
    };
    void setHolding(std::function<bool(const Request&)> holding) { m_holding = std::move(holding); }
    qsizetype heldCount() const { return m_held.size(); }
    void releaseHeld(Release how);

private:
    struct Connection;
    void accept();
    // Returns how many requests the data completed.
    qsizetype record(Connection& connection, const QByteArray& data);

    quint16 m_upstreamPort;
    QTcpServer m_server;
    Mode m_mode = Mode::forward;
    int m_repliesToLose = 0;
    bool m_cutInBody = false;
    qsizetype m_cutAfter = 4;
    QList<Request> m_requests;
    std::function<void(const Request&)> m_beforeForward;
    std::function<bool(const Request&)> m_failing;
    std::function<bool(const Request&)> m_holding;
    struct Held;
    QList<std::shared_ptr<Held>> m_held;
    std::function<QByteArray()> m_replyDate;
};
