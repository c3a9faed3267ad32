#pragma once

#include "tasks/TasksModel.h"
#include "ui/RecordListModel.h"
#include "ui/RecordRowDelegate.h"

#include <QRectF>

// The task list's rows: group headers and tasks, diffed by id from TasksModel::rows().
class TaskListModel final : public RecordListModel<TaskListRow>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskListModel)

public:
    enum Role : int
    {
        KindRole = FirstRecordRole,
        TitleRole,
        CaptionRole,
        GroupRole,
    };
    using RecordListModel::RecordListModel;
    ~TaskListModel() override;

protected:
    QVariant recordData(const TaskListRow& row, int role) const override;
    // A row made from another copy of the store's list is replaced even when it reads the same,
    // so rows kept across edits never hold on to the store's earlier lists.
    bool sameContent(const TaskListRow& a, const TaskListRow& b) const override;
};

// Where the parts of a task row sit, shared by painting and clicks.
struct TaskRowGeometry
{
    QRectF toggle;
    QRectF title;
    QRectF projectPill;
    QRectF clientPill;
    QRectF caption;
    QRectF trash;

    static TaskRowGeometry of(const TaskListRow& row, const QRectF& rect);
};

// Paints headers and task rows and turns clicks on their parts into signals.
class TaskRowDelegate final : public RecordRowDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskRowDelegate)

public:
    static constexpr int rowHeight = 36;
    explicit TaskRowDelegate(QObject* parent = nullptr);
    ~TaskRowDelegate() override;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void toggleClicked(const QUuid& taskId);
    void deleteClicked(const QUuid& taskId);
    void projectClicked(const QString& project);
    void clientClicked(const QUuid& taskId);
    void rowClicked(const QUuid& taskId);
    void doneHeaderClicked();

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;

private:
    void paintHeader(QPainter& painter, const QStyleOptionViewItem& option,
                     const TaskListRow& row) const;
    void paintTask(QPainter& painter, const QStyleOptionViewItem& option,
                   const TaskListRow& row) const;
};
