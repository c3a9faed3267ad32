#pragma once

#include "models/Date.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

// Calendar-day arithmetic for the stores, in the zone they are given (the user's own by
// default), so tests can fix it.
namespace CalendarDays {

// The day `date` falls on in `zone`, or an invalid QDate outside QDateTime's range.
QDate dayOf(Date date, const QTimeZone& zone);
// A day is written with its year when it lies outside today's year, so a date of another year
// never reads as one of this year.
bool showsYear(QDate day, QDate today);
// "21 Jan" within today's year, "21 Jan 2028" outside it.
QString dayMonthText(QDate day, QDate today, const QLocale& locale);
// The same for the day `date` falls on in `zone`, today being the day of `now` there; empty
// outside QDateTime's range.
QString dayMonthText(Date date, Date now, const QTimeZone& zone, const QLocale& locale);
// A day as a screen reader says it: "Friday 21 January", with its year outside today's.
QString spokenDayText(QDate day, QDate today, const QLocale& locale);
bool sameDay(Date a, Date b, const QTimeZone& zone);
// The first instant of the day `date` falls on.
std::optional<Date> startOfDay(Date date, const QTimeZone& zone);
// The same clock time `days` calendar days later (negative: earlier).
std::optional<Date> addingDays(Date date, int days, const QTimeZone& zone);

} // namespace CalendarDays

// The calendar day of instants in one zone, the same day CalendarDays::dayOf gives, without a
// time-zone conversion per instant: the zone's offset is kept for each span between two of its
// transitions, so a list of thousands of due dates costs a few conversions.
class ZoneDays
{
public:
    explicit ZoneDays(const QTimeZone& zone);

    const QTimeZone& zone() const { return m_zone; }
    QDate dayOf(Date date);

private:
    // UTC milliseconds [from, to) over which the zone keeps one offset.
    struct Span
    {
        qint64 from;
        qint64 to;
        qint64 offsetMs;
    };
    const Span* spanAt(qint64 ms);
    // The day by a conversion, its bounds kept where the zone gives them.
    QDate convertedDay(qint64 ms);

    QTimeZone m_zone;
    // Zones that report no transitions (fixed offsets, some backends) take the plain path.
    bool m_spansKnown;
    std::vector<Span> m_spans; // sorted and disjoint
    size_t m_last = 0;
    // The day found last and the UTC milliseconds [from, to) it holds; empty at first.
    QDate m_day;
    qint64 m_dayFrom = 1;
    qint64 m_dayTo = 0;
};
