#pragma once

#include "ui/UnsavedWork.h"

#include <QTimeZone>
#include <QUuid>
#include <QWidget>

#include <optional>

class Clock;
class ClientStore;
class ComposerFooter;
class ComposerNoteField;
class DueDatePicker;
class MacClientPickerMenu;
class MacComposerTitleFieldV2;
class MacNavRouter;
class MacProjectPickerMenu;
class ProjectStore;
class TaskStore;

// The quick form that makes one task: title, note, due day and time, project and client.
class MacTaskComposer final : public QWidget, public UnsavedWork
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacTaskComposer)

public:
    MacTaskComposer(TaskStore& tasks, ClientStore& clients, ProjectStore& projects,
                    MacNavRouter& router, const Clock& clock,
                    const QTimeZone& zone = QTimeZone::systemTimeZone(), QWidget* parent = nullptr);
    ~MacTaskComposer() override;

    // Text typed since the form was filled.
    bool hasUnsavedWork() const override { return m_typed.changed(this); }

    bool canCreate() const;
    // Stores the task, celebrates it and closes; nothing while the title is blank.
    void create();

signals:
    // After the record was stored (or deleted): the host closes the composer.
    void done();
    // Cancel: the host closes the composer once the user agrees to drop what was typed.
    void cancelRequested();

private:
    TaskStore& m_tasks;
    ClientStore& m_clients;
    MacNavRouter& m_router;
    const Clock& m_clock;
    MacComposerTitleFieldV2* m_title = nullptr;
    ComposerNoteField* m_note = nullptr;
    DueDatePicker* m_due = nullptr;
    MacProjectPickerMenu* m_project = nullptr;
    MacClientPickerMenu* m_client = nullptr;
    ComposerFooter* m_footer = nullptr;
    TypedTextBaseline m_typed;
};
