/*
 * Turns the stores' tasks into the flat list of rows shown, along with the calendar's state and
 * markers. Changes to filters, calendar state or stores end in recompute(), which has place()
 * filter, group and sort the tasks, builds m_rows from the result, sets the midnight timer again
 * and emits changed(). Row actions go to the store or the router, and the list follows through
 * tasksChanged. place() hands back pointers into the store's list, so they must be used before
 * that list can change. The open-day markers are a mutable cache that place() and hasOpenTask()
 * both fill.
 */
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

// A version 5 UUID is computed from the name, so a group's header has the same id after every
// recompute and a diff by id sees it as the same row.
QUuid headerId(const QString& group)
{
    static const QUuid space = QUuid::fromString(u"6c1f3f2e-8f0c-4b8e-9d43-5a7f2b1d0e11"_s);
    return QUuid::createUuidV5(space, group);
}

// A task without a due date gets infinity and so sorts after every dated one in the same group.
double dueKey(const FreelanceTask& task)
{
    return task.dueDate ? task.dueDate->secondsSinceReference()
                        : std::numeric_limits<double>::infinity();
}

// Decides whether an edited task makes its row differ. A field left out here can change without
// the rows comparing unequal, so a newly shown field has to be added.
bool sameTask(const FreelanceTask& a, const FreelanceTask& b)
{
    return a.id == b.id && a.title == b.title && a.dueDate == b.dueDate
           && a.isCompleted == b.isCompleted && a.completedAt == b.completedAt
           && a.clientId == b.clientId && a.clientName == b.clientName && a.project == b.project;
}

// Plain QString order goes by character code and not by language rules: "Zoo" comes before
// "apple".
QStringList sortedNames(QStringList names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The reference points into this row's own share of the list, so it holds as long as the row keeps
// its source. A header's index of -1 leads to the shared empty task.
const FreelanceTask& TaskListRow::task() const
{
    static const FreelanceTask none;
    return sourceIndex >= 0 && sourceIndex < source.size() ? source.at(sourceIndex) : none;
}

// Leaves out source and sourceIndex: rows made from two copies of the list are equal when they
// read the same. Two headers both compare the empty task, which never tells them apart.
bool TaskListRow::operator==(const TaskListRow& other) const
{
    return id == other.id && kind == other.kind && group == other.group && count == other.count
           && expanded == other.expanded && caption == other.caption
           && sameTask(task(), other.task());
}

// The timer's callback reads m_zone when it is called, so a later setZone() reaches it without a
// new timer.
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
    // Needed before the first recompute(): m_today is still invalid then, so the step that moves
    // the selection to a new day does not set it.
    m_selectedDate = today();
    connect(&m_tasks, &TaskStore::tasksChanged, this, [this] {
        // Cleared before recompute() so that place() fills the markers again in the pass it makes
        // anyway.
        m_openDaysKnown = false;
        recompute();
    });
    connect(&m_clients, &ClientStore::clientsChanged, this, &TasksModel::recompute);
    connect(&m_projects, &ProjectStore::projectsChanged, this, &TasksModel::recompute);
    connect(&m_router, &MacNavRouter::pendingTaskIdChanged, this, &TasksModel::consumePendingTask);
    recompute();
}

TasksModel::~TasksModel() = default;

// Due days depend on the zone, so the day cache and the markers are both dropped. m_zone is set
// first because today() reads it. The selection returns to today, and an active date filter goes
// with it.
void TasksModel::setZone(const QTimeZone& zone)
{
    m_zone = zone;
    m_zoneDays = ZoneDays(zone);
    m_openDaysKnown = false;
    m_selectedDate = today();
    recompute();
}

void TasksModel::setLocale(const QLocale& locale)
{
    m_locale = locale;
    m_dayTexts = DayTexts(locale);
    recompute();
}

// Reads the clock on each call, whereas m_today is the day the current rows were made for.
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
    // keeps() looks at the date filter before the chip, so a chip chosen while a day is picked
    // would otherwise have no effect.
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
    // Stays empty for no name and for an unknown one, and setClientFilter() then lifts the earlier
    // filter.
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
    // Unchanged text would rebuild every row for the same result.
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

// Leaves the selected date alone, so the grid stays on the month being looked at.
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
    // A clamped day is not restored: from 31 January, one month on and one back ends on 28 or 29
    // January.
    m_selectedDate = shifted;
    recompute();
}

namespace {

// The markers' window: a month grid with some weeks either side.
constexpr qint64 markerReach = 62;

} // namespace

// Opens an empty window of 2 * 62 + 1 = 125 days with the given day at index 62. It is flagged as
// known before any day is marked, so the caller must mark all open tasks straight after.
void TasksModel::startOpenDays(QDate around) const
{
    m_openDaysFrom = around.toJulianDay() - markerReach;
    m_openDays.assign(2 * markerReach + 1, false);
    m_openOnInvalidDay = false;
    m_openDaysKnown = true;
}

void TasksModel::markOpenDay(QDate due) const
{
    if (!due.isValid()) {
        m_openOnInvalidDay = true;
        return;
    }
    // With a window around day 1000, the first day is 938 and day 1003 lands at index 65. Days
    // outside the window are dropped; hasOpenTask() opens a new window when asked for one.
    const qint64 offset = due.toJulianDay() - m_openDaysFrom;
    if (offset >= 0 && offset < qint64(m_openDays.size()))
        m_openDays[size_t(offset)] = true;
}

// Answers from the window when it covers the day, and otherwise makes a new one around that day
// with a pass over the store. An invalid day has no place in the window: today stands in to choose
// it, and the separate flag gives the answer.
bool TasksModel::hasOpenTask(QDate day) const
{
    const QDate around = day.isValid() ? day : today();
    if (!around.isValid())
        return false;
    const qint64 at = around.toJulianDay();
    if (!m_openDaysKnown || at < m_openDaysFrom
        || at >= m_openDaysFrom + qint64(m_openDays.size())) {
        startOpenDays(around);
        for (const FreelanceTask& task : m_tasks.tasks()) {
            if (!task.isCompleted && task.dueDate)
                markOpenDay(m_zoneDays.dayOf(*task.dueDate));
        }
    }
    // Reads m_openDaysFrom again, as a new window has just moved it; the index is then 62.
    return day.isValid() ? bool(m_openDays[size_t(at - m_openDaysFrom)]) : m_openOnInvalidDay;
}

QDate TasksModel::dueDay(const FreelanceTask& task) const
{
    return task.dueDate ? m_zoneDays.dayOf(*task.dueDate) : QDate();
}

// The date filter comes first and overrides the chip. The today chip keeps completed tasks too,
// the overdue one does not, and any other chip keeps everything. The day is passed in so that one
// pass cannot straddle midnight.
bool TasksModel::keeps(const FreelanceTask& task, QDate due, QDate today) const
{
    if (m_dateFilterActive)
        return due.isValid() && due == m_selectedDate;
    if (m_chip == TasksText::chipToday)
        return due.isValid() && due == today;
    if (m_chip == TasksText::chipOverdue)
        return !task.isCompleted && due.isValid() && due < today;
    return true;
}

// The project, client and search filters, which every list of tasks passes through.
bool TasksModel::matchesFilters(const FreelanceTask& task) const
{
    // The filters add up: a task must pass each one that is set. Search looks at the title only,
    // ignoring case.
    if (m_projectFilter && task.project != m_projectFilter)
        return false;
    if (m_clientFilter && task.clientId != m_clientFilter)
        return false;
    return m_search.isEmpty() || task.title.contains(m_search, Qt::CaseInsensitive);
}

// Keeps the store's order and copies the tasks. Unlike place() it has no age limit on completed
// tasks, so it can return some that rows() does not show.
QList<FreelanceTask> TasksModel::filteredTasks() const
{
    const QDate now = today();
    QList<FreelanceTask> kept;
    for (const FreelanceTask& task : m_tasks.tasks()) {
        if (!matchesFilters(task))
            continue;
        if (keeps(task, dueDay(task), now))
            kept.append(task);
    }
    return kept;
}

// One pass over the store: filters, the group of each kept task and each group's order, all on
// pointers, so the rows are the only copies made.
TasksModel::Placement TasksModel::place(const TaskDayContext& days) const
{
    // Completed tasks stay for today and the seven days before: on 15 May the limit is the start
    // of 8 May. Without a valid start there is no limit to compare with, and the check below drops
    // every completed task.
    const std::optional<Date> cutoffStart = [&]() -> std::optional<Date> {
        const QDate cutoffDay = days.today.addDays(-7);
        const QDateTime start = cutoffDay.startOfDay(m_zone);
        if (!start.isValid())
            return std::nullopt;
        return Date::fromDateTime(start);
    }();
    // The last of the seven slots. groupedTasks() and recompute() name the slots by position, so
    // this order must match openGroups() with the done name appended.
    constexpr size_t doneGroup = 6;
    // The calendar's markers ride along on this pass when they are due again: they need every
    // open task's day, filtered or not, and the calendar shows days around the selected one.
    const bool marking = !m_openDaysKnown && m_selectedDate.isValid();
    if (marking)
        startOpenDays(m_selectedDate);
    Placement groups;
    for (const FreelanceTask& task : m_tasks.tasks()) {
        // Holds the day worked out for the marker, so that it is not worked out a second time for
        // the grouping.
        std::optional<QDate> open;
        if (marking && !task.isCompleted && task.dueDate) {
            open = dueDay(task);
            markOpenDay(*open);
        }
        if (!matchesFilters(task))
            continue;
        if (task.isCompleted
            && !(task.completedAt && cutoffStart && *task.completedAt >= *cutoffStart)) {
            // Filtered or not, a task done before the cutoff shows nowhere.
            continue;
        }
        const QDate due = open ? *open : dueDay(task);
        if (!keeps(task, due, days.today))
            continue;
        if (task.isCompleted) {
            // completedAt can be read without a check, as completed tasks lacking one were skipped
            // above.
            groups[doneGroup].push_back({&task, due, task.completedAt->secondsSinceReference()});
            continue;
        }
        // The group's number must stay below doneGroup, or an open task would land among the
        // completed ones.
        groups[size_t(TaskDays::openGroupOn(due, days))].push_back({&task, due, dueKey(task)});
    }
    // Stable, as the store's order breaks ties; sorting each group alone gives the order the
    // whole open list sorted by due date would.
    for (size_t group = 0; group < doneGroup; ++group) {
        std::stable_sort(groups[group].begin(), groups[group].end(),
                         [](const PlacedTask& a, const PlacedTask& b) { return a.key < b.key; });
    }
    // Completed tasks run the other way, latest first.
    std::stable_sort(groups[doneGroup].begin(), groups[doneGroup].end(),
                     [](const PlacedTask& a, const PlacedTask& b) { return a.key > b.key; });
    return groups;
}

// Copies the tasks out of the placement, so the result outlives the store's list. Empty groups
// stay in, and the done tasks are listed whether or not that group is expanded.
QList<TaskGroup> TasksModel::groupedTasks() const
{
    const Placement placed = place(dayContext());
    QList<TaskGroup> groups;
    QStringList names = TasksText::openGroups();
    names.append(QString::fromUtf16(TasksText::groupDone));
    for (size_t group = 0; group < placed.size(); ++group) {
        TaskGroup out{names.at(qsizetype(group)), {}};
        out.tasks.reserve(qsizetype(placed[group].size()));
        for (const PlacedTask& p : placed[group])
            out.tasks.append(*p.task);
        groups.append(out);
    }
    return groups;
}

QString TasksModel::emptyText() const
{
    // The chip and the picked day do not count as filters here: an empty day with no search,
    // project or client set gives the all-clear text.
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
    // A client id that is no longer in the store has no name, so the general label shows while the
    // filter stays set.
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

// Returns a copy, so callers can pass it to the store without holding a reference into the list
// being changed.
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
    // The state before the change decides: completing a task emits the signal, reopening one does
    // not.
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
    // Nothing is recomputed here; the store's tasksChanged does that.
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
    // Cleared before the signal goes out, so a nested call finds no id and the same request is not
    // handled twice. An id without a task is dropped as well.
    m_router.setPendingTaskId(std::nullopt);
    if (const std::optional<FreelanceTask> found = task(*pending))
        emit editRequested(*found);
}

// Rebuilds all rows from one reading of the day. The selection is moved first, because place()
// filters by it.
void TasksModel::recompute()
{
    const TaskDayContext days = dayContext();
    // Past midnight, a calendar left on today moves on with it.
    if (m_today.isValid() && days.today != m_today && m_selectedDate == m_today)
        m_selectedDate = days.today;
    const Placement placed = place(days);
    const QList<FreelanceTask>& all = m_tasks.tasks();
    QStringList names = TasksText::openGroups();
    names.append(QString::fromUtf16(TasksText::groupDone));
    const DueCaption doneCaption = TaskDays::dueMeta(true, QDate(), days);
    // A caption depends on the due day alone, so each day's text is made once.
    QHash<QDate, DueCaption> captions;
    captions.reserve(1024);
    // An upper limit for the reserve: every group counts a header, even when empty or collapsed.
    // Three tasks in one group reserve 3 + 7 = 10 places and use 4.
    qsizetype count = 0;
    for (const auto& group : placed)
        count += qsizetype(group.size()) + 1;
    QList<TaskListRow> rows;
    rows.reserve(count);
    m_empty = true;
    for (size_t group = 0; group < placed.size(); ++group) {
        if (placed[group].empty())
            continue;
        // Set before the collapsed check, so a list holding only hidden completed tasks does not
        // count as empty.
        m_empty = false;
        const QString& name = names.at(qsizetype(group));
        const bool isDone = group + 1 == placed.size();
        TaskListRow header;
        header.id = headerId(name);
        header.kind = TaskListRow::Kind::header;
        header.group = name;
        header.count = int(placed[group].size());
        header.expanded = isDone && m_doneExpanded;
        rows.append(header);
        // The header stays so that the group can be opened again. Open groups always list their
        // tasks, although their headers have expanded set to false.
        if (isDone && !m_doneExpanded)
            continue;
        for (const PlacedTask& p : placed[group]) {
            TaskListRow& row = rows.emplaceBack();
            row.id = p.task->id;
            row.group = name;
            row.source = all;
            // The pointer difference is the index only because place() took its pointers from this
            // same list and nothing has changed it since.
            row.sourceIndex = p.task - all.constData();
            if (isDone) {
                row.caption = doneCaption;
                continue;
            }
            auto caption = captions.constFind(p.due);
            if (caption == captions.cend())
                caption =
                    captions.insert(p.due, TaskDays::dueMeta(false, p.due, days, &m_dayTexts));
            row.caption = *caption;
        }
    }
    // Rows, day and timer are all in place before changed() goes out, so whoever reacts to it
    // reads a finished state.
    m_rows = std::move(rows);
    m_today = days.today;
    m_midnight->arm();
    emit changed();
}
