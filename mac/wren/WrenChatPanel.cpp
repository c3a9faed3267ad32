/*
 * Lays out the assistant's chat screen and keeps it in step with WrenScreenModel. Text typed in
 * the island's field goes to the model, and the model's signals come back to switch between the
 * welcome page and the list, refresh the send button and activity dot, and scroll. Cards in
 * message rows are real widgets laid over the delegate's painting: syncCards creates one host for
 * each row that needs it, and the host asks the same delegate where its cards belong. The island
 * sits outside any layout, so placeIsland has to run whenever the panel's size or the field's text
 * changes.
 */
#include "wren/WrenChatPanel.h"

#include "chat/AskWrenBox.h"
#include "chat/MacWrenInputBar.h"
#include "chat/MacWrenInvoiceResult.h"
#include "chat/ResultCardAccess.h"
#include "chat/WrenSuggestionCard.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/MacThemeV2.h"
#include "ui/PaintEffects.h"
#include "ui/SymbolIcon.h"
#include "ui/WrenOrbV2.h"
#include "wren/WrenChatList.h"
#include "wren/WrenScreenModel.h"
#include "wren/WrenText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

ThemeColor panelTextSecondary()
{
    return ThemeV2::ink().at(0.65);
}

QColor islandFill(const QWidget* widget)
{
    return ThemeV2::isDark(widget) ? QColor::fromRgbF(0.08f, 0.08f, 0.08f) : QColor(Qt::white);
}

// The index widget of a row with a result card or a card of proposed changes: only the cards'
// own rectangles take the pointer, so the bubble above them stays selectable.
class WrenCardHost final : public QWidget
{
public:
    // The message is read only during construction: the artifact, the id and the suggestion's
    // state are copied out, so the host does not depend on the caller's record afterwards. The
    // model and the delegate are kept by reference and must outlive the host.
    WrenCardHost(WrenScreenModel& model, const ChatMessage& message,
                 const WrenChatDelegate& delegate, QPersistentModelIndex index, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
        , m_artifact(message.artifact)
        , m_delegate(delegate)
        , m_index(std::move(index))
    {
        // WrenChatPanel finds the hosts by this name and casts them without a check, so no other
        // direct child of the viewport may carry it.
        setObjectName(u"resultCardHost"_s);
        setAttribute(Qt::WA_NoSystemBackground);
        if (m_artifact) {
            m_card = new WrenCardButton(this);
            // The model is the connection's context although the lambda uses this. That holds
            // because the button is a child of the host and cannot outlive it.
            QObject::connect(m_card, &QAbstractButton::clicked, &model,
                             [this] { m_model.openArtifact(*m_artifact); });
        }
        if (message.suggestion) {
            const QUuid id = message.id;
            m_state = message.suggestion->state;
            m_suggestion = new WrenSuggestionCard(*message.suggestion, this);
            QObject::connect(m_suggestion, &WrenSuggestionCard::confirmRequested, &model,
                             [this, id] { m_model.pipeline().confirmSuggestion(id); });
            QObject::connect(m_suggestion, &WrenSuggestionCard::leaveRequested, &model,
                             [this, id] { m_model.pipeline().leaveSuggestion(id); });
        }
        refresh();
    }

    // Looks the record up again: the card follows its edits and its deletion.
    void refresh()
    {
        // A host made for a suggestion alone has no artifact card, and the refresh then does
        // nothing.
        if (m_card)
            m_card->setContent(wrenCardContent(m_model, *m_artifact));
    }

    // The proposed changes were made or left: the card says so, in the room the row now has.
    void settle(const WrenSuggestion& suggestion)
    {
        if (!m_suggestion)
            return;
        // The new state is noted before placing, so that shows() answers true for it from now on
        // and syncCards does not settle the same change again.
        m_state = suggestion.state;
        m_suggestion->setSuggestion(suggestion);
        place();
    }

    // Whether the card still shows the changes as they were: made, left or open.
    bool shows(const WrenSuggestion& suggestion) const
    {
        // Without a suggestion card there is nothing that could be out of date, so the answer is
        // true and the caller leaves the host alone.
        return !m_suggestion || m_state == suggestion.state;
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Takes the card rectangles from the delegate, which measures them from the row's top left
    // corner. They serve as host coordinates unchanged because the view gives an index widget the
    // rectangle of its row.
    void place()
    {
        // The persistent index turns invalid once its row is gone, and there is then no row left
        // to measure.
        if (!m_index.isValid())
            return;
        // The host's parent is the viewport and the viewport's parent is the view. The viewport's
        // width is the one the panel also measures with, so both get the same geometry; the host's
        // own width is only the fallback.
        const auto* view = qobject_cast<QAbstractItemView*>(parentWidget()->parentWidget());
        const int rowWidth = view ? view->viewport()->width() : width();
        const WrenChatDelegate::Geometry g = m_delegate.geometry(m_index, rowWidth);
        QRegion mask;
        if (m_card) {
            const QRect card = g.card.toAlignedRect();
            m_card->setGeometry(card);
            mask += card;
        }
        if (m_suggestion) {
            const QRect card = g.suggestion.toAlignedRect();
            m_suggestion->setGeometry(card);
            mask += card;
        }
        // The mask clips painting as well as the pointer, so whatever a card draws outside its
        // rectangle is cut off.
        setMask(mask);
    }

    WrenScreenModel& m_model;
    std::optional<WrenMessageArtifact> m_artifact;
    const WrenChatDelegate& m_delegate;
    // Persistent, so it keeps pointing at the same message when rows are inserted or removed above
    // it.
    QPersistentModelIndex m_index;
    WrenCardButton* m_card = nullptr;
    WrenSuggestionCard* m_suggestion = nullptr;
    // The suggestion state last shown, which shows() compares with the record's current one.
    WrenSuggestion::State m_state = WrenSuggestion::State::open;
};

// The island's rounded plate, with a gradient rim from 12 % ink at the top leading corner to
// 4 % at the bottom trailing one.
class WrenIsland final : public QWidget
{
public:
    explicit WrenIsland(QWidget* parent)
        : QWidget(parent)
    {
        ThemeV2::followAppearance(this);
    }

    // The message field's focus ring is the island's edge: the field itself has no frame,
    // and a caret alone is too easy to miss.
    void setField(ChatInputEdit* field)
    {
        m_field = field;
        ThemeV2::setFocusRingHost(field, this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-point inset keeps the one-point rim inside the widget: at a width of 640 the
        // line runs along 0.5 and 639.5 and covers 0 to 640, where an outline on the bare edge
        // would lose its outer half.
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient rim(plate.topLeft(), plate.bottomRight());
        rim.setColorAt(0, ThemeV2::ink().at(0.12).resolved(this));
        rim.setColorAt(1, ThemeV2::ink().at(0.04).resolved(this));
        p.setPen(QPen(QBrush(rim), 1));
        p.setBrush(islandFill(this));
        p.drawRoundedRect(plate, 24, 24);
        if (m_field)
            ThemeV2::paintFocusRing(p, QRectF(rect()), 24, m_field);
    }

private:
    // Guarded, since paintEvent reads it and the field can be destroyed before the island or not
    // be set yet.
    QPointer<ChatInputEdit> m_field;
};

} // namespace

WrenActivityIndicator::WrenActivityIndicator(QWidget* parent)
    : QWidget(parent)
    , m_pulse(new QVariantAnimation(this))
{
    setObjectName(u"activityIndicator"_s);
    setFixedSize(28, 28);
    // One run takes the dot from its resting size to 1.3 times that in 600 ms. The finished
    // handler below turns the direction round, so a full beat lasts about 1.2 seconds.
    m_pulse->setStartValue(1.0);
    m_pulse->setEndValue(1.3);
    m_pulse->setDuration(600);
    m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toReal();
        update();
    });
    // Forever, there and back.
    connect(m_pulse, &QVariantAnimation::finished, this, [this] {
        // Once the wait is over the pulse must not start again.
        if (!m_thinking)
            return;
        // The start and end values stay as they are; a backward run starts at 1.3 and ends at 1.0,
        // so the turn shows no jump.
        m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward
                                  ? QAbstractAnimation::Backward
                                  : QAbstractAnimation::Forward);
        m_pulse->start();
    });
    ThemeV2::followAppearance(this);
}

WrenActivityIndicator::~WrenActivityIndicator() = default;

void WrenActivityIndicator::setThinking(bool thinking)
{
    // refreshState passes the current value on each text change too. Without this check, typing
    // during a wait would restart the pulse at every key.
    if (m_thinking == thinking)
        return;
    m_thinking = thinking;
    m_pulse->stop();
    if (thinking && ThemeV2::animationsEnabled()) {
        m_pulse->setDirection(QAbstractAnimation::Forward);
        m_pulse->start();
    } else {
        // Reached when the wait ends, or when it starts with animations off: the dot then rests at
        // 1.3 for the whole wait instead of pulsing.
        m_scale = thinking ? 1.3 : 1.0;
    }
    update();
}

void WrenActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal blur = m_thinking ? 6 : 3;
    QRadialGradient glow(centre, 14);
    const QColor accent = ThemeV2::accent().at(m_thinking ? 0.3 : 0.15).resolved(this);
    // The glow keeps its full colour up to this fraction of the radius and fades out from there.
    // With a blur of 6 that is 1 - 6 / 14 * 1.2, about 0.49 or 6.8 points; with 3 it is about 0.74
    // or 10.4 points. The lower bound of 0 keeps the stop valid should the blur be raised above
    // 11.6.
    glow.setColorAt(std::max<qreal>(0, 1 - blur / 14 * 1.2), accent);
    glow.setColorAt(1, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, 14, 14);
    p.setBrush(ThemeV2::accent().resolved(this));
    // The radius runs from 5 to 6.5 points, well within the glow's 14.
    const qreal r = 5 * m_scale;
    p.drawEllipse(centre, r, r);
}

WrenChatPanel::WrenChatPanel(WrenScreenModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(u"chatPanel"_s);
    ThemeV2::followAppearance(this);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_welcome = buildWelcome();
    m_stack->addWidget(m_welcome);

    // Created before the panel connects to the screen model. Qt calls slots in the order they were
    // connected, so whatever this model connects in its constructor runs ahead of messagesChanged,
    // whose syncCards reads these rows.
    m_listModel = new WrenChatListModel(model, this);
    m_delegate = new WrenChatDelegate(model, this);
    m_list = new QListView(this);
    m_list->setObjectName(u"messageListView"_s);
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // scrollToBottom animates the bar's value, which moves smoothly only if the bar counts pixels
    // and not rows.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(20);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bar leaves its range and value working, and scrollToBottom relies on both.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // No gesture opens an editor by itself; the pressed handler below calls edit() explicitly,
    // which ignores these triggers.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setResizeMode(QListView::Adjust);
    // One layout pass, so "scroll to the end" lands on the real end of a long conversation.
    m_list->setLayoutMode(QListView::SinglePass);
    m_list->setFocusPolicy(Qt::NoFocus);
    // Left unfilled so that the background drawn by the panel's paintEvent shows between the
    // bubbles.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_stack->addWidget(m_list);
    ResultCardAccess::listCards(this, m_list);
    // The pressed signal carries an index but no position. The filter installed last runs first,
    // so eventFilter has stored the point in m_pressAt before the view handles the press and emits
    // the signal.
    m_list->viewport()->installEventFilter(this);
    // A press on a bubble's text opens a read-only copy of it for selecting and copying.
    connect(m_list, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        if (WrenChatRow::Kind(index.data(WrenChatListModel::KindRole).toInt())
            != WrenChatRow::Kind::message)
            return;
        // The delegate's geometry is relative to the row and m_pressAt to the viewport, hence the
        // shift: text starting at 10 in a row whose top is at 200 lies at 210.
        const QRect rowRect = m_list->visualRect(index);
        const QRectF text = m_delegate->geometry(index, m_list->viewport()->width())
                                .text.translated(rowRect.topLeft());
        if (text.contains(m_pressAt) && !m_list->isPersistentEditorOpen(index)) {
            m_list->setCurrentIndex(index);
            m_list->edit(index);
        }
    });

    m_island = buildIsland();
    // The island is a plain sibling of the stack's pages and has to lie above them.
    m_island->raise();

    connect(&model, &WrenScreenModel::messagesChanged, this, &WrenChatPanel::messagesChanged);
    connect(&model, &WrenScreenModel::thinkingChanged, this, [this] {
        refreshState();
        // Only a real change scrolls; a repeated signal with the same value leaves the reader's
        // position alone.
        if (m_model.isThinking() != m_wasThinking) {
            m_wasThinking = m_model.isThinking();
            scrollToBottom();
        }
    });
    connect(&model, &WrenScreenModel::orbModeChanged, this,
            [this](MacWrenRequestPipeline::OrbMode mode) {
                // The mode is carried over by its number, here and in buildWelcome, so both enums
                // must give the same modes the same values.
                m_welcomeOrb->setMode(WrenOrbV2::OrbMode(int(mode)));
            });
    // Text travels both ways: the field reports each edit through setMessageText, and the model's
    // changes arrive here. One side has to ignore text it already holds, or the echo would not
    // end.
    connect(&model, &WrenScreenModel::messageTextChanged, this, [this](const QString& text) {
        m_input->setText(text);
        refreshState();
    });
    connect(&model, &WrenScreenModel::focusInputRequested, this,
            [this] { m_input->setFocus(Qt::OtherFocusReason); });
    const auto refreshCards = [this] {
        for (QWidget* host : m_list->viewport()->findChildren<QWidget*>(u"resultCardHost"_s,
                                                                        Qt::FindDirectChildrenOnly))
            static_cast<WrenCardHost*>(host)->refresh();
    };
    const MacWrenRequestPipeline::Environment& env = model.environment();
    connect(&env.invoiceStore, &InvoiceStore::invoicesChanged, this, refreshCards);
    connect(&env.taskStore, &TaskStore::tasksChanged, this, refreshCards);
    connect(&env.documentStore, &DocumentStore::documentsChanged, this, refreshCards);

    // Starting from the model's present state means that opening the panel on an existing
    // conversation does not count as a change and does not scroll.
    m_shownCount = model.messages().size();
    m_wasThinking = model.isThinking();
    m_stack->setCurrentWidget(model.messages().isEmpty() ? m_welcome : m_list);
    syncCards();
    refreshState();
}

WrenChatPanel::~WrenChatPanel() = default;

bool WrenChatPanel::showsWelcome() const
{
    return m_stack->currentWidget() == m_welcome;
}

QWidget* WrenChatPanel::buildWelcome()
{
    auto* welcome = new QWidget(this);
    welcome->setObjectName(u"welcomeView"_s);
    auto* column = new QVBoxLayout(welcome);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // With a stretch of 1 above and 2 below, the group sits a little above the middle: of 300
    // spare points, 100 go above it and 200 below.
    column->addStretch(1);
    auto* group = new QWidget(welcome);
    auto* groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(28);
    // The orb's soft halo is part of the orb group's own painting.
    auto* orbGroup = new QWidget(group);
    // paintEvent looks the group up by this name to centre the halo on it. If the name stops
    // matching, the halo is not drawn.
    orbGroup->setObjectName(u"welcomeOrbGroup"_s);
    orbGroup->setFixedHeight(170);
    auto* orbRow = new QHBoxLayout(orbGroup);
    orbRow->setContentsMargins(0, 0, 0, 0);
    m_welcomeOrb =
        new WrenOrbV2(110, WrenOrbV2::OrbMode(int(m_model.pipeline().orbMode())), orbGroup);
    m_welcomeOrb->setObjectName(u"welcomeOrb"_s);
    orbRow->addWidget(m_welcomeOrb, 0, Qt::AlignCenter);
    groupColumn->addWidget(orbGroup);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    auto* title = new QLabel(WrenText::welcomeTitle(), group);
    title->setObjectName(u"welcomeTitleLabel"_s);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ThemeV2::font(30, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    ThemeV2::bindForeground(title, ThemeV2::text1());
    auto* subtitle = new QLabel(WrenText::welcomeSubtitle(), group);
    subtitle->setObjectName(u"welcomeSubtitleLabel"_s);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setFont(ThemeV2::font(14));
    subtitle->setAlignment(Qt::AlignCenter);
    ThemeV2::bindForeground(subtitle, panelTextSecondary());
    texts->addWidget(title);
    texts->addWidget(subtitle);
    groupColumn->addLayout(texts);
    column->addWidget(group);
    column->addStretch(2);
    return welcome;
}

QWidget* WrenChatPanel::buildIsland()
{
    auto* island = new WrenIsland(this);
    island->setObjectName(u"inputIsland"_s);
    auto* row = new QHBoxLayout(island);
    row->setSpacing(14);
    m_indicator = new WrenActivityIndicator(island);
    m_input = new ChatInputEdit(island);
    m_input->setObjectName(u"messageTextEdit"_s);
    m_input->setPlaceholderText(WrenText::inputPlaceholder());
    m_input->setAccessibleName(WrenText::inputPlaceholder());
    m_input->setFont(ThemeV2::font(14));
    m_input->setPlaceholderColor(ThemeV2::text3());
    island->setField(m_input);
    m_send = new MacWrenSendButton(island);
    // 22 and 14 points around the row, less the room the send button keeps for its glow.
    const int glow = (m_send->sizeHint().width() - int(MacWrenSendButton::symbolSize)) / 2;
    // If the button's hint were 44 wide and its symbol 28, glow would be 8 and the margins 22, 6,
    // 14 and 6. The left side keeps the full 22 because the indicator reserves no such room. A
    // glow above 14 would turn the vertical margins negative.
    row->setContentsMargins(22, 14 - glow, 22 - glow, 14 - glow);
    row->addWidget(m_indicator, 0, Qt::AlignVCenter);
    row->addWidget(m_input, 1, Qt::AlignVCenter);
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    auto* shadow = new LiftShadowEffect(island);
    shadow->setShadow(ThemeV2::accent().at(0.28).resolved(this), 22, QPointF(0, 10));
    shadow->setSecondShadow(ThemeV2::accent().at(0.12).resolved(this), 10, QPointF(0, 4));
    island->setGraphicsEffect(shadow);
    connect(m_input, &QPlainTextEdit::textChanged, this,
            [this] { m_model.setMessageText(m_input->toPlainText()); });
    // The field and the button end in the same send(), so a condition on sending belongs in the
    // model and not here.
    connect(m_input, &ChatInputEdit::submitted, &m_model, [this] { m_model.send(); });
    connect(m_send, &QAbstractButton::clicked, &m_model, &WrenScreenModel::send);
    // The island grows with the field, from one line to five.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] { placeIsland(); });
    return island;
}

void WrenChatPanel::placeIsland()
{
    // Keeps 32 points free on either side. A panel 1000 wide gets an island of 640 at x 180, one
    // 500 wide gets 436 at x 32, and below 64 the width stops at 0.
    const int available = width() - 2 * 32;
    const int w = std::max(0, std::min(640, available));
    // The field may just have changed its height. Activating the layout first makes the size hint
    // reflect that, where it could otherwise still be the old one.
    m_island->layout()->activate();
    const int h = m_island->layout()->sizeHint().height();
    // The bottom edge stays 28 points above the panel's, so a taller field makes the island grow
    // upwards.
    m_island->setGeometry((width() - w) / 2, height() - 28 - h, w, h);
}

void WrenChatPanel::refreshState()
{
    m_send->setHasText(m_model.hasText());
    m_send->setEnabled(m_model.canSend());
    m_indicator->setThinking(m_model.isThinking());
}

void WrenChatPanel::messagesChanged()
{
    const qsizetype count = m_model.messages().size();
    // Has to be read before the stack switches, since showsWelcome only knows the page that is
    // current.
    const bool wasWelcome = showsWelcome();
    m_stack->setCurrentWidget(count == 0 ? m_welcome : m_list);
    syncCards();
    // A list that appears with its messages in place shows from the top; later changes of
    // the count bring the newest message up.
    if (count != m_shownCount && !(wasWelcome && count > 0 && m_model.selectedConversation()))
        scrollToBottom();
    // Going from the welcome page to a stored conversation of 12 messages does not scroll, while
    // the first message of a new chat does. A change that leaves the count as it was never
    // scrolls.
    m_shownCount = count;
}

// Gives each row with a card its host and updates hosts whose suggestion has changed state. It can
// be repeated freely, because a row that has its host keeps it.
void WrenChatPanel::syncCards()
{
    const int rows = m_listModel->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_listModel->index(row, 0);
        const bool suggests = index.data(WrenChatListModel::HasSuggestionRole).toBool();
        if (!index.data(WrenChatListModel::HasCardRole).toBool() && !suggests)
            continue;
        const WrenChatRow& record = m_listModel->recordAt(row);
        if (auto* host = static_cast<WrenCardHost*>(m_list->indexWidget(index))) {
            if (suggests && !host->shows(*record.message.suggestion)) {
                // The layout comes first so that the host already has the row's new size when
                // settle places the card in it.
                m_list->doItemsLayout();
                host->settle(*record.message.suggestion);
            }
            continue;
        }
        auto* host = new WrenCardHost(m_model, record.message, *m_delegate,
                                      QPersistentModelIndex(index), m_list->viewport());
        // The view takes ownership of the host here. The cards are placed by the resize event that
        // follows when the host is fitted to its row, not by the constructor.
        m_list->setIndexWidget(index, host);
    }
}

void WrenChatPanel::scrollToBottom()
{
    if (showsWelcome())
        return;
    // Lays out newly added rows at once, since the bar's maximum would otherwise still describe
    // the list without them.
    m_list->doItemsLayout();
    QScrollBar* bar = m_list->verticalScrollBar();
    if (!ThemeV2::animationsEnabled()) {
        bar->setValue(bar->maximum());
        return;
    }
    // Two animations must not drive the same bar. Stopping one midway does not emit finished, so
    // the old run does not jump to the end.
    if (m_scroll)
        m_scroll->stop();
    auto* scroll = new QVariantAnimation(this);
    m_scroll = scroll;
    scroll->setStartValue(bar->value());
    scroll->setEndValue(bar->maximum());
    scroll->setDuration(250);
    scroll->setEasingCurve(QEasingCurve::InOutQuad);
    connect(scroll, &QVariantAnimation::valueChanged, bar,
            [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    // The end value was fixed when the run began. If the list has grown during those 250 ms, this
    // last step still reaches the real end.
    connect(scroll, &QVariantAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
}

bool WrenChatPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only takes note of the point; the press goes on to the view, which still has to emit pressed
    // for it.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        m_pressAt = static_cast<QMouseEvent*>(event)->position();
    return QWidget::eventFilter(watched, event);
}

void WrenChatPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Measures are kept per width: only a new width makes the old ones useless.
    if (event->oldSize().width() != event->size().width())
        m_delegate->clearCache();
    // Needed for a change of height as well, because the island hangs from the bottom edge.
    placeIsland();
}

void WrenChatPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::background().resolved(this));
    if (showsWelcome()) {
        // The halo behind the welcome orb: 240 points of accent at 5 %, blurred 60.
        const QWidget* group = m_welcome->findChild<QWidget*>(u"welcomeOrbGroup"_s);
        if (group) {
            // The layout decides where the group lies, so its centre is mapped into the panel's
            // coordinates at each paint.
            const QPointF centre = QRectF(group->mapTo(this, QPoint(0, 0)), group->size()).center();
            QRadialGradient halo(centre, 120 + 60);
            const QColor accent = ThemeV2::accent().at(0.05).resolved(this);
            halo.setColorAt(0, accent);
            // Full strength up to 0.55 of the radius of 180, which is 99 points, and from there a
            // fade to nothing at the rim.
            halo.setColorAt(0.55, accent);
            halo.setColorAt(1, Qt::transparent);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(halo);
            p.drawEllipse(centre, 180, 180);
        }
    }
}
