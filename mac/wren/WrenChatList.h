#pragma once

#include "models/AssistantRecords.h"
#include "ui/RecordListModel.h"

#include <QHash>
#include <QStyledItemDelegate>

#include <memory>

namespace ChatBubblePaint {
class Measurer;
}
struct ResultCardContent;
class QTextDocument;
class WrenOrbV2;
class WrenScreenModel;

// One row of the message list: a message, the thinking row while a reply is awaited, or the
// 120-point spacer the list ends in ("bottom"), so the last message clears the input island.
struct WrenChatRow
{
    enum class Kind
    {
        message,
        thinking,
        bottom
    };
    QUuid id;
    Kind kind = Kind::message;
    ChatMessage message;

    bool operator==(const WrenChatRow&) const = default;
    static QUuid thinkingId();
    static QUuid bottomId();
};

class WrenChatListModel final : public RecordListModel<WrenChatRow>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenChatListModel)

public:
    enum Role : int
    {
        KindRole = FirstRecordRole,
        ContentRole,
        IsUserRole,
        HasCardRole,
        // The answer carries changes Wren proposed, for a card under it.
        HasSuggestionRole,
        // The app's own account under a reply (ChatMessage::account); ContentRole is the rest.
        AccountRole,
    };

    WrenChatListModel(WrenScreenModel& screen, QObject* parent = nullptr);
    ~WrenChatListModel() override;

    void refresh();
    // Message rows open a read-only editor, so their text can be selected.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The row of the message with that id, -1 when none.
    int messageRow(const QUuid& id) const { return rowOf(id); }

protected:
    QVariant recordData(const WrenChatRow& row, int role) const override;

private:
    WrenScreenModel& m_screen;
};

// What the card of an artifact shows, its record looked up in the stores now.
ResultCardContent wrenCardContent(const WrenScreenModel& screen,
                                  const WrenMessageArtifact& artifact);

// Paints the message rows: the user's bubble on the right in accent, the assistant's on the
// left under the orb and its name, with room below for a result card. Heights follow the text
// and are kept per message and width, so a long conversation lays out once.
class WrenChatDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenChatDelegate)

public:
    static constexpr qreal sidePadding = 40;
    static constexpr qreal rowPadding = 5;
    static constexpr qreal stackSpacing = 5;
    static constexpr qreal maxStackWidth = 580;
    static constexpr qreal minimumSpacer = 100;
    static constexpr qreal textPaddingH = 14;
    static constexpr qreal textPaddingV = 10;
    static constexpr qreal headerHeight = 16;
    static constexpr qreal thinkingBubbleHeight = 30;
    static constexpr qreal bottomSpacer = 120;
    static constexpr qreal topSpacer = 24;

    struct Geometry
    {
        QRectF header;
        QRectF bubble;
        QRectF text;
        QRectF card;
        QRectF suggestion;
        // The app's account, beneath the rest; empty for none.
        QRectF account;
        int height = 0;
    };

    explicit WrenChatDelegate(const WrenScreenModel& screen, QObject* parent = nullptr);
    ~WrenChatDelegate() override;

    // Where the parts of a row sit in a row of that width (from the row's own top left).
    Geometry geometry(const QModelIndex& index, int rowWidth) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The editor that lets the user select and copy a bubble's text.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    void clearCache()
    {
        m_heights.clear();
        m_documents.clear();
    }

private:
    struct Measured
    {
        qreal textWidth = 0;
        qreal textHeight = 0;
    };
    Measured measure(const QString& content, qreal maxTextWidth) const;
    // The laid-out text of a row in view, kept for repaints, in the widget's appearance.
    QTextDocument* documentFor(const QString& content, qreal textWidth,
                               const QWidget* widget) const;

    const WrenScreenModel& m_screen;
    std::unique_ptr<ChatBubblePaint::Measurer> m_measurer;
    mutable QHash<QPair<QString, int>, Measured> m_heights;
    mutable QHash<QPair<QString, int>, std::shared_ptr<QTextDocument>> m_documents;
    // The links' colour the kept documents were written in.
    mutable QColor m_documentsLinkColor;
    // The row whose text the editor shows in place of the painted one.
    mutable QPersistentModelIndex m_editing;
    // Unshown orbs that only paint the headers (no widget per row).
    WrenOrbV2* m_orb;
    WrenOrbV2* m_thinkingOrb;
};
