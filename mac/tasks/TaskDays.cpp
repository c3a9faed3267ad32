/*
 * Turns a task's due date into a calendar day, and that day into a caption with its tone or an
 * open group; it also lists the days of the strip and the month grid and the texts around them. A
 * due moment becomes a QDate through TaskDayContext, and the rules then compare QDates with the
 * context's today. The caption and the group cut the future at the same points, so a changed limit
 * belongs in both.
 */
#include "tasks/TaskDays.h"

#include "stores/CalendarDays.h"
#include "tasks/TasksText.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::StringLiterals;

QDate TaskDayContext::dayOf(Date date) const
{
    return CalendarDays::dayOf(date, zone);
}

DayTexts::DayTexts(const QLocale& locale)
    : m_locale(locale)
{
    // Gregorian names do not depend on the year: 2001 stands for any.
    for (int day = 1; day <= 31; ++day)
        m_days.append(locale.toString(QDate(2001, 1, day), u"d"_s));
    for (int day = 1; day <= 7; ++day)
        m_weekdays.append(locale.toString(QDate(2001, 1, day), u"ddd"_s)); // 1 Jan 2001: a Monday
    // A month text that does not begin with the first day's text and a space ends the loop early.
    // m_months may then hold fewer than twelve entries, so it may be indexed only when m_fromParts
    // is true.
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
    // dayOfWeek() runs from 1 to 7 but is 0 for an invalid date, which would index the list at -1.
    return day.isValid() ? m_weekdays.at(day.dayOfWeek() - 1) : m_locale.toString(day, u"ddd"_s);
}

QString DayTexts::dayMonth(QDate day, QDate today) const
{
    if (!m_fromParts || !day.isValid())
        return CalendarDays::dayMonthText(day, today, m_locale);
    const QString text = m_days.at(day.day() - 1) + u' ' + m_months.at(day.month() - 1);
    return CalendarDays::showsYear(day, today) ? text + u' ' + m_locale.toString(day, u"yyyy"_s)
                                               : text;
}

namespace TaskDays {

DueCaption dueMeta(const FreelanceTask& task, const TaskDayContext& days)
{
    if (task.isCompleted)
        return {TasksText::captionDone(), CaptionTone::text3};
    // A missing due date travels on as an invalid QDate, which the other overload captions as no
    // date.
    return dueMeta(false, task.dueDate ? days.dayOf(*task.dueDate) : QDate(), days);
}

DueCaption dueMeta(bool completed, QDate due, const TaskDayContext& days, const DayTexts* texts)
{
    if (completed)
        return {TasksText::captionDone(), CaptionTone::text3};
    // This test must come before the comparison below: an invalid QDate sorts before valid ones
    // and would read as late.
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
    // With today 5 March, 7 to 11 March show the weekday and 12 March shows day and month, so a
    // bare weekday name never means the same weekday a week on.
    const bool thisWeek = due < days.today.addDays(7);
    if (texts)
        return {thisWeek ? texts->weekday(due) : texts->dayMonth(due, days.today),
                CaptionTone::text3};
    return {thisWeek ? days.locale.toString(due, u"ddd"_s)
                     : CalendarDays::dayMonthText(due, days.today, days.locale),
            CaptionTone::text3};
}

// The tests run from the nearest day outwards and the first match wins, so thisWeek holds only
// days two to six ahead. It means the next days, not the calendar week.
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
        // Drops steps that leave QDate's range; an invalid today gives an empty list.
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
    // Adding 7 keeps the remainder from going negative. A month starting on Monday (1) in a
    // Sunday-first (7) grid gets (1 - 7 + 7) % 7 = 1 empty slot.
    const int leading = (first.dayOfWeek() - int(firstWeekday) + 7) % 7;
    for (int i = 0; i < leading; ++i)
        gridSlots.append(QDate());
    for (int d = 1; d <= first.daysInMonth(); ++d)
        gridSlots.append(first.addDays(d - 1));
    // Fills the last week only, so the number of weeks varies: 6 leading slots and 31 days make
    // 37, padded to 42.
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
    // One empty name replaces the whole list, so locale names and fallback letters never mix.
    if (std::any_of(sundayFirst.cbegin(), sundayFirst.cend(),
                    [](const QString& s) { return s.isEmpty(); }))
        sundayFirst = {u"S"_s, u"M"_s, u"T"_s, u"W"_s, u"T"_s, u"F"_s, u"S"_s};
    // Sunday (7) becomes 0 and the other days keep their number. For Monday, 1, the list is Monday
    // to Saturday followed by Sunday.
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
