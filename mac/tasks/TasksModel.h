#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"
#include "tasks/TaskDays.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

class ClientStore;
class ClockBoundary;
class MacNavRouter;
class ProjectStore;
class TaskStore;

struct TaskGroup
{
    QString name;
    QList<FreelanceTask> tasks;
};

// One line of the task list: a group header or a task.
struct TaskListRow
{
    enum class Kind
    {
        header,
        task
    };
    QUuid id;
    Kind kind = Kind::task;
    QString group;
    // Header: the task count ("Done" shows it) and whether "Done" is open.
    int count = 0;
    bool expanded = false;
    DueCaption caption;
    // A task row's record is read from the store's list it was made from, shared rather than
    // copied: ten thousand rows would otherwise copy ten thousand records.
    QList<FreelanceTask> source;
    qsizetype sourceIndex = -1;

    // The task; an empty one for a header.
    const FreelanceTask& task() const;
    bool operator==(const TaskListRow& other) const;
};

enum class CalendarMode
{
    week,
    month
};

// What the Tasks section computes: its filters, groups, captions and calendar state, fed by
// the stores and a clock and recomputed on every change. No widgets.
class TasksModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TasksModel)

public:
    TasksModel(TaskStore& tasks, ClientStore& clients, ProjectStore& projects, MacNavRouter& router,
               const Clock& clock, QObject* parent = nullptr);
    ~TasksModel() override;

    // The user's zone and locale unless a test fixes them.
    void setZone(const QTimeZone& zone);
    void setLocale(const QLocale& locale);
    const QLocale& locale() const { return m_locale; }
    TaskDayContext dayContext() const;
    QDate today() const;

    QString chip() const { return m_chip; }
    void setChip(const QString& chip);
    const std::optional<QString>& projectFilter() const { return m_projectFilter; }
    void setProjectFilter(const std::optional<QString>& project);
    const std::optional<QUuid>& clientFilter() const { return m_clientFilter; }
    void setClientFilter(const std::optional<QUuid>& clientId);
    // Picks the first client with exactly that name; none when no client has it.
    void chooseClientNamed(const std::optional<QString>& name);
    QString search() const { return m_search; }
    void setSearch(const QString& search);
    bool doneExpanded() const { return m_doneExpanded; }
    void toggleDoneExpanded();

    CalendarMode calendarMode() const { return m_calendarMode; }
    void setCalendarMode(CalendarMode mode);
    QDate selectedDate() const { return m_selectedDate; }
    bool dateFilterActive() const { return m_dateFilterActive; }
    void pickDay(QDate day);
    void showAll();
    void shiftMonth(int months);
    // Whether some open task in the whole store is due that day (filters ignored).
    bool hasOpenTask(QDate day) const;

    QList<FreelanceTask> filteredTasks() const;
    // The six open groups and "Done", always seven entries.
    QList<TaskGroup> groupedTasks() const;
    const QList<TaskListRow>& rows() const { return m_rows; }
    bool isEmpty() const { return m_empty; }
    QString emptyText() const;

    std::optional<QString> clientName(const std::optional<QUuid>& clientId) const;
    QString projectMenuLabel() const;
    QString clientMenuLabel() const;
    QStringList projectOptions() const;
    QStringList clientOptions() const;

    // Row actions.
    void toggleComplete(const QUuid& taskId);
    void deleteTask(const QUuid& taskId);
    void openClientOf(const QUuid& taskId);
    void newTask();
    // Sheet results.
    void saveTask(const FreelanceTask& task);
    void deleteEdited(const FreelanceTask& task);
    void openClient(const QUuid& clientId);

    std::optional<FreelanceTask> task(const QUuid& id) const;

    // Reads and clears the router's pending task; the found task goes to editRequested.
    void consumePendingTask();

signals:
    // Any state or store change: the view re-reads what it shows.
    void changed();
    void editRequested(const FreelanceTask& task);
    // An open task was completed from its row.
    void completedFromRow();

private:
    // A store task the filters keep, with the day it is due (invalid: none).
    struct PlacedTask
    {
        const FreelanceTask* task;
        QDate due;
        // Its group's sort key: the due or the completion instant.
        double key;
    };
    // The six open groups and "Done", each in its shown order, pointing into the store's list.
    using Placement = std::array<std::vector<PlacedTask>, 7>;
    Placement place(const TaskDayContext& days) const;
    bool matchesFilters(const FreelanceTask& task) const;
    bool keeps(const FreelanceTask& task, QDate due, QDate today) const;
    QDate dueDay(const FreelanceTask& task) const;
    void startOpenDays(QDate around) const;
    void markOpenDay(QDate due) const;
    void recompute();

    TaskStore& m_tasks;
    ClientStore& m_clients;
    ProjectStore& m_projects;
    MacNavRouter& m_router;
    const Clock& m_clock;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    // Due days in m_zone; the cache is filled as the list is computed.
    mutable ZoneDays m_zoneDays{m_zone};
    QLocale m_locale;
    DayTexts m_dayTexts{m_locale};
    // Midnight moves "today": the groups and captions follow.
    ClockBoundary* m_midnight;
    QDate m_today;

    QString m_chip = QString::fromUtf16(u"All");
    std::optional<QString> m_projectFilter;
    std::optional<QUuid> m_clientFilter;
    QString m_search;
    CalendarMode m_calendarMode = CalendarMode::week;
    QDate m_selectedDate;
    bool m_dateFilterActive = false;
    bool m_doneExpanded = false;

    QList<TaskListRow> m_rows;
    bool m_empty = true;
    // Which days near the calendar's have an open task in the whole store, for its markers: a
    // few months' worth, found again only for a day outside them or after the tasks or the zone
    // change.
    mutable std::vector<bool> m_openDays;
    mutable qint64 m_openDaysFrom = 0;
    mutable bool m_openDaysKnown = false;
    // An open task whose due date falls on no valid day.
    mutable bool m_openOnInvalidDay = false;
};
