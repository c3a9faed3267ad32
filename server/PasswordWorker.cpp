/*
 * Queues key derivations per client address and feeds them to a thread pool. verify and make wrap
 * a PasswordHash call as a Job for submit, which queues or refuses it; dispatch starts queued
 * jobs, and a finished one posts back to this object's thread, which updates the counters,
 * delivers the result and dispatches again. Queues and counters have no lock, so submit must be
 * called on that thread too.
 */
#include "PasswordWorker.h"

#include "PasswordHash.h"

#include <QThread>

#include <algorithm>
#include <memory>

PasswordWorker::PasswordWorker(int threads, int maxQueued, QObject* parent)
    : QObject(parent)
    , m_threads(std::max(1, threads))
    , m_maxQueued(std::max(1, maxQueued))
{
    m_pool.setMaxThreadCount(m_threads);
}

PasswordWorker::~PasswordWorker()
{
    // Results posted after this point die with the object's queued events.
    m_pool.waitForDone();
}

int PasswordWorker::defaultThreads()
{
    // Half the cores, at most four: the request thread keeps a core of its own.
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

void PasswordWorker::submit(const QString& address, Job job)
{
    if (m_waiting >= m_maxQueued) {
        auto most = m_addresses.end();
        for (auto it = m_addresses.begin(); it != m_addresses.end(); ++it) {
            if (most == m_addresses.end() || it->waiting.size() > most->waiting.size())
                most = it;
        }
        const auto mine = m_addresses.constFind(address);
        const size_t held = mine == m_addresses.constEnd() ? 0 : mine->waiting.size();
        // Shedding needs a lead of at least two: with 3 waiting against the newcomer's 1, the 3
        // lose their newest; with 2 against 1 the newcomer is refused. The loser thus keeps at
        // least one waiting job, and its entry never empties here.
        if (most == m_addresses.end() || most->waiting.size() <= held + 1) {
            job.refused();
            return;
        }
        Job shed = std::move(most->waiting.back());
        most->waiting.pop_back();
        --m_waiting;
        shed.refused();
    }
    m_addresses[address].waiting.push_back(std::move(job));
    ++m_waiting;
    dispatch();
}

void PasswordWorker::dispatch()
{
    // m_waiting is the sum of the queue lengths, so while it is above zero the search below finds
    // an entry.
    while (m_running < m_threads && m_waiting > 0) {
        auto next = m_addresses.end();
        for (auto it = m_addresses.begin(); it != m_addresses.end(); ++it) {
            if (it->waiting.empty())
                continue;
            if (next == m_addresses.end() || it->running < next->running
                || (it->running == next->running && it->lastStart < next->lastStart))
                next = it;
        }
        const QString address = next.key();
        Job job = std::move(next->waiting.front());
        next->waiting.pop_front();
        --m_waiting;
        ++next->running;
        next->lastStart = ++m_starts;
        ++m_running;
        m_pool.start([this, address, work = std::move(job.work),
                      deliver = std::move(job.deliver)]() mutable {
            work();
            QMetaObject::invokeMethod(
                this,
                [this, address, deliver = std::move(deliver)] {
                    // Counters and entry are settled before deliver, which may submit again. An
                    // entry goes once nothing runs or waits, so a returning address starts with
                    // lastStart 0.
                    --m_running;
                    const auto it = m_addresses.find(address);
                    if (it != m_addresses.end() && --it->running == 0 && it->waiting.empty())
                        m_addresses.erase(it);
                    deliver();
                    dispatch();
                },
                Qt::QueuedConnection);
        });
    }
}

void PasswordWorker::verify(const QString& address, const QString& password, const QString& stored,
                            std::function<void(bool)> done, std::function<void()> refused)
{
    // Shared by both closures: work writes it on the worker, and deliver reads it only after work
    // has returned.
    auto ok = std::make_shared<bool>(false);
    submit(address, Job{[password, stored, ok] { *ok = PasswordHash::verify(password, stored); },
                        [done = std::move(done), ok] { done(*ok); }, std::move(refused)});
}

void PasswordWorker::make(const QString& address, const QString& password, int iterations,
                          std::function<void(QString)> done, std::function<void()> refused)
{
    auto hash = std::make_shared<QString>();
    submit(address,
           Job{[password, iterations, hash] { *hash = PasswordHash::make(password, iterations); },
               [done = std::move(done), hash] { done(*hash); }, std::move(refused)});
}
