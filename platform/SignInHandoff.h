#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QLocalServer;
class QLocalSocket;

// The single-instance hand-off of sign-in callbacks. The browser starts a second process with
// the callback URL (through the URL-scheme handler); that process forwards the URL to the
// running one over a local socket only its user can reach, and exits.
class SignInHandoff final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInHandoff)

public:
    explicit SignInHandoff(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SignInHandoff() override;

    // A socket in the user's private runtime folder.
    static QString defaultServerName();

    // Becomes the receiving instance. False when another instance already listens (this
    // process should then forward and exit) or the socket cannot be made.
    bool listen();

    // In a second process: hands the URLs to the running instance (blocking, before any event
    // loop runs). True when they were delivered.
    static bool forwardToRunningInstance(const QString& serverName, const QList<QUrl>& urls,
                                         int timeoutMilliseconds = 2000);

    // The callback URL among the command-line arguments, if any: our scheme only.
    static std::optional<QUrl> callbackUrlFromArguments(const QStringList& arguments);

signals:
    // A URL of our scheme, as another process handed it over; BrowserSignIn decides whether
    // it belongs to the pending request.
    void callbackReceived(const QUrl& url);

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};
