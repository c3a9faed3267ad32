#pragma once

#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUuid>

// Small helpers shared by the server's black-box tests.
namespace ServerTest {

using Headers = QList<QPair<QByteArray, QByteArray>>;

inline Headers auth(const TestServer& server, const QString& token, const QByteArray& prefer = {})
{
    Headers h{{"apikey", server.anonKey().toUtf8()}, {"Content-Type", "application/json"}};
    if (!token.isNull())
        h.append({"Authorization", "Bearer " + token.toUtf8()});
    if (!prefer.isEmpty())
        h.append({"Prefer", prefer});
    return h;
}

inline TestReply rest(const TestServer& server, const QByteArray& method, const QString& path,
                      const QString& token, const QByteArray& body = {},
                      const QByteArray& prefer = {})
{
    return testRequest(method, server.url() + QStringLiteral("/rest/v1/") + path, body,
                       auth(server, token, prefer));
}

// Reads one reply from a connection, its end found by its Content-Length (so a kept-alive
// connection does not hold it up); an empty reply when it does not come whole.
inline TestReply readReply(QTcpSocket& socket)
{
    TestReply out;
    QByteArray reply;
    qsizetype headEnd = -1;
    qint64 length = -1;
    while (length < 0 || reply.size() < headEnd + 4 + length) {
        if (!socket.waitForReadyRead(10000) && socket.bytesAvailable() == 0)
            return {};
        reply += socket.readAll();
        if (headEnd < 0 && (headEnd = reply.indexOf("\r\n\r\n")) >= 0) {
            const QList<QByteArray> lines = reply.left(headEnd).split('\n');
            out.status = lines.first().mid(9, 3).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                out.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
            }
            length = out.header("Content-Length").toLongLong(); // none: no body
        }
    }
    out.body = reply.mid(headEnd + 4, length);
    return out;
}

// Writes a recorded request byte for byte on its own connection and reads one reply.
inline TestReply rawExchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    return readReply(socket);
}

inline QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

inline QByteArray json(const QJsonArray& a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

inline QJsonArray array(const TestReply& reply)
{
    return QJsonDocument::fromJson(reply.body).array();
}

inline QJsonObject object(const TestReply& reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}

inline QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

inline QJsonObject clientRow(const QString& id, const QString& userId, const QString& name)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("user_id"), userId.toUpper()},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("contact_name"), QString()},
                       {QStringLiteral("email"), QString()},
                       {QStringLiteral("address"), QString()},
                       {QStringLiteral("website"), QString()},
                       {QStringLiteral("notes"), QString()},
                       {QStringLiteral("updated_at"), QStringLiteral("2025-03-01T10:15:30Z")}};
}

// A chat request as the app sends it to "wren--chat", and the assistant's text in its reply.
inline QByteArray chatBody(const QJsonArray& messages)
{
    return json(QJsonObject{{QStringLiteral("model"), QStringLiteral("gpt-4o-mini")},
                            {QStringLiteral("messages"), messages},
                            {QStringLiteral("max_tokens"), 1500},
                            {QStringLiteral("temperature"), 0.7}});
}

inline QJsonObject turn(const QString& role, const QString& content)
{
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

inline QString replyContent(const TestReply& reply)
{
    return object(reply)
        .value(QStringLiteral("choices"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("message"))
        .toObject()
        .value(QStringLiteral("content"))
        .toString();
}

// The server's resident memory, from the kernel's account of the process.
inline qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// How many replies the server's log says it made for requests whose log line starts so.
inline int logged(const TestServer& server, const QByteArray& start)
{
    QFile log(QDir(server.dataDir()).filePath(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray& line : log.readAll().split('\n'))
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

} // namespace ServerTest
