#include "WrenChatPanel.h"

#include "DocumentStore.h"
#include "InvoiceStore.h"
#include "MacThemeV2.h"
#include "MacWrenInvoiceResult.h"
#include "PaintEffects.h"
#include "SettingsStore.h"
#include "SymbolIcon.h"
#include "TaskStore.h"
#include "WrenChatList.h"
#include "WrenOrbV2.h"
#include "WrenScreenModel.h"
#include "WrenText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

ThemeColor panelTextSecondary()
{
    return ThemeV2::ink().at(0.65);
}
ThemeColor panelTextTertiary()
{
    return ThemeV2::ink().at(0.4);
}

QColor islandFill(const QWidget* widget)
{
    return ThemeV2::isDark(widget) ? QColor::fromRgbF(0.08f, 0.08f, 0.08f) : QColor(Qt::white);
}

// The index widget of a row with a result card: only the card's own rectangle takes the
// pointer, so the bubble above it stays selectable.
class WrenCardHost final : public QWidget
{
public:
    WrenCardHost(WrenScreenModel& model, const WrenMessageArtifact& artifact,
                 const WrenChatDelegate& delegate, QPersistentModelIndex index, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
        , m_artifact(artifact)
        , m_delegate(delegate)
        , m_index(std::move(index))
    {
        setObjectName(u"resultCardHost"_s);
        setAttribute(Qt::WA_NoSystemBackground);
        m_card = new WrenCardButton(this);
        QObject::connect(m_card, &QAbstractButton::clicked, &model,
                         [this] { m_model.openArtifact(m_artifact); });
        refresh();
    }

    // Looks the record up again: the card follows its edits and its deletion.
    void refresh() { m_card->setContent(wrenCardContent(m_model, m_artifact)); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (!m_index.isValid())
            return;
        const auto* view = qobject_cast<QAbstractItemView*>(parentWidget()->parentWidget());
        const int rowWidth = view ? view->viewport()->width() : width();
        const QRect card = m_delegate.geometry(m_index, rowWidth).card.toAlignedRect();
        m_card->setGeometry(card);
        setMask(QRegion(card));
    }

private:
    WrenScreenModel& m_model;
    WrenMessageArtifact m_artifact;
    const WrenChatDelegate& m_delegate;
    QPersistentModelIndex m_index;
    WrenCardButton* m_card = nullptr;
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

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient rim(plate.topLeft(), plate.bottomRight());
        rim.setColorAt(0, ThemeV2::ink().at(0.12).resolved(this));
        rim.setColorAt(1, ThemeV2::ink().at(0.04).resolved(this));
        p.setPen(QPen(QBrush(rim), 1));
        p.setBrush(islandFill(this));
        p.drawRoundedRect(plate, 24, 24);
    }
};

} // namespace

WrenCardButton::WrenCardButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_content(std::make_unique<ResultCardContent>())
{
    setObjectName(u"resultCardButton"_s);
    setCursor(Qt::PointingHandCursor);
}

WrenCardButton::~WrenCardButton() = default;

const ResultCardContent& WrenCardButton::content() const
{
    return *m_content;
}

void WrenCardButton::setContent(const ResultCardContent& content)
{
    *m_content = content;
    setEnabled(content.found);
    setAccessibleName(content.accessibleName);
    // The list draws the card; a change of its record repaints it there.
    if (parentWidget())
        parentWidget()->parentWidget()->update();
}

void WrenCardButton::paintEvent(QPaintEvent*)
{
    if (!ThemeV2::showsFocusRing(this))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ThemeV2::paintFocusRing(p, rect(), MacWrenResultCards::radius, this);
}

WrenInputEdit::WrenInputEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(u"messageTextEdit"_s);
    setPlaceholderText(WrenText::inputPlaceholder());
    setFont(ThemeV2::font(14));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ThemeV2::bindForeground(this, ThemeV2::text1());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    connect(this, &QPlainTextEdit::textChanged, this, &WrenInputEdit::fitHeight);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &WrenInputEdit::fitHeight);
    fitHeight();
}

WrenInputEdit::~WrenInputEdit() = default;

int WrenInputEdit::visibleLines() const
{
    const QFontMetricsF metrics(font());
    return std::clamp(int(std::lround(height() / metrics.lineSpacing())), 1, maxLines);
}

void WrenInputEdit::fitHeight()
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() ? std::max(1, block.layout()->lineCount()) : 1;
    lines = std::clamp(lines, 1, maxLines);
    const QFontMetricsF metrics(font());
    const int height = int(std::ceil(lines * metrics.lineSpacing())) + 2;
    if (this->height() != height)
        setFixedHeight(height);
}

void WrenInputEdit::keyPressEvent(QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Return while an input method composes belongs to the composition.
    if (returnKey && m_composing) {
        event->accept();
        return;
    }
    if (returnKey) {
        if (modifiers == Qt::NoModifier) {
            event->accept();
            Q_EMIT submitted();
            return;
        }
        // Any modifier breaks the line instead.
        insertPlainText(u"\n"_s);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void WrenInputEdit::inputMethodEvent(QInputMethodEvent* event)
{
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void WrenInputEdit::focusOutEvent(QFocusEvent* event)
{
    m_composing = false;
    QPlainTextEdit::focusOutEvent(event);
}

WrenSendButton::WrenSendButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(u"sendButton"_s);
    setAccessibleName(u"Send"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(30, 30);
    ThemeV2::followAppearance(this);
}

WrenSendButton::~WrenSendButton() = default;

void WrenSendButton::setHasText(bool hasText)
{
    if (m_hasText == hasText)
        return;
    m_hasText = hasText;
    update();
}

QString WrenSendButton::symbol() const
{
    return m_hasText ? u"arrow.up.circle.fill"_s : u"arrow.up.circle"_s;
}

void WrenSendButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = 22;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    if (m_hasText) {
        const QColor glow = ThemeV2::accent().at(0.4).resolved(this);
        // The glow fades out inside the button's own square.
        const qreal reach = width() / 2.0;
        QRadialGradient halo(box.center(), reach);
        halo.setColorAt(side / 2 / reach * 0.8, glow);
        halo.setColorAt(1.0, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(box.center(), reach, reach);
    }
    const QColor color = (m_hasText ? ThemeV2::accent() : panelTextTertiary()).resolved(this);
    if (!isEnabled())
        p.setOpacity(m_hasText ? 0.55 : 1.0);
    SymbolIcon::paint(p, box, symbol(), color);
    p.setOpacity(1);
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, rect(), 15, this);
}

WrenActivityIndicator::WrenActivityIndicator(QWidget* parent)
    : QWidget(parent)
    , m_pulse(new QVariantAnimation(this))
{
    setObjectName(u"activityIndicator"_s);
    setFixedSize(28, 28);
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
        if (!m_thinking)
            return;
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
    if (m_thinking == thinking)
        return;
    m_thinking = thinking;
    m_pulse->stop();
    if (thinking && ThemeV2::animationsEnabled()) {
        m_pulse->setDirection(QAbstractAnimation::Forward);
        m_pulse->start();
    } else {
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
    glow.setColorAt(std::max<qreal>(0, 1 - blur / 14 * 1.2), accent);
    glow.setColorAt(1, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, 14, 14);
    p.setBrush(ThemeV2::accent().resolved(this));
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

    m_listModel = new WrenChatListModel(model, this);
    m_delegate = new WrenChatDelegate(model, this);
    m_list = new QListView(this);
    m_list->setObjectName(u"messageListView"_s);
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(20);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_stack->addWidget(m_list);
    m_list->viewport()->installEventFilter(this);
    // A press on a bubble's text opens a read-only copy of it for selecting and copying.
    connect(m_list, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        if (WrenChatRow::Kind(index.data(WrenChatListModel::KindRole).toInt())
            != WrenChatRow::Kind::message)
            return;
        const QRect rowRect = m_list->visualRect(index);
        const QRectF text = m_delegate->geometry(index, m_list->viewport()->width())
                                .text.translated(rowRect.topLeft());
        if (text.contains(m_pressAt) && !m_list->isPersistentEditorOpen(index)) {
            m_list->setCurrentIndex(index);
            m_list->edit(index);
        }
    });

    m_island = buildIsland();
    m_island->raise();

    connect(&model, &WrenScreenModel::messagesChanged, this, &WrenChatPanel::messagesChanged);
    connect(&model, &WrenScreenModel::thinkingChanged, this, [this] {
        refreshState();
        if (m_model.isThinking() != m_wasThinking) {
            m_wasThinking = m_model.isThinking();
            scrollToBottom();
        }
    });
    connect(&model, &WrenScreenModel::orbModeChanged, this,
            [this](MacWrenRequestPipeline::OrbMode mode) {
                m_welcomeOrb->setMode(WrenOrbV2::OrbMode(int(mode)));
            });
    connect(&model, &WrenScreenModel::messageTextChanged, this, [this](const QString& text) {
        if (m_input->toPlainText() != text)
            m_input->setPlainText(text);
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
    column->addStretch(1);
    auto* group = new QWidget(welcome);
    auto* groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(28);
    // The orb's soft halo is part of the orb group's own painting.
    auto* orbGroup = new QWidget(group);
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
    row->setContentsMargins(22, 14, 22, 14);
    row->setSpacing(14);
    m_indicator = new WrenActivityIndicator(island);
    m_input = new WrenInputEdit(island);
    m_send = new WrenSendButton(island);
    row->addWidget(m_indicator, 0, Qt::AlignVCenter);
    row->addWidget(m_input, 1, Qt::AlignVCenter);
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    auto* shadow = new LiftShadowEffect(island);
    shadow->setShadow(ThemeV2::accent().at(0.28).resolved(this), 22, QPointF(0, 10));
    island->setGraphicsEffect(shadow);
    connect(m_input, &QPlainTextEdit::textChanged, this,
            [this] { m_model.setMessageText(m_input->toPlainText()); });
    connect(m_input, &WrenInputEdit::submitted, &m_model, &WrenScreenModel::send);
    connect(m_send, &QAbstractButton::clicked, &m_model, &WrenScreenModel::send);
    connect(m_input->document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { placeIsland(); });
    return island;
}

void WrenChatPanel::placeIsland()
{
    const int available = width() - 2 * 32;
    const int w = std::max(0, std::min(640, available));
    m_island->layout()->activate();
    const int h = m_island->layout()->sizeHint().height();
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
    const bool wasWelcome = showsWelcome();
    m_stack->setCurrentWidget(count == 0 ? m_welcome : m_list);
    syncCards();
    // A list that appears with its messages in place shows from the top; later changes of
    // the count bring the newest message up.
    if (count != m_shownCount && !(wasWelcome && count > 0 && m_model.selectedConversation()))
        scrollToBottom();
    m_shownCount = count;
}

void WrenChatPanel::syncCards()
{
    const int rows = m_listModel->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_listModel->index(row, 0);
        if (!index.data(WrenChatListModel::HasCardRole).toBool() || m_list->indexWidget(index))
            continue;
        const WrenChatRow& record = m_listModel->recordAt(row);
        auto* host = new WrenCardHost(m_model, *record.message.artifact, *m_delegate,
                                      QPersistentModelIndex(index), m_list->viewport());
        m_list->setIndexWidget(index, host);
    }
}

void WrenChatPanel::scrollToBottom()
{
    if (showsWelcome())
        return;
    m_list->doItemsLayout();
    QScrollBar* bar = m_list->verticalScrollBar();
    if (!ThemeV2::animationsEnabled()) {
        bar->setValue(bar->maximum());
        return;
    }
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
    connect(scroll, &QVariantAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
}

bool WrenChatPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        m_pressAt = static_cast<QMouseEvent*>(event)->position();
    return QWidget::eventFilter(watched, event);
}

void WrenChatPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_delegate->clearCache();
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
            const QPointF centre = QRectF(group->mapTo(this, QPoint(0, 0)), group->size()).center();
            QRadialGradient halo(centre, 120 + 60);
            const QColor accent = ThemeV2::accent().at(0.05).resolved(this);
            halo.setColorAt(0, accent);
            halo.setColorAt(0.55, accent);
            halo.setColorAt(1, Qt::transparent);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(halo);
            p.drawEllipse(centre, 180, 180);
        }
    }
}
