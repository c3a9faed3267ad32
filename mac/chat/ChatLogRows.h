#pragma once

#include <QPersistentModelIndex>
#include <QWidget>

class ChatBubbleV2;
class ChatLogDelegate;
class MacWrenResultCard;
class WrenSuggestionCard;
class QLabel;

// The widgets a chat transcript (ChatLogView) lays over a row while it is live.

// The thinking row: the pulsing dots and the caption, as a live widget so the dots animate.
class ChatThinkingRow final : public QWidget
{
public:
    explicit ChatThinkingRow(QWidget* parent);
    ~ChatThinkingRow() override;
    Q_DISABLE_COPY_MOVE(ChatThinkingRow)
};

// One message row as widgets: the bubble (selectable text, links) and its card (clickable).
class ChatLiveMessageRow final : public QWidget
{
public:
    ChatLiveMessageRow(const ChatLogDelegate& delegate, QWidget* parent);
    ~ChatLiveMessageRow() override;
    Q_DISABLE_COPY_MOVE(ChatLiveMessageRow)

    void setIndex(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    const ChatLogDelegate& m_delegate;
    QPersistentModelIndex m_index;
    ChatBubbleV2* m_bubble;
    MacWrenResultCard* m_card = nullptr;
    // The changes the reply proposed, with Do it and Leave it.
    WrenSuggestionCard* m_suggestion = nullptr;
    // The app's account under the message, when it has one.
    QLabel* m_account = nullptr;
};
