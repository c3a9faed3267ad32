/*
 * Shows a conversation or a welcome page, with a message field floating above whichever is
 * current. The panel stores no messages: it reads them from the WrenScreenModel it holds by
 * reference, which must outlive it. Its widgets are set during construction and owned through Qt's
 * parent chain, so the accessors hand out pointers that callers must not delete.
 */
#pragma once

#include "models/AssistantRecords.h"
#include "wren/WrenCardButton.h"

#include <QPointer>
#include <QWidget>

class ChatInputEdit;
class MacWrenSendButton;
class QListView;
class QStackedLayout;
class QVariantAnimation;
class WrenChatDelegate;
class WrenChatListModel;
class WrenOrbV2;
class WrenScreenModel;

// The glowing dot at the start of the island; it swells and pulses while a reply is awaited.
class WrenActivityIndicator final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenActivityIndicator)

public:
    explicit WrenActivityIndicator(QWidget* parent = nullptr);
    ~WrenActivityIndicator() override;
    void setThinking(bool thinking);
    bool isThinking() const { return m_thinking; }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_thinking = false;
    // Factor on the dot's radius, between 1.0 at rest and 1.3 at the peak of the pulse.
    qreal m_scale = 1.0;
    QVariantAnimation* m_pulse;
};

// The right-hand side of the assistant screen: the welcome view or the message list, and the
// input island floating over its bottom edge.
class WrenChatPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrenChatPanel)

public:
    explicit WrenChatPanel(WrenScreenModel& model, QWidget* parent = nullptr);
    ~WrenChatPanel() override;

    QListView* listView() const { return m_list; }
    WrenChatListModel* listModel() const { return m_listModel; }
    ChatInputEdit* input() const { return m_input; }
    MacWrenSendButton* sendButton() const { return m_send; }
    QWidget* island() const { return m_island; }
    bool showsWelcome() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildWelcome();
    QWidget* buildIsland();
    void placeIsland();
    void refreshState();
    void messagesChanged();
    void syncCards();
    void scrollToBottom();

    WrenScreenModel& m_model;
    QStackedLayout* m_stack;
    QWidget* m_welcome;
    WrenOrbV2* m_welcomeOrb;
    QListView* m_list;
    WrenChatListModel* m_listModel;
    WrenChatDelegate* m_delegate;
    QWidget* m_island;
    WrenActivityIndicator* m_indicator;
    ChatInputEdit* m_input;
    MacWrenSendButton* m_send;
    // The message count at the last update, by which messagesChanged tells a new message from an
    // edit.
    qsizetype m_shownCount = 0;
    bool m_wasThinking = false;
    // Where the mouse last went down, in the list viewport's coordinates.
    QPointF m_pressAt;
    // Guarded because the animation deletes itself as soon as it stops.
    QPointer<QVariantAnimation> m_scroll;
};
