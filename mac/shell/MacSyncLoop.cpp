/*
 * Repeats a pass from a single-shot timer: the timeout starts a detached coroutine, and the timer
 * is started again only once that pass has ended, so timed passes never overlap. Cancelling only
 * sets a flag, which scheduleWait() reads after the last pass; that is where the loop stops
 * running.
 */
#include "shell/MacSyncLoop.h"

#include "backend/AuthStore.h"
#include "models/Clock.h"
#include "models/TaskJoin.h"
#include "shell/MacSync.h"
#include "stores/CalendarEventStore.h"

#include <QPointer>
#include <QTimer>

MacSyncLoop::MacSyncLoop(AuthStore& auth, MacSync& sync, CalendarEventStore& calendar,
                         const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_sync(sync)
    , m_calendar(calendar)
    , m_clock(clock)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(passIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { startDetached(passThenContinue()); });
}

MacSyncLoop::~MacSyncLoop() = default;

void MacSyncLoop::setIntervalForTesting(int milliseconds)
{
    m_timer->setInterval(milliseconds);
}

bool MacSyncLoop::isWaiting() const
{
    return m_timer->isActive();
}

void MacSyncLoop::start()
{
    // Still true after cancel() until the last pass ends, so a start() in that time does nothing.
    if (m_running)
        return;
    m_running = true;
    m_cancelled = false;
    m_lastRefresh = m_clock.now();
    scheduleWait();
}

void MacSyncLoop::cancel()
{
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    if (m_timer->isActive()) {
        // An interrupted wait still lets its pass run.
        m_timer->stop();
        startDetached(passThenContinue());
    }
}

void MacSyncLoop::scheduleWait()
{
    if (m_cancelled) {
        m_running = false;
        return;
    }
    m_timer->start();
}

QCoro::Task<> MacSyncLoop::passThenContinue()
{
    // The coroutine is detached and the loop may be destroyed while it waits, so members are
    // touched again only after this pointer is checked.
    QPointer<MacSyncLoop> self(this);
    co_await runPass();
    if (!self)
        co_return;
    scheduleWait();
}

QCoro::Task<> MacSyncLoop::runPass()
{
    QPointer<MacSyncLoop> self(this);
    if (m_auth.isAuthenticated() && m_auth.currentUserId()) {
        // Strictly more: at exactly 2,700 s nothing is renewed, at 2,701 s it is.
        if (m_clock.now().secondsSince(m_lastRefresh) > refreshAfterSeconds) {
            ++m_refreshAttempts;
            co_await m_auth.refreshSessionIfPossible();
            if (!self)
                co_return;
            // Set whatever the renewal's outcome, so the next try is again more than 2,700 s away.
            m_lastRefresh = m_clock.now();
        }
        co_await m_sync.fullSync();
        if (!self)
            co_return;
        co_await m_calendar.syncFromSupabase();
        if (!self)
            co_return;
    }
    // Signed-out passes, which sync nothing, are counted and announced too.
    ++m_passes;
    emit passFinished();
}
