#include "stores/CalendarDays.h"

#include <QDateTime>

namespace CalendarDays {

namespace {

std::optional<QDateTime> inZone(Date date, const QTimeZone& zone)
{
    const QDateTime dt = date.toDateTime();
    if (!dt.isValid())
        return std::nullopt;
    return dt.toTimeZone(zone);
}

// Keeps the fraction of a second that QDateTime's milliseconds would round off.
Date fromDateTime(const QDateTime& dt, Date original, const QDateTime& originalDt)
{
    return original.addingSeconds(static_cast<double>(originalDt.msecsTo(dt)) / 1000.0);
}

} // namespace

QDate dayOf(Date date, const QTimeZone& zone)
{
    const std::optional<QDateTime> dt = inZone(date, zone);
    return dt ? dt->date() : QDate();
}

bool sameDay(Date a, Date b, const QTimeZone& zone)
{
    const QDate da = dayOf(a, zone);
    return da.isValid() && da == dayOf(b, zone);
}

std::optional<Date> startOfDay(Date date, const QTimeZone& zone)
{
    const std::optional<QDateTime> dt = inZone(date, zone);
    if (!dt)
        return std::nullopt;
    const QDateTime start = dt->date().startOfDay(zone);
    if (!start.isValid())
        return std::nullopt;
    return Date::fromUnixSeconds(static_cast<double>(start.toMSecsSinceEpoch()) / 1000.0);
}

std::optional<Date> addingDays(Date date, int days, const QTimeZone& zone)
{
    const std::optional<QDateTime> dt = inZone(date, zone);
    if (!dt)
        return std::nullopt;
    const QDateTime moved = dt->addDays(days);
    if (!moved.isValid())
        return std::nullopt;
    return fromDateTime(moved, date, *dt);
}

} // namespace CalendarDays
