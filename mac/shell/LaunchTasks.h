#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

class ClientIssueReporter;
class MacSync;
class ShellStores;

// The tasks the root view starts when it comes on screen (besides the sync loop): the update
// check, and the session check that registers the diagnostics reporter, installs the
// refreshed-session callback, resolves the stored sign-in and, when signed in, flushes past
// diagnostics and sends the app-open ping.
class LaunchTasks final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LaunchTasks)

public:
    LaunchTasks(ShellStores& stores, MacSync& sync, ClientIssueReporter& reporter,
                QObject* parent = nullptr);
    ~LaunchTasks() override;

    void setAppOpenPing(std::function<void()> ping) { m_ping = std::move(ping); }

    QCoro::Task<> runUpdateCheck();
    QCoro::Task<> runSessionCheck();

    // The callback the session store runs after each successful refresh: a diagnostics flush
    // and a full sync (no calendar sync).
    void installRefreshedSessionCallback();

signals:
    void sessionCheckFinished();
    // A refreshed-session callback's full sync has finished.
    void refreshSyncFinished();

private:
    ShellStores& m_stores;
    MacSync& m_sync;
    ClientIssueReporter& m_reporter;
    std::function<void()> m_ping;
};
