#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

class QTcpSocket;

// A loopback proxy in front of the test server: forwards, stalls (reads and never answers),
// drops connections, or forwards and then loses the reply (the server did the work, the client
// hears nothing), and records every request that passes so tests can read the exact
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
        loseReply,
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
    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    struct Connection;
    void accept();
    void record(Connection& connection, const QByteArray& data);

    quint16 m_upstreamPort;
    QTcpServer m_server;
    Mode m_mode = Mode::forward;
    QList<Request> m_requests;
};
