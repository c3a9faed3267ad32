#pragma once

#include "models/Date.h"
#include "models/WorkRecords.h"
#include "stores/CalendarDays.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

// The day arithmetic of the Tasks section: calendar days in the user's zone (QDate steps,
// never fixed 86,400-second steps) and the locale's first weekday.
struct TaskDayContext
{
    QDate today;
    QTimeZone zone;
    QLocale locale;

    QDate dayOf(Date date) const;
};

// The "ddd" and "d MMM" texts of one locale, put together from its day, month and weekday
// texts looked up once instead of a pattern parsed per date. A locale where the parts would not
// add up to what QLocale writes keeps QLocale's own formatting.
class DayTexts
{
public:
    explicit DayTexts(const QLocale& locale);

    QString weekday(QDate day) const;
    // "21 Jan", with the year when the day lies outside today's ("21 Jan 2028").
    QString dayMonth(QDate day, QDate today) const;

private:
    QLocale m_locale;
    bool m_fromParts = false;
    QStringList m_days;     // "d" of the 1st to the 31st
    QStringList m_months;   // the month as "d MMM" writes it after the day, January first
    QStringList m_weekdays; // "ddd", Monday first
};

enum class CaptionTone
{
    text3,
    red,
    amber
};

struct DueCaption
{
    QString text;
    CaptionTone tone = CaptionTone::text3;
    bool operator==(const DueCaption&) const = default;
};

namespace TaskDays {

// The right-hand caption of a task row: how it stands against its due date.
DueCaption dueMeta(const FreelanceTask& task, const TaskDayContext& days);
// The same from the day the task is due (invalid: no date); `texts`, when given, are the
// context's locale's.
DueCaption dueMeta(bool completed, QDate due, const TaskDayContext& days,
                   const DayTexts* texts = nullptr);

// The open group a not-completed task due that day falls into, in TasksText::openGroups() order.
enum class OpenGroup
{
    overdue,
    today,
    tomorrow,
    thisWeek,
    later,
    noDate
};
OpenGroup openGroupOn(QDate due, const TaskDayContext& days);

// The fourteen days of the strip: three before today to ten after.
QList<QDate> weekDates(QDate today);
// The month grid's slots (empty slots as invalid dates), a multiple of seven.
QList<QDate> monthDays(QDate anyDayOfMonth, Qt::DayOfWeek firstWeekday);
// The seven weekday initials starting at the first weekday.
QStringList weekdayHeaders(const QLocale& locale);
// "March 2026"
QString monthTitle(QDate day, const QLocale& locale);
// The first letter of the abbreviated weekday name.
QString weekdayInitial(QDate day, const QLocale& locale);

} // namespace TaskDays
