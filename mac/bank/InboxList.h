#pragma once

#include "bank/ReconcileInboxModel.h"
#include "ui/RecordListModel.h"
#include "ui/RecordRowDelegate.h"

#include <QListView>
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
    // Where the part lies; empty for none.
    QRectF area(Part part) const;
    // Where the focus ring around the part lies, clear of the list's scroll bar.
    QRectF ring(Part part) const;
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

// The inbox's list, one Tab stop. Up and Down move between the lines, Left and Right between
// the current line's actions, Return or Space acts on the action the keys are on and the Menu
// key offers all of the line's actions; Tab leaves the list. Assistive tools see each line with
// its actions as buttons, the one the keys are on focused (InboxListAccess).
class InboxListView final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InboxListView)

public:
    using Part = InboxRowGeometry::Part;

    explicit InboxListView(InboxListModel& rows, QWidget* parent = nullptr);
    ~InboxListView() override;

    const InboxListModel& rows() const { return m_rows; }
    // The action of the current line the keys are on; none off a line.
    Part currentPart() const;
    // Puts the keys on a part of the current line (after a click on it).
    void setCurrentPart(Part part);
    // Where a row draws the part, in the viewport; empty when it draws none.
    QRect partRect(int row, Part part) const;
    // Acts on a line's part as a click on it does.
    void trigger(const QUuid& lineId, Part part);
    // Puts the keys on a line's first action, as after an action moved it to the other group.
    void holdLine(const QUuid& lineId);
    // Puts the keys on the line at row, else on the nearest line after it, else before it.
    void takePlace(int row);
    // Puts the keys on the first action of the waiting line at row, else of the nearest one
    // after it, else before it; with no line waiting, on the caught-up row, where no key acts.
    void takeWaiting(int row);
    bool isWaiting(int row) const;

    // The parts a row draws, left to right.
    static QList<Part> partsOf(const InboxRow& row);
    // What assistive tools call a part, and its tooltip (empty for none).
    static QString partName(const InboxRow& row, Part part);
    static QString partTooltip(const InboxRow& row, Part part);

signals:
    // Where the part sits in the viewport, for a menu to open under it.
    void partTriggered(const QUuid& lineId, Part part, const QRect& at);
    // The Menu key on a line: every action of it, in a menu under the part the keys are on.
    void rowActionsRequested(const QUuid& lineId, const QRect& at);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // Makes the next (or previous) line current; false when there is none.
    bool stepToLine(bool forward);
    // Makes the first line from row on (or back) current; false when there is none.
    bool lineFrom(int row, bool forward);
    // Tells assistive tools which action the keys are on.
    void announceFocus();

    InboxListModel& m_rows;
    Part m_part = Part::none;
};
