#include "backend/ServerClock.h"

#include "models/Clock.h"
#include "models/Preferences.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Below this the offset is the header's rounding, not a clock that is off.
constexpr double agreeingSeconds = 2.0;

struct State
{
    const Clock* local = nullptr;
    std::optional<double> offset; // read from the preferences on first use
    // A new offset one reply showed, adopted when the next reply agrees: one odd header (a
    // proxy's, a cached reply's) moves no change time.
    std::optional<double> unconfirmed;
};

State& state()
{
    static State s;
    return s;
}

const Clock& localClock()
{
    const Clock* clock = state().local;
    return clock ? *clock : Clock::system();
}

double& offset()
{
    State& s = state();
    if (!s.offset) {
        const std::optional<double> kept = Preferences().number(ServerClock::preferenceKey());
        s.offset = kept && std::isfinite(*kept) ? *kept : 0.0;
    }
    return *s.offset;
}

} // namespace

QString ServerClock::preferenceKey()
{
    return u"serverClockOffset"_s;
}

Date ServerClock::now(const Clock& local)
{
    return local.now().addingSeconds(offset());
}

Date ServerClock::stamp(const Clock& local, const std::optional<Date>& base)
{
    const Date time = now(local);
    if (!base)
        return time;
    // The wire carries whole seconds: a version with a fraction (stamped by the server) is
    // passed only by the next whole second.
    const Date floor = *base == base->wholeSecond() ? base->addingSeconds(0.001)
                                                    : base->wholeSecond().addingSeconds(1);
    return time < floor ? floor : time;
}

void ServerClock::learn(QByteArrayView dateHeader)
{
    if (dateHeader.isEmpty())
        return;
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    const QDateTime at = QLocale::c().toDateTime(QString::fromLatin1(dateHeader).trimmed(),
                                                 u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s);
    if (!at.isValid())
        return;
    const QDateTime utc(at.date(), at.time(), Qt::UTC);
    const double seen = Date::fromDateTime(utc).secondsSince(localClock().now());
    if (!std::isfinite(seen))
        return;
    const double next = std::abs(seen) < agreeingSeconds ? 0.0 : seen;
    const auto same = [](double a, double b) {
        return a == b || (a != 0.0 && b != 0.0 && std::abs(a - b) <= 1.0);
    };
    double& kept = offset();
    std::optional<double>& unconfirmed = state().unconfirmed;
    // Within the header's second of the offset kept: the same clocks.
    if (same(next, kept)) {
        unconfirmed.reset();
        return;
    }
    if (!unconfirmed || !same(next, *unconfirmed)) {
        unconfirmed = next;
        return;
    }
    unconfirmed.reset();
    kept = next;
    Preferences().setNumber(preferenceKey(), next);
}

double ServerClock::offsetSeconds()
{
    return offset();
}

void ServerClock::setLocalClockForTesting(const Clock* clock)
{
    state().local = clock;
}

void ServerClock::setOffsetForTesting(std::optional<double> seconds)
{
    state().offset = seconds;
    state().unconfirmed.reset();
}
