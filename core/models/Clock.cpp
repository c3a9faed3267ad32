/*
 * Reads the system's wall clock to the microsecond as a Date, through one SystemClock built on
 * first use.
 */
#include "models/Clock.h"

#include <chrono>

Date SystemClock::now() const
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    return Date::fromUnixSeconds(static_cast<double>(sinceEpoch.count()) / 1e6);
}

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}
