#include "tasks/TaskDays.h"

#include "stores/CalendarDays.h"
#include "tasks/TasksText.h"

using namespace Qt::StringLiterals;

QDate TaskDayContext::dayOf(Date date) const
{
    return CalendarDays::dayOf(date, zone);
}

namespace TaskDays {

DueCaption dueMeta(const FreelanceTask& task, const TaskDayContext& days)
{
    if (task.isCompleted)
        return {TasksText::captionDone(), CaptionTone::text3};
    if (!task.dueDate)
        return {TasksText::captionNoDate(), CaptionTone::text3};
    const QDate due = days.dayOf(*task.dueDate);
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
    const QString pattern = due < days.today.addDays(7) ? u"ddd"_s : u"d MMM"_s;
    return {days.locale.toString(due, pattern), CaptionTone::text3};
}

QString groupOf(const FreelanceTask& task, const TaskDayContext& days)
{
    const QDate due = task.dueDate ? days.dayOf(*task.dueDate) : QDate();
    if (!due.isValid())
        return QString::fromUtf16(TasksText::groupNoDate);
    if (due < days.today)
        return QString::fromUtf16(TasksText::groupOverdue);
    if (due == days.today)
        return QString::fromUtf16(TasksText::groupToday);
    if (due == days.today.addDays(1))
        return QString::fromUtf16(TasksText::groupTomorrow);
    if (due < days.today.addDays(7))
        return QString::fromUtf16(TasksText::groupThisWeek);
    return QString::fromUtf16(TasksText::groupLater);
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
