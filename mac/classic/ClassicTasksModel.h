#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTimeZone>

#include <optional>

class ClientStore;
class MacNavRouter;
class ProjectStore;
class TaskStore;

// The classic tasks screen without widgets: its filters and calendar state, the open tasks
// it lists grouped by due day, the strip and grid days, the rows' labels and the changes it
// makes through the task store. Days are the user's calendar days in their time zone.
class ClassicTasksModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicTasksModel)

public:
    enum class MacTaskFilter
    {
        all,
        today,
        overdue,
    };
    enum class CalendarMode
    {
        week,
        month,
    };
    enum class TaskSection
    {
        overdue,
        today,
        tomorrow,
        thisWeek,
        later,
        noDate,
    };
    struct Group
    {
        TaskSection section;
        QList<FreelanceTask> tasks;
    };
    // What a row shows under its title.
    struct Detail
    {
        std::optional<QString> projectPill;
        std::optional<QString> clientPill;
        std::optional<QString> description;
    };

    static QList<MacTaskFilter> allFilters();
    static QString filterText(MacTaskFilter filter);
    static std::optional<MacTaskFilter> filterFromText(const QString& text);
    static QString modeText(CalendarMode mode);
    static QString sectionText(TaskSection section);

    ClassicTasksModel(TaskStore& tasks, ClientStore& clients, ProjectStore& projects,
                      MacNavRouter& router, const Clock& clock, QObject* parent = nullptr);
    ~ClassicTasksModel() override;

    void setTimeZone(const QTimeZone& zone);
    void setLocale(const QLocale& locale) { m_locale = locale; }
    const QLocale& locale() const { return m_locale; }
    const QTimeZone& zone() const { return m_zone; }
    const Clock& clock() const { return m_clock; }
    QDate today() const;
    QDate dayOf(Date date) const;

    Date selectedDate() const { return m_selectedDate; }
    MacTaskFilter selectedFilter() const { return m_filter; }
    CalendarMode calendarMode() const { return m_mode; }
    bool dateFilterActive() const { return m_dateFilterActive; }
    std::optional<QString> projectFilter() const { return m_projectFilter; }
    std::optional<QUuid> clientFilter() const { return m_clientFilter; }

    // A pill: that quick filter, and the chosen day no longer narrows the list.
    void chooseFilter(MacTaskFilter filter);
    void setCalendarMode(CalendarMode mode);
    // A strip or grid day: it becomes the chosen day and the list shows only its tasks.
    void chooseDay(Date date);
    void showAll();
    void stepMonth(int months);
    void setProjectFilter(const std::optional<QString>& project);
    // By name: the first client of the store's order with exactly that name.
    void chooseClientByName(const std::optional<QString>& name);
    void setClientFilter(const std::optional<QUuid>& clientId);

    QList<FreelanceTask> filteredTasks() const;
    QList<Group> groupedTasks() const;

    QString projectLabel() const;
    QString clientLabel() const;
    QStringList projectOptions() const;
    QStringList clientOptions() const;

    // The strip's fifteen days, three back to eleven ahead, at the clock's time of day.
    QList<Date> weekDates() const;
    // The grid of the chosen day's month: blanks as invalid dates, a multiple of seven.
    QList<QDate> monthDays() const;
    QStringList weekdayHeaders() const;
    QString monthTitle() const;
    bool isSelectedInStrip(QDate day) const { return day == dayOf(m_selectedDate); }
    bool isSelectedInGrid(QDate day) const { return m_dateFilterActive && isSelectedInStrip(day); }
    bool hasOpenTasks(QDate day) const;
    QString weekdayInitial(QDate day) const;

    // Row labels.
    QString dueLabel(Date due) const;
    // The due time, or nothing at midnight.
    std::optional<QString> dueTimeLabel(const FreelanceTask& task) const;
    static Detail detail(const FreelanceTask& task);

    void toggleComplete(const FreelanceTask& task);
    void deleteTask(const FreelanceTask& task);
    void updateTask(const FreelanceTask& task);
    void openClient(const QUuid& clientId);
    void newTask();
    void consumePendingTask();

Q_SIGNALS:
    // Records or state changed; views redraw.
    void changed();
    // The router asked for this task: the screen opens the editor.
    void editRequested(const FreelanceTask& task);

private:
    Date startOf(QDate day) const;
    QDate selectedDay() const { return dayOf(m_selectedDate); }

    TaskStore& m_tasks;
    ClientStore& m_clients;
    ProjectStore& m_projects;
    MacNavRouter& m_router;
    const Clock& m_clock;
    QTimeZone m_zone;
    QLocale m_locale;
    Date m_selectedDate;
    MacTaskFilter m_filter = MacTaskFilter::all;
    CalendarMode m_mode = CalendarMode::week;
    bool m_dateFilterActive = false;
    std::optional<QString> m_projectFilter;
    std::optional<QUuid> m_clientFilter;
};
