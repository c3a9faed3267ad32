/*
 * Draws the history side of the assistant screen: the sidebar with its header and conversation
 * list, the narrow tab for its collapsed state, and the handle that resizes it. The sidebar and
 * the handle keep no chats or widths of their own; they call the screen model and redraw or switch
 * pages when it signals. A resize begins with a press on the handle, is followed through an event
 * filter on the whole application, and ends in a single finish step that undoes the filter and the
 * cursor. Colours are resolved against the widget at paint time in the paint handlers.
 */
#include "wren/WrenSidebar.h"

#include "ui/InWindowMenu.h"
#include "ui/MacThemeV2.h"
#include "ui/SymbolIcon.h"
#include "wren/WrenHistoryList.h"
#include "wren/WrenScreenModel.h"
#include "wren/WrenText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The screen's palette over the theme tokens.
ThemeColor sidebarBorderSubtle()
{
    return ThemeV2::ink().at(0.08);
}
ThemeColor sidebarTextSecondary()
{
    return ThemeV2::ink().at(0.65);
}
ThemeColor sidebarTextTertiary()
{
    return ThemeV2::text3();
}
ThemeColor sidebarCard()
{
    return ThemeV2::ink().at(0.045);
}

QLabel* plainLabel(const QString& text, const QFont& font, const ThemeColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default and would render text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    ThemeV2::bindForeground(label, color);
    return label;
}

} // namespace

WrenCircleButton::WrenCircleButton(const QString& symbol, bool secondary, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_secondary(secondary)
{
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    ThemeV2::followAppearance(this);
}

WrenCircleButton::~WrenCircleButton() = default;

void WrenCircleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = sidebarCard().resolved(this);
    // The pressed state is tested first because the pointer is normally over the button as well.
    // The fill grows stronger from 0.045 at rest to 0.07 under the pointer and 0.1 when pressed.
    if (isDown())
        fill = ThemeV2::ink().at(0.1).resolved(this);
    else if (underMouse())
        fill = ThemeV2::ink().at(0.07).resolved(this);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    const ThemeColor color = m_secondary ? sidebarTextSecondary() : sidebarTextTertiary();
    const qreal box = SymbolIcon::boxSize(12);
    SymbolIcon::paint(p, QRectF((width() - box) / 2, (height() - box) / 2, box, box), m_symbol,
                      color.resolved(this));
    // The radius of 13 is half the fixed size of 26, so the ring follows the circle. Changing the
    // size means changing both.
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, rect(), 13, this);
}

WrenCollapsedTab::WrenCollapsedTab(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(u"historyTabButton"_s);
    setAccessibleName(WrenText::history());
    setCursor(Qt::PointingHandCursor);
    // The width stays at the size hint's 37, while the layout may give the tab another height.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    ThemeV2::followAppearance(this);
}

WrenCollapsedTab::~WrenCollapsedTab() = default;

QSize WrenCollapsedTab::sizeHint() const
{
    // 36 points of stack plus the trailing hairline; symbol, 6, the 44-point text frame, 16 above
    // and below.
    return {37, 16 + int(SymbolIcon::boxSize(12)) + 6 + 44 + 16};
}

void WrenCollapsedTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), ThemeV2::background().resolved(this));
    if (underMouse())
        p.fillRect(rect(), ThemeV2::ink().at(0.03).resolved(this));
    const QColor tertiary = sidebarTextTertiary().resolved(this);
    const qreal box = SymbolIcon::boxSize(12);
    // The stack is centred in the tab's height, as the row centres its children.
    const qreal stackHeight = box + 6 + 44;
    const qreal top = 16;
    SymbolIcon::paint(p, QRectF((36 - box) / 2, top, box, box), u"clock.arrow.circlepath",
                      tertiary);
    p.save();
    // The origin moves to the middle of the text frame: 18 is half of the 36-point stack, and 22
    // is half of the frame's 44. Turning by -90 degrees around that point makes the word read from
    // bottom to top.
    p.translate(18, top + box + 6 + 22);
    p.rotate(-90);
    p.setFont(ThemeV2::font(9, QFont::Medium));
    p.setPen(tertiary);
    // The square from -22 to 22 around the origin covers the same area after the turn, so the text
    // stays centred in its frame.
    p.drawText(QRectF(-22, -22, 44, 44), Qt::AlignCenter | Qt::TextSingleLine, WrenText::history());
    // The hairline and the focus ring below are given in the tab's own coordinates, so the shift
    // and the turn must be undone first.
    p.restore();
    const qreal hair = ThemeV2::hairlineWidth(this);
    p.fillRect(QRectF(width() - hair, 0, hair, height()), sidebarBorderSubtle().resolved(this));
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, QRectF(0, top - 4, 36, stackHeight + 8), 6, this);
}

WrenDragHandle::WrenDragHandle(WrenScreenModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(u"sidebarDragHandle"_s);
    setFixedWidth(12);
    setCursor(Qt::SizeHorCursor);
    ThemeV2::followAppearance(this);
    // The line looks different during a drag, and the model's isDragging changes only together
    // with this signal. The overload is named because QWidget::update has several.
    connect(&model, &WrenScreenModel::sidebarChanged, this, qOverload<>(&QWidget::update));
}

// The override cursor belongs to the whole application, so a handle destroyed in the middle of a
// drag must take its own off again. Qt removes the event filter by itself when the object goes.
WrenDragHandle::~WrenDragHandle()
{
    if (m_tracking)
        QGuiApplication::restoreOverrideCursor();
}

void WrenDragHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool dragging = m_model.sidebar().isDragging;
    const qreal lineWidth = dragging ? 3 : ThemeV2::hairlineWidth(this);
    const QColor color =
        (dragging ? ThemeV2::ink().at(0.18) : sidebarBorderSubtle()).resolved(this);
    // The line is centred in the 12-point handle, which stays wider than the line so that it is
    // easy to grab. During a drag the line is 3 wide and runs from 4.5 to 7.5.
    p.fillRect(QRectF((width() - lineWidth) / 2, 0, lineWidth, height()), color);
}

void WrenDragHandle::mousePressEvent(QMouseEvent* event)
{
    // A second press during tracking must not get further: it would push another override cursor,
    // while finish() takes off just one.
    if (event->button() != Qt::LeftButton || m_tracking) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_tracking = true;
    m_moved = false;
    // Global coordinates are used because the handle may itself move as the sidebar changes width,
    // which would distort distances measured inside it.
    m_pressGlobal = event->globalPosition();
    // Filtering the application lets the drag go on when mouse events are delivered to other
    // widgets. finish() removes the filter again.
    qApp->installEventFilter(this);
    QGuiApplication::setOverrideCursor(Qt::SizeHorCursor);
    event->accept();
}

bool WrenDragHandle::eventFilter(QObject* watched, QEvent* event)
{
    // Qt delivers a mouse event to the native window object as well as to a widget; looking at
    // widgets alone avoids handling the window's copy too.
    if (!m_tracking || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        // A move without the left button means that the release was not seen here, so the drag is
        // ended now instead of following a pointer that is no longer held.
        if (!move->buttons().testFlag(Qt::LeftButton)) {
            finish();
            return false;
        }
        const QPointF delta = move->globalPosition() - m_pressGlobal;
        // Until the pointer has travelled minimumDistance in any direction, the press does not
        // count as a drag and the model is left alone. After that m_moved stays set, so moving
        // back near the start still resizes.
        if (!m_moved && std::hypot(delta.x(), delta.y()) < minimumDistance)
            return false;
        m_moved = true;
        // Only the horizontal part matters, and it is the whole distance from the press: 30 points
        // to the right of a start at 240 gives 270. An event seen again as it passes to a parent
        // widget therefore yields the same width.
        m_model.dragSidebar(delta.x());
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        finish();
        // The filter returns false here and for moves, so the widgets under the pointer still get
        // their events.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void WrenDragHandle::finish()
{
    // This guard keeps the restore matched to the one cursor set on press, even if finish() is
    // reached twice.
    if (!m_tracking)
        return;
    m_tracking = false;
    qApp->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
    // A press without real movement never called dragSidebar(), so the model has no drag to end
    // and the width is not snapped.
    if (m_moved)
        m_model.endSidebarDrag();
    m_moved = false;
}

WrenHistorySidebar::WrenHistorySidebar(WrenScreenModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(u"historySidebar"_s);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 24, 14, 12);
    row->setSpacing(8);
    auto* title =
        plainLabel(WrenText::title(), ThemeV2::font(15, QFont::Bold), ThemeV2::text1(), header);
    title->setObjectName(u"sidebarTitleLabel"_s);
    row->addWidget(title);
    row->addStretch(1);
    auto* newChat = new WrenCircleButton(u"square.and.pencil"_s, true, header);
    newChat->setObjectName(u"newChatButton"_s);
    newChat->setAccessibleName(u"New chat"_s);
    auto* collapse = new WrenCircleButton(u"sidebar.left"_s, false, header);
    collapse->setObjectName(u"collapseSidebarButton"_s);
    collapse->setAccessibleName(u"Hide history"_s);
    row->addWidget(newChat);
    row->addWidget(collapse);
    column->addWidget(header);
    connect(newChat, &QAbstractButton::clicked, &model, &WrenScreenModel::startNewChat);
    connect(collapse, &QAbstractButton::clicked, &model, &WrenScreenModel::collapseSidebar);

    auto* rule = new QWidget(this);
    // This widget only reserves a row in the layout. paintEvent() finds it by this name and draws
    // the line at its position, so the two names must stay the same.
    rule->setObjectName(u"sidebarRule"_s);
    rule->setFixedHeight(1);
    column->addWidget(rule);

    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedLayout;
    bodyColumn->addLayout(m_stack);
    m_listModel = new WrenHistoryListModel(model, this);
    m_list = new QListView(body);
    m_list->setObjectName(u"historyListView"_s);
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(new WrenHistoryDelegate(m_list));
    // With equal row heights the view can measure one row instead of each of them, which keeps
    // long histories quick to lay out. The delegate must then give all rows the same size.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows cannot be selected, but the view still keeps a current index that the arrow keys move;
    // eventFilter() relies on it for Return.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Neither the viewport nor the list fills its background, so the one painted by the sidebar
    // shows through.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    // With this policy a right click arrives as customContextMenuRequested, which showMenu()
    // answers.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // 6 points above and below the rows.
    auto* listHolder = new QWidget(body);
    auto* holderColumn = new QVBoxLayout(listHolder);
    holderColumn->setContentsMargins(0, 6, 0, 6);
    holderColumn->addWidget(m_list);
    m_stack->addWidget(listHolder);
    // The stack's page is the holder, not the list inside it, so refresh() must switch to the
    // holder.
    m_listHolder = listHolder;
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const WrenHistoryRow picked = m_listModel->recordAt(index.row());
        // The row for the chat under way carries no conversation, and clicking it changes nothing
        // because that chat is already open.
        if (picked.conversation)
            m_model.selectConversation(*picked.conversation);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &WrenHistorySidebar::showMenu);
    // Key presses go to the list when it has focus, so the sidebar has to filter them there to see
    // Return.
    m_list->installEventFilter(this);

    m_empty = new QWidget(body);
    m_empty->setObjectName(u"historyEmptyState"_s);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    auto* symbol = new QLabel(m_empty);
    symbol->setObjectName(u"historyEmptySymbol"_s);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolIcon::pixmap(u"bubble.left.and.bubble.right", SymbolIcon::boxSize(22),
                                         sidebarTextTertiary().at(0.5).resolved(this),
                                         devicePixelRatioF()));
    emptyColumn->addWidget(symbol);
    auto* emptyLabel =
        plainLabel(WrenText::noChatsYet(), ThemeV2::font(12), sidebarTextTertiary(), m_empty);
    emptyLabel->setObjectName(u"noChatsLabel"_s);
    emptyLabel->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyLabel);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_empty);
    column->addWidget(body, 1);

    connect(&model, &WrenScreenModel::historyChanged, this, &WrenHistorySidebar::refresh);
    // The signal reports later changes only; this call picks the right page for the history as it
    // is now.
    refresh();
}

WrenHistorySidebar::~WrenHistorySidebar() = default;

bool WrenHistorySidebar::eventFilter(QObject* watched, QEvent* event)
{
    // Return opens the row under the keyboard, as a click does.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = m_list->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()) {
            const WrenHistoryRow picked = m_listModel->recordAt(current.row());
            if (picked.conversation)
                m_model.selectConversation(*picked.conversation);
            // Return is consumed on any valid row, even the one without a conversation, so the
            // list does not act on it too. Without a current row the key goes on to the list.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The empty page needs both no stored conversations and no messages, so the list appears as soon
// as a first chat has a message.
void WrenHistorySidebar::refresh()
{
    m_stack->setCurrentWidget(m_model.showsEmptyHistory() ? m_empty : m_listHolder);
}

void WrenHistorySidebar::showMenu(const QPoint& at)
{
    // For a scroll area the signal's position is relative to the viewport, which is what indexAt()
    // expects and why the menu below is placed against the viewport.
    const QModelIndex index = m_list->indexAt(at);
    if (!index.isValid())
        return;
    const WrenHistoryRow row = m_listModel->recordAt(index.row());
    if (!row.conversation)
        return; // the chat under way has no menu
    auto* menu = new QMenu(this);
    menu->setObjectName(u"conversationMenu"_s);
    QAction* remove = menu->addAction(SymbolIcon::icon(u"trash", ThemeV2::red().resolved(this)),
                                      WrenText::deleteAction());
    remove->setObjectName(u"deleteConversationAction"_s);
    // The action captures its own copy, since the list may change or lose rows while the menu is
    // open and the row number would then mean another chat.
    const WrenConversation conversation = *row.conversation;
    connect(remove, &QAction::triggered, this,
            [this, conversation] { m_model.deleteConversation(conversation); });
    // In the window rather than a popup of its own, so assistive tools reach the entry.
    showMenuInWindow(menu, m_list->viewport(), false, at);
}

void WrenHistorySidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::background().resolved(this));
    const QWidget* rule = findChild<QWidget*>(u"sidebarRule"_s);
    if (rule) {
        const qreal hair = ThemeV2::hairlineWidth(this);
        // The line is painted here, not by the rule widget, so that it can be a hairline for the
        // current screen instead of the widget's full height of 1. The rule is a direct child, so
        // its y is already in the sidebar's coordinates.
        p.fillRect(QRectF(0, rule->y(), width(), hair), sidebarBorderSubtle().resolved(this));
    }
}
