#pragma once

#include "HttpMessage.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>

class QTcpSocket;
class QTimer;

// A small HTTP/1.1 server on loopback: keep-alive, Content-Length bodies, one event loop.
class HttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpServer)

public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(quint16 port);
    quint16 port() const;
    QString errorString() const;

private:
    void onNewConnection();

    QTcpServer m_server;
    Handler m_handler;
};

class HttpConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpConnection)

public:
    HttpConnection(QTcpSocket* socket, const HttpServer::Handler& handler, QObject* parent);

private:
    void onReadyRead();
    void processBuffer();
    void sendError(int status, const QByteArray& message);
    void closeAfterWrite();

    QPointer<QTcpSocket> m_socket;
    const HttpServer::Handler& m_handler;
    HttpParser m_parser;
    QByteArray m_buffer;
    QTimer* m_idleTimer = nullptr;
    bool m_closing = false;
    bool m_sentContinue = false;
    qint64 m_discard = 0; // body bytes still to swallow after refusing an oversized request
};
