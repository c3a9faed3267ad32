#pragma once

// Shared set-up of the tests that talk to the local server through FaultProxy.

#include "FaultProxy.h"
#include "TestServer.h"
#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"
#include "models/Uuid.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct BackendFixture
{
    TestServer server;
    std::unique_ptr<FaultProxy> proxy;
    QTemporaryDir dir;

    // `options` go to the server's command line.
    bool start(const QStringList& options = {})
    {
        if (!server.start({}, 0, options))
            return false;
        proxy = std::make_unique<FaultProxy>(server.port());
        if (!proxy->listen())
            return false;
        SupabaseManager::setBaseURLForTesting(proxy->url());
        SupabaseManager::setApiKeyForTesting(server.anonKey());
        SyncOutbox::resetSharedForTesting(outboxPath());
        return true;
    }

    QString outboxPath() const { return dir.filePath(QStringLiteral("sync_outbox.json")); }

    // A fresh account, signed in on the client.
    std::optional<TestUser> signInNewUser()
    {
        const QString email =
            QStringLiteral("u%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128));
        std::optional<TestUser> user = server.signUp(email, QStringLiteral("password-123"));
        if (user)
            SupabaseManager::setAccessToken(user->accessToken);
        return user;
    }

    static QUuid idOf(const TestUser& user) { return QUuid::fromString(user.userId); }
};
