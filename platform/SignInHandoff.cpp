/*
 * Passes sign-in callback URLs from a newly started process to the one already running, over a
 * local socket. The receiver calls listen(), after which each connection goes through
 * acceptConnections() to readFrom(), which emits callbackReceived(). The sender picks its URL with
 * callbackUrlFromArguments() and writes it with forwardToRunningInstance(). Both sides must use
 * the same server name, and a newline ends each message.
 */
#include "platform/SignInHandoff.h"

#include "backend/Config.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// A callback URL is short; anything larger is not one of ours.
constexpr qsizetype maxMessageBytes = 16 * 1024;

bool isOurScheme(const QUrl& url)
{
    return url.isValid()
           && url.scheme().compare(Config::signInCallbackScheme(), Qt::CaseInsensitive) == 0;
}

} // namespace

SignInHandoff::SignInHandoff(QString serverName, QObject* parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
{}

SignInHandoff::~SignInHandoff() = default;

QString SignInHandoff::defaultServerName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder the bare name is used and its location is left to QLocalServer.
    if (folder.isEmpty())
        return Config::bundleIdentifier() + u".signin"_s;
    return QDir(folder).filePath(Config::bundleIdentifier() + u".signin"_s);
}

bool SignInHandoff::listen()
{
    if (m_server)
        return m_server->isListening();
    // A socket that answers belongs to a running instance. (Listening with access options
    // would silently replace it, so ask first.) One left by a crashed instance answers nobody
    // and is taken over.
    {
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        // Reached after the probe got no answer, so a leftover socket file is removed and
        // listening is tried once more.
        QLocalServer::removeServer(m_serverName);
        if (!server->listen(m_serverName)) {
            delete server;
            return false;
        }
    }
    // Stored only after listening succeeded, so a failed listen() can be called again from the
    // start.
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SignInHandoff::acceptConnections);
    return true;
}

void SignInHandoff::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that arrived before readyRead was connected would raise no further signal by
        // themselves, so they are read here.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SignInHandoff::readFrom(QLocalSocket* socket)
{
    // The limit counts everything buffered, not one line, and also stops a sender that never ends
    // its line.
    if (socket->bytesAvailable() > maxMessageBytes) {
        socket->abort();
        return;
    }
    // An unfinished line stays buffered until the next readyRead brings its newline.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(maxMessageBytes).trimmed();
        const QUrl url(QString::fromUtf8(line), QUrl::StrictMode);
        if (isOurScheme(url))
            emit callbackReceived(url);
    }
}

bool SignInHandoff::forwardToRunningInstance(const QString& serverName, const QList<QUrl>& urls,
                                             int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    for (const QUrl& url : urls)
        socket.write(url.toEncoded() + '\n');
    bool delivered = true;
    // The timeout applies to each wait, so a long write may take several times that value in
    // total.
    while (delivered && socket.bytesToWrite() > 0)
        delivered = socket.waitForBytesWritten(timeoutMilliseconds);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMilliseconds);
    return delivered;
}

std::optional<QUrl> SignInHandoff::callbackUrlFromArguments(const QStringList& arguments)
{
    // Starts at 1 because the first argument is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments.at(i), QUrl::StrictMode);
        if (isOurScheme(url))
            return url;
    }
    return std::nullopt;
}
