#include "HttpServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr int kIdleTimeoutMs = 120 * 1000;
constexpr qint64 kRestBodyLimit = 10LL * 1024 * 1024;
// Storage objects may be 50 MB; allow a little framing room above it.
constexpr qint64 kStorageBodyLimit = 50LL * 1024 * 1024 + 1024 * 1024;
constexpr qint64 kDiscardLimit = 128LL * 1024 * 1024;

qint64 bodyLimit(const HttpRequest& request)
{
    return request.path.startsWith("/storage/v1/") ? kStorageBodyLimit : kRestBodyLimit;
}

} // namespace

HttpServer::HttpServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(quint16 port)
{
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

void HttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection())
        new HttpConnection(socket, m_handler, this);
}

HttpConnection::HttpConnection(QTcpSocket* socket, const HttpServer::Handler& handler,
                               QObject* parent)
    : QObject(parent), m_socket(socket), m_handler(handler), m_parser(&bodyLimit)
{
    socket->setParent(this);
    // Replies go out whole in one write; Nagle's delay would only hold back their last segment.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(kIdleTimeoutMs);
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_socket)
            m_socket->abort();
    });
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_closing && m_socket && m_socket->bytesToWrite() == 0 && m_discard <= 0)
            m_socket->disconnectFromHost();
    });
    m_idleTimer->start();
}

void HttpConnection::onReadyRead()
{
    if (!m_socket)
        return;
    if (m_discard > 0) {
        // Read the refused body so the client sees our reply instead of a reset connection.
        m_discard -= m_socket->readAll().size();
        m_idleTimer->start();
        if (m_discard <= 0 && m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromHost();
        return;
    }
    if (m_closing)
        return;
    m_buffer += m_socket->readAll();
    m_idleTimer->start();
    processBuffer();
}

void HttpConnection::processBuffer()
{
    while (m_socket && !m_closing) {
        const HttpParser::State state = m_parser.feed(m_buffer);
        if (state == HttpParser::State::NeedMore) {
            if (m_parser.expectsContinue() && !m_sentContinue) {
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                m_sentContinue = true;
            }
            return;
        }
        if (state == HttpParser::State::Error) {
            const qint64 refused = m_parser.refusedBodyLength();
            if (refused > 0 && refused <= kDiscardLimit) {
                m_discard = refused - m_buffer.size();
                m_buffer.clear();
            }
            sendError(m_parser.errorStatus(), m_parser.errorMessage());
            return;
        }
        const bool keepAlive = m_parser.clientKeepAlive();
        m_sentContinue = false;
        const HttpRequest request = m_parser.takeRequest();
        HttpResponse response = m_handler(request);
        if (!m_socket)
            return;
        m_socket->write(serializeResponse(response, keepAlive, request.method == "HEAD"));
        if (!keepAlive) {
            closeAfterWrite();
            return;
        }
    }
}

void HttpConnection::sendError(int status, const QByteArray& message)
{
    HttpResponse r = HttpResponse::json(
        status, "{\"code\":\"" + QByteArray::number(status) + "\",\"message\":\"" + message
                    + "\",\"details\":null,\"hint\":null}");
    m_socket->write(serializeResponse(r, false, false));
    closeAfterWrite();
}

void HttpConnection::closeAfterWrite()
{
    m_closing = true;
    m_buffer.clear();
    if (m_socket && m_socket->bytesToWrite() == 0 && m_discard <= 0)
        m_socket->disconnectFromHost();
}
