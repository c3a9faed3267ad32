/*
 * Draws the timer button and the panel it opens, both working on one TimerModel. A click makes the
 * popover on first use and opens it below the button, showing a start form or a running clock
 * depending on the model. What is typed or ticked goes straight into the model, and its changed
 * signal refreshes both widgets, so the model and not the fields holds the form's state. While
 * open, the popover watches the whole application's events to close on an outside press or on
 * Escape.
 */
#include "tasks/MacTimerWidget.h"

#include "models/NumberFormat.h"
#include "stores/ClientStore.h"
#include "tasks/TimeText.h"
#include "tasks/TimerModel.h"
#include "ui/AmountField.h"
#include "ui/InWindowMenu.h"
#include "ui/MacThemeV2.h"
#include "ui/PrefilledField.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolIcon.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFont timerDigitsFont(qreal points, QFont::Weight weight)
{
    // The bundled face's digits are already of one width, so the time never jitters.
    return ThemeV2::font(points, weight);
}

// The placeholder doubles as the accessible name, so a screen reader still has a name for the
// field once typed text has replaced the placeholder.
QLineEdit* popoverField(const QString& placeholder, const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    edit->setFont(ThemeV2::font(13));
    edit->setFrame(false);
    const QColor ink = ThemeV2::ink().at(0.06).resolved(parent);
    const QColor text = ThemeV2::text1().resolved(parent);
    // The rate field later rewrites the padding and background entries of this very text. If their
    // wording changes here, the replacements in the popover's constructor must change with it, or
    // they silently match nothing.
    edit->setStyleSheet(u"QLineEdit{background:rgba(%1,%2,%3,%4); color:%5; border:none;"
                        " border-radius:7px; padding:8px;}"_s.arg(ink.red())
                            .arg(ink.green())
                            .arg(ink.blue())
                            .arg(ink.alphaF())
                            .arg(text.name()));
    return edit;
}

// The running button's name holds the seconds, so it is read when asked for rather than set
// each tick: a name set every second is a change announced every second to the reader's user.
class TimerAccessible final : public QAccessibleWidget
{
public:
    TimerAccessible(QWidget* button, const TimerModel& model)
        : QAccessibleWidget(button, QAccessible::Button)
        , m_model(model)
    {}
    // Only the name is read live from the model; the other texts come from the base class.
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? m_model.buttonName() : QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Goes through click(), so a press from an assistive tool takes the same path as the mouse:
    // the clicked signal and its handler. The cast holds because the factory below makes this
    // interface for a MacTimerWidget alone.
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            static_cast<QAbstractButton*>(widget())->click();
    }

private:
    const TimerModel& m_model;
};

// Qt asks its factories about the object's own class name and then its base classes' names. Null
// means "not mine" and lets Qt carry on looking, so other widgets keep their usual interfaces.
QAccessibleInterface* timerAccessible(const QString& className, QObject* object)
{
    auto* button = qobject_cast<MacTimerWidget*>(object);
    if (className != u"MacTimerWidget"_s || !button)
        return nullptr;
    return new TimerAccessible(button, button->model());
}

} // namespace

// A layer in the window rather than a popup window of its own, so assistive tools reach its
// fields; it closes on Escape and on a press outside it, as a popup does.
MacTimerPopover::MacTimerPopover(TimerModel& model, QWidget* parent)
    : QFrame(parent)
    , m_model(model)
    , m_clientMenu(new QMenu(this))
{
    // Hidden explicitly, so that showing the parent does not bring the popover up along with it.
    hide();
    setObjectName(u"timerPopover"_s);
    setFixedWidth(260);
    ThemeV2::followAppearance(this);
    // refresh() picks a face by index: 0 is the start form and 1 the running clock. The order of
    // the two addWidget calls on this layout must stay that way.
    m_faces = new QStackedLayout(this);
    m_faces->setContentsMargins(0, 0, 0, 0);

    auto* startFace = new QWidget(this);
    startFace->setObjectName(u"timerStartFace"_s);
    auto* form = new QVBoxLayout(startFace);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(12);
    auto* heading = new QLabel(TimeText::startHeading(), startFace);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(ThemeV2::trackedFont(10, QFont::DemiBold, 1.6));
    ThemeV2::bindForeground(heading, ThemeV2::text3());
    form->addWidget(heading);
    m_description =
        popoverField(TimeText::descriptionPlaceholder(), u"descriptionLineEdit"_s, startFace);
    form->addWidget(m_description);
    auto* clientRow = new QHBoxLayout;
    clientRow->setSpacing(8);
    m_client = new QToolButton(startFace);
    m_client->setObjectName(u"timerClientButton"_s);
    m_client->setAutoRaise(true);
    m_client->setFont(ThemeV2::font(12, QFont::Medium));
    m_clientMenu->setObjectName(u"timerClientMenu"_s);
    // Filled afresh on each click, so the list shows the model's clients as they are at that
    // moment.
    connect(m_client, &QAbstractButton::clicked, this, [this] {
        fillClientMenu();
        showMenuInWindow(m_clientMenu, m_client, true);
    });
    m_billable = new QCheckBox(TimeText::billable(), startFace);
    m_billable->setObjectName(u"billableCheckBox"_s);
    m_billable->setFont(ThemeV2::font(12));
    ThemeV2::bindForeground(m_billable, ThemeV2::text2());
    connect(m_billable, &QCheckBox::toggled, this, [this](bool on) { m_model.setBillable(on); });
    clientRow->addWidget(m_client);
    clientRow->addStretch(1);
    clientRow->addWidget(m_billable);
    form->addLayout(clientRow);
    m_rateRow = new QWidget(startFace);
    auto* rate = new QHBoxLayout(m_rateRow);
    rate->setContentsMargins(8, 4, 8, 4);
    rate->setSpacing(6);
    m_currency = new QLabel(m_rateRow);
    m_currency->setTextFormat(Qt::PlainText);
    m_currency->setFont(ThemeV2::font(12));
    ThemeV2::bindForeground(m_currency, ThemeV2::text3());
    // The style sheet's #rateRow selector matches this name, which keeps the plate on the row
    // itself and off the field and labels inside it.
    m_rateRow->setObjectName(u"rateRow"_s);
    m_rateRow->setAttribute(Qt::WA_StyledBackground);
    {
        const QColor ink = ThemeV2::ink().at(0.06).resolved(parent);
        m_rateRow->setStyleSheet(
            u"#rateRow{background:rgba(%1,%2,%3,%4); border-radius:7px;}"_s.arg(ink.red())
                .arg(ink.green())
                .arg(ink.blue())
                .arg(ink.alphaF()));
    }
    m_rate = popoverField(TimeText::ratePlaceholder(), u"rateLineEdit"_s, m_rateRow);
    // The field lies on the row's plate, so its own background turns transparent and its side
    // padding goes. The pattern runs from "background:" to the next semicolon, which takes in the
    // whole rgba(...) value.
    m_rate->setStyleSheet(
        m_rate->styleSheet()
            .replace(u"padding:8px"_s, u"padding:4px 0px"_s)
            .replace(QRegularExpression(u"background:[^;]*;"_s), u"background:transparent;"_s));
    auto* unit = new QLabel(TimeText::perHour(), m_rateRow);
    unit->setTextFormat(Qt::PlainText);
    unit->setFont(ThemeV2::trackedFont(9, QFont::DemiBold, 1.2));
    ThemeV2::bindForeground(unit, ThemeV2::text3());
    rate->addWidget(m_currency);
    rate->addWidget(m_rate, 1);
    rate->addWidget(unit);
    form->addWidget(m_rateRow);
    // The prefilled rate goes as soon as a new one is typed.
    PrefilledField::selectOnFocus(m_rate);
    m_rateError = new QLabel(TimeText::rateTooLarge(), startFace);
    m_rateError->setObjectName(u"rateErrorLabel"_s);
    m_rateError->setTextFormat(Qt::PlainText);
    m_rateError->setWordWrap(true);
    m_rateError->setFont(ThemeV2::font(11));
    ThemeV2::bindForeground(m_rateError, ThemeV2::redText());
    m_rateError->hide();
    form->addWidget(m_rateError);
    form->addWidget(AmountField::attach(m_rate, {}, NumberFormat::finestDecimals)->notice());
    auto* start = new SturdyButton(TimeText::start(), TimeText::returnHint(), true, startFace);
    connect(start, &QAbstractButton::clicked, this, [this] { submit(); });
    start->setObjectName(u"startButton"_s);
    form->addWidget(start);
    // textEdited fires for the user's typing but not for setText, so when refresh() writes the
    // model's text into a field, nothing is sent back to the model. The same holds for the rate.
    connect(m_description, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.setDescription(text); });
    connect(m_rate, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.setRateText(text); });
    connect(m_description, &QLineEdit::returnPressed, this, &MacTimerPopover::submit);
    connect(m_rate, &QLineEdit::returnPressed, this, &MacTimerPopover::submit);
    m_faces->addWidget(startFace);

    auto* runningFace = new QWidget(this);
    runningFace->setObjectName(u"timerRunningFace"_s);
    auto* running = new QVBoxLayout(runningFace);
    running->setContentsMargins(16, 16, 16, 16);
    running->setSpacing(12);
    auto* clockRow = new QHBoxLayout;
    clockRow->setSpacing(8);
    auto* dot = new QLabel(runningFace);
    QPixmap dotPixmap(7, 7);
    // A new pixmap starts with undefined contents, so it is cleared before the dot is drawn.
    dotPixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&dotPixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeV2::accent().light());
        p.drawEllipse(QRectF(0, 0, 7, 7));
    }
    dot->setPixmap(dotPixmap);
    m_clock = new QLabel(runningFace);
    m_clock->setObjectName(u"runningClockLabel"_s);
    m_clock->setTextFormat(Qt::PlainText);
    m_clock->setFont(timerDigitsFont(22, QFont::Black));
    ThemeV2::bindForeground(m_clock, ThemeV2::text1());
    clockRow->addWidget(dot);
    clockRow->addWidget(m_clock);
    clockRow->addStretch(1);
    running->addLayout(clockRow);
    m_caption = new QLabel(runningFace);
    m_caption->setObjectName(u"runningCaptionLabel"_s);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(ThemeV2::font(12));
    ThemeV2::bindForeground(m_caption, ThemeV2::text2());
    running->addWidget(m_caption);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* stop = new SturdyButton(TimeText::stopAndSave(), std::nullopt, true, runningFace);
    // close() hides the popover without deleting it, as it is not set to delete on close. The same
    // popover can be opened again later, and hideEvent does the tidying up.
    connect(stop, &QAbstractButton::clicked, this, [this] {
        m_model.stopAndSave();
        close();
    });
    stop->setObjectName(u"stopButton"_s);
    auto* discard = new SturdyButton(TimeText::discard(), std::nullopt, false, runningFace);
    connect(discard, &QAbstractButton::clicked, this, [this] {
        m_model.discard();
        close();
    });
    discard->setObjectName(u"discardButton"_s);
    buttons->addWidget(stop);
    buttons->addWidget(discard);
    buttons->addStretch(1);
    running->addLayout(buttons);
    m_faces->addWidget(runningFace);

    // The first refresh comes last because it touches widgets of both faces, which must all exist
    // by then.
    connect(&m_model, &TimerModel::changed, this, &MacTimerPopover::refresh);
    refresh();
}

MacTimerPopover::~MacTimerPopover() = default;

void MacTimerPopover::fillClientMenu()
{
    // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
    // filling leaves no old handlers behind.
    m_clientMenu->clear();
    m_clientMenu->addAction(TimeText::noClient(), this,
                            [this] { m_model.setClientId(std::nullopt); });
    for (const Client& client : m_model.clients()) {
        // Copied out because the action fires long after the loop's client reference has gone.
        const QUuid id = client.id;
        QAction* action = m_clientMenu->addAction(ThemeV2::menuText(client.name));
        connect(action, &QAction::triggered, this, [this, id] { m_model.setClientId(id); });
    }
}

// The order matters: the form is reset before it is shown, the popover is moved into the window
// before its position is worked out in that window's coordinates, and it is sized before its width
// is used for centring.
void MacTimerPopover::openBelow(QWidget* anchor)
{
    m_model.resetForm();
    m_anchor = anchor;
    QWidget* host = anchor->window();
    // The popover is made as a child of the button, which would clip it, so its first opening
    // moves it up to the window. setParent also hides a widget, hence the show() further down.
    if (parentWidget() != host)
        setParent(host);
    adjustSize();
    const QPoint below = anchor->mapTo(host, QPoint(anchor->width() / 2, anchor->height()));
    // Centred under the anchor but kept within the window's sides. With a window 800 wide, a
    // popover of 260 and an anchor centred at 780, the left edge would be 650 and is held at 540.
    // The inner max keeps the upper bound from going negative in a window narrower than the
    // popover, since std::clamp needs its bounds in order.
    move(std::clamp(below.x() - width() / 2, 0, std::max(0, host->width() - width())),
         below.y() + 4);
    // Installed on the application because a press outside the popover is never delivered to the
    // popover itself. hideEvent takes it off again.
    qApp->installEventFilter(this);
    show();
    raise();
    if (!m_model.isRunning())
        m_description->setFocus(Qt::PopupFocusReason);
}

void MacTimerPopover::submit()
{
    // Return in either field and the start button all arrive here; a timer already running is left
    // alone.
    if (m_model.isRunning())
        return;
    if (!m_model.start()) {
        // Refused: the message stands under the rate, which takes the keys to be mended.
        m_rate->setFocus(Qt::OtherFocusReason);
        // Giving focus to a field that already has it does nothing, so the text is selected
        // explicitly, ready to be typed over.
        m_rate->selectAll();
        return;
    }
    close();
}

// Brings every widget of both faces in line with the model, whichever face is showing. It runs on
// each change the model signals, typing included, so it must not disturb a field being edited or
// write back into the model.
void MacTimerPopover::refresh()
{
    const bool running = m_model.isRunning();
    m_faces->setCurrentIndex(running ? 1 : 0);
    // Named by its title, as a screen reader announces a dialog. This runs every tick, and each
    // name set is announced, so only a changed one is set.
    const QString title = running ? TimeText::timerRunning() : TimeText::startATimer();
    if (accessibleName() != title)
        setAccessibleName(title);
    // The popover is as tall as the face it shows, not as the taller of the two.
    for (int i = 0; i < m_faces->count(); ++i) {
        // A stacked layout normally asks for room for its largest page. A page whose policy is
        // Ignored counts as zero in that size, which leaves only the shown face to decide.
        const bool shown = i == m_faces->currentIndex();
        m_faces->widget(i)->setSizePolicy(shown ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                          shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    // setText moves the cursor to the end, so it is called only where the texts differ. Text just
    // typed and stored unchanged is left as it is, cursor included.
    if (m_description->text() != m_model.description())
        m_description->setText(m_model.description());
    if (m_rate->text() != m_model.rateText())
        m_rate->setText(m_model.rateText());
    {
        // Without the block, setChecked would emit toggled and call setBillable on the model from
        // inside its own change signal.
        const QSignalBlocker block(m_billable);
        m_billable->setChecked(m_model.billable());
    }
    m_rateRow->setVisible(m_model.billable());
    // The message needs both conditions: with billing off the rate row is hidden, and an error
    // about a rate out of sight would make no sense.
    m_rateError->setVisible(m_model.billable() && m_model.rateOverLimit());
    m_currency->setText(m_model.currencySymbol());
    ThemeV2::setPlainButtonText(m_client, m_model.clientMenuLabel());
    QPalette palette = m_client->palette();
    palette.setColor(QPalette::ButtonText,
                     (m_model.clientId() ? ThemeV2::text1() : ThemeV2::text3()).resolved(this));
    m_client->setPalette(palette);
    m_clock->setText(m_model.durationText());
    // One line, cut with an ellipsis where it is wider than the popover; the whole of it is
    // the tooltip and the accessible name.
    const QString caption = m_model.runningCaption();
    // The room is the fixed width less the face's side margins: 260 - 16 - 16 = 228 pixels.
    const int room = width() - m_caption->parentWidget()->layout()->contentsMargins().left()
                     - m_caption->parentWidget()->layout()->contentsMargins().right();
    m_caption->setText(QFontMetrics(m_caption->font()).elidedText(caption, Qt::ElideRight, room));
    m_caption->setToolTip(caption);
    if (m_caption->accessibleName() != caption)
        m_caption->setAccessibleName(caption);
    m_caption->setVisible(!caption.isEmpty());
    // Comes after the visibility changes above, as each row shown or hidden alters the height.
    adjustSize();
}

void MacTimerPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Takes off the application-wide filter that openBelow installed, so a hidden popover no
    // longer looks at presses and keys.
    qApp->removeEventFilter(this);
    if (m_anchor && m_anchor->isVisible() && (!focusWidget() || isAncestorOf(focusWidget())))
        m_anchor->setFocus(Qt::PopupFocusReason);
}

bool MacTimerPopover::eventFilter(QObject* watched, QEvent* event)
{
    // The filter also sees events for objects that are not widgets, such as the window's QWindow.
    // The pointer is null for those, and they pass through untouched.
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto inside = [this](const QWidget* w) {
        // The client list lies beside the popover in the window, not inside it.
        for (const QWidget* at = w; at; at = at->parentWidget()) {
            // The menu's layer is recognised by its object name alone, so under another name a
            // press in the client list would close the popover.
            if (at == this || at->objectName() == u"menuLayer")
                return true;
        }
        return false;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (widget && !inside(widget)) {
            // Elsewhere the press still reaches its target after the popover hides. On the anchor
            // it is swallowed: otherwise the button would complete its click, find the popover
            // hidden and open it again at once.
            hide();
            // A press on the timer button only closes, as on a popup's own button.
            return widget == m_anchor;
        }
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // Escape is first offered as a ShortcutOverride. Accepting that keeps a window shortcut
        // from taking the key, which then arrives as the KeyPress that does the hiding. Only keys
        // going to a widget inside the popover count.
        if (widget && isAncestorOf(widget)
            && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            if (event->type() == QEvent::KeyPress)
                hide();
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void MacTimerPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::surface().resolved(this));
    p.setPen(QPen(ThemeV2::line().resolved(this), 0.5));
    // The inset is half the 0.5 pen width, so the whole outline falls inside the widget instead of
    // being cut at its edge.
    p.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
}

MacTimerWidget::MacTimerWidget(TimerModel& model, QWidget* parent)
    : QAbstractButton(parent)
    , m_model(model)
{
    // A static initialiser runs once, so the factory is installed a single time however many
    // buttons are made.
    static const bool described = [] {
        QAccessible::installFactory(timerAccessible);
        return true;
    }();
    Q_UNUSED(described);
    setObjectName(u"timerButton"_s);
    setCursor(Qt::PointingHandCursor);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
    connect(&m_model, &TimerModel::changed, this, &MacTimerWidget::refresh);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Reached from the keyboard or an assistive tool, since a mouse press on the button has
        // already been taken by the popover's event filter.
        if (m_popover && m_popover->isVisible()) {
            m_popover->close();
            return;
        }
        if (!m_popover)
            m_popover = new MacTimerPopover(m_model, this);
        m_popover->openBelow(this);
    });
    refresh();
}

MacTimerWidget::~MacTimerWidget()
{
    // The popover lies in the window, not in this button, and works on the same model.
    delete m_popover.data();
}

QSize MacTimerWidget::sizeHint() const
{
    if (!m_model.isRunning())
        return {30, 30};
    const QFontMetricsF fm(timerDigitsFont(11, QFont::Bold));
    // Left inset 10, dot 5, gap 6, the text, right inset 10, rounded up so the last digit is not
    // cut. A text 40.3 wide gives 71.3, so 72. paintEvent uses the same figures: text from 21 = 10
    // + 5 + 6, and a width less 31, here 41. Change both together, and the font as well.
    return {int(std::ceil(10 + 5 + 6 + fm.horizontalAdvance(m_model.durationText()) + 10)), 30};
}

void MacTimerWidget::refresh()
{
    setToolTip(m_model.tooltip());
    // The name is announced only when the timer starts or stops, not for each new second;
    // TimerAccessible supplies the current text whenever it is asked.
    if (m_namedRunning != m_model.isRunning()) {
        m_namedRunning = m_model.isRunning();
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
    // The size hint depends on the running state and the width of the duration text, so the layout
    // has to ask for it again.
    updateGeometry();
    update();
}

void MacTimerWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_model.isRunning()) {
        const QRectF square = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        p.setPen(QPen(ThemeV2::ink().at(0.12).resolved(this), 0.5));
        p.setBrush(ThemeV2::ink().at(0.07).resolved(this));
        p.drawRoundedRect(square, 8, 8);
        SymbolIcon::paint(p, QRectF(rect().center().x() - 7, rect().center().y() - 7, 14, 14),
                          u"stopwatch", ThemeV2::text2().resolved(this));
        ThemeV2::paintFocusRing(p, QRectF(rect()), 8, this);
        return;
    }
    const QRectF capsule = QRectF(rect()).adjusted(0, 0, 0, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeV2::accent().resolved(this));
    // A corner radius of half the height makes the ends full half circles.
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.55f));
    p.drawEllipse(QRectF(10, capsule.center().y() - 2.5, 5, 5));
    p.setFont(timerDigitsFont(11, QFont::Bold));
    p.setPen(Qt::black);
    p.drawText(QRectF(21, 0, capsule.width() - 31, capsule.height()),
               Qt::AlignLeft | Qt::AlignVCenter, m_model.durationText());
    ThemeV2::paintFocusRing(p, capsule, capsule.height() / 2, this);
}
