/*
 * Builds dated tasks and a London-zoned task store for the task tests, so a due date can be
 * written as a day offset and a time of day.
 */
#pragma once

#include "SectionFixture.h"
#include "models/WorkRecords.h"
#include "stores/TaskStore.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include <optional>

// Tasks on the fixture's calendar: days counted from its today (Tuesday 10 March 2026).
namespace TasksTest {

inline QTimeZone london()
{
    return QTimeZone("Europe/London");
}

inline QDate fixtureToday()
{
    return QDate(2026, 3, 10);
}

// The time is London wall-clock time whatever zone the machine runs in: at(7, QTime(0, 0)) is
// midnight there on 17 March.
inline Date at(int dayOffset, QTime time = QTime(12, 0))
{
    return Date::fromDateTime(QDateTime(fixtureToday().addDays(dayOffset), time, london()));
}

// Each call draws a new id. completedAt is not derived from completed, so a done task without a
// completion date can be built.
inline FreelanceTask task(const QString& title, std::optional<Date> due = std::nullopt,
                          bool completed = false, std::optional<Date> completedAt = std::nullopt)
{
    FreelanceTask t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.dueDate = due;
    t.isCompleted = completed;
    t.completedAt = completedAt;
    return t;
}

inline TaskStore& tasks(SectionFixture& f)
{
    TaskStore& store = f.store<TaskStore>();
    store.setTimeZone(london());
    return store;
}

} // namespace TasksTest
