#include "UpdateDebouncer.h"

#include <QTimer>

UpdateDebouncer::UpdateDebouncer(int delayMs, QObject* parent)
    : QObject(parent)
    , m_delayMs(delayMs)
{}

UpdateDebouncer::~UpdateDebouncer() = default;

void UpdateDebouncer::schedule(const QUuid& id, std::function<void()> send)
{
    cancel(id);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(m_delayMs);
    connect(timer, &QTimer::timeout, this, [this, id] { fire(id); });
    m_waiting.insert(id, Waiting{timer, std::move(send)});
    timer->start();
}

void UpdateDebouncer::cancel(const QUuid& id)
{
    const auto found = m_waiting.find(id);
    if (found == m_waiting.end())
        return;
    found->timer->stop();
    found->timer->deleteLater();
    m_waiting.erase(found);
}

void UpdateDebouncer::cancelAll()
{
    for (const Waiting& waiting : std::as_const(m_waiting)) {
        waiting.timer->stop();
        waiting.timer->deleteLater();
    }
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

void UpdateDebouncer::fire(const QUuid& id)
{
    const auto found = m_waiting.find(id);
    if (found == m_waiting.end())
        return;
    std::function<void()> send = std::move(found->send);
    found->timer->deleteLater();
    m_waiting.erase(found);
    send();
}
