#pragma once

#include "models/Clock.h"
#include "models/WorkRecords.h"
#include "ui/GuardedSheet.h"
#include "ui/UnsavedWork.h"

#include <QDialog>
#include <QTimeZone>

#include <optional>

class ClientStore;
class DialogService;
class MacClientPickerMenu;
class MacProjectPickerMenu;
class ProjectStore;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The sheet that edits one task. It writes to no store: it hands the edited copy, the task to
// delete or the client to open back through its signals, and its presenter acts on them.
class MacEditTaskSheet final : public GuardedSheet, public UnsavedWork
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacEditTaskSheet)

public:
    MacEditTaskSheet(const FreelanceTask& task, ClientStore& clients, ProjectStore& projects,
                     DialogService& dialogs, const Clock& clock, QWidget* parent = nullptr);
    ~MacEditTaskSheet() override;

    // Text typed since the form was filled.
    bool hasUnsavedWork() const override { return m_typed.changed(this); }

    // The zone whose days the date picker shows; the user's own unless a test fixes it.
    void setTimeZone(const QTimeZone& zone);

    bool canSave() const;
    std::optional<QString> selectedClientName() const;
    std::optional<QUuid> selectedClientId() const { return m_selectedClientId; }
    std::optional<QString> selectedProject() const { return m_selectedProject; }
    void selectClient(const std::optional<QUuid>& clientId);
    void selectProject(const std::optional<QString>& project);
    // The edited copy that "Save" hands back.
    FreelanceTask editedTask() const;

    // Horizontal white space only: blanks, tabs and the other Unicode spaces, not line breaks.
    static QString trimHorizontal(const QString& text);

signals:
    void saveRequested(const FreelanceTask& task);
    void deleteRequested(const FreelanceTask& task);
    void openClientRequested(const QUuid& clientId);

private:
    void loadTask();
    void saveChanges();
    void askDelete();
    void openClientLink();
    void refresh();
    void dayPicked(QDate day);

    const FreelanceTask m_task;
    ClientStore& m_clients;
    ProjectStore& m_projects;
    DialogService& m_dialogs;
    QTimeZone m_zone = QTimeZone::systemTimeZone();

    bool m_hasDueDate = false;
    Date m_dueDate;
    std::optional<QUuid> m_selectedClientId;
    std::optional<QString> m_selectedProject;

    QLineEdit* m_title;
    QPlainTextEdit* m_notes;
    QCheckBox* m_dueToggle;
    QWidget* m_dateRow;
    QDateEdit* m_dateEdit;
    MacClientPickerMenu* m_clientPicker;
    MacProjectPickerMenu* m_projectPicker;
    QPushButton* m_clientLink;
    QPushButton* m_save;
    TypedTextBaseline m_typed;
};
