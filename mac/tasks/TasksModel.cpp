#include "tasks/TasksModel.h"

#include "stores/CalendarDays.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"
#include "tasks/TasksText.h"
#include "ui/ClockBoundary.h"
#include "ui/MacNavRouter.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

QUuid headerId(const QString& group)
{
    static const QUuid space = QUuid::fromString(u"6c1f3f2e-8f0c-4b8e-9d43-5a7f2b1d0e11"_s);
    return QUuid::createUuidV5(space, group);
}

double dueKey(const FreelanceTask& task)
{
    return task.dueDate ? task.dueDate->secondsSinceReference()
                        : std::numeric_limits<double>::infinity();
}

bool sameTask(const FreelanceTask& a, const FreelanceTask& b)
{
    return a.id == b.id && a.title == b.title && a.dueDate == b.dueDate
           && a.isCompleted == b.isCompleted && a.completedAt == b.completedAt
           && a.clientId == b.clientId && a.clientName == b.clientName && a.project == b.project;
}

QStringList sortedNames(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

bool TaskListRow::operator==(const TaskListRow& other) const
{
    return id == other.id && kind == other.kind && group == other.group && count == other.count
           && expanded == other.expanded && caption == other.caption && sameTask(task, other.task);
}

TasksModel::TasksModel(TaskStore& tasks, ClientStore& clients, ProjectStore& projects,
                       MacNavRouter& router, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_tasks(tasks)
    , m_clients(clients)
    , m_projects(projects)
    , m_router(router)
    , m_clock(clock)
    , m_midnight(new ClockBoundary(
          clock, [this](Date now) { return ClockBoundary::nextMidnight(now, m_zone); },
          [this] { recompute(); }, this))
{
    m_selectedDate = today();
    connect(&m_tasks, &TaskStore::tasksChanged, this, &TasksModel::recompute);
    connect(&m_clients, &ClientStore::clientsChanged, this, &TasksModel::recompute);
    connect(&m_projects, &ProjectStore::projectsChanged, this, &TasksModel::recompute);
    connect(&m_router, &MacNavRouter::pendingTaskIdChanged, this, &TasksModel::consumePendingTask);
    recompute();
}

TasksModel::~TasksModel() = default;

void TasksModel::setZone(const QTimeZone& zone)
{
    m_zone = zone;
    m_selectedDate = today();
    recompute();
}

void TasksModel::setLocale(const QLocale& locale)
{
    m_locale = locale;
    recompute();
}

QDate TasksModel::today() const
{
    return CalendarDays::dayOf(m_clock.now(), m_zone);
}

TaskDayContext TasksModel::dayContext() const
{
    return {today(), m_zone, m_locale};
}

void TasksModel::setChip(const QString& chip)
{
    m_chip = chip;
    m_dateFilterActive = false;
    recompute();
}

void TasksModel::setProjectFilter(const std::optional<QString>& project)
{
    m_projectFilter = project;
    recompute();
}

void TasksModel::setClientFilter(const std::optional<QUuid>& clientId)
{
    m_clientFilter = clientId;
    recompute();
}

void TasksModel::chooseClientNamed(const std::optional<QString>& name)
{
    std::optional<QUuid> id;
    if (name) {
        for (const Client& client : m_clients.clients()) {
            if (client.name == *name) {
                id = client.id;
                break;
            }
        }
    }
    setClientFilter(id);
}

void TasksModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    recompute();
}

void TasksModel::toggleDoneExpanded()
{
    m_doneExpanded = !m_doneExpanded;
    recompute();
}

void TasksModel::setCalendarMode(CalendarMode mode)
{
    m_calendarMode = mode;
    recompute();
}

void TasksModel::pickDay(QDate day)
{
    if (!day.isValid())
        return;
    m_selectedDate = day;
    m_dateFilterActive = true;
    recompute();
}

void TasksModel::showAll()
{
    m_dateFilterActive = false;
    recompute();
}

void TasksModel::shiftMonth(int months)
{
    // QDate clamps a missing day to the month's last one: 31 Jan + 1 month is 28/29 Feb.
    const QDate shifted = m_selectedDate.addMonths(months);
    if (!shifted.isValid())
        return;
    m_selectedDate = shifted;
    recompute();
}

bool TasksModel::hasOpenTask(QDate day) const
{
    for (const FreelanceTask& task : m_tasks.tasks()) {
        if (!task.isCompleted && task.dueDate && CalendarDays::dayOf(*task.dueDate, m_zone) == day)
            return true;
    }
    return false;
}

QList<FreelanceTask> TasksModel::filteredTasks() const
{
    const QDate now = today();
    QList<FreelanceTask> kept;
    for (const FreelanceTask& task : m_tasks.tasks()) {
        if (m_projectFilter && task.project != m_projectFilter)
            continue;
        if (m_clientFilter && task.clientId != m_clientFilter)
            continue;
        if (!m_search.isEmpty() && !task.title.contains(m_search, Qt::CaseInsensitive))
            continue;
        const QDate due = task.dueDate ? CalendarDays::dayOf(*task.dueDate, m_zone) : QDate();
        if (m_dateFilterActive) {
            if (!due.isValid() || due != m_selectedDate)
                continue;
        } else if (m_chip == TasksText::chipToday) {
            if (!due.isValid() || due != now)
                continue;
        } else if (m_chip == TasksText::chipOverdue) {
            if (task.isCompleted || !due.isValid() || due >= now)
                continue;
        }
        kept.append(task);
    }
    return kept;
}

QList<TaskGroup> TasksModel::groupedTasks() const
{
    const TaskDayContext days = dayContext();
    const QList<FreelanceTask> filtered = filteredTasks();

    QList<FreelanceTask> open;
    QList<FreelanceTask> done;
    const std::optional<Date> cutoffStart = [&]() -> std::optional<Date> {
        const QDate cutoffDay = days.today.addDays(-7);
        const QDateTime start = cutoffDay.startOfDay(m_zone);
        if (!start.isValid())
            return std::nullopt;
        return Date::fromDateTime(start);
    }();
    for (const FreelanceTask& task : filtered) {
        if (!task.isCompleted)
            open.append(task);
        else if (task.completedAt && cutoffStart && *task.completedAt >= *cutoffStart)
            done.append(task);
    }
    std::stable_sort(open.begin(), open.end(), [](const FreelanceTask& a, const FreelanceTask& b) {
        return dueKey(a) < dueKey(b);
    });
    std::stable_sort(done.begin(), done.end(), [](const FreelanceTask& a, const FreelanceTask& b) {
        return *a.completedAt > *b.completedAt;
    });

    QList<TaskGroup> groups;
    for (const QString& name : TasksText::openGroups())
        groups.append({name, {}});
    for (const FreelanceTask& task : std::as_const(open)) {
        const QString name = TaskDays::groupOf(task, days);
        for (TaskGroup& group : groups) {
            if (group.name == name) {
                group.tasks.append(task);
                break;
            }
        }
    }
    groups.append({QString::fromUtf16(TasksText::groupDone), done});
    return groups;
}

QString TasksModel::emptyText() const
{
    const bool filtered = !m_search.isEmpty() || m_projectFilter || m_clientFilter;
    return filtered ? TasksText::emptyNothingMatches() : TasksText::emptyAllClear();
}

std::optional<QString> TasksModel::clientName(const std::optional<QUuid>& clientId) const
{
    if (!clientId)
        return std::nullopt;
    for (const Client& client : m_clients.clients()) {
        if (client.id == *clientId)
            return client.name;
    }
    return std::nullopt;
}

QString TasksModel::projectMenuLabel() const
{
    return m_projectFilter.value_or(TasksText::projectMenuLabel());
}

QString TasksModel::clientMenuLabel() const
{
    return clientName(m_clientFilter).value_or(TasksText::clientMenuLabel());
}

QStringList TasksModel::projectOptions() const
{
    QStringList names;
    for (const Project& project : m_projects.projects())
        names.append(project.name);
    return sortedNames(names);
}

QStringList TasksModel::clientOptions() const
{
    QStringList names;
    for (const Client& client : m_clients.clients())
        names.append(client.name);
    return sortedNames(names);
}

std::optional<FreelanceTask> TasksModel::task(const QUuid& id) const
{
    for (const FreelanceTask& task : m_tasks.tasks()) {
        if (task.id == id)
            return task;
    }
    return std::nullopt;
}

void TasksModel::toggleComplete(const QUuid& taskId)
{
    const std::optional<FreelanceTask> found = task(taskId);
    if (!found)
        return;
    const bool completing = !found->isCompleted;
    m_tasks.toggleComplete(*found);
    if (completing)
        emit completedFromRow();
}

void TasksModel::deleteTask(const QUuid& taskId)
{
    if (const std::optional<FreelanceTask> found = task(taskId))
        m_tasks.deleteTask(*found);
}

void TasksModel::openClientOf(const QUuid& taskId)
{
    if (const std::optional<FreelanceTask> found = task(taskId))
        m_router.openClient(found->clientId);
}

void TasksModel::newTask()
{
    m_router.openComposer(u"Task");
}

void TasksModel::saveTask(const FreelanceTask& task)
{
    m_tasks.updateTask(task);
}

void TasksModel::deleteEdited(const FreelanceTask& task)
{
    m_tasks.deleteTask(task);
}

void TasksModel::openClient(const QUuid& clientId)
{
    m_router.openClient(clientId);
}

void TasksModel::consumePendingTask()
{
    const std::optional<QUuid> pending = m_router.pendingTaskId();
    if (!pending)
        return;
    m_router.setPendingTaskId(std::nullopt);
    if (const std::optional<FreelanceTask> found = task(*pending))
        emit editRequested(*found);
}

void TasksModel::recompute()
{
    const TaskDayContext days = dayContext();
    // Past midnight, a calendar left on today moves on with it.
    if (m_today.isValid() && days.today != m_today && m_selectedDate == m_today)
        m_selectedDate = days.today;
    const QList<TaskGroup> groups = groupedTasks();
    QList<TaskListRow> rows;
    m_empty = true;
    for (const TaskGroup& group : groups) {
        if (group.tasks.isEmpty())
            continue;
        m_empty = false;
        const bool isDone = group.name == TasksText::groupDone;
        TaskListRow header;
        header.id = headerId(group.name);
        header.kind = TaskListRow::Kind::header;
        header.group = group.name;
        header.count = int(group.tasks.size());
        header.expanded = isDone && m_doneExpanded;
        rows.append(header);
        if (isDone && !m_doneExpanded)
            continue;
        for (const FreelanceTask& task : group.tasks) {
            TaskListRow row;
            row.id = task.id;
            row.group = group.name;
            row.task = task;
            row.caption = TaskDays::dueMeta(task, days);
            rows.append(row);
        }
    }
    m_rows = rows;
    m_today = days.today;
    m_midnight->arm();
    emit changed();
}
