/*
 * Gives store tests a local server, a temporary Documents folder and a signed-in account. start
 * has to succeed before freshAccount, which replaces folder and account and hands the new token to
 * SupabaseManager. WAIT_REMOTE then allows a store ten seconds to have its writes answered.
 */
#pragma once

#include "TestServer.h"
#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"
#include "models/Uuid.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

// A local server, a fresh Documents folder per test and a signed-in account.
struct WorkStoreFixture
{
    TestServer server;
    std::optional<QTemporaryDir> documents;
    std::optional<TestUser> user;
    int accounts = 0;

    bool start()
    {
        if (!server.start())
            return false;
        SupabaseManager::setBaseURLForTesting(server.url());
        SupabaseManager::setApiKeyForTesting(server.anonKey());
        return true;
    }

    // A new Documents folder and a new account, signed in.
    bool freshAccount()
    {
        documents.emplace();
        // emplace has just removed the previous folder with its files, so the shared outbox must
        // move to the new one.
        SyncOutbox::resetSharedForTesting(documents->filePath(QStringLiteral("sync_outbox.json")));
        user = server.signUp(QStringLiteral("stores%1-%2@example.com")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(++accounts),
                             QStringLiteral("correct horse battery"));
        if (!user)
            return false;
        SupabaseManager::setAccessToken(user->accessToken);
        return true;
    }

    // Dereferences the optional user, so it needs a freshAccount that returned true.
    QUuid userId() const { return *Uuid::fromText(user->userId); }
    QString folder() const { return documents->path(); }

    template <typename Row>
    QList<Row> rows(const QString& table)
    {
        // A failed fetch gives an empty list, which looks the same as an empty table.
        BackendResult<QList<Row>> fetched =
            QCoro::waitFor(SupabaseManager::fetch<Row>(table, QStringLiteral("select=*")));
        return fetched ? *fetched : QList<Row>();
    }
};

// Waits until a store's remote writes have their replies.
#define WAIT_REMOTE(store) QTRY_COMPARE_WITH_TIMEOUT((store).remoteWork().inFlight(), 0, 10000)
