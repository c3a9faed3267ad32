/*
 * Lays out the home screen as a top bar, two columns of cards around a centre column, and an ask
 * box, then keeps them in step with the model. The constructor builds the lasting widgets once;
 * each changed() signal runs rebuild(), which replaces the card rows and headline figures from
 * model.figures(). Clicks leave as signals or router calls, and only a task's done circle writes
 * back through the model. Chat mode is separate: applyChatMode() swaps what is visible at once,
 * and applyChatProgress() moves and fades the rest as a value runs between 0 and 1.
 */
#include "dashboard/DashboardView.h"

#include "dashboard/DashboardModel.h"
#include "dashboard/DashboardText.h"
#include "dashboard/DashboardWidgets.h"
#include "ui/CapsMeta.h"
#include "ui/DashModule.h"
#include "ui/FocusOrder.h"
#include "ui/ListWidgetsV2.h"
#include "ui/MacNavRouter.h"
#include "ui/PaintEffects.h"
#include "ui/PillV2.h"
#include "ui/SectionHeaderV2.h"
#include "ui/SparklineV2.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;
using Dashboard::Tone;

namespace {

// Plain text is forced because QLabel otherwise guesses the format, and a text holding something
// like "<b>" would be drawn as markup rather than as typed.
QLabel* dashLabel(const QString& text, qreal points, QFont::Weight weight, const ThemeColor& colour,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, colour);
    return label;
}

// Added to a laid-out view: shown at once, so the layout counts it straight away.
void addShown(QBoxLayout* layout, QWidget* widget)
{
    layout->addWidget(widget);
    widget->show();
}

// Empties a layout from index keep onwards and leaves the items before it. The callers pass 1,
// which spares the card header or the health button at index 0. Each take shifts the later items
// down, so the same index is taken until the count reaches keep.
void clearLayout(QLayout* layout, int keep)
{
    while (layout->count() > keep) {
        QLayoutItem* item = layout->takeAt(keep);
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop because a rebuild can start inside a click handler
            // of the very row being removed, as when a task is ticked. Hiding it at once keeps the
            // old row from showing beside its replacement until then.
            w->hide();
            w->deleteLater();
        }
        // A layout item taken out belongs to the caller. Spacers, such as the gap above the
        // sparkline, have no widget, and this is all there is to delete for them.
        delete item;
    }
}

// A thin hairline across the top bar.
class BarRule final : public QWidget
{
public:
    explicit BarRule(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The widget is one unit high but only its upper half is filled, which makes the line half
        // a unit thick. The colour is resolved at each paint, so a repaint picks up the current
        // appearance.
        p.fillRect(QRectF(0, 0, width(), 0.5), ThemeV2::line().resolved(this));
    }
};

// The ask box's rounded frame.
class AskFrame final : public QWidget
{
public:
    explicit AskFrame(QWidget* parent)
        : QWidget(parent)
    {
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        // The inset of 0.25 is half the 0.5 pen width. A stroke is centred on its path, so without
        // the inset its outer half would fall outside the widget and be cut.
        plate.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 14, 14);
        p.fillPath(plate, ThemeV2::ink().at(0.045).resolved(this));
        p.setPen(QPen(ThemeV2::ink().at(0.12).resolved(this), 0.5));
        p.drawPath(plate);
    }
};

// The bounded place of the inline transcript, which the assistant's chat log fills.
class ChatAreaFrame final : public QWidget
{
public:
    explicit ChatAreaFrame(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(u"dashboardChatArea"_s);
        setProperty("component", u"MacCommandCenterView.chatLog"_s);
        setMaximumSize(560, 400);
        setMinimumSize(320, 200);
        // setChatLog() adds the log through layout(), so this layout has to exist although it
        // starts out empty.
        auto* fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
    }
};

} // namespace

// A label that is a plain button: the top bar's date.
class DateLabelButton final : public QLabel
{
    Q_OBJECT

public:
    explicit DateLabelButton(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(ThemeV2::trackedFont(11, QFont::Normal, 1.6));
        ThemeV2::bindForeground(this, ThemeV2::text3());
        setCursor(Qt::PointingHandCursor);
    }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        // Only a left release inside the label counts, so dragging off the date before letting go
        // cancels the click, as with an ordinary button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit clicked();
    }
};

namespace {

// The date as the top bar writes it: "TUE 10 MAR".
QString topBarDate(QDate today)
{
    // Day and month names come from the application's default locale, so the example holds for
    // English. An invalid date gives an empty text.
    return QLocale().toString(today, u"ddd d MMM"_s).toUpper();
}

} // namespace

// The order matters: the build functions create the widgets whose pointers the later steps use,
// the chat motion comes next, and only then can rebuild() and applyChatMode() run. The equal
// stretches above and below the middle row share out spare height, which keeps the cards centred
// while the ask box stays at the bottom.
DashboardView::DashboardView(DashboardModel& model, MacNavRouter& router, MacAppearance& appearance,
                             QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_router(router)
    , m_appearance(appearance)
{
    setObjectName(u"dashboardView"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addSpacing(12);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(26, 0, 26, 0);
    row->setSpacing(24);
    m_left =
        buildSideColumn(u"dashboardLeftColumn"_s,
                        card(u"todayModule"_s, DashboardText::todayTitle(),
                             DashboardText::todayGo(), u"Tasks"_s, u"Task"_s, m_todayRows),
                        card(u"studioModule"_s, DashboardText::studioTitle(),
                             DashboardText::studioGo(), u"Studio"_s, u"Document"_s, m_studioRows),
                        m_leftContent, m_leftEffect);
    row->addWidget(m_left, 0, Qt::AlignVCenter);
    row->addWidget(buildCentre(), 1, Qt::AlignVCenter);
    m_right =
        buildSideColumn(u"dashboardRightColumn"_s,
                        card(u"moneyModule"_s, DashboardText::moneyTitle(),
                             DashboardText::moneyGo(), u"Money"_s, u"Invoice"_s, m_moneyRows),
                        card(u"clientsModule"_s, DashboardText::clientsTitle(),
                             DashboardText::clientsGo(), u"Clients"_s, u"Client"_s, m_clientRows),
                        m_rightContent, m_rightEffect);
    row->addWidget(m_right, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addSpacing(12);
    column->addStretch(1);
    column->addWidget(buildAskBox());

    connect(&m_model, &DashboardModel::changed, this, &DashboardView::rebuild);
    connect(&m_appearance, &MacAppearance::changed, this, &DashboardView::applyAppearanceControl);
    // Created after the columns, orb and back button, because its callback applyChatProgress()
    // dereferences all of them.
    m_chatMotion = new DashMotion(
        300, QEasingCurve::OutCubic, [this](qreal t) { applyChatProgress(t); }, this);
    // The model computed its figures before this view connected to changed(), so the first fill
    // has to be asked for here.
    rebuild();
    applyChatMode();
    m_chatMotion->jumpTo(0);
}

DashboardView::~DashboardView() = default;

// Builds three groups in one row: identity at the left, figures in the middle, controls at the
// right. The row, its column and the outer groups are kept in members because applyBarDensity()
// changes their widths and margins later.
QWidget* DashboardView::buildTopBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"dashboardTopBar"_s);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(92, 14, 26, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    row->setContentsMargins(0, 0, 0, 12);

    auto* identity = new QWidget(bar);
    identity->setFixedWidth(260);
    // As tall as the logo, so the bar keeps its height when the back button takes its place.
    identity->setFixedHeight(36);
    m_identityGroup = identity;
    auto* identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(12);
    // The logo and date share this inner widget so that they hide and fade as one. It and the back
    // button sit in the same fixed-width row, and applyChatMode() shows just one of them at a
    // time.
    m_identity = new QWidget(identity);
    m_identityEffect = new LiftShadowEffect(m_identity);
    m_identity->setGraphicsEffect(m_identityEffect);
    auto* logoRow = new QHBoxLayout(m_identity);
    logoRow->setContentsMargins(0, 0, 0, 0);
    logoRow->setSpacing(12);
    QLabel* logo = dashLabel(u"workloom"_s, 17, QFont::Bold, ThemeV2::text1(), m_identity);
    logo->setObjectName(u"dashboardLogo"_s);
    logo->setFixedHeight(36);
    logoRow->addWidget(logo);
    m_date = new DateLabelButton(m_identity);
    m_date->setObjectName(u"dateButton"_s);
    m_date->setToolTip(DashboardText::openCalendarHelp());
    // m_date was assigned a DateLabelButton just above, so the cast is exact; it gives connect()
    // the type that declares clicked().
    connect(static_cast<DateLabelButton*>(m_date), &DateLabelButton::clicked, this,
            [this] { emit sectionRequested(u"Calendar"_s); });
    logoRow->addWidget(m_date);
    identityRow->addWidget(m_identity);
    m_back = new SturdyButton(DashboardText::backToDashboard(), u"esc"_s, false, identity);
    connect(m_back, &QAbstractButton::clicked, this, [this] { emit exitChatRequested(); });
    m_back->setObjectName(u"backToDashboardButton"_s);
    identityRow->addWidget(m_back);
    identityRow->addStretch(1);
    row->addWidget(identity);
    row->addStretch(1);

    auto* figures = new QWidget(bar);
    m_figures = new QHBoxLayout(figures);
    m_figures->setContentsMargins(0, 0, 0, 0);
    m_figures->setSpacing(36);
    m_health = new HealthButton(figures);
    connect(m_health, &QAbstractButton::clicked, this,
            [this] { emit sectionRequested(u"Money"_s); });
    // Goes in first and stays at index 0, the position rebuildFigures() spares when it clears the
    // other figures.
    addShown(m_figures, m_health);
    row->addWidget(figures);
    row->addStretch(1);

    auto* controls = new QWidget(bar);
    controls->setMinimumWidth(120);
    m_controlsGroup = controls;
    m_barRow = row;
    m_barColumn = column;
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(8);
    controlRow->addStretch(1);
    m_appearanceToggle = new SquareControl(controls);
    m_appearanceToggle->setObjectName(u"appearanceToggle"_s);
    // Chooses the opposite of the scheme in effect now, not of the stored setting. If the setting
    // follows the system and the system is light, the first press stores "dark" and the change
    // shows.
    connect(m_appearanceToggle, &QAbstractButton::clicked, this, [this] {
        m_appearance.setAppearanceRaw(
            m_appearance.effectiveScheme() == ColorScheme::light ? u"dark"_s : u"light"_s);
    });
    controlRow->addWidget(m_appearanceToggle);
    auto* gear = new SquareControl(controls);
    gear->setObjectName(u"settingsGear"_s);
    gear->setSymbol(u"gearshape"_s);
    gear->setToolTip(DashboardText::settingsHelp());
    connect(gear, &QAbstractButton::clicked, this,
            [this] { emit sectionRequested(u"Settings"_s); });
    controlRow->addWidget(gear);
    row->addWidget(controls);
    // The toggle has no symbol or tooltip until this runs, and the appearance signal is only
    // connected later in the constructor.
    applyAppearanceControl();

    column->addLayout(row);
    column->addWidget(new BarRule(bar));
    return bar;
}

// Makes one card and hands its row layout back through rows, which the matching rebuild function
// fills later. The section is what a click on the card or its header link asks for; the composer
// is the kind of item the add button creates, such as "Tasks" against "Task". The lambdas copy
// both strings because they outlive this call.
DashModule* DashboardView::card(const QString& name, const QString& title, const QString& go,
                                const QString& section, const QString& composer, QVBoxLayout*& rows)
{
    auto* content = new QWidget;
    rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* header = new ModuleHeader(
        title, go, [this, section] { emit sectionRequested(section); },
        [this, composer] { emit composerRequested(composer); }, content);
    // The header must be the first item: each card's rebuild clears its layout from index 1 on, so
    // anything placed before the header would push it into the part that gets deleted.
    rows->addWidget(header);
    auto* module = new DashModule(content);
    module->setOpenable(true);
    connect(module, &QAbstractButton::clicked, this,
            [this, section] { emit sectionRequested(section); });
    module->setObjectName(name);
    module->setAccessibleName(title);
    // "Add" alone does not say what four such buttons on one screen add.
    if (SectionAddButton* add = header->header()->addButton())
        add->setAccessibleName(DashboardText::addName(composer));
    // The header is built before the module that wraps its content, so the two can only be joined
    // once both exist.
    header->attach(module);
    return module;
}

// Uses two nested widgets: the outer one has a fixed width and carries the effect, the inner one
// holds the cards. Hiding only the inner one in chat mode leaves the outer width reserved. Both
// the inner widget and the effect go back through reference parameters for applyChatProgress().
QWidget* DashboardView::buildSideColumn(const QString& name, DashModule* upper, DashModule* lower,
                                        QWidget*& content, LiftShadowEffect*& effect)
{
    auto* side = new QWidget(this);
    side->setObjectName(name);
    side->setFixedWidth(sideColumnWidth);
    auto* outer = new QVBoxLayout(side);
    outer->setContentsMargins(0, 0, 0, 0);
    content = new QWidget(side);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(upper);
    column->addWidget(lower);
    outer->addWidget(content);
    // Fades and slides the column out for the chat; at rest it paints plainly.
    effect = new LiftShadowEffect(side);
    effect->setEnabled(false);
    side->setGraphicsEffect(effect);
    return side;
}

// Stacks the parts for both modes in one column: orb, greeting and insight for the home view, then
// the hint and transcript area for the chat. All of them exist from the start, and applyChatMode()
// chooses which are visible.
QWidget* DashboardView::buildCentre()
{
    auto* centre = new QWidget(this);
    centre->setObjectName(u"dashboardCentreColumn"_s);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_orbBox = new QWidget(centre);
    // The box is larger than the orb it centres and has its own fixed size, so applyChatProgress()
    // can shrink the space and the orb at different rates.
    m_orbBox->setFixedSize(170, 170);
    m_orb = new WrenOrbV2(64, WrenOrbV2::OrbMode::idle, m_orbBox);
    m_orb->setObjectName(u"dashboardOrb"_s);
    auto* orbLayout = new QVBoxLayout(m_orbBox);
    orbLayout->setContentsMargins(0, 0, 0, 0);
    orbLayout->addWidget(m_orb, 0, Qt::AlignCenter);
    column->addWidget(m_orbBox, 0, Qt::AlignHCenter);

    m_greeting = dashLabel(QString(), 15, QFont::DemiBold, ThemeV2::text2(), centre);
    m_greeting->setObjectName(u"greetingLabel"_s);
    m_greeting->setContentsMargins(0, 4, 0, 0);
    m_greeting->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_greeting);
    column->addSpacing(9);
    m_insight = new GlowDotLine(5, 4, centre);
    m_insight->setObjectName(u"insightLine"_s);
    column->addWidget(m_insight);

    m_chatHint = new QWidget(centre);
    m_chatHint->setObjectName(u"chatHint"_s);
    auto* hint = new QVBoxLayout(m_chatHint);
    hint->setContentsMargins(0, 24, 0, 24);
    hint->setSpacing(8);
    m_askHint =
        dashLabel(DashboardText::askHint(), 12, QFont::Normal, ThemeV2::text3(), m_chatHint);
    m_askHint->setObjectName(u"chatHintLabel"_s);
    m_askHint->setAlignment(Qt::AlignHCenter);
    hint->addWidget(m_askHint);
    // While dictation runs, its status takes the ask hint's place; a failure shows below.
    m_listening = new GlowDotLine(6, 5, m_chatHint);
    m_listening->setObjectName(u"listeningLine"_s);
    m_listening->setLine(DashboardText::listeningHint(), ThemeV2::accent());
    hint->addWidget(m_listening);
    m_dictationError = dashLabel(QString(), 11, QFont::Normal, ThemeV2::amber(), m_chatHint);
    m_dictationError->setObjectName(u"dictationErrorLabel"_s);
    m_dictationError->setAlignment(Qt::AlignHCenter);
    hint->addWidget(m_dictationError);
    // Sets the resting state, with the ask hint shown and the listening line and error hidden. It
    // touches all three widgets, so it has to follow their creation.
    setDictation(false, QString());
    column->addWidget(m_chatHint);

    m_chatArea = new ChatAreaFrame(centre);
    column->addSpacing(10);
    column->addWidget(m_chatArea, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    return centre;
}

// The frame sits in a host widget with its own margins. setAskBox() relies on this nesting of
// field, frame and host to find the place for a replacement.
QWidget* DashboardView::buildAskBox()
{
    auto* host = new QWidget(this);
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(26, 0, 26, 20);
    auto* frame = new AskFrame(host);
    frame->setObjectName(u"askWrenBox"_s);
    frame->setMaximumWidth(720);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 10, 10, 10);
    m_ask = new QLineEdit(frame);
    m_ask->setObjectName(u"askWrenField"_s);
    m_ask->setFrame(false);
    m_ask->setFont(ThemeV2::font(13));
    m_ask->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ask->setStyleSheet(u"background: transparent;"_s);
    row->addWidget(m_ask, 1);
    // The text is trimmed before the test, so a field holding only spaces submits nothing, and
    // listeners receive the text without outer blanks.
    connect(m_ask, &QLineEdit::returnPressed, this, [this] {
        const QString text = m_ask->text().trimmed();
        if (text.isEmpty())
            return;
        emit askSubmitted(text);
    });
    outer->addWidget(frame, 0, Qt::AlignHCenter);
    frame->setMinimumWidth(480);
    return host;
}

void DashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first showing follows the build, which read the figures just computed; they are
    // recomputed on every store change and clock boundary since, so only a return to the
    // home view recomputes them.
    if (std::exchange(m_shownBefore, true))
        m_model.refresh();
}

// Density depends on the view's own width, so it is decided again on each resize, including the
// first one when the view is laid out.
void DashboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyBarDensity();
}

// Below this width the full-size figures cannot sit between the identity group and the
// window controls: their labels tighten and the groups move closer, so nothing is cut.
void DashboardView::applyBarDensity()
{
    // A width of 1479 is compact and 1480 is not. The flag is also kept in m_compactBar, because
    // rebuildFigures() creates new buttons between resizes and has to give them the current
    // density.
    const bool compact = width() < 1480;
    m_compactBar = compact;
    m_figures->setSpacing(compact ? 12 : 36);
    m_identityGroup->setFixedWidth(compact ? 200 : 260);
    m_controlsGroup->setMinimumWidth(compact ? 68 : 120);
    m_barRow->setSpacing(compact ? 10 : 20);
    // The wide leading inset keeps clear of title-bar buttons; a narrow window needs the room.
    m_barColumn->setContentsMargins(compact ? 26 : 92, 14, 26, 0);
    m_health->setCompact(compact);
    // Found by search because these buttons are replaced on every rebuild, so no lasting pointers
    // to them are kept.
    for (KPIStatButton* button : findChildren<KPIStatButton*>())
        button->setCompact(compact);
}

// Reparenting puts the log under the chat area, so Qt deletes it together with this view.
void DashboardView::setChatLog(QWidget* log)
{
    log->setParent(m_chatArea);
    m_chatArea->layout()->addWidget(log);
}

// Climbs from the line edit to its frame and on to the host. The old frame is only hidden, so
// m_ask stays valid and setPrompt() can still be called afterwards.
void DashboardView::setAskBox(QWidget* box)
{
    // The assistant's ask box takes the place of the built-in field.
    QWidget* host = m_ask->parentWidget()->parentWidget();
    m_ask->parentWidget()->hide();
    box->setParent(host);
    static_cast<QBoxLayout*>(host->layout())->insertWidget(0, box, 0, Qt::AlignHCenter);
}

void DashboardView::setPrompt(const QString& prompt)
{
    m_ask->setPlaceholderText(prompt);
}

void DashboardView::setOrbMode(WrenOrbV2::OrbMode mode)
{
    m_orb->setMode(mode);
}

// Repeating the current state returns early, so a second call with the same value does not start
// the motion again.
void DashboardView::setChatActive(bool active)
{
    if (m_chatActive == active)
        return;
    m_chatActive = active;
    applyChatMode();
}

// Has no effect on what is shown outside chat mode, but the value is kept: when the chat next
// opens, it decides between the hint and the transcript.
void DashboardView::setConversationStarted(bool started)
{
    m_conversationStarted = started;
    applyChatMode();
}

// Derives every visibility from m_chatActive and m_conversationStarted, so it can run after either
// one changes and in any order.
void DashboardView::applyChatMode()
{
    // What the centre and the identity group hold swaps at once; the motion then carries
    // the side columns, the orb and the fade of the group that came in.
    m_leftContent->setEnabled(!m_chatActive);
    // Cards in both columns are disabled as soon as the chat opens, so they take no clicks or
    // keyboard focus while they are still sliding out.
    m_rightContent->setEnabled(!m_chatActive);
    m_identity->setVisible(!m_chatActive);
    m_back->setVisible(m_chatActive);
    m_greeting->setVisible(!m_chatActive);
    m_insight->setVisible(!m_chatActive);
    // In chat mode exactly one of the hint and the transcript is visible: the hint before a
    // conversation has started, the transcript after. Outside it, both are hidden.
    m_chatHint->setVisible(m_chatActive && !m_conversationStarted);
    m_chatArea->setVisible(m_chatActive && m_conversationStarted);
    m_chatMotion->animateTo(m_chatActive ? 1 : 0);
}

qreal DashboardView::chatProgress() const
{
    return m_chatMotion->value();
}

// Draws one moment of the change, where 0 is the home view and 1 is the chat. It depends on t
// alone, so the same steps serve both directions and a reversal halfway.
void DashboardView::applyChatProgress(qreal t)
{
    // The side columns keep their width while hidden, so the centre does not widen.
    for (auto [effect, content, direction] : {std::tuple{m_leftEffect, m_leftContent, -1},
                                              std::tuple{m_rightEffect, m_rightContent, 1}}) {
        // The effect runs only strictly between the ends: at 0 the column is drawn directly, and
        // at 1 its content is hidden anyway.
        effect->setEnabled(t > 0 && t < 1);
        effect->setOpacity(1 - t);
        // The direction sends the left column further left and the right one further right. At t =
        // 0.5 each has moved half of chatSlide and is at half opacity.
        effect->setLift({direction * chatSlide * t, 0});
        content->setVisible(t < 1);
    }
    // The box goes from 170 to 90 and the orb from 64 to 40. At t = 0.5 they measure 130 and 52.
    const int box = int(std::lround(170 - 80 * t));
    m_orbBox->setFixedSize(box, box);
    m_orb->setOrbSize(64 - 24 * t);
    // The identity group is hidden as soon as the chat opens, so this fade is seen on the way
    // back, when t falls from 1 to 0 and the opacity rises. The back button is the reverse: it
    // fades in on opening and is hidden at once on leaving.
    m_identityEffect->setEnabled(t > 0);
    m_identityEffect->setOpacity(1 - t);
    m_back->setOpacity(t);
}

// The two parts are independent: listening swaps the hint for the status line, while a non-empty
// error shows below whichever of them is visible. An empty error hides its label, so it takes no
// room.
void DashboardView::setDictation(bool listening, const QString& error)
{
    m_askHint->setVisible(!listening);
    m_listening->setVisible(listening);
    m_dictationError->setText(error);
    m_dictationError->setVisible(!error.isEmpty());
}

// The index and visibility are stored, not just applied, because rebuild() has to draw the line
// again when the model's list of insights changes.
void DashboardView::setInsight(int index, bool visible)
{
    m_insightIndex = index;
    m_insightVisible = visible;
    applyInsight();
}

// The text is fetched from the model by index on every call, so after a refresh the same index can
// show a different line.
void DashboardView::applyInsight()
{
    const Dashboard::Caption line = m_model.insightAt(m_insightIndex);
    m_insight->setLine(line.text, Dashboard::toneColor(line.tone));
    m_insight->setTextVisible(m_insightVisible);
}

void DashboardView::applyAppearanceControl()
{
    // Named for what a press shows: from System, the other of what the desktop shows now,
    // so the first press never stores the look already on screen.
    const bool light = m_appearance.effectiveScheme() == ColorScheme::light;
    m_appearanceToggle->setSymbol(light ? u"moon"_s : u"sun.max"_s);
    m_appearanceToggle->setToolTip(light ? DashboardText::switchToDark()
                                         : DashboardText::switchToLight());
}

// Runs on every changed() signal and replaces the rows outright rather than comparing old with
// new. Pointers to rows or figure buttons must therefore not be kept from one call to the next.
void DashboardView::rebuild()
{
    const DashboardFigures& f = m_model.figures();
    m_date->setText(topBarDate(f.today));
    m_greeting->setText(f.greeting);
    rebuildFigures();
    rebuildToday();
    rebuildStudio();
    rebuildMoney();
    rebuildClients();
    applyInsight();
    // The rebuilt rows and figures take their places in Tab as they are drawn.
    FocusOrder::followLayout(this);
}

void DashboardView::rebuildFigures()
{
    const DashboardFigures& f = m_model.figures();
    // The dot blends to its new colour when the count of overdue tasks moves.
    const bool tasksMoved = m_shownOverdueTasks >= 0 && f.overdueTasks != m_shownOverdueTasks;
    // A negative value stands for nothing shown yet, so the first fill sets the tone without a
    // blend. Later, going from 2 overdue tasks to 3 blends, while a change in overdue invoices
    // alone does not.
    m_shownOverdueTasks = f.overdueTasks;
    m_health->setTone(f.healthTone, tasksMoved);
    m_health->setToolTip(f.healthDetail);
    // Keeps the health button at index 0, since it must survive to blend from its old tone; the
    // figures after it are made anew.
    clearLayout(m_figures, 1);
    auto stat = [this](const QString& value, const QString& label, Tone tone,
                       const QString& opens) {
        auto* button = new KPIStatButton(
            value, label, tone, [this, opens] { emit sectionRequested(opens); },
            m_health->parentWidget());
        // Spaces become underscores, so "revenue ytd" is named "kpi_revenue_ytd". Changing a label
        // therefore changes the object name as well.
        button->setObjectName(u"kpi_"_s + QString(label).replace(u' ', u'_'));
        button->setCompact(m_compactBar);
        addShown(m_figures, button);
    };
    stat(f.revenue, u"revenue ytd"_s, Tone::text1, u"Money"_s);
    stat(f.pending, u"pending"_s, Tone::text1, u"Money"_s);
    stat(QString::number(f.activeTaskCount), u"active tasks"_s, Tone::text1, u"Tasks"_s);
    // With nothing overdue the figure is left out altogether rather than shown as zero, so the bar
    // holds four or five figures.
    if (f.overdueTotal > 0)
        stat(f.overdueShort, u"overdue"_s, Tone::red, u"Money"_s);
    stat(QString::number(f.clientCount), u"clients"_s, Tone::text1, u"Clients"_s);
}

// Shows either the empty hint or one row per task. The handlers copy what they need, because the
// model replaces its figures on each refresh and a reference into the old list would dangle.
void DashboardView::rebuildToday()
{
    const DashboardFigures& f = m_model.figures();
    clearLayout(m_todayRows, 1);
    if (f.todayTasks.isEmpty())
        addShown(m_todayRows, emptyHint(DashboardText::todayEmpty(), m_todayRows->parentWidget()));
    for (qsizetype i = 0; i < f.todayTasks.size(); ++i) {
        const FreelanceTask task = f.todayTasks.at(i);
        DashRowV2::Fields row;
        row.title = task.title;
        row.circle = true;
        row.done = task.isCompleted;
        row.pillText = Dashboard::shortClient(task.clientName);
        row.pillStyle = PillStyle::client;
        // A task can carry a client name without an id. The pill then still shows the name, but
        // pressing it does nothing.
        const std::optional<QUuid> client = task.clientId;
        row.pillAction = [this, client] {
            if (client)
                m_router.openClient(client);
        };
        // Relies on todayMeta being as long as todayTasks and in the same order, which
        // DashboardModel::refresh() ensures.
        row.meta = f.todayMeta.at(i).text;
        row.metaTone = f.todayMeta.at(i).tone;
        // Ticking can come back here through the store and model signals and rebuild the list
        // while this row's handler is still running, which is why old rows are deleted later and
        // not at once.
        row.onToggleDone = [this, task] {
            m_model.toggleComplete(task);
        };
        const QUuid id = task.id;
        // The pending id is set before the section is requested, so it is already in place for
        // whatever reacts to the request.
        row.action = [this, id] {
            m_router.setPendingTaskId(id);
            m_router.setRequestedSection(u"Tasks"_s);
        };
        addShown(m_todayRows, new DashRowV2(std::move(row), m_todayRows->parentWidget()));
    }
}

// Works like the Today card, with ages in place of due dates: docAges is matched to recentDocs by
// index.
void DashboardView::rebuildStudio()
{
    const DashboardFigures& f = m_model.figures();
    clearLayout(m_studioRows, 1);
    if (f.recentDocs.isEmpty())
        addShown(m_studioRows,
                 emptyHint(DashboardText::studioEmpty(), m_studioRows->parentWidget()));
    for (qsizetype i = 0; i < f.recentDocs.size(); ++i) {
        const StudioDocument& document = f.recentDocs.at(i);
        DashRowV2::Fields row;
        row.title = document.title;
        // A row has room for one pill, and the project wins: a document with both a project and a
        // client shows only the project. With neither, no pill text is set.
        if (document.project) {
            row.pillText = document.project;
            row.pillStyle = PillStyle::project;
        } else if (document.clientName) {
            row.pillText = document.clientName;
            row.pillStyle = PillStyle::client;
        }
        row.meta = f.docAges.at(i);
        row.metaTone = Tone::text3;
        // Only the id is copied into the handler, because document refers to the model's list,
        // which the next refresh replaces.
        const QUuid id = document.id;
        row.action = [this, id] {
            m_router.setPendingDocumentId(id);
            m_router.setRequestedSection(u"Studio"_s);
        };
        addShown(m_studioRows, new DashRowV2(std::move(row), m_studioRows->parentWidget()));
    }
}

// Adds the rows in the order they appear: this month, pending, overdue if there is any, the
// verdict, a notice when statement income is missing, then the sparkline.
void DashboardView::rebuildMoney()
{
    const DashboardFigures& f = m_model.figures();
    clearLayout(m_moneyRows, 1);
    QWidget* parent = m_moneyRows->parentWidget();
    auto figure = [&](const QString& value, const QString& label, const ThemeColor& colour,
                      const QString& name) {
        auto* line = new QWidget(parent);
        line->setObjectName(name);
        // Lets mouse events pass through to the card beneath, so a click on a figure opens the
        // Money section like a click on the card's empty space. The verdict and the sparkline do
        // the same.
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        QLabel* v = dashLabel(value, 21, QFont::Bold, colour, line);
        v->setObjectName(name + u"Value"_s);
        row->addWidget(v, 0, Qt::AlignBaseline);
        auto* caption = new CapsMeta(label, ThemeV2::text3(), line);
        caption->setObjectName(name + u"Label"_s);
        row->addWidget(caption, 0, Qt::AlignBaseline);
        row->addStretch(1);
        addShown(m_moneyRows, line);
    };
    figure(f.moneyThisMonth, DashboardText::thisMonth(), ThemeV2::accentText(),
           u"moneyThisMonth"_s);
    figure(f.moneyPending, f.pendingLabel, ThemeV2::text1(), u"moneyPending"_s);
    // Tested on the amount, as in the top bar, so the two places show or drop the overdue figure
    // together.
    if (f.overdueTotal > 0)
        figure(f.moneyOverdue, f.overdueLabel, ThemeV2::redText(), u"moneyOverdue"_s);

    auto* verdict = new QWidget(parent);
    verdict->setObjectName(u"moneyVerdict"_s);
    verdict->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(verdict);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(6);
    auto* icon = new SymbolView(f.verdict.icon, 9, Dashboard::toneColor(f.verdict.tone), verdict);
    icon->setObjectName(u"moneyVerdictIcon"_s);
    row->addWidget(icon);
    QLabel* text = dashLabel(f.verdict.text, 11, QFont::Normal, ThemeV2::text2(), verdict);
    text->setObjectName(u"moneyVerdictText"_s);
    row->addWidget(text, 1);
    addShown(m_moneyRows, verdict);
    if (f.statementIncomeMissing) {
        QLabel* missing = dashLabel(DashboardText::statementIncomeMissing(), 11, QFont::Normal,
                                    ThemeV2::amber(), parent);
        missing->setObjectName(u"moneyMissingLabel"_s);
        missing->setWordWrap(true);
        addShown(m_moneyRows, missing);
    }

    // This gap is a layout item without a widget; clearLayout() removes it on the next rebuild, so
    // gaps do not pile up.
    m_moneyRows->addSpacing(6);
    auto* spark = new SparklineV2(f.monthlyIncome, parent);
    spark->setObjectName(u"moneySparkline"_s);
    spark->setFixedHeight(34);
    spark->setAttribute(Qt::WA_TransparentForMouseEvents);
    addShown(m_moneyRows, spark);
}

// Rows keep the order of the pulses, which arrive already sorted and limited, so nothing is sorted
// or cut here.
void DashboardView::rebuildClients()
{
    const DashboardFigures& f = m_model.figures();
    clearLayout(m_clientRows, 1);
    if (f.pulses.isEmpty())
        addShown(m_clientRows,
                 emptyHint(DashboardText::clientsEmpty(), m_clientRows->parentWidget()));
    for (const Dashboard::ClientPulse& pulse : f.pulses) {
        // Copied out because the row's handler runs long after the loop, when pulse no longer
        // refers to anything.
        const QUuid id = pulse.client.id;
        addShown(m_clientRows,
                 new ClientPulseRow(
                     pulse, [this, id] { m_router.openClient(id); }, m_clientRows->parentWidget()));
    }
}

#include "DashboardView.moc"
