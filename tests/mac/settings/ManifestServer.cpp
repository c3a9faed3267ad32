/*
 * Acts as an HTTP proxy and as the HTTPS server behind it, on one loopback socket.
 * makeCertificates() has to run first, since start() loads its files from the same folder before
 * listening. Each connection then sends a plain CONNECT, is switched to TLS, and has its next
 * request answered by serve() from the replies set by host and path. The buffer and host name
 * belong to one connection, while the request log and stream counters are shared by the whole
 * server.
 */
#include "ManifestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>

using namespace Qt::StringLiterals;

namespace {

bool run(const QString& folder, const QStringList& arguments)
{
    // File names in the arguments are relative, so the working directory decides where they are
    // read and written. A tool that cannot start or runs past 30 seconds fails at
    // waitForFinished(); the exit code only means something after a normal exit.
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(u"openssl"_s, arguments);
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit
           && openssl.exitCode() == 0;
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened gives empty data, which parses to a null certificate or key and
    // makes start() return false.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool ManifestServer::makeCertificates(const QString& folder, const QStringList& hosts)
{
    // Hosts a.test and b.test become "DNS:a.test,DNS:b.test". Clients match the host against this
    // list, so every host a test uses has to be in it.
    QStringList names;
    for (const QString& host : hosts)
        names.append(u"DNS:"_s + host);
    QFile extensions(QDir(folder).filePath(u"server.ext"_s));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName="
                     + names.join(u',').toLatin1() + "\n");
    // Closing flushes the text to disk before openssl reads it.
    extensions.close();
    // -nodes leaves the keys without a passphrase, so openssl does not stop to ask for one and
    // start() can load the key as it is.
    const QStringList ec{u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                         u"-nodes"_s};
    // The order is fixed, as each step needs earlier files: the authority's key and certificate,
    // then the server's key and request, then the request signed by the authority. && stops at the
    // first failure.
    return run(folder,
               QStringList{u"req"_s, u"-x509"_s} + ec
                   + QStringList{u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.pem"_s, u"-days"_s,
                                 u"2"_s, u"-subj"_s, u"/CN=Workloom Test Authority"_s, u"-addext"_s,
                                 u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
                                 u"keyUsage=critical,keyCertSign,cRLSign"_s})
           && run(folder,
                  QStringList{u"req"_s} + ec
                      + QStringList{u"-keyout"_s, u"server.key"_s, u"-out"_s, u"server.csr"_s,
                                    u"-subj"_s, u"/CN="_s + hosts.value(0)})
           && run(folder, {u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.pem"_s,
                           u"-CAkey"_s, u"ca.key"_s, u"-CAcreateserial"_s, u"-out"_s,
                           u"server.pem"_s, u"-days"_s, u"2"_s, u"-extfile"_s, u"server.ext"_s});
}

ManifestServer::ManifestServer(QObject* parent)
    : QTcpServer(parent)
{}

ManifestServer::~ManifestServer() = default;

bool ManifestServer::start(const QString& folder)
{
    m_authority = QSslCertificate(readFile(QDir(folder).filePath(u"ca.pem"_s)));
    m_certificate = QSslCertificate(readFile(QDir(folder).filePath(u"server.pem"_s)));
    m_key = QSslKey(readFile(QDir(folder).filePath(u"server.key"_s)), QSsl::Ec);
    // Listening comes last, so no connection arrives before the key is loaded. No port is given,
    // so the system picks a free one, to be read from serverPort().
    return !m_authority.isNull() && !m_certificate.isNull() && !m_key.isNull()
           && listen(QHostAddress::LocalHost);
}

void ManifestServer::setReply(const QString& hostAndPath, const Reply& reply)
{
    // The host must be in lower case, because the name from CONNECT is lowered before the lookup.
    // A second reply for the same key replaces the first.
    m_replies.insert(hostAndPath, reply);
}

void ManifestServer::incomingConnection(qintptr handle)
{
    auto* socket = new QSslSocket(this);
    // The handle is wrapped here in a TLS-capable socket instead of the plain one QTcpServer would
    // make.
    if (!socket->setSocketDescriptor(handle)) {
        socket->deleteLater();
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    // Shared by the copies of the handler below and freed with it; a request may arrive in several
    // pieces, so the bytes collect here until the blank line.
    auto buffer = std::make_shared<QByteArray>();
    auto host = std::make_shared<QString>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer, host] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer->left(end);
        // Drops the head and its 4 end bytes; anything after them stays for the next round.
        buffer->remove(0, end + 4);
        if (!socket->isEncrypted()) {
            // "CONNECT host:443 HTTP/1.1": the tunnel, then TLS inside it.
            const QList<QByteArray> words = head.split('\n').value(0).trimmed().split(' ');
            *host = QString::fromLatin1(words.value(1)).section(u':', 0, 0).toLower();
            // Written before encryption starts, because the client expects this answer in plain
            // text.
            socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            socket->startServerEncryption();
            return;
        }
        serve(socket, *host, head);
    });
}

void ManifestServer::serve(QSslSocket* socket, const QString& host, const QByteArray& request)
{
    const QString path = QString::fromLatin1(request.split('\n').value(0).split(' ').value(1));
    const QString key = host + path;
    // Logged before the lookup, so a request without a set reply, which gets a 404, is listed too.
    m_requests.append(key);
    const Reply reply = m_replies.value(key, Reply{404, "not here", {}, 0});
    const qint64 length = reply.streamBytes ? reply.streamBytes : reply.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\n"
                      + "Content-Type: application/json\r\nConnection: close\r\n";
    // Replies with status 204 or 304 have no body, so no length is announced.
    if (reply.status != 204 && reply.status != 304)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n");
    if (!reply.streamBytes) {
        // disconnectFromHost() closes only after the queued bytes are written, so the body is not
        // cut.
        socket->write(reply.body);
        socket->disconnectFromHost();
        return;
    }
    // Written as the client takes it, so a client that stops reading stops the stream.
    m_streamed = 0;
    // Both values are reset for each streamed reply, so they describe the latest one.
    m_streamFinished = false;
    auto feed = [this, socket, length] {
        if (socket->encryptedBytesToWrite() > 64 * 1024)
            return;
        // One chunk per call: 40,000 bytes go out as 16,384, 16,384 and 7,232, and the next call
        // finds 0 left and finishes.
        const qint64 chunk = qMin<qint64>(16 * 1024, length - m_streamed);
        if (chunk <= 0) {
            m_streamFinished = true;
            socket->disconnectFromHost();
            return;
        }
        socket->write(QByteArray(chunk, ' '));
        m_streamed += chunk;
    };
    // Each write that reaches the network asks for the next chunk; the direct call below queues
    // the first.
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, feed);
    feed();
}
