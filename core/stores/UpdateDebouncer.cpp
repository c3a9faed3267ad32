/*
 * Holds back remote updates so that only the latest one per id is sent once its delay has passed.
 * Scheduled work is not withdrawn on replacement or cancelling; it still runs, and fire() compares
 * serials to see whether its entry is current.
 */
#include "stores/UpdateDebouncer.h"

#include <QTimer>

UpdateDebouncer::UpdateDebouncer(int delayMs, QObject* parent)
    : QObject(parent)
    , m_delayMs(delayMs)
    , m_schedule([this](int delay, std::function<void()> work) {
        QTimer::singleShot(delay, this, std::move(work));
    })
{}

UpdateDebouncer::~UpdateDebouncer() = default;

void UpdateDebouncer::schedule(const QUuid& id, std::function<void()> send)
{
    const quint64 serial = ++m_lastSerial;
    m_waiting.insert(id, Waiting{serial, std::move(send)});
    m_schedule(m_delayMs, [this, id, serial] { fire(id, serial); });
}

void UpdateDebouncer::cancel(const QUuid& id)
{
    m_waiting.remove(id);
}

void UpdateDebouncer::cancelAll()
{
    m_waiting.clear();
}

bool UpdateDebouncer::isPending(const QUuid& id) const
{
    return m_waiting.contains(id);
}

qsizetype UpdateDebouncer::pendingCount() const
{
    return m_waiting.size();
}

void UpdateDebouncer::setSchedulerForTesting(Scheduler scheduler)
{
    m_schedule = std::move(scheduler);
}

void UpdateDebouncer::fire(const QUuid& id, quint64 serial)
{
    const auto found = m_waiting.find(id);
    if (found == m_waiting.end() || found->serial != serial)
        return;
    // Taken out and erased before the call, so send() may schedule the same id again without its
    // new entry being lost.
    std::function<void()> send = std::move(found->send);
    m_waiting.erase(found);
    send();
}
