#pragma once

#include "classic/ClassicControls.h"
#include "models/WorkRecords.h"

class ClassicTasksModel;
class QAbstractButton;
class QMenu;

// One task in a section card: the completion circle, the title over its pills or
// description, the due day and time, and a delete button while the pointer is over it.
class MacTaskRow final : public ClassicRecordRow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacTaskRow)

public:
    MacTaskRow(const FreelanceTask& task, bool isOverdue, const ClassicTasksModel& model,
               QWidget* parent = nullptr);
    ~MacTaskRow() override;

    const FreelanceTask& task() const { return m_task; }
    bool isOverdue() const { return m_isOverdue; }
    QAbstractButton* completionButton() const { return m_circle; }
    QAbstractButton* deleteButton() const { return m_delete; }
    // The secondary-click menu, made afresh for each opening.
    QMenu* makeMenu(QWidget* parent) override;

Q_SIGNALS:
    void toggleRequested();
    void deleteRequested();
    void editRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FreelanceTask m_task;
    bool m_isOverdue;
    QAbstractButton* m_circle;
    QAbstractButton* m_delete;
};
