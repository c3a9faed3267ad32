#pragma once

#include "backend/SyncOutbox.h"
#include "shell/ShellServices.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

class Clock;
class MacSync;
class ShellStores;
class SyncOutbox;

// Keeps the stores in step with the session and with the application coming to the front.
// The stores keep their account through a sign-out; a new user gets the stores after the local
// data of a different previous user is wiped; activation re-applies the first-mouse click,
// marks paid invoices and, when the last full sync is old, syncs again.
class AccountHandlers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountHandlers)

public:
    static constexpr QStringView lastUserKey = u"mac_last_user_id";
    static constexpr double activationSyncAfterSeconds = 60;

    AccountHandlers(ShellStores& stores, MacSync& sync, SyncOutbox& outbox, ShellServices services,
                    QObject* parent = nullptr);
    ~AccountHandlers() override;

    // Defaults: the app-open ping of ProductAnalytics, and no first-mouse step.
    void setAppOpenPing(std::function<void()> ping) { m_ping = std::move(ping); }
    void setFirstMouseHook(std::function<void()> hook) { m_firstMouse = std::move(hook); }

    // Starts following the session store's changes (never its current value).
    void attach();

    void handleAuthenticatedChanged(bool isAuthenticated);
    void handleUserIdChanged();
    void handleActivation();
    // The unsent changes were discarded with the queue: each store drops the records the
    // discarded creates made (one the server has after all comes back with the next sync) and
    // takes the server's copy of the records the others touched at its next sync, so none of
    // the discarded creates, edits or deletes comes back.
    void discardUnsentChanges(const QList<SyncOutbox::Op>& discarded);

    // Every store emptied locally, settings and bank details reset, ids cleared, the queue
    // emptied and the last sync forgotten; dropConnections (another account) also removes
    // every memory file, the money audit log, the receipt copies and the attachment files and
    // forgets HMRC and Stripe. Remote rows are never touched.
    void wipeLocalData(bool dropConnections);

    // The question before another account's sign-in removes the unsent changes of the one
    // whose work this computer holds: "4 changes of sam@example.com haven't reached the
    // server." / "Signing in as another account removes them from this computer."
    static QString unsentWorkTitle(qsizetype count, const std::optional<QString>& email);
    static QString unsentWorkText();
    static QString keepThemLabel();        // "Keep Them"
    static QString removeAndSignInLabel(); // "Remove and Sign In"

signals:
    // The account handler's sync, calendar sync and recurring run have finished.
    void accountTaskFinished();
    // The activation's sweep has been applied.
    void paidSweepFinished();
    // The activation's full sync and recurring run have finished.
    void activationSyncFinished();

private:
    // An account the last version signed in, whose changes may still be queued.
    void rememberLastVersionsAccount();
    QCoro::Task<> accountTask();
    QCoro::Task<> sweepTask();
    QCoro::Task<> activationSyncTask();

    ShellStores& m_stores;
    MacSync& m_sync;
    SyncOutbox& m_outbox;
    ShellServices m_services;
    std::function<void()> m_ping;
    std::function<void()> m_firstMouse;
    bool m_attached = false;
};
