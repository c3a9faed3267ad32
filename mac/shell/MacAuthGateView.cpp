/*
 * Draws the sign-in screen and wires its controls to a SignInGateController, which holds the
 * form's state. Typed text, Return, the provider buttons, the mode switch and the cancel link go
 * to the controller as calls. Its changed signal comes back to refresh(), which copies the whole
 * state into the widgets, so no handler here updates a label or a visibility itself. The provider
 * buttons and input rows paint their own plates and repaint on hover, press, focus or appearance
 * changes. The artwork must be registered before a provider button first paints, so the gate's
 * constructor does that first.
 */
#include "shell/MacAuthGateView.h"

#include "backend/AuthStore.h"
#include "shell/SignInGateController.h"
#include "ui/CapsMeta.h"
#include "ui/LineEditTheme.h"
#include "ui/SectionHeaderV2.h"
#include "ui/SturdyButton.h"
#include "ui/WrenOrbV2.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The gate's artwork lives in this static library's resources, which need registering once.
static void initShellResources()
{
    // The initialiser of a function-local static runs once per process, so building a second gate
    // registers nothing again. Q_INIT_RESOURCE cannot be used inside a namespace, which is why
    // this function stands outside the anonymous one below.
    static const bool done = [] {
        Q_INIT_RESOURCE(shell);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

// Shared by the input rows, the divider, the error text and the primary button so their edges line
// up. ProviderButton::sizeHint() in the header repeats the 300 as a literal, so the two must
// change together.
constexpr int columnWidth = 300;

// The column's own spacing is set to 0, so every gap is added by hand and can differ from row to
// row.
void addGap(QVBoxLayout* column, int points)
{
    column->addSpacing(points);
}

} // namespace

// The caption is stored through ThemeV2 and read back the same way in paintEvent(), so both sides
// must keep using that pair. The size is fixed to sizeHint(), whatever the length of the text.
ProviderButton::ProviderButton(const QString& iconPath, qreal iconSize, const QString& text,
                               QWidget* parent)
    : QAbstractButton(parent)
    , m_iconPath(iconPath)
    , m_iconSize(iconSize)
{
    ThemeV2::setPlainButtonText(this, text);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    ThemeV2::activateOnEnter(this);
    ThemeV2::followAppearance(this);
}

ProviderButton::~ProviderButton() = default;

// The hover flag only selects the plate's fill, so each change needs a repaint and no new layout.
void ProviderButton::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void ProviderButton::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void ProviderButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 10, 10);
    // Pressed is tested before hovering, because the pointer is normally over the button while it
    // is held down and the hover grey would otherwise win.
    p.fillPath(plate, isDown()     ? QColor(232, 232, 232)
                      : m_hovering ? QColor(244, 244, 244)
                                   : QColor(Qt::white));
    // White on the light appearance's near-white backdrop has no edge of its own.
    if (!ThemeV2::isDark(this)) {
        // A pen is centred on its path, so the outline moves in by half its width to stay wholly
        // inside the widget. With a hairline of 1, the inset is 0.5 on each side.
        const qreal hair = ThemeV2::hairlineWidth(this);
        p.setPen(QPen(ThemeV2::line().resolved(this), hair));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), 10,
                          10);
    }
    const QFont font = ThemeV2::font(15, QFont::Medium);
    const QString text = ThemeV2::plainButtonText(this);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
    const qreal spacing = 9;
    // Icon, gap and text are centred as one group. With a 16-point icon and a text 120 wide, total
    // is 16 + 9 + 120 = 145, so in a width of 300 the icon starts at 77.5 and the text at 102.5.
    const qreal total = m_iconSize + spacing + textWidth;
    const qreal x = (width() - total) / 2.0;
    QSvgRenderer icon(m_iconPath);
    icon.render(&p, QRectF(x, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize));
    p.setFont(font);
    p.setPen(Qt::black);
    // The 2 extra points keep rounding in the measured width from clipping the last glyph; as the
    // text is left-aligned, they do not shift it.
    p.drawText(QRectF(x + m_iconSize + spacing, 0, textWidth + 2, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text);
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, QRectF(rect()), 10, this);
}

AuthField::AuthField(const QString& placeholder, bool secure, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(13, 10, 13, 10);
    layout->addWidget(m_edit);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAccessibleName(placeholder); // the placeholder is the field's only label
    m_edit->setFrame(false);
    m_edit->setFont(ThemeV2::font(13));
    // The focus state is drawn by paintEvent() as a coloured outline round the whole row, so the
    // native macOS ring round the inner edit is turned off.
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    if (secure)
        m_edit->setEchoMode(QLineEdit::Password);
    setFixedWidth(columnWidth);
    // Focus lands on the inner edit and not on this widget, so its focus events have to be watched
    // from here to repaint the outline.
    m_edit->installEventFilter(this);
    ThemeV2::bindLineEdit(m_edit);
    ThemeV2::followAppearance(this);
}

AuthField::~AuthField() = default;

void AuthField::changeEvent(QEvent* event)
{
    // The plate and outline colours are resolved while painting, so a repaint is enough to pick up
    // a new palette.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

bool AuthField::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the result comes from the base class, so the edit still handles
    // its own focus change.
    if (watched == m_edit
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void AuthField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 0.25 is half the unfocused pen width of 0.5, which keeps that thin outline
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath plate;
    plate.addRoundedRect(box, 9, 9);
    p.fillPath(plate, ThemeV2::ink().at(0.06).resolved(this));
    const bool focused = m_edit->hasFocus();
    p.setPen(
        QPen(focused ? ThemeV2::accent().at(0.6).resolved(this) : ThemeV2::line().resolved(this),
             focused ? 1.0 : 0.5));
    p.drawPath(plate);
}

MacAuthGateView::MacAuthGateView(AuthStore& auth, BrowserSignIn& browser, QWidget* parent)
    : BackdropPane(parent)
    , m_controller(new SignInGateController(auth, browser, this))
{
    initShellResources();
    setObjectName(u"authGateView"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* columnHost = new QWidget(this);
    // Equal stretches above and below keep the column vertically centred, also when the error or
    // the cancel link changes its height.
    outer->addStretch(1);
    outer->addWidget(columnHost, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* orb = new WrenOrbV2(64, WrenOrbV2::OrbMode::idle, columnHost);
    orb->setFixedSize(170, 150);
    column->addWidget(orb, 0, Qt::AlignHCenter);

    QLabel* wordmark = themedLabel(u"Workloom"_s, 22, QFont::Bold, ThemeV2::text1(), columnHost);
    wordmark->setObjectName(u"wordmarkLabel"_s);
    column->addWidget(wordmark, 0, Qt::AlignHCenter);
    addGap(column, 8);
    column->addWidget(new CapsMeta(u"Your business, in one place"_s, ThemeV2::text3(), columnHost),
                      0, Qt::AlignHCenter);

    addGap(column, 28);
    auto* apple =
        new ProviderButton(u":/shell/applelogo.svg"_s, 16, u"Sign in with Apple"_s, columnHost);
    apple->setObjectName(u"appleButton"_s);
    column->addWidget(apple, 0, Qt::AlignHCenter);
    addGap(column, 10);
    auto* google =
        new ProviderButton(u":/shell/GoogleG.svg"_s, 17, u"Continue with Google"_s, columnHost);
    google->setObjectName(u"googleButton"_s);
    column->addWidget(google, 0, Qt::AlignHCenter);

    addGap(column, 18);
    auto* divider = new QWidget(columnHost);
    divider->setFixedWidth(columnWidth);
    auto* dividerRow = new QHBoxLayout(divider);
    dividerRow->setContentsMargins(0, 0, 0, 0);
    dividerRow->setSpacing(10);
    // Both lines have stretch 1 and share what the caption leaves. With a caption 100 wide, each
    // gets (300 - 100 - 2 × 10) / 2 = 90, so the caption stays in the middle.
    dividerRow->addWidget(new Hairline(divider), 1, Qt::AlignVCenter);
    dividerRow->addWidget(new CapsMeta(u"or with email"_s, ThemeV2::text3(), divider));
    dividerRow->addWidget(new Hairline(divider), 1, Qt::AlignVCenter);
    column->addWidget(divider, 0, Qt::AlignHCenter);
    addGap(column, 18);

    m_email = new AuthField(u"Email"_s, false, columnHost);
    m_email->lineEdit()->setObjectName(u"emailLineEdit"_s);
    column->addWidget(m_email, 0, Qt::AlignHCenter);
    addGap(column, 10);
    m_password = new AuthField(u"Password"_s, true, columnHost);
    m_password->lineEdit()->setObjectName(u"passwordLineEdit"_s);
    column->addWidget(m_password, 0, Qt::AlignHCenter);

    auto* forgotRow = new QWidget(columnHost);
    forgotRow->setFixedWidth(columnWidth);
    auto* forgotLayout = new QHBoxLayout(forgotRow);
    forgotLayout->setContentsMargins(0, 8, 0, 0);
    forgotLayout->addStretch(1);
    m_forgot =
        new TextLinkButton(u"Forgot password?"_s, 11, QFont::Medium, ThemeV2::text3(), forgotRow);
    m_forgot->setObjectName(u"forgotPasswordButton"_s);
    forgotLayout->addWidget(m_forgot);
    column->addWidget(forgotRow, 0, Qt::AlignHCenter);

    // This gap is a widget and not layout spacing so that refresh() can hide it together with the
    // error label. Without an error, only the fixed 14 points below remain between the forgot row
    // and the primary button.
    m_errorSpacer = new QWidget(columnHost);
    m_errorSpacer->setFixedHeight(12);
    column->addWidget(m_errorSpacer);
    m_error = themedLabel(QString(), 11, QFont::Normal, ThemeV2::redText(), columnHost);
    m_error->setObjectName(u"errorLabel"_s);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignHCenter);
    m_error->setFixedWidth(columnWidth);
    column->addWidget(m_error, 0, Qt::AlignHCenter);

    addGap(column, 14);
    auto* primaryHost = new QWidget(columnHost);
    primaryHost->setFixedWidth(columnWidth);
    auto* primaryLayout = new QHBoxLayout(primaryHost);
    primaryLayout->setContentsMargins(0, 0, 0, 0);
    m_primary = new SturdyButton(u"Sign In"_s, u"↩"_s, true, primaryHost);
    connect(m_primary, &QAbstractButton::clicked, this, [this] { m_controller->submit(); });
    m_primary->setObjectName(u"primaryButton"_s);
    m_primary->setMinimumWidth(columnWidth);
    m_primary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    primaryLayout->addWidget(m_primary);
    column->addWidget(primaryHost, 0, Qt::AlignHCenter);

    addGap(column, 14);
    // Created without text, because the caption depends on the controller's mode; refresh() fills
    // it in and sizes the link to it.
    m_modeSwitch = new TextLinkButton(QString(), 11, QFont::Normal, ThemeV2::text3(), columnHost);
    m_modeSwitch->setObjectName(u"modeSwitchButton"_s);
    column->addWidget(m_modeSwitch, 0, Qt::AlignHCenter);

    // A browser sign-in has no sheet of its own to close: this gives it up.
    m_cancelBrowser = new TextLinkButton(u"Cancel browser sign-in"_s, 11, QFont::Normal,
                                         ThemeV2::text3(), columnHost);
    m_cancelBrowser->setObjectName(u"cancelBrowserButton"_s);
    column->addSpacing(8);
    column->addWidget(m_cancelBrowser, 0, Qt::AlignHCenter);

    connect(apple, &QAbstractButton::clicked, this,
            [this] { m_controller->signInWithProvider(u"apple"_s); });
    connect(google, &QAbstractButton::clicked, this,
            [this] { m_controller->signInWithProvider(u"google"_s); });
    connect(m_forgot, &QAbstractButton::clicked, this,
            [] { QDesktopServices::openUrl(SignInGateController::forgotPasswordURL()); });
    connect(m_modeSwitch, &QAbstractButton::clicked, m_controller,
            &SignInGateController::toggleMode);
    connect(m_cancelBrowser, &QAbstractButton::clicked, m_controller,
            &SignInGateController::cancelBrowserSignIn);
    // textEdited fires for the user's edits but not for setText(), so when refresh() writes a
    // value into a field it is not sent back to the controller as new input. Using textChanged
    // here would close that loop.
    connect(m_email->lineEdit(), &QLineEdit::textEdited, m_controller,
            &SignInGateController::setEmail);
    connect(m_password->lineEdit(), &QLineEdit::textEdited, m_controller,
            &SignInGateController::setPassword);
    connect(m_email->lineEdit(), &QLineEdit::returnPressed, m_controller,
            &SignInGateController::submit);
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, m_controller,
            &SignInGateController::submit);
    connect(m_controller, &SignInGateController::changed, this, &MacAuthGateView::refresh);
    // Called once by hand, since changed only reports later changes: until then the mode switch
    // has no caption and the conditional rows have not been shown or hidden.
    refresh();
}

MacAuthGateView::~MacAuthGateView() = default;

void MacAuthGateView::refresh()
{
    const SignInGateController& c = *m_controller;
    // Text is written only when it differs, because setText() moves the cursor to the end and
    // clears the undo history, which would disturb someone typing in the middle of a field.
    if (m_email->lineEdit()->text() != c.email())
        m_email->lineEdit()->setText(c.email());
    if (m_password->lineEdit()->text() != c.password())
        m_password->lineEdit()->setText(c.password());
    m_forgot->setVisible(c.showsForgotPassword());
    const std::optional<QString> error = c.errorMessage();
    // An absent error empties the label and hides both it and its spacer, so the column closes up
    // and no old message stays behind.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_errorSpacer->setVisible(error.has_value());
    m_primary->setLabel(c.primaryLabel());
    m_primary->setOpacity(c.primaryOpacity());
    ThemeV2::setPlainButtonText(m_modeSwitch, c.modeSwitchLabel());
    // The link's size is fixed, so it does not follow a new caption by itself; it has to be set
    // again after the text, or a longer caption would keep the old width.
    m_modeSwitch->setFixedSize(m_modeSwitch->sizeHint());
    m_cancelBrowser->setVisible(c.isBrowserPending());
    m_cancelBrowser->setFixedSize(m_cancelBrowser->sizeHint());
}
