#pragma once

#include "TestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

} // namespace ServerTest
