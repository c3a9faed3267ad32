#pragma once

#include "models/ConversationRecords.h"
#include "ui/RecordListModel.h"

#include <QStyledItemDelegate>

class Clock;
class WrenScreenModel;

// One row of the history sidebar: the unsaved chat under way, or a stored conversation.
struct WrenHistoryRow
{
    QUuid id;
    bool isActiveSession = false;
    QString title;
    Date timestamp;
    bool isSelected = false;
    // The stored conversation the row opens (none for the active session).
    std::optional<WrenConversation> conversation;

    // The fixed id of the active-session row; never a stored conversation's.
    static QUuid activeSessionId();
};

// The sidebar's rows, in the store's own order, after the active session while it shows.
class WrenHistoryListModel final : public RecordListModel<WrenHistoryRow>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenHistoryListModel)

public:
    enum Role : int
    {
        TitleRole = FirstRecordRole,
        DateTextRole,
        IsActiveSessionRole,
        IsSelectedRole,
    };

    WrenHistoryListModel(WrenScreenModel& screen, QObject* parent = nullptr);
    ~WrenHistoryListModel() override;

    // Rebuilds the rows from the screen's state (the model follows it by itself).
    void refresh();

protected:
    QVariant recordData(const WrenHistoryRow& row, int role) const override;
    bool sameContent(const WrenHistoryRow& a, const WrenHistoryRow& b) const override;

private:
    WrenScreenModel& m_screen;
};

// Paints the rows: the accent dot and "Active now" of the chat under way, the title and the
// relative date of a stored conversation, its plate while selected.
class WrenHistoryDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenHistoryDelegate)

public:
    // Both kinds of row share one height, with the 2-point gap between rows inside it.
    static constexpr int rowHeight = 46;

    using QStyledItemDelegate::QStyledItemDelegate;
    ~WrenHistoryDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
