/*
 * Decides which open tasks the screen lists, how they are grouped and how their days and times
 * read. The filters, chosen date and calendar mode live here, while the records stay in the stores
 * and are read again on each query, so nothing derived is cached. Store signals are passed on as
 * changed(), and the setters that alter what is listed emit it too. Instants become calendar days
 * through m_zone before they are compared, so tests for today or overdue do not depend on the time
 * of day. Stores, router and clock are held by reference and have to outlive the model.
 */
#include "classic/ClassicTasksModel.h"

#include "classic/ClassicText.h"
#include "stores/CalendarDays.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"
#include "tasks/TaskDays.h"
#include "ui/MacNavRouter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// filterFromText searches this list, so a new filter has to be added here as well as to filterText
// before its text is recognised.
QList<ClassicTasksModel::MacTaskFilter> ClassicTasksModel::allFilters()
{
    return {MacTaskFilter::all, MacTaskFilter::today, MacTaskFilter::overdue};
}

QString ClassicTasksModel::filterText(MacTaskFilter filter)
{
    switch (filter) {
    case MacTaskFilter::all:
        return u"All"_s;
    case MacTaskFilter::today:
        return u"Today"_s;
    case MacTaskFilter::overdue:
        return u"Overdue"_s;
    }
    return {};
}

// The match is exact and case-sensitive: "Today" gives the today filter, "today" gives nothing.
std::optional<ClassicTasksModel::MacTaskFilter>
ClassicTasksModel::filterFromText(const QString& text)
{
    for (MacTaskFilter filter : allFilters())
        if (filterText(filter) == text)
            return filter;
    return std::nullopt;
}

QString ClassicTasksModel::modeText(CalendarMode mode)
{
    return mode == CalendarMode::week ? u"Week"_s : u"Month"_s;
}

QString ClassicTasksModel::sectionText(TaskSection section)
{
    switch (section) {
    case TaskSection::overdue:
        return u"Overdue"_s;
    case TaskSection::today:
        return u"Today"_s;
    case TaskSection::tomorrow:
        return u"Tomorrow"_s;
    case TaskSection::thisWeek:
        return u"This Week"_s;
    case TaskSection::later:
        return u"Later"_s;
    case TaskSection::noDate:
        return u"No Date"_s;
    }
    return {};
}

// The chosen date starts at the clock's present moment, but the day filter starts off, so the list
// is not narrowed to today.
ClassicTasksModel::ClassicTasksModel(TaskStore& tasks, ClientStore& clients, ProjectStore& projects,
                                     MacNavRouter& router, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_tasks(tasks)
    , m_clients(clients)
    , m_projects(projects)
    , m_router(router)
    , m_clock(clock)
    , m_zone(QTimeZone::systemTimeZone())
    , m_selectedDate(clock.now())
{
    connect(&m_tasks, &TaskStore::tasksChanged, this, &ClassicTasksModel::changed);
    connect(&m_clients, &ClientStore::clientsChanged, this, &ClassicTasksModel::changed);
    connect(&m_projects, &ProjectStore::projectsChanged, this, &ClassicTasksModel::changed);
    // Only later changes of the pending id arrive this way. An id set before construction waits
    // until consumePendingTask is called, which can be done once editRequested has a listener.
    connect(&m_router, &MacNavRouter::pendingTaskIdChanged, this,
            &ClassicTasksModel::consumePendingTask);
}

ClassicTasksModel::~ClassicTasksModel() = default;

// The chosen date is kept as an instant, so its calendar day can move with the zone: 23:00 UTC on
// the 1st is already the 2nd in UTC+2.
void ClassicTasksModel::setTimeZone(const QTimeZone& zone)
{
    m_zone = zone;
    Q_EMIT changed();
}

QDate ClassicTasksModel::dayOf(Date date) const
{
    return CalendarDays::dayOf(date, m_zone);
}

QDate ClassicTasksModel::today() const
{
    return dayOf(m_clock.now());
}

// startOfDay gives the first moment that exists on that day, which is later than 00:00 where a
// clock change skips midnight.
Date ClassicTasksModel::startOf(QDate day) const
{
    return Date::fromDateTime(day.startOfDay(m_zone));
}

// There is no early return for an unchanged filter, because choosing it again may still switch off
// the day filter.
void ClassicTasksModel::chooseFilter(MacTaskFilter filter)
{
    m_filter = filter;
    m_dateFilterActive = false;
    Q_EMIT changed();
}

void ClassicTasksModel::setCalendarMode(CalendarMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

void ClassicTasksModel::chooseDay(Date date)
{
    m_selectedDate = date;
    m_dateFilterActive = true;
    Q_EMIT changed();
}

// Only the chosen day stops narrowing the list; the quick, project and client filters still apply,
// and the date itself is kept for the calendar.
void ClassicTasksModel::showAll()
{
    m_dateFilterActive = false;
    Q_EMIT changed();
}

void ClassicTasksModel::stepMonth(int months)
{
    // The day of the month stays where the target month has it, else its last day; the
    // clock time stays too.
    const QDateTime local = m_selectedDate.toDateTime().toTimeZone(m_zone);
    // One month on from 31 January gives the last day of February, and a further step gives that
    // same day number in March, not the 31st. Negative steps go back.
    const QDate day = local.date().addMonths(months);
    // A date that cannot be formed leaves the chosen one as it was, with no signal.
    if (!day.isValid())
        return;
    const QDateTime moved(day, local.time(), m_zone);
    if (!moved.isValid())
        return;
    m_selectedDate = Date::fromDateTime(moved);
    Q_EMIT changed();
}

void ClassicTasksModel::setProjectFilter(const std::optional<QString>& project)
{
    m_projectFilter = project;
    Q_EMIT changed();
}

// No name, or a name no client has, leaves the id empty, and that clears the client filter.
void ClassicTasksModel::chooseClientByName(const std::optional<QString>& name)
{
    std::optional<QUuid> id;
    if (name) {
        const QList<Client>& clients = m_clients.clients();
        const auto found = std::find_if(clients.cbegin(), clients.cend(),
                                        [&](const Client& c) { return c.name == *name; });
        if (found != clients.cend())
            id = found->id;
    }
    setClientFilter(id);
}

void ClassicTasksModel::setClientFilter(const std::optional<QUuid>& clientId)
{
    m_clientFilter = clientId;
    Q_EMIT changed();
}

// Completed tasks never pass, and the other filters combine, so a task has to satisfy each one
// that is set. The result keeps the store's order.
QList<FreelanceTask> ClassicTasksModel::filteredTasks() const
{
    const QDate now = today();
    const QDate chosen = selectedDay();
    QList<FreelanceTask> shown;
    for (const FreelanceTask& task : m_tasks.tasks()) {
        if (task.isCompleted)
            continue;
        // A task without a project compares unequal to a set filter, so it is dropped too.
        if (m_projectFilter && task.project != m_projectFilter)
            continue;
        if (m_clientFilter && task.clientId != m_clientFilter)
            continue;
        const QDate due = task.dueDate ? dayOf(*task.dueDate) : QDate();
        // A chosen day takes the place of the quick filter: with "Overdue" picked and the 12th
        // chosen, the list holds what is due on the 12th, overdue or not.
        if (m_dateFilterActive) {
            if (!due.isValid() || due != chosen)
                continue;
        } else if (m_filter == MacTaskFilter::today) {
            if (!due.isValid() || due != now)
                continue;
        } else if (m_filter == MacTaskFilter::overdue) {
            // The validity test is needed because an invalid QDate sorts before valid ones, so a
            // task with no due date would otherwise count as overdue.
            if (!due.isValid() || due >= now)
                continue;
        }
        shown.append(task);
    }
    return shown;
}

QList<ClassicTasksModel::Group> ClassicTasksModel::groupedTasks() const
{
    // A rolling week from today in calendar days, not the calendar week.
    const QDate d0 = today();
    const QDate d1 = d0.addDays(1);
    const QDate d7 = d0.addDays(7);
    QList<Group> groups;
    // The groups are made in the enum's order so that int(section) below is the index of its
    // group. Reordering either one alone would file tasks under the wrong heading.
    for (TaskSection section : {TaskSection::overdue, TaskSection::today, TaskSection::tomorrow,
                                TaskSection::thisWeek, TaskSection::later, TaskSection::noDate})
        groups.append({section, {}});
    for (const FreelanceTask& task : filteredTasks()) {
        const QDate d = task.dueDate ? dayOf(*task.dueDate) : QDate();
        TaskSection section = TaskSection::later;
        // The tests run from earliest to latest and rely on that order. With today the 10th, the
        // 9th is overdue, the 11th is tomorrow, the 12th to the 16th are this week and the 17th is
        // later.
        if (!d.isValid())
            section = TaskSection::noDate;
        else if (d < d0)
            section = TaskSection::overdue;
        else if (d == d0)
            section = TaskSection::today;
        else if (d == d1)
            section = TaskSection::tomorrow;
        else if (d < d7)
            section = TaskSection::thisWeek;
        groups[int(section)].tasks.append(task);
    }
    // Empty groups go only after the filling, since removing one sooner would shift the indexes.
    groups.removeIf([](const Group& g) { return g.tasks.isEmpty(); });
    return groups;
}

QString ClassicTasksModel::projectLabel() const
{
    return m_projectFilter.value_or(ClassicText::projectFilterLabel());
}

// Looked up by id at each call, so a renamed client shows its new name. An id the store does not
// hold falls back to the general label.
QString ClassicTasksModel::clientLabel() const
{
    if (m_clientFilter)
        for (const Client& client : m_clients.clients())
            if (client.id == *m_clientFilter)
                return client.name;
    return ClassicText::clientFilterLabel();
}

QStringList ClassicTasksModel::projectOptions() const
{
    QStringList names;
    for (const Project& project : m_projects.projects())
        names.append(project.name);
    // Plain QString order compares character codes, so capitals come before small letters, as
    // "Zebra" before "apple". Equal names are all kept.
    std::sort(names.begin(), names.end());
    return names;
}

QStringList ClassicTasksModel::clientOptions() const
{
    QStringList names;
    for (const Client& client : m_clients.clients())
        names.append(client.name);
    std::sort(names.begin(), names.end());
    return names;
}

// The strip is centred on the clock, not on the chosen date, so choosing a day does not move it. A
// day that cannot be computed is left out.
QList<Date> ClassicTasksModel::weekDates() const
{
    const Date now = m_clock.now();
    QList<Date> dates;
    for (int k = -3; k <= 11; ++k)
        if (const std::optional<Date> day = CalendarDays::addingDays(now, k, m_zone))
            dates.append(*day);
    return dates;
}

QList<QDate> ClassicTasksModel::monthDays() const
{
    return TaskDays::monthDays(selectedDay(), m_locale.firstDayOfWeek());
}

QStringList ClassicTasksModel::weekdayHeaders() const
{
    return TaskDays::weekdayHeaders(m_locale);
}

QString ClassicTasksModel::monthTitle() const
{
    return TaskDays::monthTitle(selectedDay(), m_locale);
}

QString ClassicTasksModel::weekdayInitial(QDate day) const
{
    return TaskDays::weekdayInitial(day, m_locale);
}

bool ClassicTasksModel::hasOpenTasks(QDate day) const
{
    // Every task of the store counts, whatever the list's filters.
    const QList<FreelanceTask> due = m_tasks.tasksForDate(startOf(day));
    return std::any_of(due.cbegin(), due.cend(),
                       [](const FreelanceTask& t) { return !t.isCompleted; });
}

// The nearest days are named by calendar day alone, weekdays need a due moment still ahead, and
// the rest gets day and month text.
QString ClassicTasksModel::dueLabel(Date due) const
{
    const QDate day = dayOf(due);
    const QDate now = today();
    if (day == now)
        return ClassicText::todayWord();
    if (day == now.addDays(1))
        return ClassicText::tomorrowWord();
    if (day == now.addDays(-1))
        return ClassicText::yesterdayWord();
    // Whole days from this moment, so six days and some hours still reads as a weekday.
    const Date clockNow = m_clock.now();
    if (day.isValid() && now.isValid() && due.secondsSince(clockNow) > 0) {
        // If now is Monday 15:00 and the due moment is next Monday 10:00, the calendar distance is
        // 7, but seven days from now is past 10:00, so whole drops to 6 and the label is the short
        // weekday. Due at 18:00 instead, whole stays 7 and the date is shown.
        int whole = int(now.daysTo(day));
        const std::optional<Date> reached = CalendarDays::addingDays(clockNow, whole, m_zone);
        if (reached && reached->secondsSince(due) > 0)
            --whole;
        if (whole >= 1 && whole <= 6)
            return m_locale.toString(day, u"ddd"_s);
    }
    return CalendarDays::dayMonthText(day, now, m_locale);
}

std::optional<QString> ClassicTasksModel::dueTimeLabel(const FreelanceTask& task) const
{
    if (!task.dueTime)
        return std::nullopt;
    const QTime time = task.dueTime->toDateTime().toTimeZone(m_zone).time();
    // Midnight is judged in m_zone and seconds are ignored.
    if (time.hour() == 0 && time.minute() == 0)
        return std::nullopt;
    return m_locale.toString(time, QLocale::ShortFormat);
}

// Pills take precedence: the description is used only for a task with neither a project nor a
// client name.
ClassicTasksModel::Detail ClassicTasksModel::detail(const FreelanceTask& task)
{
    Detail detail;
    if (task.project || task.clientName) {
        if (task.project && !task.project->isEmpty())
            detail.projectPill = task.project;
        detail.clientPill = task.clientName;
    } else if (task.description && !task.description->isEmpty()) {
        detail.description = task.description;
    }
    return detail;
}

// This and the two edits below emit nothing themselves; views hear of the result through the
// store's tasksChanged, which the constructor forwards.
void ClassicTasksModel::toggleComplete(const FreelanceTask& task)
{
    m_tasks.toggleComplete(task);
}

void ClassicTasksModel::deleteTask(const FreelanceTask& task)
{
    m_tasks.deleteTask(task);
}

void ClassicTasksModel::updateTask(const FreelanceTask& task)
{
    m_tasks.updateTask(task);
}

void ClassicTasksModel::openClient(const QUuid& clientId)
{
    m_router.openClient(clientId);
}

void ClassicTasksModel::newTask()
{
    m_router.openComposer(u"Task");
}

void ClassicTasksModel::consumePendingTask()
{
    const std::optional<QUuid> id = m_router.pendingTaskId();
    if (!id)
        return;
    // Cleared before the search, so a request is handled once and one for an unknown task is
    // dropped; a nested call caused by the clearing finds no id and returns.
    m_router.setPendingTaskId(std::nullopt);
    for (const FreelanceTask& task : m_tasks.tasks())
        if (task.id == *id) {
            Q_EMIT editRequested(task);
            // Leaving at once means the loop does not go on over the tasks after a listener may
            // have changed them.
            return;
        }
}
