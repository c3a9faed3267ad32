#pragma once

#include "models/Date.h"

// Every place that reads "now" asks a Clock, so tests can fix or move time.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;

    // The process-wide system clock, for callers that are not handed one.
    static const Clock& system();
};

class SystemClock final : public Clock
{
public:
    Date now() const override;
};

class FixedClock final : public Clock
{
public:
    explicit FixedClock(Date now)
        : m_now(now)
    {}
    Date now() const override { return m_now; }
    void set(Date now) { m_now = now; }
    void advance(double seconds) { m_now = m_now.addingSeconds(seconds); }

private:
    Date m_now;
};
