#pragma once

#include <QList>

#include <functional>
#include <utility>

// Stands in for the timers of a class that takes a scheduler: it keeps each piece of delayed
// work with the delay asked for, and the test runs the work when it chooses, so "nothing
// happens before the delay" and "only the last edit is sent" need no real waiting.
class ManualScheduler
{
public:
    using Work = std::function<void()>;

    // The function to hand to the class under test; this object must outlive its use.
    std::function<void(int, Work)> scheduler()
    {
        return [this](int delayMs, Work work) {
            m_delays.append(delayMs);
            m_waiting.append(std::move(work));
        };
    }

    // Runs everything waiting, in the order it was scheduled, and anything that work schedules
    // meanwhile; returns how many pieces ran.
    int runAll()
    {
        int ran = 0;
        while (!m_waiting.isEmpty()) {
            const Work work = m_waiting.takeFirst();
            work();
            ++ran;
        }
        return ran;
    }

    qsizetype waiting() const { return m_waiting.size(); }
    // Every delay asked for so far, in order.
    const QList<int>& delays() const { return m_delays; }

private:
    QList<Work> m_waiting;
    QList<int> m_delays;
};
