/*
 * Turns the screen's messages into list rows and draws them as chat bubbles. The model rebuilds
 * its rows whenever the messages or the thinking state change; the delegate then reads each row
 * through the roles. One function, geometry(), decides where the parts of a row sit, and the size
 * hint, the painting and the text editor all take their positions from it, so a change to the
 * layout belongs there. Text sizes and laid-out documents are cached between calls, and the row
 * being edited is remembered so that its words are not also painted beneath the editor.
 */
#include "wren/WrenChatList.h"

#include "chat/ChatBubbleV2.h"
#include "chat/ChatMarkdown.h"
#include "chat/MacWrenInvoiceResult.h"
#include "chat/WrenSuggestionCard.h"
#include "stores/SettingsStore.h"
#include "ui/MacThemeV2.h"
#include "ui/WrenOrbV2.h"
#include "wren/WrenScreenModel.h"
#include "wren/WrenText.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QPainter>
#include <QTextBrowser>
#include <QTextDocument>

#include <cmath>

using namespace Qt::StringLiterals;

// The thinking row and the closing spacer have no message to take an id from, so each has a fixed
// one that stays the same over every refresh and lets the row be recognised as the same record.
QUuid WrenChatRow::thinkingId()
{
    static const QUuid id = QUuid::fromString(u"00000000-0000-4000-8000-0000000007a1"_s);
    return id;
}

QUuid WrenChatRow::bottomId()
{
    static const QUuid id = QUuid::fromString(u"00000000-0000-4000-8000-0000000007a2"_s);
    return id;
}

// Keeps a reference to the screen, which must therefore outlive this model.
WrenChatListModel::WrenChatListModel(WrenScreenModel& screen, QObject* parent)
    : RecordListModel<WrenChatRow>(parent)
    , m_screen(screen)
{
    connect(&screen, &WrenScreenModel::messagesChanged, this, &WrenChatListModel::refresh);
    connect(&screen, &WrenScreenModel::thinkingChanged, this, &WrenChatListModel::refresh);
    // The signals report later changes only, so the rows already there are loaded once by hand.
    refresh();
}

WrenChatListModel::~WrenChatListModel() = default;

// Builds the whole list anew, in an order the view relies on: messages, then the thinking row if a
// reply is awaited, then the spacer. Three messages with a reply awaited give five rows, thinking
// at 3 and spacer at 4; an empty conversation still has the spacer.
void WrenChatListModel::refresh()
{
    QList<WrenChatRow> rows;
    const QList<ChatMessage>& messages = m_screen.messages();
    rows.reserve(messages.size() + 2);
    for (const ChatMessage& message : messages)
        rows.append(WrenChatRow{message.id, WrenChatRow::Kind::message, message});
    if (m_screen.isThinking())
        rows.append(WrenChatRow{WrenChatRow::thinkingId(), WrenChatRow::Kind::thinking, {}});
    rows.append(WrenChatRow{WrenChatRow::bottomId(), WrenChatRow::Kind::bottom, {}});
    setRecords(rows);
}

Qt::ItemFlags WrenChatListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = RecordListModel<WrenChatRow>::flags(index);
    if (index.isValid() && recordAt(index.row()).kind == WrenChatRow::Kind::message)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant WrenChatListModel::recordData(const WrenChatRow& row, int role) const
{
    switch (role) {
    case KindRole:
        return int(row.kind);
    // These two roles give the message's content unsplit, while the delegate draws it in two
    // pieces, from ContentRole and AccountRole.
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.kind == WrenChatRow::Kind::message ? row.message.content : QString();
    case ContentRole:
        return row.kind == WrenChatRow::Kind::message ? row.message.withoutAccount() : QString();
    case AccountRole:
        return row.kind == WrenChatRow::Kind::message ? row.message.account : QString();
    case IsUserRole:
        return row.message.isUser;
    case HasCardRole:
        // A user's message never shows a card, whatever it carries.
        return row.kind == WrenChatRow::Kind::message && !row.message.isUser
               && row.message.artifact.has_value();
    case HasSuggestionRole:
        return row.kind == WrenChatRow::Kind::message && !row.message.isUser
               && row.message.suggestion.has_value();
    default:
        return {};
    }
}

namespace {

QFont bubbleFont()
{
    return ThemeV2::font(ChatBubblePaint::fontSize);
}

} // namespace

ResultCardContent wrenCardContent(const WrenScreenModel& screen,
                                  const WrenMessageArtifact& artifact)
{
    switch (artifact.kind) {
    case WrenMessageArtifact::Kind::invoice:
        return MacWrenResultCards::invoiceCard(artifact, screen.invoiceFor(artifact),
                                               screen.environment().settingsStore.currencySymbol());
    case WrenMessageArtifact::Kind::document:
        return MacWrenResultCards::documentCard(artifact, screen.documentFor(artifact));
    case WrenMessageArtifact::Kind::task:
        return MacWrenResultCards::taskCard(artifact, screen.taskFor(artifact));
    }
    // Reached only by a kind that none of the cases above handles; the card content is then a
    // default one.
    return {};
}

WrenChatDelegate::WrenChatDelegate(const WrenScreenModel& screen, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_screen(screen)
    , m_measurer(std::make_unique<ChatBubblePaint::Measurer>())
    , m_orb(new WrenOrbV2(headerHeight, WrenOrbV2::OrbMode::idle))
    , m_thinkingOrb(new WrenOrbV2(headerHeight, WrenOrbV2::OrbMode::thinking))
{}

WrenChatDelegate::~WrenChatDelegate()
{
    // The orbs were created without a parent, so this delegate has to delete them itself.
    delete m_orb;
    delete m_thinkingOrb;
}

// Gives the size of the words alone, without the bubble's padding. The cache key holds just the
// words and the width, so after a change in anything else that affects layout, such as the font,
// clearCache() must be called or old heights are returned.
WrenChatDelegate::Measured WrenChatDelegate::measure(const QString& content,
                                                     qreal maxTextWidth) const
{
    // Cutting the width to an int loses nothing for geometry(), whose widths are whole: an int row
    // width less whole constants.
    const QPair<QString, int> key{content, int(maxTextWidth)};
    if (const auto found = m_heights.constFind(key); found != m_heights.cend())
        return *found;
    // The bubble hugs short text and wraps long text at the widest it may be. One layout at
    // that widest tells both: where no line broke for want of room, the text is laid out as
    // it is at its own width, so the widest line is that width and the height stays.
    QTextDocument& document = m_measurer->prepare(content);
    // Qt takes a text width of -1 to mean no wrapping at all, so the width is kept at one or more.
    document.setTextWidth(std::max<qreal>(maxTextWidth, 1));
    const qreal height = std::ceil(document.size().height());
    const ChatBubblePaint::Lines lines = ChatBubblePaint::lines(document);
    // With 552 available, an unwrapped text whose widest line is 87.3 gets 88, rounded up so that
    // it still fits on its line when drawn; a wrapped one gets the full 552.
    const qreal width =
        lines.wrapped ? maxTextWidth : std::min(std::ceil(lines.widest), maxTextWidth);
    const Measured measured{width, height};
    // The cache is emptied as a whole once it is past the limit; the result was already copied
    // out, so clearing cannot disturb it.
    if (m_heights.size() > 20000)
        m_heights.clear();
    m_heights.insert(key, measured);
    return measured;
}

// The cache owns the returned document, and a later call may clear the cache, so use the pointer
// at once and do not keep it.
QTextDocument* WrenChatDelegate::documentFor(const QString& content, qreal textWidth,
                                             const QWidget* widget) const
{
    // The links' colour is written into each document: another appearance needs new ones.
    const QColor linkColor = ChatBubblePaint::linkColor(widget);
    if (linkColor != m_documentsLinkColor) {
        m_documents.clear();
        m_documentsLinkColor = linkColor;
    }
    const QPair<QString, int> key{content, int(textWidth)};
    auto found = m_documents.find(key);
    if (found == m_documents.end()) {
        // Only the rows in view are painted: a few screens' worth is plenty.
        if (m_documents.size() > 128)
            m_documents.clear();
        auto document = std::make_shared<QTextDocument>();
        ChatBubblePaint::prepareMessageDocument(*document, content, linkColor);
        document->setTextWidth(textWidth);
        found = m_documents.insert(key, document);
    }
    return found->get();
}

// Works downwards with y as the running top edge: header, bubble, card, suggestion, account. A
// part the row lacks keeps an empty rectangle, which callers test before drawing, and adds no
// height.
WrenChatDelegate::Geometry WrenChatDelegate::geometry(const QModelIndex& index, int rowWidth) const
{
    Geometry g;
    const auto kind = WrenChatRow::Kind(index.data(WrenChatListModel::KindRole).toInt());
    if (kind == WrenChatRow::Kind::bottom) {
        g.height = int(bottomSpacer);
        return g;
    }
    const qreal content = std::max<qreal>(0, rowWidth - 2 * sidePadding);
    // A row 800 wide leaves 720 between the paddings and a stack of 580, the cap; a row 600 wide
    // leaves 520 and a stack of 420. The outer limit of zero keeps very narrow rows from giving a
    // negative width.
    const qreal stackWidth = std::max<qreal>(0, std::min(maxStackWidth, content - minimumSpacer));
    const bool first = index.row() == 0;
    qreal y = (first ? topSpacer : 0) + rowPadding;
    if (kind == WrenChatRow::Kind::thinking) {
        g.header = QRectF(sidePadding, y, stackWidth, headerHeight);
        y += headerHeight + stackSpacing;
        // Three dots of 6, two gaps of 5 and 16 at each side make 60. paint() places the dots by
        // the same numbers, so change both together.
        g.bubble = QRectF(sidePadding, y, 3 * 6 + 2 * 5 + 2 * 16, thinkingBubbleHeight);
        y += thinkingBubbleHeight + rowPadding;
        // As the first row this comes to 24 + 5 + 16 + 5 + 30 + 5 = 85, and anywhere else to 61.
        g.height = int(std::ceil(y));
        return g;
    }
    const bool isUser = index.data(WrenChatListModel::IsUserRole).toBool();
    const QString words = index.data(WrenChatListModel::ContentRole).toString();
    const QString account = index.data(WrenChatListModel::AccountRole).toString();
    // A reply that is all account has no bubble: the account follows the header.
    const bool bubbled = !words.isEmpty() || account.isEmpty();
    const Measured m =
        bubbled ? measure(words, std::max<qreal>(1, stackWidth - 2 * textPaddingH)) : Measured{};
    const qreal bubbleWidth = bubbled ? m.textWidth + 2 * textPaddingH : 0;
    const qreal bubbleHeight = bubbled ? m.textHeight + 2 * textPaddingV : 0;
    if (isUser) {
        // The user's bubble is anchored at its right edge and has no header: in a row 800 wide,
        // text 100 wide makes a bubble of 128 from 632 to 760.
        const qreal right = rowWidth - sidePadding;
        g.bubble = QRectF(right - bubbleWidth, y, bubbleWidth, bubbleHeight);
    } else {
        g.header = QRectF(sidePadding, y, stackWidth, headerHeight);
        y += headerHeight + stackSpacing;
        g.bubble = QRectF(sidePadding, y, bubbleWidth, bubbleHeight);
    }
    // Meaningful only when there is a bubble, which is why paint() checks the bubble before
    // drawing words here.
    g.text = g.bubble.adjusted(textPaddingH, textPaddingV, -textPaddingH, -textPaddingV);
    y += bubbleHeight;
    if (index.data(WrenChatListModel::HasCardRole).toBool()) {
        y += stackSpacing;
        const qreal cardHeight = MacWrenResultCards::height();
        g.card = QRectF(sidePadding, y,
                        std::min<qreal>(MacWrenResultCards::maximumWidth, stackWidth), cardHeight);
        y += cardHeight;
    }
    if (index.data(WrenChatListModel::HasSuggestionRole).toBool()) {
        // The cast needs the view to show a WrenChatListModel directly, with no proxy model
        // between. The suggestion can be dereferenced because HasSuggestionRole is true only when
        // it has a value.
        const auto* model = static_cast<const WrenChatListModel*>(index.model());
        const WrenSuggestion& suggestion = *model->recordAt(index.row()).message.suggestion;
        y += stackSpacing;
        const qreal width = std::min<qreal>(WrenSuggestionCard::maximumWidth, stackWidth);
        const qreal height = WrenSuggestionCard::heightFor(suggestion, width);
        g.suggestion = QRectF(sidePadding, y, width, height);
        y += height;
    }
    if (!account.isEmpty()) {
        // The gap separates the account from whatever precedes it. With no bubble, card or
        // suggestion it is dropped, since the spacing after the header already does that work.
        y += bubbled || !g.card.isEmpty() || !g.suggestion.isEmpty() ? ChatBubblePaint::accountGap
                                                                     : 0;
        const qreal wide = std::max<qreal>(1, stackWidth);
        g.account = QRectF(sidePadding, y, wide, ChatBubblePaint::accountHeight(account, wide));
        y += g.account.height();
    }
    y += rowPadding;
    g.height = int(std::ceil(y));
    return g;
}

namespace {

// Rows span the viewport, whatever width the view gives the item rectangle.
int chatRowWidth(const QStyleOptionViewItem& option)
{
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

} // namespace

// The height has to come from the same geometry and row width that paint() uses, or the parts
// would run into the next row.
QSize WrenChatDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = chatRowWidth(option);
    return {width, geometry(index, width).height};
}

// Draws from back to front: header, bubble, account, then the dots or the words, then the card.
// For a suggestion nothing is drawn here; its space is merely left free.
void WrenChatDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    const auto kind = WrenChatRow::Kind(index.data(WrenChatListModel::KindRole).toInt());
    if (kind == WrenChatRow::Kind::bottom)
        return;
    const QWidget* widget = option.widget;
    const Geometry g = geometry(index, chatRowWidth(option));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Geometry counts from the row's own corner, so the painter is moved there first.
    painter->translate(option.rect.topLeft());
    const bool isUser =
        kind == WrenChatRow::Kind::message && index.data(WrenChatListModel::IsUserRole).toBool();
    if (!isUser) {
        // The orb-and-name header of every assistant row, error replies included.
        const WrenOrbV2* orb = kind == WrenChatRow::Kind::thinking ? m_thinkingOrb : m_orb;
        orb->paintOrb(*painter, QPointF(g.header.left() + headerHeight / 2, g.header.center().y()));
        painter->setFont(ThemeV2::font(11, QFont::DemiBold));
        painter->setPen(ThemeV2::accentText().resolved(widget));
        painter->drawText(
            QRectF(g.header.left() + headerHeight + 6, g.header.top(), 200, g.header.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, WrenText::title());
    }
    const qreal hair = ThemeV2::hairlineWidth(widget);
    const QColor fill =
        isUser ? ThemeV2::accent().resolved(widget) : ThemeV2::ink().at(0.06).resolved(widget);
    painter->setBrush(fill);
    if (isUser) {
        painter->setPen(Qt::NoPen);
    } else {
        QPen border(ThemeV2::ink().at(0.12 * 0.35).resolved(widget), hair);
        painter->setPen(border);
    }
    // A pen straddles the edge it follows, so the bordered shape is drawn half a line inwards.
    // With a line of 1 the inset is 0.5 and the stroke ends exactly at the bubble's edge.
    const QRectF shape =
        isUser ? g.bubble : g.bubble.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
    if (!g.bubble.isEmpty())
        painter->drawRoundedRect(shape, 16, 16);
    ChatBubblePaint::paintAccount(*painter, g.account,
                                  index.data(WrenChatListModel::AccountRole).toString(), widget);
    // The words are skipped while the row's editor is open, because the editor is transparent and
    // both copies of the text would show.
    if (kind == WrenChatRow::Kind::thinking) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ThemeV2::ink().at(0.4).resolved(widget));
        // The dots start at 16, 27 and 38, the last ending at 44 of 60; 12 above and 12 below
        // centre them in the height of 30.
        for (int i = 0; i < 3; ++i)
            painter->drawEllipse(QRectF(g.bubble.left() + 16 + i * 11, g.bubble.top() + 12, 6, 6));
    } else if (!option.state.testFlag(QStyle::State_Editing) && m_editing != index
               && !g.bubble.isEmpty()) {
        QTextDocument* document = documentFor(index.data(WrenChatListModel::ContentRole).toString(),
                                              std::max<qreal>(g.text.width(), 1), widget);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text,
                                 isUser ? QColor(Qt::black) : ThemeV2::text1().resolved(widget));
        // A second save keeps this shift and clip from reaching the card, which is placed from the
        // row's corner.
        painter->save();
        painter->translate(g.text.topLeft());
        painter->setClipRect(QRectF(0, 0, g.text.width() + 1, g.text.height() + 1));
        document->documentLayout()->draw(painter, context);
        painter->restore();
    }
    // The card is drawn here, its record resolved on every drawing; a plain button over it
    // takes the clicks.
    if (!g.card.isEmpty()) {
        const auto* model = static_cast<const WrenChatListModel*>(index.model());
        const WrenChatRow& row = model->recordAt(index.row());
        if (row.message.artifact)
            MacWrenResultCards::paint(*painter, g.card,
                                      wrenCardContent(m_screen, *row.message.artifact), widget);
    }
    painter->restore();
}

QWidget* WrenChatDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const
{
    // Marks the row so that paint() leaves out its words; destroyEditor() takes the mark away.
    m_editing = index;
    auto* editor = new QTextBrowser(parent);
    editor->setObjectName(u"bubbleTextBrowser"_s);
    editor->setReadOnly(true);
    // The browser must not follow links itself: a click then only emits anchorClicked, and the
    // handler below opens the link on the desktop if isOpenableLink() accepts it.
    editor->setOpenLinks(false);
    editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                    | Qt::LinksAccessibleByMouse);
    connect(editor, &QTextBrowser::anchorClicked, editor, [](const QUrl& url) {
        if (url.isValid() && ChatMarkdown::isOpenableLink(url))
            QDesktopServices::openUrl(url);
    });
    editor->setFrameShape(QFrame::NoFrame);
    // The editor is sized to the whole text, so there is nothing to scroll, and a bar would take
    // width and wrap the words differently.
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The painted bubble serves as the editor's background, so both the viewport and the editor
    // leave theirs unfilled.
    editor->viewport()->setAutoFillBackground(false);
    editor->setAutoFillBackground(false);
    editor->setFont(bubbleFont());
    QPalette palette = editor->palette();
    const bool isUser = index.data(WrenChatListModel::IsUserRole).toBool();
    // The same colours as in paint(), so the words keep their look when the editor takes over.
    palette.setColor(QPalette::Text,
                     isUser ? QColor(Qt::black) : ThemeV2::text1().resolved(parent));
    palette.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(palette);
    return editor;
}

void WrenChatDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Cleared only if the mark is still for this row: when an editor has since opened on another
    // row, closing the old one must not bring back the painted words under the new one.
    if (m_editing == index)
        m_editing = QPersistentModelIndex();
    QStyledItemDelegate::destroyEditor(editor, index);
}

// Loads the words without the account, so the account cannot be selected in this editor.
void WrenChatDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* text = static_cast<QTextBrowser*>(editor);
    ChatBubblePaint::prepareDocument(
        *text->document(),
        ChatBubblePaint::documentHtml(index.data(WrenChatListModel::ContentRole).toString(),
                                      ChatBubblePaint::linkColor(editor)));
}

void WrenChatDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    // Index widgets (the result cards' hosts) pass through here too: they cover the row.
    if (editor->objectName() == u"resultCardHost") {
        // The host gets the viewport's width, as geometry() does, so rectangles worked out for the
        // row fit inside it unchanged.
        editor->setGeometry(option.rect.x(), option.rect.y(), chatRowWidth(option),
                            option.rect.height());
        return;
    }
    const Geometry g = geometry(index, chatRowWidth(option));
    // Moves the text rectangle from the row to the viewport and rounds it outwards to whole
    // pixels, plus one to the right and below. Text of 88 by 17 at (54, 36) in a row starting at
    // (0, 300) gives an editor at (54, 336) of 89 by 18.
    editor->setGeometry(
        g.text.translated(option.rect.topLeft()).toAlignedRect().adjusted(0, 0, 1, 1));
}
