#pragma once

// Shared set-up of the money store tests: the local server behind the recording proxy, a
// fresh account per test, and direct reads and writes of the account's rows.

#include "BackendFixture.h"
#include "stores/StoreRemote.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

struct MoneyFixture
{
    BackendFixture backend;
    std::optional<TestUser> user;

    bool start() { return backend.start(); }

    // A new account, signed in on the client; the recorded requests start empty.
    QUuid signIn()
    {
        user = backend.signInNewUser();
        backend.proxy->clearRequests();
        return user ? BackendFixture::idOf(*user) : QUuid();
    }

    void signOut() { SupabaseManager::setAccessToken(std::nullopt); }

    QList<QPair<QByteArray, QByteArray>> headers() const
    {
        return {{"apikey", backend.server.anonKey().toUtf8()},
                {"Authorization", "Bearer " + user->accessToken.toUtf8()},
                {"Content-Type", "application/json"}};
    }

    // The account's rows of a table, straight from the server.
    QJsonArray rows(const QString& table, const QString& query = QStringLiteral("select=*")) const
    {
        const TestReply reply = testRequest(
            "GET", backend.server.url() + u"/rest/v1/" + table + u'?' + query, {}, headers());
        return QJsonDocument::fromJson(reply.body).array();
    }

    int insertRow(const QString& table, const QJsonObject& row) const
    {
        QJsonObject withOwner = row;
        withOwner.insert(u"user_id", user->userId);
        return testRequest("POST", backend.server.url() + u"/rest/v1/" + table,
                           QJsonDocument(withOwner).toJson(QJsonDocument::Compact), headers())
            .status;
    }

    int patchRows(const QString& table, const QString& filter, const QJsonObject& fields) const
    {
        return testRequest("PATCH", backend.server.url() + u"/rest/v1/" + table + u'?' + filter,
                           QJsonDocument(fields).toJson(QJsonDocument::Compact), headers())
            .status;
    }

    // The requests the client sent whose method and path (after /rest/v1/) match.
    QList<FaultProxy::Request> sent(const QByteArray& method, const QByteArray& pathStart) const
    {
        QList<FaultProxy::Request> out;
        const QByteArray prefix = QByteArray("/rest/v1/").append(pathStart);
        for (const FaultProxy::Request& r : backend.proxy->requests()) {
            if (r.method == method && r.target.startsWith(prefix))
                out.append(r);
        }
        return out;
    }

    static QJsonObject body(const FaultProxy::Request& request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }
};

// Waits until no remote write of the store is still on its way.
#define WAIT_REMOTE_IDLE(store) QTRY_COMPARE_WITH_TIMEOUT((store).remoteWork().inFlight(), 0, 10000)
