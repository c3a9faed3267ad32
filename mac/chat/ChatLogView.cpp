/*
 * Shows a chat transcript as a list that is mostly painted, with real widgets laid over the rows
 * that need them. The model holds the messages plus a last row while the chat is thinking; the
 * delegate measures and paints rows and builds the live widgets, which the view opens as
 * persistent editors. Sizes, painting and live widgets take their positions from rowGeometry(), so
 * all three must use the same width and gap. The outer widget carries the chat's signals into the
 * model and sends clicks on cards back to the chat. A separate function ties the ask box and its
 * microphone to the same chat.
 */
#include "chat/ChatLogView.h"

#include "chat/AskWrenBox.h"
#include "chat/AssistantText.h"
#include "chat/ChatLogRows.h"
#include "chat/CommandCenterChat.h"
#include "chat/ResultCardAccess.h"
#include "chat/WrenSuggestionCard.h"
#include "dictation/VoiceMicButton.h"
#include "dictation/VoiceTranscriber.h"
#include "ui/MacThemeV2.h"
#include "ui/SturdyButton.h"

#include <QAbstractTextDocumentLayout>
#include <QEasingCurve>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

// The size is tested before an insert, so the cache grows to 257 documents; the next new one
// empties it and starts again at one.
constexpr int documentCacheLimit = 256;

} // namespace

ChatLogModel::ChatLogModel(QObject* parent)
    : QAbstractListModel(parent)
{}

ChatLogModel::~ChatLogModel() = default;

// The first function says whether a message has a card and what it stands for, the second turns
// that into the card's content. Either may be empty, and then no message shows a card.
void ChatLogModel::setCardProvider(CardArtifact artifact, CardContent content)
{
    m_cardArtifact = std::move(artifact);
    m_cardContent = std::move(content);
    // Messages already in the model may gain a card from the new functions, so their rows are
    // announced again.
    refreshCards();
}

// Leaves the thinking flag as it is: if it is set, the reset model still ends with the thinking
// row, now after the new messages.
void ChatLogModel::setMessages(QList<ChatMessage> messages)
{
    beginResetModel();
    m_messages = std::move(messages);
    endResetModel();
}

void ChatLogModel::appendMessage(const ChatMessage& message)
{
    // The new row goes in at the end of the messages, which is ahead of the thinking row. With 3
    // messages and thinking on, the message takes row 3 and the thinking row moves to 4.
    const int row = int(m_messages.size());
    beginInsertRows(QModelIndex(), row, row);
    m_messages.append(message);
    endInsertRows();
}

void ChatLogModel::updateMessage(int row, const ChatMessage& message)
{
    // The bound is the message count, not rowCount(), so the thinking row cannot be overwritten; a
    // row out of range is ignored.
    if (row < 0 || row >= m_messages.size())
        return;
    m_messages[row] = message;
    const QModelIndex changed = index(row);
    // No roles are named, which tells the view that text, card and suggestion may all have
    // changed.
    Q_EMIT dataChanged(changed, changed);
}

void ChatLogModel::setThinking(bool thinking)
{
    // Without this return a second call with the same value would announce a row that does not
    // come or go.
    if (m_thinking == thinking)
        return;
    const int row = int(m_messages.size());
    if (thinking) {
        beginInsertRows(QModelIndex(), row, row);
        // rowCount() is worked out from this flag, so it has to flip between the begin and end
        // calls. With 3 messages the count goes from 3 to 4 as row 3 is inserted.
        m_thinking = true;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), row, row);
        m_thinking = false;
        endRemoveRows();
    }
}

// Announces rows whose message has an artifact now, under CardRole alone. The content is not
// stored here: data() builds it afresh when the rows are read again.
void ChatLogModel::refreshCards()
{
    for (int row = 0; row < m_messages.size(); ++row) {
        if (m_cardArtifact && m_cardArtifact(m_messages.at(row))) {
            const QModelIndex changed = index(row);
            Q_EMIT dataChanged(changed, changed, {CardRole});
        }
    }
}

int ChatLogModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_messages.size()) + (m_thinking ? 1 : 0);
}

Qt::ItemFlags ChatLogModel::flags(const QModelIndex& index) const
{
    // The thinking row is a passing status, not a message the keys stop on.
    if (!index.isValid() || index.row() >= m_messages.size())
        return Qt::NoItemFlags;
    // Enabled but not selectable: a message can be the current row for the keys, yet nothing is
    // ever selected. Persistent editors open without the editable flag.
    return Qt::ItemIsEnabled;
}

std::optional<ResultCardContent> ChatLogModel::cardFor(const ChatMessage& message) const
{
    // Both functions are needed, and calling an empty std::function would throw.
    if (!m_cardArtifact || !m_cardContent)
        return std::nullopt;
    const std::optional<WrenMessageArtifact> artifact = m_cardArtifact(message);
    if (!artifact)
        return std::nullopt;
    return m_cardContent(*artifact);
}

QVariant ChatLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The check above lets this row number through only while thinking is on, so equality is
    // enough to tell the thinking row.
    const bool thinkingRow = index.row() == m_messages.size();
    // Answered for both kinds of row, so the delegate can ask this first and keep the thinking row
    // away from code that needs a message.
    if (role == IsThinkingRowRole)
        return thinkingRow;
    if (thinkingRow)
        return role == Qt::DisplayRole || role == Qt::AccessibleTextRole
                   ? QVariant(AssistantText::thinking())
                   : QVariant();
    // The thinking row has returned by now, so the row is below the message count and at() is in
    // range.
    const ChatMessage& message = m_messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return message.content;
    case MessageRole:
        return QVariant::fromValue(message);
    case CardRole:
        if (const std::optional<ResultCardContent> card = cardFor(message))
            return QVariant::fromValue(*card);
        // An invalid variant is how the delegate and the live row learn that there is no card.
        return {};
    case CardArtifactRole:
        if (m_cardArtifact) {
            if (const std::optional<WrenMessageArtifact> artifact = m_cardArtifact(message))
                return QVariant::fromValue(*artifact);
        }
        return {};
    default:
        return {};
    }
}

ChatLogDelegate::ChatLogDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{}

ChatLogDelegate::~ChatLogDelegate() = default;

// Keeps one result for each message id and compares everything the layout depends on. A row
// measured at 400 and asked for at 380 is laid out again, and the new result replaces the old one.
ChatBubblePaint::Geometry ChatLogDelegate::measure(const ChatMessage& message, int width) const
{
    const QString words = message.withoutAccount();
    // A reply that is all account has no bubble: the account stands by the avatar alone.
    const bool accountOnly = words.isEmpty() && !message.account.isEmpty();
    // accountOnly is compared as well because the words alone cannot tell: a message with no text
    // yet and one that is all account both have empty words, but the first has a bubble and the
    // second has none.
    auto found = m_measured.find(message.id);
    if (found != m_measured.end() && found->width == width && found->isUser == message.isUser
        && found->content == words && found->accountOnly == accountOnly)
        return found->geometry;
    ChatBubblePaint::Geometry geometry;
    // The bubble rectangle stays empty here, and that is the sign by which rowGeometry() and
    // paint() know there is no bubble.
    if (accountOnly)
        geometry.avatar = QRectF(0, 0, ChatBubblePaint::avatarSize, ChatBubblePaint::avatarSize);
    else
        geometry = ChatBubblePaint::layout(m_measurer.prepare(words), message.isUser, width, false);
    m_measured.insert(message.id, Measured{words, message.isUser, accountOnly, width, geometry});
    return geometry;
}

// The cache owns the document that is returned. A later call may clear the cache or replace the
// entry, so use the pointer at once and do not keep it.
QTextDocument* ChatLogDelegate::documentFor(const ChatMessage& message, qreal textWidth,
                                            const QWidget* widget) const
{
    // The links' colour is written into each document: another appearance needs new ones.
    const QColor linkColor = ChatBubblePaint::linkColor(widget);
    if (linkColor != m_documentsLinkColor) {
        m_documents.clear();
        m_documentsLinkColor = linkColor;
    }
    const QString words = message.withoutAccount();
    auto found = m_documents.find(message.id);
    // The words a document was built from are stored on it as a property, so a message whose text
    // has grown under the same id gets a new document.
    if (found == m_documents.end() || (*found)->property("content").toString() != words) {
        if (m_documents.size() > documentCacheLimit)
            m_documents.clear();
        auto document = std::make_shared<QTextDocument>();
        ChatBubblePaint::prepareMessageDocument(*document, words, linkColor);
        document->setProperty("content", words);
        found = m_documents.insert(message.id, document);
    }
    // Setting the width makes the document lay its text out again, so it is skipped when nothing
    // changed.
    if ((*found)->textWidth() != textWidth)
        (*found)->setTextWidth(textWidth);
    return found->get();
}

// Stacks bubble, card, suggestion and account downwards from 0, each part raising g.height for the
// next. The gap between rows is not included; callers add it. The index must belong to a
// ChatLogModel and must be a message row, since the cast and at() rely on it.
ChatLogDelegate::RowGeometry ChatLogDelegate::rowGeometry(const QModelIndex& index, int width) const
{
    // Every row is measured before the first paint: the message is read in place rather than
    // copied out through a variant, and the card only asked whether it is there.
    const auto& chat = static_cast<const ChatLogModel&>(*index.model());
    const ChatMessage& message = chat.messages().at(index.row());
    RowGeometry g;
    g.bubble = measure(message, width);
    g.height = g.bubble.height;
    if (chat.hasCard(message)) {
        const qreal top = g.height + cardGap;
        g.card = QRectF(0, top, std::min(width, MacWrenResultCards::maximumWidth),
                        MacWrenResultCards::height());
        g.height = int(top) + MacWrenResultCards::height();
    }
    if (message.suggestion && !message.isUser) {
        const qreal top = g.height + cardGap;
        // The width is kept at 1 or more, so the height is not worked out for an empty or negative
        // width.
        const qreal wide =
            std::max<qreal>(1, std::min<qreal>(WrenSuggestionCard::maximumWidth, width));
        g.suggestion =
            QRectF(0, top, wide, WrenSuggestionCard::heightFor(*message.suggestion, wide));
        // Rounded up so the row does not cut off a fraction: a bottom of 120.4 gives a height of
        // 121.
        g.height = int(std::ceil(g.suggestion.bottom()));
    }
    // The app's account, beneath everything else, in line with the bubble's text.
    if (!message.account.isEmpty()) {
        const qreal lead = ChatBubblePaint::avatarSize + ChatBubblePaint::rowSpacing;
        // The gap is left out when nothing stands above, so a message that is all account starts
        // at the top of its row.
        const qreal top = g.height > 0 ? g.height + ChatBubblePaint::accountGap : 0;
        const qreal wide = std::max<qreal>(1, width - lead - ChatBubblePaint::minimumSpacer);
        g.account = QRectF(lead, top, wide, ChatBubblePaint::accountHeight(message.account, wide));
        g.height = int(std::ceil(g.account.bottom()));
        // With a card above the account and no bubble, the avatar moves down to stand beside the
        // account's words and not beside the card.
        if (g.bubble.bubble.isEmpty() && (!g.card.isEmpty() || !g.suggestion.isEmpty()))
            g.bubble.avatar.moveTop(g.account.top());
    }
    return g;
}

// Each row but the first carries the gap above itself. The insets and the gap must match those in
// paint() and updateEditorGeometry(), or the contents will not fit the item.
QSize ChatLogDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int gap = index.row() > 0 ? rowGap : 0;
    const int width = std::max(1, option.rect.width() - 2 * sideInset);
    // The thinking row has no message, so it must be sized here, before rowGeometry() is reached.
    if (index.data(ChatLogModel::IsThinkingRowRole).toBool())
        return {width, gap + std::max(16, QFontMetrics(ThemeV2::font(11)).height())};
    return {width, gap + rowGeometry(index, width).height};
}

void ChatLogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    if (index.data(ChatLogModel::IsThinkingRowRole).toBool())
        return; // a live row stands there
    const QWidget* widget = option.widget;
    const QRect item = option.rect.adjusted(sideInset, 0, -sideInset, 0);
    const RowGeometry g = rowGeometry(index, item.width());
    // The contents sit at the bottom of the item, so the gap falls above them. QRect::bottom() is
    // one less than top plus height, hence the + 1: an item at 100, 52 high, with contents of 40
    // starts at 152 - 40 = 112.
    const QPointF origin(item.left(), item.bottom() + 1 - g.height);
    const ChatMessage message = index.data(ChatLogModel::MessageRole).value<ChatMessage>();

    const QVariant card = index.data(ChatLogModel::CardRole);
    // The painter is shared with the rows drawn next, so each return below has to restore this
    // state first.
    painter->save();
    painter->translate(origin);
    // The ring around the message the keys are on, while the transcript has them.
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    if (view && view->currentIndex() == index)
        ThemeV2::paintFocusRing(
            *painter,
            (g.bubble.bubble.isEmpty() ? g.account : g.bubble.bubble).adjusted(-3, -3, 3, 3),
            ChatBubblePaint::largeRadius + 3, widget);
    // A live row draws its own bubble over the item; drawn twice, its translucent fill and its
    // text would come out darker. Its card is drawn here as well, for the shadow below it.
    if (view && view->indexWidget(index)) {
        if (card.isValid())
            MacWrenResultCards::paint(*painter, g.card, card.value<ResultCardContent>(), widget);
        // With no bubble the row's widget draws no avatar either.
        if (g.bubble.bubble.isEmpty() && !message.isUser)
            ChatBubblePaint::paintAvatar(*painter, g.bubble.avatar, widget);
        painter->restore();
        return;
    }
    ChatBubblePaint::paintAccount(*painter, g.account, message.account, widget);
    if (!message.isUser)
        ChatBubblePaint::paintAvatar(*painter, g.bubble.avatar, widget);
    // Without a bubble there is no text to draw; the account is already painted and only a card
    // may be left.
    if (g.bubble.bubble.isEmpty()) {
        if (card.isValid())
            MacWrenResultCards::paint(*painter, g.card, card.value<ResultCardContent>(), widget);
        painter->restore();
        return;
    }
    ChatBubblePaint::paintBubble(*painter, g.bubble.bubble, message.isUser, widget);
    QTextDocument* document = documentFor(message, g.bubble.text.width(), widget);
    // A second save, because the text is drawn from its own corner; the card afterwards needs the
    // row's origin back.
    painter->save();
    painter->translate(g.bubble.text.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    // The text colour is given at drawing time through the palette, while the link colour is fixed
    // in the document. That is why documentFor() watches only the link colour.
    context.palette.setColor(QPalette::Text, ChatBubblePaint::textColor(message.isUser, widget));
    context.clip = QRectF(QPointF(0, 0), g.bubble.text.size());
    document->documentLayout()->draw(painter, context);
    painter->restore();
    if (card.isValid())
        MacWrenResultCards::paint(*painter, g.card, card.value<ResultCardContent>(), widget);
    painter->restore();
}

QWidget* ChatLogDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                       const QModelIndex& index) const
{
    if (index.data(ChatLogModel::IsThinkingRowRole).toBool())
        return new ChatThinkingRow(parent);
    auto* row = new ChatLiveMessageRow(*this, parent);
    // The index is set before the row is returned, because place() does nothing without one and
    // the view gives the editor its geometry early.
    row->setIndex(index);
    return row;
}

void ChatLogDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The view calls this for an open row when its message changes. dynamic_cast is used because
    // the row classes carry no Q_OBJECT, which qobject_cast needs; for the thinking row it gives
    // null and nothing happens.
    if (auto* row = dynamic_cast<ChatLiveMessageRow*>(editor))
        row->setIndex(index);
}

void ChatLogDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    // The gap is taken off the top, so the widget is as high as rowGeometry() says. It also
    // reaches further left by the glow's width, which place() subtracts again to get the same
    // content width that paint() uses.
    const int gap = index.row() > 0 ? rowGap : 0;
    editor->setGeometry(option.rect.adjusted(sideInset - int(ChatBubblePaint::avatarGlowReach), gap,
                                             -sideInset, 0));
}

ChatLogView::ChatLogView(ChatLogModel& model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
    , m_delegate(new ChatLogDelegate(this))
    , m_scroll(new QVariantAnimation(this))
{
    setObjectName(u"chatLogView"_s);
    setAccessibleName(AssistantText::conversationName());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still holds the scroll position, which scrollToEnd() reads and sets.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Rows become editors through openPersistentEditor() alone, not by clicks or keys.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    // The entered signal, which opens the row under the pointer, is sent only while mouse tracking
    // is on.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The side insets lie inside the rows, so the avatar's glow is not cut at the edge.
    setViewportMargins(0, 8, 0, 8);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(u"QListView { background: transparent; }"_s);
    ThemeV2::followAppearance(viewport());
    // The model comes last: some of the settings above lay every row out again, at a width
    // the view does not have yet.
    setModel(&m_model);
    setItemDelegate(m_delegate);

    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    m_scroll->setDuration(250);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    connect(this, &QAbstractItemView::entered, this,
            [this](const QModelIndex& index) { openLiveRow(index.row()); });
    connect(m_delegate, &ChatLogDelegate::cardActivated, this, &ChatLogView::cardActivated);
    connect(m_delegate, &ChatLogDelegate::suggestionConfirmed, this,
            &ChatLogView::suggestionConfirmed);
    connect(m_delegate, &ChatLogDelegate::suggestionLeft, this, &ChatLogView::suggestionLeft);
    // A card of proposed changes comes, or is settled, within a row that is already there.
    connect(&m_model, &QAbstractItemModel::dataChanged, this, [this] {
        scheduleDelayedItemsLayout();
        syncCardRows();
    });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &ChatLogView::syncThinkingRow);
    // The thinking row is the one row the model ever removes by itself, so the cards need no
    // update on removal.
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &ChatLogView::syncThinkingRow);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &ChatLogView::syncThinkingRow);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &ChatLogView::syncCardRows);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &ChatLogView::syncCardRows);
}

ChatLogView::~ChatLogView() = default;

QWidget* ChatLogView::liveRow() const
{
    return m_live.isValid() ? indexWidget(m_live) : nullptr;
}

// Uses the same test for a suggestion as rowGeometry() and the live row: a suggestion on a user's
// message does not count. The thinking row lies past the messages and gives false.
bool ChatLogView::showsCard(const QModelIndex& index) const
{
    const int row = index.row();
    if (!index.isValid() || row >= m_model.messages().size())
        return false;
    const ChatMessage& message = m_model.messages().at(row);
    return m_model.hasCard(message) || (message.suggestion && !message.isUser);
}

void ChatLogView::openLiveRow(int row)
{
    const QModelIndex index = m_model.index(row);
    // A row out of range gives an invalid index and is ignored, and so is a repeated call for the
    // row that is already live.
    if (!index.isValid() || index.data(ChatLogModel::IsThinkingRowRole).toBool() || index == m_live)
        return;
    // Rows with a card stay live: the card is a Tab stop that keeps its focus.
    if (m_live.isValid() && !showsCard(m_live))
        closePersistentEditor(m_live);
    // Recorded before the editor opens, so a call for the same row from the new widget's
    // enterEvent() ends at the check above.
    m_live = index;
    openPersistentEditor(index);
}

void ChatLogView::syncCardRows()
{
    // The Tab chain starts at the view and grows card by card. If rows 1 and 3 have cards, the
    // order is view, card 1, card 3, whichever of them was opened first.
    QWidget* previous = this;
    for (int row = 0; row < m_model.messages().size(); ++row) {
        const QModelIndex index = m_model.index(row);
        if (!showsCard(index))
            continue;
        if (!isPersistentEditorOpen(index))
            openPersistentEditor(index);
        // Each new row is put right after the view in the Tab order; the cards go in the
        // conversation's order.
        QWidget* live = indexWidget(index);
        if (!live)
            continue;
        if (auto* card = live->findChild<MacWrenResultCard*>()) {
            setTabOrder(previous, card);
            previous = card;
        }
        // Within a row the suggestion's buttons follow the result card, as they do on screen.
        if (auto* suggestion = live->findChild<WrenSuggestionCard*>()) {
            for (QWidget* button : {static_cast<QWidget*>(suggestion->confirmButton()),
                                    static_cast<QWidget*>(suggestion->leaveButton())}) {
                setTabOrder(previous, button);
                previous = button;
            }
        }
    }
}

// Runs after each insert, removal and reset. The persistent index moves with its row, so a message
// inserted ahead of the thinking row needs no work here; after a removal or reset it is invalid,
// and a new editor opens if there is a thinking row again.
void ChatLogView::syncThinkingRow()
{
    const int row = m_model.thinkingRow();
    if (m_thinkingEditor.isValid() && m_thinkingEditor.row() != row) {
        closePersistentEditor(m_thinkingEditor);
        m_thinkingEditor = QPersistentModelIndex();
    }
    if (row >= 0 && !m_thinkingEditor.isValid()) {
        m_thinkingEditor = m_model.index(row);
        openPersistentEditor(m_thinkingEditor);
    }
}

void ChatLogView::scrollToEnd(bool animated)
{
    // Rows are laid out lazily; lay them out now so the end is where it will be drawn.
    doItemsLayout();
    QScrollBar* bar = verticalScrollBar();
    // An animation still running would go on pulling the bar towards the old end.
    m_scroll->stop();
    if (!animated || !ThemeV2::animationsEnabled() || bar->value() == bar->maximum()) {
        bar->setValue(bar->maximum());
        return;
    }
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(bar->maximum());
    m_scroll->start();
}

void ChatLogView::focusInEvent(QFocusEvent* event)
{
    // Tab comes in on the message in view that was last current, else on the newest one.
    const QModelIndex current = currentIndex();
    // The base class may pick a current row itself when there is none, so the old one had to be
    // read before this call.
    QListView::focusInEvent(event);
    const int newest = int(m_model.messages().size()) - 1;
    // A click keeps the scroll position and current row as they are, and with no messages newest
    // is -1 and there is nothing to go to.
    if (event->reason() == Qt::MouseFocusReason || newest < 0)
        return;
    if (current.isValid() && viewport()->rect().intersects(visualRect(current)))
        scrollTo(current);
    else
        setCurrentIndex(m_model.index(newest));
}

void ChatLogView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Widths change the wrapping of every bubble.
    scheduleDelayedItemsLayout();
}

CommandCenterChatLog::CommandCenterChatLog(CommandCenterChat& chat, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_model(new ChatLogModel(this))
    , m_view(new ChatLogView(*m_model, this))
{
    setObjectName(u"commandCenterChatLog"_s);
    setMaximumSize(maximumWidth, maximumHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    ResultCardAccess::listCards(this, m_view);

    // Invoice cards come from the chat's map; document and task cards from the assistant's
    // own messages. A user's message never shows one.
    m_model->setCardProvider(
        [this](const ChatMessage& message) -> std::optional<WrenMessageArtifact> {
            if (const auto found = m_chat.invoiceArtifacts().find(message.id);
                found != m_chat.invoiceArtifacts().end())
                return *found;
            // An artifact of the invoice kind on the message itself gives no card by this path;
            // invoices need an entry in the map.
            if (!message.isUser && message.artifact
                && message.artifact->kind != WrenMessageArtifact::Kind::invoice)
                return message.artifact;
            return std::nullopt;
        },
        [this](const WrenMessageArtifact& artifact) {
            // Records are looked up in the chat on each call, so a card shows their present state
            // once it is asked for again. The task kind leaves the switch for the return below, so
            // the function ends with a value for every kind.
            switch (artifact.kind) {
            case WrenMessageArtifact::Kind::invoice:
                return MacWrenResultCards::invoiceCard(artifact, m_chat.invoiceFor(artifact),
                                                       m_chat.currencySymbol());
            case WrenMessageArtifact::Kind::document:
                return MacWrenResultCards::documentCard(artifact, m_chat.documentFor(artifact));
            case WrenMessageArtifact::Kind::task:
                break;
            }
            return MacWrenResultCards::taskCard(artifact, m_chat.taskFor(artifact));
        });
    // Messages go in before the thinking state, since setThinking() puts its row at the current
    // end of the messages.
    m_model->setMessages(m_chat.messages());
    m_model->setThinking(m_chat.isThinking());

    // The thinking row is taken out first and put back after the reset, so it is removed under its
    // old row number and returns behind the new messages.
    connect(&m_chat, &CommandCenterChat::messagesReset, this, [this] {
        m_model->setThinking(false);
        m_model->setMessages(m_chat.messages());
        m_model->setThinking(m_chat.isThinking());
    });
    connect(&m_chat, &CommandCenterChat::messageAppended, this, [this](int row) {
        // The thinking row always stays last.
        const bool thinking = m_model->isThinking();
        // With 3 messages and the thinking row at 3, that row goes, the message takes row 3 and
        // the thinking row returns at 4. It returns only if the chat is still thinking, so the
        // reply that ends the wait does not bring it back.
        m_model->setThinking(false);
        m_model->appendMessage(m_chat.messages().at(row));
        m_model->setThinking(thinking && m_chat.isThinking());
        m_view->scrollToEnd(true);
    });
    // The chat's row number can be used as it is, because the model holds the same messages in the
    // same order.
    connect(&m_chat, &CommandCenterChat::messageChanged, this,
            [this](int row) { m_model->updateMessage(row, m_chat.messages().at(row)); });
    connect(&m_chat, &CommandCenterChat::thinkingChanged, this, [this](bool thinking) {
        m_model->setThinking(thinking);
        if (thinking)
            m_view->scrollToEnd(true);
    });
    // Not animated: ticks can come faster than the 250 ms a scroll takes, and each would start it
    // again.
    connect(&m_chat, &CommandCenterChat::streamTickChanged, this,
            [this] { m_view->scrollToEnd(false); });
    // The messages are unchanged when records change, so asking for the cards again is enough.
    connect(&m_chat, &CommandCenterChat::recordsChanged, m_model, &ChatLogModel::refreshCards);
    connect(m_view, &ChatLogView::cardActivated, &m_chat, &CommandCenterChat::openArtifact);
    connect(m_view, &ChatLogView::suggestionConfirmed, &m_chat,
            &CommandCenterChat::confirmSuggestion);
    connect(m_view, &ChatLogView::suggestionLeft, &m_chat, &CommandCenterChat::leaveSuggestion);
}

CommandCenterChatLog::~CommandCenterChatLog() = default;

void bindAskBox(AskWrenBox& box, CommandCenterChat& chat)
{
    // Set before the connections below exist, so this first text is not sent back to the chat as
    // an edit.
    box.input()->setText(chat.askText());
    QObject::connect(&box, &AskWrenBox::textEdited, &chat, &CommandCenterChat::setAskText);
    // The box is the context object here, so the connection ends with the box that the lambda
    // refers to.
    QObject::connect(&chat, &CommandCenterChat::askTextChanged, &box,
                     [&box](const QString& text) { box.input()->setText(text); });
    QObject::connect(&box, &AskWrenBox::submitted, &chat,
                     [&chat](const QString& text) { chat.sendChat(text); });
    QObject::connect(&box, &AskWrenBox::capsuleClicked, &chat, &CommandCenterChat::enterChat);

    // Dictation: the hints go in just before it starts, which opens the chat; each transcript
    // replaces the text; sending or leaving the chat ends it.
    VoiceTranscriber& voice = box.voice();
    QObject::connect(box.micButton(), &VoiceMicButton::startListeningRequested, &chat,
                     [&chat, &voice] {
                         // The hints are fetched at each start, so they reflect the chat as it is
                         // at that moment.
                         voice.setContextualStrings(chat.dictationHints()
                                                    + VoiceTranscriber::freelanceVocabulary());
                         chat.enterChat();
                     });
    // Recognised text goes to the chat and not straight into the box; the box gets it through
    // askTextChanged, like other changes to the text.
    QObject::connect(box.micButton(), &VoiceMicButton::textRecognised, &chat,
                     &CommandCenterChat::setAskText);
    QObject::connect(&chat, &CommandCenterChat::dictationStopRequested, &voice,
                     &VoiceTranscriber::stop);
}
