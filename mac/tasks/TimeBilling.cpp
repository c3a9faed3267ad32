#include "tasks/TimeBilling.h"

#include "models/WorkRecords.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// A value in ten-thousandths, rounded half away from zero; none beyond what an integer holds
// to the unit.
std::optional<qint64> tenThousandths(double scaled)
{
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(std::round(scaled));
}

// Ten-thousandths written as a decimal, trailing zeros dropped down to `minPlaces`; a value
// with no fraction takes `wholePlaces`.
QString decimalText(qint64 units, int minPlaces, int wholePlaces)
{
    const std::uint64_t magnitude =
        units < 0 ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    const std::uint64_t fraction = magnitude % 10000;
    QString text = QString::number(magnitude / 10000);
    QString places = QString::number(fraction).rightJustified(4, u'0');
    const int keep = fraction == 0 ? wholePlaces : minPlaces;
    while (places.size() > keep && places.endsWith(u'0'))
        places.chop(1);
    if (!places.isEmpty())
        text += u'.' + places;
    return units < 0 && magnitude != 0 ? u'-' + text : text;
}

} // namespace

namespace TimeBilling {

TimeLineFigures figures(double seconds, double rate)
{
    // Hours × 10^4 is seconds × 25 / 9: whole seconds never fall on a tie.
    const std::optional<qint64> hours = tenThousandths(seconds * 25.0 / 9.0);
    const std::optional<qint64> perHour = tenThousandths(rate * 10000.0);
    TimeLineFigures line;
    if (!hours || !perHour) {
        // Past what an integer holds to the unit (a rate of billions an hour, centuries of
        // time): no invoice line may carry such an amount, and the store refuses it.
        line.hours = QString::asprintf("%.4f", seconds / 3600.0);
        line.rate = QString::asprintf("%.4f", rate);
        line.amount = rate * (seconds / 3600.0);
        return line;
    }
    line.hours = decimalText(*hours, 1, 1);
    line.rate = decimalText(*perHour, 2, 0);
    // The product is in units of 10^-8; pence are 10^-2 of it, rounded half away from zero.
    const bool negative = (*hours < 0) != (*perHour < 0);
    const double h = std::fabs(double(*hours));
    const double r = std::fabs(double(*perHour));
    double pounds = 0;
    if (h * r > 4.0e18) {
        pounds = std::round(h * r / 1.0e6) / 100.0;
    } else {
        const std::uint64_t product = std::uint64_t(h) * std::uint64_t(r);
        pounds = double((product + 500000) / 1000000) / 100.0;
    }
    line.amount = negative && pounds != 0 ? -pounds : pounds;
    return line;
}

double amount(const TimeEntry& entry)
{
    if (!entry.isBillable || !entry.hourlyRate)
        return 0.0;
    return figures(entry.duration, *entry.hourlyRate).amount;
}

} // namespace TimeBilling
