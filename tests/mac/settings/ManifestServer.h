#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

class QSslSocket;

// A loopback HTTPS server for the update checker, reached through it as an HTTP proxy: each
// connection opens with CONNECT host:443, is answered, and then speaks TLS with a certificate
// of a certificate authority the test makes, so host names need no DNS and the client
// verifies the peer as it always does. Replies are fixed per host and path.
class ManifestServer final : public QTcpServer
{
    Q_OBJECT

public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // When set, the body is this many bytes of spaces, written as the client takes them.
        qint64 streamBytes = 0;
    };

    // Makes the authority and the server's certificate (for the given host names) with the
    // openssl tool in folder; false when that fails.
    static bool makeCertificates(const QString& folder, const QStringList& hosts);

    explicit ManifestServer(QObject* parent = nullptr);
    ~ManifestServer() override;

    bool start(const QString& folder);
    QSslCertificate authority() const { return m_authority; }

    void setReply(const QString& hostAndPath, const Reply& reply);
    // "host/path" of every request served, in order.
    const QStringList& requests() const { return m_requests; }
    // Body bytes written to streamed replies before the client went away.
    qint64 streamedBytes() const { return m_streamed; }
    bool streamFinished() const { return m_streamFinished; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    void serve(QSslSocket* socket, const QString& host, const QByteArray& request);

    QSslCertificate m_authority;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QString, Reply> m_replies;
    QStringList m_requests;
    qint64 m_streamed = 0;
    bool m_streamFinished = false;
};
