#include "chat/ChatLogRows.h"

#include "chat/AssistantText.h"
#include "chat/ChatLogView.h"
#include "chat/WrenSuggestionCard.h"
#include "ui/MacThemeV2.h"
#include "ui/SturdyButton.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

ChatThinkingRow::ChatThinkingRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"thinkingRow"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new ThinkingDotsV2(this), 0, Qt::AlignVCenter);
    auto* caption = new QLabel(AssistantText::thinking(), this);
    caption->setObjectName(u"thinkingLabel"_s);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(ThemeV2::font(11));
    ThemeV2::bindForeground(caption, ThemeV2::text3());
    row->addWidget(caption, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

ChatThinkingRow::~ChatThinkingRow() = default;

ChatLiveMessageRow::ChatLiveMessageRow(const ChatLogDelegate& delegate, QWidget* parent)
    : QWidget(parent)
    , m_delegate(delegate)
    , m_bubble(new ChatBubbleV2(this))
{
    setObjectName(u"liveMessageRow"_s);
    // A row is live only under the pointer or while it shows a card, and then lies in the
    // list's viewport, out of the accessibility tree: its text is no Tab stop, though a click
    // still gives it the keys for copying.
    m_bubble->textLabel()->setFocusPolicy(Qt::ClickFocus);
}

ChatLiveMessageRow::~ChatLiveMessageRow() = default;

void ChatLiveMessageRow::setIndex(const QModelIndex& index)
{
    m_index = index;
    // The bubble holds the model's words; the app's account is a caption of its own below.
    ChatMessage message = index.data(ChatLogModel::MessageRole).value<ChatMessage>();
    const QString account = message.account;
    message.content = message.withoutAccount();
    message.account.clear();
    m_bubble->setMessage(message);
    m_bubble->setVisible(!message.content.isEmpty() || account.isEmpty());
    if (!account.isEmpty() && !m_account) {
        m_account = new QLabel(this);
        m_account->setObjectName(u"accountLabel"_s);
        m_account->setTextFormat(Qt::PlainText);
        m_account->setWordWrap(true);
        m_account->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_account->setFont(ChatBubblePaint::accountFont());
        m_account->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_account->setFocusPolicy(Qt::ClickFocus);
        ThemeV2::bindForeground(m_account, ThemeV2::text2());
        m_account->show();
    }
    if (m_account) {
        m_account->setText(account);
        m_account->setAccessibleName(account);
        m_account->setVisible(!account.isEmpty());
    }
    const QVariant card = index.data(ChatLogModel::CardRole);
    if (card.isValid()) {
        const auto content = card.value<ResultCardContent>();
        if (!m_card) {
            m_card = new MacWrenResultCard(content, this);
            m_card->installEventFilter(this);
            QObject::connect(m_card, &QAbstractButton::clicked, this, [this] {
                const QVariant artifact = m_index.data(ChatLogModel::CardArtifactRole);
                if (artifact.isValid())
                    Q_EMIT const_cast<ChatLogDelegate&>(m_delegate)
                        .cardActivated(artifact.value<WrenMessageArtifact>());
            });
            m_card->show();
        } else {
            m_card->setContent(content);
        }
    } else if (m_card) {
        delete m_card;
        m_card = nullptr;
    }
    if (message.suggestion && !message.isUser) {
        if (!m_suggestion) {
            m_suggestion = new WrenSuggestionCard(*message.suggestion, this);
            auto& delegate = const_cast<ChatLogDelegate&>(m_delegate);
            QObject::connect(
                m_suggestion, &WrenSuggestionCard::confirmRequested, this, [this, &delegate] {
                    if (m_index.isValid())
                        Q_EMIT delegate.suggestionConfirmed(
                            m_index.data(ChatLogModel::MessageRole).value<ChatMessage>().id);
                });
            QObject::connect(
                m_suggestion, &WrenSuggestionCard::leaveRequested, this, [this, &delegate] {
                    if (m_index.isValid())
                        Q_EMIT delegate.suggestionLeft(
                            m_index.data(ChatLogModel::MessageRole).value<ChatMessage>().id);
                });
            m_suggestion->confirmButton()->installEventFilter(this);
            m_suggestion->leaveButton()->installEventFilter(this);
            m_suggestion->show();
        } else {
            m_suggestion->setSuggestion(*message.suggestion);
        }
    } else if (m_suggestion) {
        delete m_suggestion;
        m_suggestion = nullptr;
    }
    place();
}

void ChatLiveMessageRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ChatLiveMessageRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // A row with a card is always live and covers its item, so the view does not see the
    // pointer come in: the row tells it.
    if (auto* view = qobject_cast<ChatLogView*>(parentWidget()->parentWidget());
        view && m_index.isValid())
        view->openLiveRow(m_index.row());
}

bool ChatLiveMessageRow::eventFilter(QObject* watched, QEvent* event)
{
    // A card reached by the keyboard comes into view, as a Tab stop should.
    const bool card = watched == m_card
                      || (m_suggestion
                          && (watched == m_suggestion->confirmButton()
                              || watched == m_suggestion->leaveButton()));
    if (card && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* view = qobject_cast<QAbstractItemView*>(parentWidget()->parentWidget());
        if (view && m_index.isValid()
            && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
            view->scrollTo(m_index);
    }
    return QWidget::eventFilter(watched, event);
}

void ChatLiveMessageRow::place()
{
    if (!m_index.isValid())
        return;
    // The row reaches the glow's width further left than the painted rows' item, for the
    // bubble's avatar glow; the bubble lays itself out that much to the right.
    const int reach = int(ChatBubblePaint::avatarGlowReach);
    const ChatLogDelegate::RowGeometry g = m_delegate.rowGeometry(m_index, width() - reach);
    const int top = height() - g.height;
    m_bubble->setGeometry(0, top, width(), g.bubble.height);
    if (m_card)
        m_card->setGeometry(g.card.translated(reach, top).toAlignedRect());
    if (m_suggestion)
        m_suggestion->setGeometry(g.suggestion.translated(reach, top).toAlignedRect());
    if (m_account)
        m_account->setGeometry(g.account.translated(reach, top).toAlignedRect());
}
