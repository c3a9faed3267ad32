#pragma once

#include "models/Date.h"

#include <QByteArrayView>

#include <optional>

class Clock;

// The server's time as this computer reckons it, so that change times stamped on different
// computers compare: the offset of the server's clock from the local one, learnt from the
// `Date` header of the server's replies, kept in the preferences for an offline launch and
// updated by the replies. The header carries whole seconds, so a local clock within two
// seconds of the server's is taken as agreeing.
class ServerClock final
{
public:
    ServerClock() = delete;

    // The local clock's reading in the server's time.
    static Date now(const Clock& local);
    // The change time of an edit of a record whose version was stamped `base`: the server's
    // time, and never older than the version it replaces, as the wire's whole seconds carry
    // it (at least a millisecond on, or the next whole second after a fraction).
    static Date stamp(const Clock& local, const std::optional<Date>& base = std::nullopt);
    // A successful reply's `Date` header (an IMF-fixdate); anything else is passed over. A
    // changed offset is taken once two replies in a row show it.
    static void learn(QByteArrayView dateHeader);
    static double offsetSeconds();
    static QString preferenceKey();

    // Tests: the clock the offset is measured from (the system clock when none), and the
    // offset itself (none: read again from the preferences).
    static void setLocalClockForTesting(const Clock* clock);
    static void setOffsetForTesting(std::optional<double> seconds);
};
