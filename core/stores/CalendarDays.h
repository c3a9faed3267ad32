#pragma once

#include "models/Date.h"

#include <QDate>
#include <QTimeZone>

#include <optional>

// Calendar-day arithmetic for the stores, in the zone they are given (the user's own by
// default), so tests can fix it.
namespace CalendarDays {

// The day `date` falls on in `zone`, or an invalid QDate outside QDateTime's range.
QDate dayOf(Date date, const QTimeZone& zone);
bool sameDay(Date a, Date b, const QTimeZone& zone);
// The first instant of the day `date` falls on.
std::optional<Date> startOfDay(Date date, const QTimeZone& zone);
// The same clock time `days` calendar days later (negative: earlier).
std::optional<Date> addingDays(Date date, int days, const QTimeZone& zone);

} // namespace CalendarDays
