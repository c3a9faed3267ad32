#include "stores/CalendarDays.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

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

bool showsYear(QDate day, QDate today)
{
    return day.isValid() && today.isValid() && day.year() != today.year();
}

QString dayMonthText(QDate day, QDate today, const QLocale& locale)
{
    return locale.toString(day, showsYear(day, today) ? u"d MMM yyyy" : u"d MMM");
}

QString dayMonthText(Date date, Date now, const QTimeZone& zone, const QLocale& locale)
{
    const QDate day = dayOf(date, zone);
    return day.isValid() ? dayMonthText(day, dayOf(now, zone), locale) : QString();
}

QString spokenDayText(QDate day, QDate today, const QLocale& locale)
{
    return locale.toString(day, showsYear(day, today) ? u"dddd d MMMM yyyy" : u"dddd d MMMM");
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

namespace {

constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 unixEpochJulianDay = 2'440'588;
// About 440 years either side of 1970; instants beyond take the plain conversion.
constexpr double spanRangeMs = 1.4e13;

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

} // namespace

ZoneDays::ZoneDays(const QTimeZone& zone)
    : m_zone(zone)
    , m_spansKnown(zone.isValid() && zone.hasTransitions())
{}

QDate ZoneDays::dayOf(Date date)
{
    // Rounded as Date::toDateTime rounds, so both paths see the same millisecond.
    const double ms = std::round(date.unixSeconds() * 1000.0);
    if (!std::isfinite(ms) || std::fabs(ms) > spanRangeMs)
        return CalendarDays::dayOf(date, m_zone);
    const auto at = static_cast<qint64>(ms);
    // Instants come in runs within a day: the day found last answers while it lasts.
    if (at >= m_dayFrom && at < m_dayTo)
        return m_day;
    const Span* span = m_spansKnown ? spanAt(at) : nullptr;
    if (!span)
        return convertedDay(at);
    const qint64 dayNumber = floorDiv(at + span->offsetMs, msPerDay);
    m_day = QDate::fromJulianDay(dayNumber + unixEpochJulianDay);
    m_dayFrom = std::max(span->from, dayNumber * msPerDay - span->offsetMs);
    m_dayTo = std::min(span->to, (dayNumber + 1) * msPerDay - span->offsetMs);
    return m_day;
}

QDate ZoneDays::convertedDay(qint64 ms)
{
    const QDate day =
        QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toTimeZone(m_zone).date();
    // The day's bounds, where the zone gives them, serve the instants after it.
    const QDateTime start = day.startOfDay(m_zone);
    const QDateTime end = day.addDays(1).startOfDay(m_zone);
    if (start.isValid() && end.isValid() && start.toMSecsSinceEpoch() <= ms
        && ms < end.toMSecsSinceEpoch()) {
        m_day = day;
        m_dayFrom = start.toMSecsSinceEpoch();
        m_dayTo = end.toMSecsSinceEpoch();
    }
    return day;
}

const ZoneDays::Span* ZoneDays::spanAt(qint64 ms)
{
    // Due dates come in runs, so the span found last is the likely one.
    if (m_last < m_spans.size() && m_spans[m_last].from <= ms && ms < m_spans[m_last].to)
        return &m_spans[m_last];
    auto after = std::upper_bound(m_spans.begin(), m_spans.end(), ms,
                                  [](qint64 value, const Span& s) { return value < s.from; });
    if (after != m_spans.begin() && ms < std::prev(after)->to) {
        m_last = size_t(std::prev(after) - m_spans.begin());
        return &*std::prev(after);
    }

    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    const int offset = m_zone.offsetFromUtc(utc);
    // Transitions strictly before and after: the offset holds from the one before unless the
    // zone changes exactly at `ms`. Without a next one the zone keeps its offset for good, once
    // a day and a year on agree: Qt 6.4 misses the next transition at the instant of a zone
    // file's last listed one.
    const QTimeZone::OffsetData before = m_zone.previousTransition(utc);
    const QTimeZone::OffsetData next = m_zone.nextTransition(utc);
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    qint64 from = lowest;
    qint64 to = highest;
    if (!next.atUtc.isValid()) {
        for (const qint64 days : {1, 400}) {
            const QDateTime later = utc.addDays(days);
            if (m_zone.nextTransition(later).atUtc.isValid()
                || m_zone.offsetFromUtc(later) != offset)
                return nullptr;
        }
    } else {
        to = next.atUtc.toMSecsSinceEpoch();
    }
    if (before.atUtc.isValid())
        from = before.offsetFromUtc == offset ? before.atUtc.toMSecsSinceEpoch() : ms;
    else if (next.atUtc.isValid())
        return nullptr; // before the zone's first transition: rare enough to convert
    if (to <= ms || from > ms)
        return nullptr;
    // Both ends checked against the zone itself; a backend that disagrees gets no span.
    if (from != lowest && from != ms
        && m_zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(from, QTimeZone::utc())) != offset)
        return nullptr;
    if (to != highest
        && m_zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(to - 1, QTimeZone::utc())) != offset)
        return nullptr;
    // Spans end at transitions, so a new one overlaps none already kept.
    after = m_spans.insert(after, Span{from, to, qint64(offset) * 1000});
    m_last = size_t(after - m_spans.begin());
    return &*after;
}
