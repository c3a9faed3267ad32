#pragma once

#include "bank/ReconcileInboxModel.h"
#include "ui/RecordListModel.h"
#include "ui/RecordRowDelegate.h"

#include <QRectF>

// The inbox's rows, diffed by id from ReconcileInboxModel::rows().
class InboxListModel final : public RecordListModel<InboxRow>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InboxListModel)

public:
    enum Role : int
    {
        KindRole = FirstRecordRole,
        TitleRole,
        AmountRole,
        CaptionRole,
    };
    using RecordListModel::RecordListModel;
    ~InboxListModel() override;

protected:
    QVariant recordData(const InboxRow& row, int role) const override;
};

// The clickable parts of a row, shared by painting, clicks and tooltips.
struct InboxRowGeometry
{
    enum class Part
    {
        none,
        // Money in: the Match menu. Money out: the Categorise menu, or the suggestion pill.
        action,
        // The other-category menu beside a suggestion.
        chevron,
        ignore,
        undo,
    };

    QRectF badge;
    QRectF title;
    QRectF date;
    QRectF amount;
    QRectF caption;
    QRectF action;
    QRectF chevron;
    QRectF ignore;
    QRectF undo;

    static InboxRowGeometry of(const InboxRow& row, const QRectF& rect);
    Part partAt(const QPointF& point) const;
    // The label of the action capsule: "Match", "Categorise" or the guessed category.
    static QString actionLabel(const InboxRow& row);
};

// Paints the inbox rows and turns clicks on their parts into signals.
class InboxRowDelegate final : public RecordRowDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InboxRowDelegate)

public:
    static constexpr int rowHeight = 58;
    InboxRowDelegate(const InboxListModel& rows, QObject* parent = nullptr);
    ~InboxRowDelegate() override;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    // Where the part sits in the view's viewport, for a menu to open under it.
    void partClicked(const QUuid& lineId, InboxRowGeometry::Part part, const QRect& at);

protected:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;

private:
    const InboxListModel& m_rows;
};
