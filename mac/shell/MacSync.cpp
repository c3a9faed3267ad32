#include "shell/MacSync.h"

#include "backend/AuthStore.h"
#include "backend/SupabaseManager.h"
#include "backend/SyncOutbox.h"
#include "models/Clock.h"
#include "models/TaskJoin.h"
#include "shell/ShellStores.h"

#include <QCoroFuture>
#include <QPointer>

MacSync::MacSync(ShellStores& stores, SyncOutbox& outbox, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_stores(stores)
    , m_outbox(outbox)
    , m_clock(clock)
{
    connect(&m_outbox, &SyncOutbox::changeRefused, this,
            [this](const SyncOutbox::Refusal& refusal) {
                m_refusals.append(refusal.message);
                emit changeRefused(refusal.message);
            });
    // Told once each time more changes wait on the server's errors; they are still retried.
    connect(&m_outbox, &SyncOutbox::changesHeldForFaults, this, [this](int count) {
        const QString message = SyncOutbox::heldForFaultsMessage(count);
        m_refusals.append(message);
        emit changeRefused(message);
    });
}

MacSync::~MacSync() = default;

void MacSync::setLastFullSync(const std::optional<Date>& value)
{
    m_lastFullSync = value;
}

QCoro::Task<> MacSync::fullSync()
{
    // Tested and set with no wait in between, so two callers never both start a pass.
    m_syncPending = true;
    if (m_isSyncing)
        co_return;
    m_isSyncing = true;
    emit syncingChanged(true);
    QPointer<MacSync> self(this);
    do {
        m_syncPending = false;
        // An offline launch restores the session without an access token: it is renewed
        // first, as sign-in would, so the queue and the fetches go out as the user.
        if (!SupabaseManager::hasAccessToken() && m_stores.authStore.isAuthenticated()) {
            co_await m_stores.authStore.refreshSessionIfPossible();
            if (!self)
                co_return;
        }
        // No table is fetched before the queue's replay has finished.
        co_await m_outbox.drain();
        if (!self)
            co_return;
        // A token the server no longer takes: renewed, then the queue goes as the user.
        if (m_outbox.waitsForSession() && m_stores.authStore.isAuthenticated()) {
            co_await m_stores.authStore.refreshSessionIfPossible();
            if (!self)
                co_return;
            co_await m_outbox.drain();
            if (!self)
                co_return;
        }
        co_await storeSyncs();
        if (!self)
            co_return;
        m_stores.taskStore().cleanupOldCompletedTasks();
        m_lastFullSync = m_clock.now();
        ++m_passes;
        emit passFinished();
    } while (m_syncPending);
    m_isSyncing = false;
    emit syncingChanged(false);
}

QCoro::Task<> MacSync::storeSyncs()
{
    ShellStores& s = m_stores;
    std::vector<QCoro::Task<>> children;
    children.reserve(11);
    children.push_back(s.clientStore.syncFromSupabase());
    children.push_back(s.projectStore.syncFromSupabase());
    children.push_back(s.taskStore().syncFromSupabase());
    children.push_back(s.invoiceStore.syncFromSupabase());
    children.push_back(s.documentStore.syncFromSupabase());
    children.push_back(s.settingsStore.syncFromSupabase());
    children.push_back(s.wrenMemoryStore.syncFromSupabase());
    children.push_back(s.pulseStore.syncFromSupabase());
    children.push_back(s.expenseStore.syncFromSupabase());
    children.push_back(timeEntriesSync());
    children.push_back(s.recurringStore.syncFromSupabase());
    co_await joinAll(std::move(children));
}

QCoro::Task<> MacSync::timeEntriesSync()
{
    // The time entries may still be being read: the merge waits for them, so that it never
    // works on (and saves) an empty list in place of the file.
    QPointer<MacSync> self(this);
    const QFuture<void> read = m_stores.timeEntriesRead();
    co_await read;
    if (!self || read.isCanceled())
        co_return;
    co_await m_stores.timeStore().syncFromSupabase();
}

void MacSync::configure(const std::optional<QUuid>& userId)
{
    ShellStores& s = m_stores;
    s.taskStore().setUserId(userId);
    s.clientStore.setUserId(userId);
    s.projectStore.setUserId(userId);
    s.documentStore.setUserId(userId);
    s.invoiceStore.setUserId(userId);
    s.settingsStore.setUserId(userId);
    s.wrenMemoryStore.setUserId(userId);
    s.pulseStore.setUserId(userId);
    s.expenseStore.setUserId(userId);
    s.whenTimeEntriesRead([userId](TimeTrackingStore& time) { time.setUserId(userId); });
    s.recurringStore.setUserId(userId);
}
