#pragma once

#include "chat/ChatBubbleV2.h"
#include "chat/MacWrenInvoiceResult.h"
#include "models/AssistantRecords.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

class AskWrenBox;
class CommandCenterChat;
class QTextDocument;
class QVariantAnimation;

// The rows of a chat transcript: one per message, with its result card when it has one, and
// a last "thinking" row while a reply is awaited.
class ChatLogModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatLogModel)

public:
    enum Role
    {
        MessageRole = Qt::UserRole + 1,
        IsThinkingRowRole,
        // The card under the message: a ResultCardContent, or invalid for none.
        CardRole,
        // The artifact the card opens.
        CardArtifactRole,
    };

    // The artifact whose card shows under a message, and the card's content for it.
    using CardArtifact = std::function<std::optional<WrenMessageArtifact>(const ChatMessage&)>;
    using CardContent = std::function<ResultCardContent(const WrenMessageArtifact&)>;

    explicit ChatLogModel(QObject* parent = nullptr);
    ~ChatLogModel() override;

    void setCardProvider(CardArtifact artifact, CardContent content);

    const QList<ChatMessage>& messages() const { return m_messages; }
    void setMessages(QList<ChatMessage> messages);
    void appendMessage(const ChatMessage& message);
    void updateMessage(int row, const ChatMessage& message);
    bool isThinking() const { return m_thinking; }
    void setThinking(bool thinking);
    // A store changed: cards look their records up again.
    void refreshCards();
    int thinkingRow() const { return m_thinking ? int(m_messages.size()) : -1; }
    // Whether a message shows a card, without building the card's content.
    bool hasCard(const ChatMessage& message) const
    {
        return m_cardArtifact && m_cardArtifact(message).has_value();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::optional<ResultCardContent> cardFor(const ChatMessage& message) const;

    QList<ChatMessage> m_messages;
    bool m_thinking = false;
    CardArtifact m_cardArtifact;
    CardContent m_cardContent;
};

Q_DECLARE_METATYPE(ResultCardContent)

// Paints the rows of a ChatLogModel without a widget each: bubbles, cards and the thinking
// row, with the geometry the bubble widget uses. Text layouts are measured once per width and
// content.
class ChatLogDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatLogDelegate)

public:
    static constexpr int rowGap = 14;
    static constexpr int cardGap = 6;
    // At least the avatar glow's reach, so the painted rows' glow is not cut at the edge.
    static constexpr int sideInset = 6;

    explicit ChatLogDelegate(QObject* parent = nullptr);
    ~ChatLogDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The live row under the pointer, so its text can be selected and its card clicked.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Where a message row's bubble and card lie within an item of that width.
    struct RowGeometry
    {
        ChatBubblePaint::Geometry bubble;
        QRectF card;
        // The card of changes the reply proposed; empty for none.
        QRectF suggestion;
        // The app's account under the rest; empty for none.
        QRectF account;
        int height = 0;
    };
    RowGeometry rowGeometry(const QModelIndex& index, int width) const;

Q_SIGNALS:
    void cardActivated(const WrenMessageArtifact& artifact);
    // Do it / Leave it on the card of changes the message with this id proposed.
    void suggestionConfirmed(const QUuid& messageID);
    void suggestionLeft(const QUuid& messageID);

private:
    struct Measured
    {
        QString content;
        bool isUser = false;
        // Words empty beside an account: no bubble at all.
        bool accountOnly = false;
        int width = -1;
        ChatBubblePaint::Geometry geometry;
    };
    ChatBubblePaint::Geometry measure(const ChatMessage& message, int width) const;
    // In the widget's appearance.
    QTextDocument* documentFor(const ChatMessage& message, qreal textWidth,
                               const QWidget* widget) const;

    mutable ChatBubblePaint::Measurer m_measurer;
    mutable QHash<QUuid, Measured> m_measured;
    mutable QHash<QUuid, std::shared_ptr<QTextDocument>> m_documents;
    // The links' colour the kept documents were written in.
    mutable QColor m_documentsLinkColor;
};

// A transcript: a list without scroll indicators that follows new messages to the bottom.
// One Tab stop, named for assistive tools: the arrows go from message to message, the one the
// keys are on ringed, and its cards come next in Tab.
class ChatLogView final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatLogView)

public:
    explicit ChatLogView(ChatLogModel& model, QWidget* parent = nullptr);
    ~ChatLogView() override;

    ChatLogModel& chatModel() const { return m_model; }
    ChatLogDelegate* chatDelegate() const { return m_delegate; }
    // The row open as a live widget (under the pointer), if any.
    QWidget* liveRow() const;
    // Opens the row as a live widget; the previous one closes unless it shows a card, since
    // rows with a card are always live.
    void openLiveRow(int row);

    // To the last row: animated (0.25 s ease-out) where motion is on.
    void scrollToEnd(bool animated);

Q_SIGNALS:
    void cardActivated(const WrenMessageArtifact& artifact);
    void suggestionConfirmed(const QUuid& messageID);
    void suggestionLeft(const QUuid& messageID);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    ChatLogModel& m_model;
    ChatLogDelegate* m_delegate;
    QPersistentModelIndex m_live;
    QPersistentModelIndex m_thinkingEditor;
    QVariantAnimation* m_scroll;
    void syncThinkingRow();
    bool showsCard(const QModelIndex& index) const;
    // Keeps every row with a card live, its card a Tab stop in the conversation's order.
    void syncCardRows();
};

// The command centre's chat log over its chat: messages, invoice cards from the chat's map,
// document and task cards from the assistant's own messages, and the thinking row.
class CommandCenterChatLog final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandCenterChatLog)

public:
    static constexpr int maximumWidth = 560;
    static constexpr int maximumHeight = 400;

    explicit CommandCenterChatLog(CommandCenterChat& chat, QWidget* parent = nullptr);
    ~CommandCenterChatLog() override;

    ChatLogView* view() const { return m_view; }
    ChatLogModel& model() { return *m_model; }

    // As large as the log may grow; the host's frame bounds it.
    QSize sizeHint() const override { return {maximumWidth, maximumHeight}; }

private:
    CommandCenterChat& m_chat;
    ChatLogModel* m_model;
    ChatLogView* m_view;
};

// The ask box's text, Return, send button, capsule click and dictation, bound to the chat.
void bindAskBox(AskWrenBox& box, CommandCenterChat& chat);
