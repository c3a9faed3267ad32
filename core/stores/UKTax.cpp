/*
 * Works out UK tax-year dates and estimates tax on a profit. Dates pass through one helper that
 * builds 00:00 UK time for a calendar day, so quarter starts, quarter ends and the declaration
 * deadline share one zone and one validity check. The estimator is separate: it takes a plain
 * number, keeps no state and applies its bands in order.
 */
#include "stores/UKTax.h"

#include "stores/CalendarDays.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// 00:00 UK time on the given day, when such a day can be formed.
std::optional<Date> ukMidnight(qint64 year, int month, int day)
{
    // Checked while still 64-bit, because the cast to int below could otherwise wrap an oversized
    // year into a plausible one.
    if (year < 1 || year > 9999999)
        return std::nullopt;
    const QDate date(static_cast<int>(year), month, day);
    if (!date.isValid())
        return std::nullopt;
    const QDateTime midnight(date, QTime(0, 0), UKTaxQuarter::calendarTimeZone());
    if (!midnight.isValid())
        return std::nullopt;
    return Date::fromDateTime(midnight);
}

Date ukMidnightOrNaN(qint64 year, int month, int day)
{
    // The list of quarters keeps its four entries even when a date cannot be formed; that date
    // then holds NaN.
    return ukMidnight(year, month, day).value_or(Date(std::numeric_limits<double>::quiet_NaN()));
}

} // namespace

const QTimeZone& UKTaxQuarter::calendarTimeZone()
{
    static const QTimeZone zone = [] {
        QTimeZone london("Europe/London");
        return london.isValid() ? london : QTimeZone::systemTimeZone();
    }();
    return zone;
}

int UKTaxQuarter::taxYearStart(Date moment)
{
    QDateTime dateTime = moment.toDateTime();
    // A moment that is no time at all is read as the reference date rather than failing.
    if (!dateTime.isValid())
        dateTime = Date().toDateTime();
    // The year is read in UK time, so 23:30 UTC on 5 April 2026, which is 00:30 on 6 April in
    // London, gives 2026.
    const int year = dateTime.toTimeZone(calendarTimeZone()).date().year();
    const std::optional<Date> newYear = ukMidnight(year, 4, 6);
    if (!newYear)
        return year;
    return moment >= *newYear ? year : year - 1;
}

QList<UKTaxQuarter> UKTaxQuarter::quarters(int taxYearStarting)
{
    // Widened first so that y + 1 cannot overflow for the largest int.
    const qint64 y = taxYearStarting;
    return {
        {1, ukMidnightOrNaN(y, 4, 6), ukMidnightOrNaN(y, 7, 5)},
        {2, ukMidnightOrNaN(y, 7, 6), ukMidnightOrNaN(y, 10, 5)},
        {3, ukMidnightOrNaN(y, 10, 6), ukMidnightOrNaN(y + 1, 1, 5)},
        {4, ukMidnightOrNaN(y + 1, 1, 6), ukMidnightOrNaN(y + 1, 4, 5)},
    };
}

QString UKTaxQuarter::taxYearLabel(int starting)
{
    const qint64 next = (static_cast<qint64>(starting) + 1) % 100;
    return QString::number(starting) + u'/'
           + QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0'));
}

Date UKTaxQuarter::finalDeclarationDeadline(int taxYearStarting, const Clock& clock)
{
    return ukMidnight(static_cast<qint64>(taxYearStarting) + 2, 1, 31).value_or(clock.now());
}

Date UKTaxQuarter::endExclusive() const
{
    const QDateTime endTime = end.toDateTime();
    if (!endTime.isValid())
        return Date(std::numeric_limits<double>::quiet_NaN());
    // Steps by calendar day rather than by 24 hours, so the result is a UK midnight whatever the
    // clocks do. An end of 5 July gives 6 July 00:00, exactly where the next quarter starts.
    const QDate day = endTime.toTimeZone(calendarTimeZone()).date().addDays(1);
    return ukMidnightOrNaN(day.year(), day.month(), day.day());
}

bool UKTaxQuarter::contains(Date moment) const
{
    return moment >= start && moment < endExclusive();
}

QString UKTaxQuarter::rangeLabel(QDate today) const
{
    const QLocale locale;
    const auto format = [&](Date date) {
        return CalendarDays::dayMonthText(CalendarDays::dayOf(date, calendarTimeZone()), today,
                                          locale);
    };
    return format(start) + u" \u2013 "_s + format(end);
}

namespace UKTaxEstimator {

namespace {

constexpr double personalAllowance = 12570.0;
constexpr double taperStart = 100000.0;
constexpr double basicBand = 37700.0;
// Width of the band, not its upper limit: 37,700 + 87,440 = 125,140, the additional threshold.
// Change the three together, or some income is taxed twice or not at all.
constexpr double higherBand = 87440.0;
constexpr double additionalThreshold = 125140.0;
constexpr double basicRate = 0.20;
constexpr double higherRate = 0.40;
constexpr double additionalRate = 0.45;

constexpr double class4Lower = 12570.0;
constexpr double class4Upper = 50270.0;
constexpr double class4MainRate = 0.06;
constexpr double class4UpperRate = 0.02;

} // namespace

Estimate estimate(double profit)
{
    // An infinite profit would give an infinite tax that every screen then has to show.
    if (!(profit > 0.0) || !std::isfinite(profit))
        return {};

    double allowance = personalAllowance;
    // Each £2 above the taper start removes £1 of allowance. A profit of 110,000 keeps 12,570 -
    // 5,000 = 7,570, leaving 102,430 taxable; from 125,140 the allowance is zero.
    if (profit > taperStart)
        allowance = std::max(0.0, personalAllowance - 0.5 * (profit - taperStart));
    const double taxable = std::max(0.0, profit - allowance);

    // Each rate applies only to the slice inside its band. For 102,430 taxable: 7,540 on the first
    // 37,700, then 25,892 on the other 64,730, so 33,432.
    double incomeTax = basicRate * std::min(taxable, basicBand);
    if (taxable > basicBand)
        incomeTax += higherRate * std::min(taxable - basicBand, higherBand);
    if (taxable > additionalThreshold)
        incomeTax += additionalRate * (taxable - additionalThreshold);

    double class4 = 0.0;
    // Counted on the profit itself, without the tapered allowance. A profit of 60,000 gives 2,262
    // + 194.60 = 2,456.60.
    if (profit > class4Lower)
        class4 += class4MainRate * std::min(profit - class4Lower, class4Upper - class4Lower);
    if (profit > class4Upper)
        class4 += class4UpperRate * (profit - class4Upper);

    return {incomeTax, class4};
}

} // namespace UKTaxEstimator
