#pragma once

#include "models/Date.h"
#include "models/WorkRecords.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// The day arithmetic of the Tasks section: calendar days in the user's zone (QDate steps,
// never fixed 86,400-second steps) and the locale's first weekday.
struct TaskDayContext
{
    QDate today;
    QTimeZone zone;
    QLocale locale;

    QDate dayOf(Date date) const;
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

// The open group a not-completed task falls into.
QString groupOf(const FreelanceTask& task, const TaskDayContext& days);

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
