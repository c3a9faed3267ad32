#pragma once

#include "bank/ReconcileInboxModel.h"
#include "ui/RecordListModel.h"
#include "ui/RecordRowDelegate.h"

#include <QListView>
#include <QRectF>

#include <array>

class QAbstractButton;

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

// The inbox's list. Rows are painted, and the current row's actions are real buttons laid
// over their painted parts (they paint only the focus ring): Tab goes from the list through
// the actions of each line in drawn order, row after row, and each action has an accessible
// name. The pointer still reaches the painted parts through the delegate.
class InboxListView final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InboxListView)

public:
    explicit InboxListView(InboxListModel& rows, QWidget* parent = nullptr);
    ~InboxListView() override;

    // Lays the buttons over the current row again (after its record changed).
    void placeButtons();

signals:
    // Where the part sits in the viewport, for a menu to open under it.
    void partTriggered(const QUuid& lineId, InboxRowGeometry::Part part, const QRect& at);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts a row draws, left to right.
    static QList<InboxRowGeometry::Part> partsOf(const InboxRow& row);
    // Makes the next (or previous) line current; false when there is none.
    bool stepToLine(bool forward);

    InboxListModel& m_rows;
    // Indexed by Part; none for Part::none.
    std::array<QAbstractButton*, 5> m_buttons{};
};
