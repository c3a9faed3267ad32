#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class QProcess;

struct TestUser
{
    QString userId;
    QString email;
    QString password;
    QString accessToken;
    QString refreshToken;
};

// Runs a real workloom-server on a loopback port with its own data folder, for tests.
// The server's log goes to "server.log" in the data folder.
class TestServer final
{
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // An empty dataDir uses a fresh temporary folder removed with this object. `options` go to
    // the server's command line (its limits, for tests that exercise them).
    bool start(const QString& dataDir = {}, quint16 port = 0, const QStringList& options = {});
    void stop();
    // The same data folder and port again (for tests that take the server away for a while).
    bool restart();
    // The command line options of the next restart().
    void setOptions(const QStringList& options) { m_options = options; }
    // The server's limit on open descriptors, soft and hard, from its next start (0: this
    // process's own).
    void setDescriptorLimit(int limit) { m_descriptorLimit = limit; }
    bool isRunning() const;

    QString url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }
    quint16 port() const { return m_port; }
    QString dataDir() const { return m_dataDir; }
    qint64 processId() const;
    // The HS256 secret from the data folder, for tests that mint their own tokens.
    QByteArray jwtSecret() const;

    std::optional<TestUser> signUp(const QString& email, const QString& password);

private:
    bool launch();

    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::unique_ptr<QProcess> m_process;
    QString m_dataDir;
    QStringList m_options;
    QString m_url;
    QString m_anonKey;
    quint16 m_port = 0;
    int m_descriptorLimit = 0;
};

// A synchronous HTTP exchange with the server, for tests only (waits in a local event loop).
struct TestReply
{
    int status = 0; // 0: no HTTP response
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const;
};

TestReply testRequest(const QByteArray& method, const QString& url, const QByteArray& body = {},
                      const QList<QPair<QByteArray, QByteArray>>& headers = {},
                      int timeoutMs = 30000);
