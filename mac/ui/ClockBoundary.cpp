/*
 * Turns the next instant named by a callback into a single-shot timer call. The wait is capped, so
 * the call can come well before the boundary: the receiver has to work out its state afresh and
 * call arm() again, or nothing further fires.
 */
#include "ui/ClockBoundary.h"

#include "models/Clock.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cmath>

ClockBoundary::ClockBoundary(const Clock& clock, Next next, std::function<void()> passed,
                             QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_next(std::move(next))
    , m_passed(std::move(passed))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_passed)
            m_passed();
    });
}

ClockBoundary::~ClockBoundary() = default;

void ClockBoundary::arm()
{
    const Date now = m_clock.now();
    const double seconds = m_next(now).secondsSinceReference() - now.secondsSinceReference();
    // Half a second past the boundary, so the recomputation lands on its far side.
    const double ms = std::isfinite(seconds) ? seconds * 1000 + 500 : longestWaitMs;
    // A boundary 10 s away waits 10,500 ms; one an hour away is cut to 300,000 ms. One already
    // past still waits a second, which prevents a tight loop.
    m_timer->start(int(std::clamp(ms, 1000.0, double(longestWaitMs))));
}

int ClockBoundary::remainingMs() const
{
    return m_timer->isActive() ? m_timer->remainingTime() : -1;
}

Date ClockBoundary::nextTimeOfDay(Date now, const QTimeZone& zone, QTime time)
{
    const QDateTime local = now.toDateTime().toTimeZone(zone);
    QDateTime candidate(local.date(), time, zone);
    // An exact match counts as passed: asked at 09:00:00 for 09:00, this gives tomorrow's.
    if (candidate <= local)
        candidate = QDateTime(local.date().addDays(1), time, zone);
    return Date::fromDateTime(candidate);
}

Date ClockBoundary::nextMidnight(Date now, const QTimeZone& zone)
{
    return nextTimeOfDay(now, zone, QTime(0, 0));
}
