/*
 * Runs the update check and the session check as coroutines, and installs a callback that flushes
 * past reports and runs a full sync when the session is refreshed. The objects involved can be
 * destroyed while a coroutine is suspended, so QPointers are tested before use after a wait.
 */
#include "shell/LaunchTasks.h"

#include "backend/KeychainHelper.h"
#include "models/TaskJoin.h"
#include "shell/ClientIssueReporter.h"
#include "shell/MacSync.h"
#include "shell/ProductAnalytics.h"
#include "shell/ShellStores.h"

#include <QPointer>

LaunchTasks::LaunchTasks(ShellStores& stores, MacSync& sync, ClientIssueReporter& reporter,
                         QObject* parent)
    : QObject(parent)
    , m_stores(stores)
    , m_sync(sync)
    , m_reporter(reporter)
    , m_ping([] { ProductAnalytics::recordAppOpen(); })
{}

LaunchTasks::~LaunchTasks() = default;

QCoro::Task<> LaunchTasks::runUpdateCheck()
{
    co_await m_stores.updateChecker.checkForUpdatesIfEnabled();
}

namespace {

// Takes its pointers by value, so the coroutine frame holds its own copies and does not rely on
// the lambda that started it.
QCoro::Task<> refreshedSessionSync(QPointer<ClientIssueReporter> reporter, QPointer<MacSync> sync,
                                   QPointer<LaunchTasks> tasks)
{
    if (reporter)
        reporter->flushPastDiagnostics();
    if (!sync)
        co_return;
    co_await sync->fullSync();
    if (tasks)
        emit tasks->refreshSyncFinished();
}

} // namespace

void LaunchTasks::installRefreshedSessionCallback()
{
    QPointer<ClientIssueReporter> reporter(&m_reporter);
    QPointer<MacSync> sync(&m_sync);
    QPointer<LaunchTasks> self(this);
    m_stores.authStore.onSessionRefreshed = [reporter, sync, self] {
        startDetached(refreshedSessionSync(reporter, sync, self));
    };
}

QCoro::Task<> LaunchTasks::runSessionCheck()
{
    QPointer<LaunchTasks> self(this);
    m_reporter.subscribe();
    // Installed before the check below, so a refresh during that check already reaches the
    // callback.
    installRefreshedSessionCallback();
    // The stored refresh token is read from the Keychain cache: fill it first.
    co_await KeychainHelper::preload();
    // Members may be touched after a wait only while self is still set.
    if (!self)
        co_return;
    co_await m_stores.authStore.checkSessionForProtectedLaunch();
    if (!self)
        co_return;
    if (m_stores.authStore.isAuthenticated()) {
        m_reporter.flushPastDiagnostics();
        if (m_ping)
            m_ping();
    }
    // Emitted whether or not anybody is signed in.
    emit sessionCheckFinished();
}
