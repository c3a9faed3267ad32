/*
 * Declares a widget that works on references to a model, two stores and a dialog service, and
 * keeps pointers to its header, calendar, filter and list controls between calls. The references
 * are not owned and can't be reseated, so the objects behind them have to outlive the screen.
 * Several of the types are only forward declared here, so a file that calls into them needs their
 * own headers.
 */
#pragma once

#include "classic/MacTaskRow.h"
#include "models/WorkRecords.h"
#include "tasks/MacEditTaskSheet.h"

#include <QPointer>
#include <QWidget>

class ClassicTasksModel;
class ClientStore;
class DialogService;
class ProjectStore;
class QAbstractButton;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The classic layout's tasks screen: the header with its count, the week strip or month
// grid, the quick, project and client filters, and the open tasks in their due sections.
class MacTasksScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacTasksScreen)

public:
    MacTasksScreen(ClassicTasksModel& model, ClientStore& clients, ProjectStore& projects,
                   DialogService& dialogs, QWidget* parent = nullptr);
    ~MacTasksScreen() override;

    ClassicTasksModel& model() const { return m_model; }
    // Null when no sheet has been set or once it has been destroyed, so check the result on each
    // call instead of keeping the raw pointer.
    MacEditTaskSheet* editSheet() const { return m_sheet.data(); }
    QList<MacTaskRow*> rows() const;
    void openEditor(const FreelanceTask& task);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildToggleRow();
    QWidget* buildStrip();
    QWidget* buildGrid();
    QWidget* buildFilterBar();
    void refresh();
    void refreshList();
    QWidget* sectionCard(int section, const QList<FreelanceTask>& tasks);
    QWidget* emptyState();

    ClassicTasksModel& m_model;
    ClientStore& m_clients;
    ProjectStore& m_projects;
    DialogService& m_dialogs;
    QLabel* m_count = nullptr;
    QList<QAbstractButton*> m_modeButtons;
    QWidget* m_showAll = nullptr;
    QStackedWidget* m_calendar = nullptr;
    QList<QAbstractButton*> m_stripCells;
    QList<QAbstractButton*> m_gridCells;
    QList<QWidget*> m_gridBlanks;
    QGridLayout* m_gridLayout = nullptr;
    QLabel* m_monthTitle = nullptr;
    QList<QLabel*> m_weekdays;
    QList<QAbstractButton*> m_pills;
    QAbstractButton* m_projectDropdown = nullptr;
    QAbstractButton* m_clientDropdown = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    // Guarded because a sheet can go away while the screen lives on; the pointer then clears
    // itself, and it never deletes the sheet.
    QPointer<MacEditTaskSheet> m_sheet;
};
