#pragma once

#include "models/Clock.h"
#include "models/Date.h"

#include <QDate>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// The user's calendar as the assistant reads it: Gregorian days in Europe/London (whatever
// zone the machine is set to), the user's locale for month and weekday names, and the clock
// that says what "now" and "today" are. A value; it refers to its clock, which must outlive it.
class WrenCalendar
{
public:
    explicit WrenCalendar(const Clock& clock = Clock::system(), QLocale locale = QLocale());

    static QTimeZone londonZone();

    const Clock& clock() const { return *m_clock; }
    const QTimeZone& zone() const { return m_zone; }
    const QLocale& locale() const { return m_locale; }

    Date now() const;
    // The calendar day that an instant falls on in the zone.
    QDate dayOf(Date instant) const;
    QDate today() const;
    Date startOfDay(QDate day) const;

    // The instant of a wall-clock time on a day. A time that a clock change skips gives the
    // first instant after the gap; a time that occurs twice gives its first occurrence.
    // Absent for an invalid day or an hour or minute out of range.
    std::optional<Date> dateAt(QDate day, int hour, int minute, int second = 0) const;

    // Whole calendar days added to an instant, keeping its wall-clock time (moved as dateAt
    // moves it when the clock changes). Absent when the result is not a representable date.
    std::optional<Date> addingDays(Date instant, int days) const;

    // 1 for Sunday up to 7 for Saturday.
    static int weekdayNumber(QDate day);
    // The locale's full weekday names, Sunday first.
    QStringList weekdayNames() const;

private:
    const Clock* m_clock;
    QTimeZone m_zone;
    QLocale m_locale;
};
