#pragma once

#include "models/Date.h"

#include <QObject>
#include <QTimeZone>

#include <functional>

class Clock;
class QTimer;

// Calls back when the clock passes the next instant that changes what a screen shows (a
// midnight, the hour a greeting changes). One single-shot timer, armed again with arm() after
// each recomputation; it looks at most a few minutes ahead, so a machine that slept catches up
// soon after it wakes. No timer runs between boundaries.
class ClockBoundary final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClockBoundary)

public:
    using Next = std::function<Date(Date now)>;

    ClockBoundary(const Clock& clock, Next next, std::function<void()> passed,
                  QObject* parent = nullptr);
    ~ClockBoundary() override;

    // From now to the next boundary.
    void arm();
    // Milliseconds until the armed call, for tests; -1 when none is armed.
    int remainingMs() const;

    // The next local midnight after `now` in `zone`.
    static Date nextMidnight(Date now, const QTimeZone& zone);
    // The next local time of day `time` after `now` in `zone`.
    static Date nextTimeOfDay(Date now, const QTimeZone& zone, QTime time);

    static constexpr int longestWaitMs = 5 * 60 * 1000;

private:
    const Clock& m_clock;
    Next m_next;
    std::function<void()> m_passed;
    QTimer* m_timer;
};
