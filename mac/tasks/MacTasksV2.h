/*
 * Declares a section widget that joins a task model, a list model with its row delegate, and the
 * calendar, chips, menus and search field around them. The client and project stores, the clock
 * and the dialog service are held as references, so they must outlive the widget.
 */
#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ClientStore;
class CompletionSound;
class DialogService;
class FilterChipV2;
class FilterDropdownV2;
class MacEditTaskSheet;
class MacNavRouter;
class ProjectStore;
class QLabel;
class QListView;
class QStackedWidget;
class SearchFieldV2;
class TaskListModel;
class TaskRowDelegate;
class TaskStore;
class TasksCalendarView;
class TasksModel;

// The Tasks section: calendar, filter bar and the grouped task list, with the edit sheet.
class MacTasksV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacTasksV2)

public:
    MacTasksV2(TaskStore& tasks, ClientStore& clients, ProjectStore& projects, MacNavRouter& router,
               const Clock& clock, DialogService& dialogs, QWidget* parent = nullptr);
    // Defined out of line because CompletionSound is only forward-declared here, and destroying
    // the unique_ptr to it needs the complete type.
    ~MacTasksV2() override;

    TasksModel& model() const { return *m_model; }
    TaskListModel& listModel() const { return *m_list; }
    QListView* listView() const { return m_listView; }
    MacEditTaskSheet* sheet() const;
    // Takes ownership; a sound set earlier is destroyed when m_sound is replaced.
    void setCompletionSound(std::unique_ptr<CompletionSound> sound);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void openSheet(const FreelanceTask& task);

    ClientStore& m_clients;
    ProjectStore& m_projects;
    const Clock& m_clock;
    DialogService& m_dialogs;
    TasksModel* m_model;
    TaskListModel* m_list;
    TaskRowDelegate* m_delegate;
    std::unique_ptr<CompletionSound> m_sound;

    TasksCalendarView* m_calendar;
    QList<FilterChipV2*> m_chips;
    FilterDropdownV2* m_projectMenu;
    FilterDropdownV2* m_clientMenu;
    SearchFieldV2* m_search;
    QStackedWidget* m_stack;
    QListView* m_listView;
    QLabel* m_emptyText;
    // A QPointer turns null by itself when the sheet is deleted, so test it before use.
    QPointer<MacEditTaskSheet> m_sheet;
};
