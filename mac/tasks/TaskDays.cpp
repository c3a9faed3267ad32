#include "tasks/TaskDays.h"

#include "stores/CalendarDays.h"
#include "tasks/TasksText.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

QDate TaskDayContext::dayOf(Date date) const
{
    return CalendarDays::dayOf(date, zone);
}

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
    if (!m_spansKnown || !std::isfinite(ms) || std::fabs(ms) > spanRangeMs)
        return CalendarDays::dayOf(date, m_zone);
    const auto at = static_cast<qint64>(ms);
    const Span* span = spanAt(at);
    if (!span)
        return CalendarDays::dayOf(date, m_zone);
    return QDate::fromJulianDay(floorDiv(at + span->offsetMs, msPerDay) + unixEpochJulianDay);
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

DayTexts::DayTexts(const QLocale& locale)
    : m_locale(locale)
{
    // Gregorian names do not depend on the year: 2001 stands for any.
    for (int day = 1; day <= 31; ++day)
        m_days.append(locale.toString(QDate(2001, 1, day), u"d"_s));
    for (int day = 1; day <= 7; ++day)
        m_weekdays.append(locale.toString(QDate(2001, 1, day), u"ddd"_s)); // 1 Jan 2001: a Monday
    const QString prefix = m_days.first() + u' ';
    bool parts = true;
    for (int month = 1; month <= 12 && parts; ++month) {
        const QString first = locale.toString(QDate(2001, month, 1), u"d MMM"_s);
        parts = first.startsWith(prefix);
        m_months.append(first.mid(prefix.size()));
        // A second day checks that the day's part is the only one that changes.
        parts = parts
                && locale.toString(QDate(2001, month, 28), u"d MMM"_s)
                       == m_days.at(27) + u' ' + m_months.last();
    }
    m_fromParts = parts;
}

QString DayTexts::weekday(QDate day) const
{
    return day.isValid() ? m_weekdays.at(day.dayOfWeek() - 1) : m_locale.toString(day, u"ddd"_s);
}

QString DayTexts::dayMonth(QDate day) const
{
    if (!m_fromParts || !day.isValid())
        return m_locale.toString(day, u"d MMM"_s);
    return m_days.at(day.day() - 1) + u' ' + m_months.at(day.month() - 1);
}

namespace TaskDays {

DueCaption dueMeta(const FreelanceTask& task, const TaskDayContext& days)
{
    if (task.isCompleted)
        return {TasksText::captionDone(), CaptionTone::text3};
    return dueMeta(false, task.dueDate ? days.dayOf(*task.dueDate) : QDate(), days);
}

DueCaption dueMeta(bool completed, QDate due, const TaskDayContext& days, const DayTexts* texts)
{
    if (completed)
        return {TasksText::captionDone(), CaptionTone::text3};
    if (!due.isValid())
        return {TasksText::captionNoDate(), CaptionTone::text3};
    if (due < days.today) {
        const qint64 late = due.daysTo(days.today);
        return {TasksText::captionLate(late > 0 ? late : 1), CaptionTone::red};
    }
    if (due == days.today)
        return {TasksText::captionToday(), CaptionTone::amber};
    if (due == days.today.addDays(1))
        return {TasksText::captionTomorrow(), CaptionTone::text3};
    const bool thisWeek = due < days.today.addDays(7);
    if (texts)
        return {thisWeek ? texts->weekday(due) : texts->dayMonth(due), CaptionTone::text3};
    return {days.locale.toString(due, thisWeek ? u"ddd"_s : u"d MMM"_s), CaptionTone::text3};
}

OpenGroup openGroupOn(QDate due, const TaskDayContext& days)
{
    if (!due.isValid())
        return OpenGroup::noDate;
    if (due < days.today)
        return OpenGroup::overdue;
    if (due == days.today)
        return OpenGroup::today;
    if (due == days.today.addDays(1))
        return OpenGroup::tomorrow;
    if (due < days.today.addDays(7))
        return OpenGroup::thisWeek;
    return OpenGroup::later;
}

QList<QDate> weekDates(QDate today)
{
    QList<QDate> dates;
    for (int offset = -3; offset <= 10; ++offset) {
        const QDate day = today.addDays(offset);
        if (day.isValid())
            dates.append(day);
    }
    return dates;
}

QList<QDate> monthDays(QDate anyDayOfMonth, Qt::DayOfWeek firstWeekday)
{
    QList<QDate> gridSlots;
    if (!anyDayOfMonth.isValid())
        return gridSlots;
    const QDate first(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
    const int leading = (first.dayOfWeek() - int(firstWeekday) + 7) % 7;
    for (int i = 0; i < leading; ++i)
        gridSlots.append(QDate());
    for (int d = 1; d <= first.daysInMonth(); ++d)
        gridSlots.append(first.addDays(d - 1));
    while (gridSlots.size() % 7 != 0)
        gridSlots.append(QDate());
    return gridSlots;
}

QStringList weekdayHeaders(const QLocale& locale)
{
    // Qt numbers Monday 1 to Sunday 7; the fallback list starts on Sunday like the platform's.
    QStringList sundayFirst;
    for (int day : {7, 1, 2, 3, 4, 5, 6})
        sundayFirst.append(locale.standaloneDayName(day, QLocale::NarrowFormat));
    if (std::any_of(sundayFirst.cbegin(), sundayFirst.cend(),
                    [](const QString& s) { return s.isEmpty(); }))
        sundayFirst = {u"S"_s, u"M"_s, u"T"_s, u"W"_s, u"T"_s, u"F"_s, u"S"_s};
    const int start = int(locale.firstDayOfWeek()) % 7; // Sunday-first position
    return sundayFirst.mid(start) + sundayFirst.first(start);
}

QString monthTitle(QDate day, const QLocale& locale)
{
    return locale.toString(day, u"MMMM yyyy"_s);
}

QString weekdayInitial(QDate day, const QLocale& locale)
{
    return locale.toString(day, u"ddd"_s).left(1);
}

} // namespace TaskDays
