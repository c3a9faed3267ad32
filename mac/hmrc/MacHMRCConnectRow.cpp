/*
 * Lets the user sign in to HMRC and, once connected, enter a National Insurance number and run
 * checks. build creates a signed-out and a signed-in half once; refresh, called on the
 * connection's changed signal, shows one of them and fills in captions and messages. Sign-in runs
 * from startConnect, which makes a request and opens the window, to finishSignIn, which checks the
 * callback against that request and starts the code exchange. The connection's generation and a
 * counter of attempts tell a late callback from the current one.
 */
#include "hmrc/MacHMRCConnectRow.h"

#include "hmrc/HMRCConnection.h"
#include "hmrc/HMRCText.h"
#include "hmrc/HMRCWidgets.h"

#include "ui/CapsMeta.h"
#include "ui/LineEditTheme.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolButton.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using HMRCWidgets::text;

namespace {

constexpr int messageWidth = 520;

// The label starts empty. refresh fills most of them, while the calendar notice gets its fixed
// text in build and is afterwards only shown or hidden.
QLabel* messageLabel(const ThemeColor& color, const QString& name, bool selectable, QWidget* parent)
{
    QLabel* label = HMRCWidgets::wrapping(QString(), 11, color, name, messageWidth, parent);
    if (selectable)
        HMRCWidgets::makeSelectable(label);
    return label;
}

// The number field's plate: ink at 6 % with a hairline, 7-point corners.
class NinoField final : public QLineEdit
{
public:
    explicit NinoField(QWidget* parent)
        : QLineEdit(parent)
    {
        // The built-in frame is off because paintEvent draws the plate itself; the text margins
        // keep the typed text clear of its border and corners.
        setFrame(false);
        setTextMargins(8, 5, 8, 5);
        ThemeV2::bindLineEdit(this);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // This painter lives in its own block so that it ends before QLineEdit::paintEvent
            // opens another one, as Qt allows one active painter on a widget at a time.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal pen = ThemeV2::hairlineWidth(this);
            const QRectF r = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
            p.setPen(QPen(ThemeV2::line().resolved(this), pen));
            p.setBrush(ThemeV2::ink().at(0.06).resolved(this));
            p.drawRoundedRect(r, 7, 7);
            if (hasFocus())
                ThemeV2::paintFocusRing(p, QRectF(rect()), 7, this);
        }
        // The base class draws text and cursor on top of the plate, so it has to come second.
        QLineEdit::paintEvent(event);
    }
};

} // namespace

HMRCSpinner::HMRCSpinner(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(16, 16);
    setAccessibleName(u"Connecting"_s);
    // A step of 30 degrees each 50 ms makes 12 steps, or one turn in 600 ms.
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    ThemeV2::followAppearance(this);
}

HMRCSpinner::~HMRCSpinner() = default;

void HMRCSpinner::showEvent(QShowEvent*)
{
    // The timer runs only while the spinner is on show. With animations off the arc is still drawn
    // but stands still; the setting is read anew at each show.
    if (ThemeV2::animationsEnabled())
        m_timer->start();
}

void HMRCSpinner::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void HMRCSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ThemeV2::text2().resolved(this), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negative start
    // turns the arc clockwise. At an angle of 30 it starts at -480 and spans 4320, three quarters
    // of a circle. The inset of 2 leaves room for the pen, which reaches 1 beyond the path.
    p.drawArc(QRectF(2, 2, 12, 12), -m_angle * 16, 270 * 16);
}

// The connection, the sign-in window and the clock are kept as references, so they have to outlive
// the row. build runs before refresh because refresh uses the widgets that build creates.
MacHMRCConnectRow::MacHMRCConnectRow(HMRCConnection& hmrc, HMRCSignInWindow& signInWindow,
                                     const Clock& clock, QString callbackScheme, QWidget* parent)
    : QWidget(parent)
    , m_hmrc(hmrc)
    , m_window(signInWindow)
    , m_clock(clock)
    , m_callbackScheme(std::move(callbackScheme))
{
    setObjectName(u"hmrcConnectRow"_s);
    build();
    connect(&m_hmrc, &HMRCConnection::changed, this, &MacHMRCConnectRow::refresh);
    refresh();
}

MacHMRCConnectRow::~MacHMRCConnectRow() = default;

// Gives the state of the latest attempt, from startConnect until finishSignIn accepts its code. A
// cancelled attempt keeps its request until the next one replaces it.
std::optional<QString> MacHMRCConnectRow::pendingState() const
{
    if (!m_request)
        return std::nullopt;
    return m_request->state();
}

void MacHMRCConnectRow::build()
{
    QVBoxLayout* column = HMRCWidgets::cardColumn(this);
    // cardColumn puts its layout on the plate, so this is the plate, and the widgets below become
    // its children.
    QWidget* panel = column->parentWidget();

    // Disconnected.
    m_disconnected = new QWidget(panel);
    auto* invite = new QHBoxLayout(m_disconnected);
    invite->setContentsMargins(0, 0, 0, 0);
    invite->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(HMRCWidgets::label(text(HMRCText::connectTitle), 13, QFont::DemiBold,
                                         ThemeV2::text1(), u"connectTitle"_s, m_disconnected));
    titles->addWidget(HMRCWidgets::label(text(HMRCText::connectSubtitle), 11, QFont::Normal,
                                         ThemeV2::text3(), u"connectSubtitle"_s, m_disconnected));
    invite->addLayout(titles);
    invite->addStretch(1);
    m_spinner = new HMRCSpinner(m_disconnected);
    m_spinner->setObjectName(u"connectingSpinner"_s);
    invite->addWidget(m_spinner);
    m_connect = new SturdyButton(text(HMRCText::connectButton), std::nullopt, true, m_disconnected);
    m_connect->setObjectName(u"connectButton"_s);
    connect(m_connect, &QAbstractButton::clicked, this, &MacHMRCConnectRow::startConnect);
    invite->addWidget(m_connect);
    column->addWidget(m_disconnected);

    // Connected.
    m_connected = new QWidget(panel);
    auto* connectedColumn = new QVBoxLayout(m_connected);
    connectedColumn->setContentsMargins(0, 0, 0, 0);
    connectedColumn->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* badge = new QHBoxLayout;
    badge->setSpacing(6);
    badge->addWidget(new SymbolView(u"checkmark.seal.fill"_s, 12, ThemeV2::accent(), m_connected));
    badge->addWidget(HMRCWidgets::label(text(HMRCText::connected), 13, QFont::DemiBold,
                                        ThemeV2::text1(), u"connectedTitle"_s, m_connected));
    auto* environment = new CapsMeta(m_hmrc.environment(), ThemeV2::text3(), m_connected);
    environment->setObjectName(u"environmentCaption"_s);
    badge->addWidget(environment);
    header->addLayout(badge);
    header->addStretch(1);
    m_validate =
        new SturdyButton(text(HMRCText::validateHeaders), std::nullopt, false, m_connected);
    m_validate->setObjectName(u"validateButton"_s);
    connect(m_validate, &QAbstractButton::clicked, this, [this] {
        // The button stays enabled during an operation, so this test keeps a click from starting a
        // second one.
        if (!m_hmrc.working())
            HMRCWidgets::start(m_hmrc.validateHeaders());
    });
    header->addWidget(m_validate);
    m_test = new SturdyButton(text(HMRCText::testConnection), std::nullopt, false, m_connected);
    m_test->setObjectName(u"testButton"_s);
    connect(m_test, &QAbstractButton::clicked, this,
            [this] { HMRCWidgets::start(m_hmrc.testConnection()); });
    header->addWidget(m_test);
    // This is decided once, when the row is built. refresh does not touch these two buttons, so in
    // production they stay hidden.
    if (m_hmrc.isProduction()) {
        m_validate->hide();
        m_test->hide();
    }
    HMRCTextButton::Look link;
    link.points = 11;
    link.color = ThemeV2::text3();
    link.underline = true;
    m_disconnect = new HMRCTextButton(text(HMRCText::disconnect), link, m_connected);
    m_disconnect->setObjectName(u"disconnectButton"_s);
    connect(m_disconnect, &QAbstractButton::clicked, this, [this] { m_hmrc.disconnect(); });
    header->addWidget(m_disconnect);
    connectedColumn->addLayout(header);

    auto* number = new QHBoxLayout;
    number->setSpacing(8);
    number->addWidget(HMRCWidgets::label(text(HMRCText::ninoLabel), 11, QFont::Normal,
                                         ThemeV2::text3(), u"ninoLabel"_s, m_connected));
    m_nino = new NinoField(m_connected);
    m_nino->setObjectName(u"ninoField"_s);
    m_nino->setPlaceholderText(text(HMRCText::ninoPrompt));
    m_nino->setAccessibleName(text(HMRCText::ninoLabel));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_nino->setFont(mono);
    m_nino->setMaximumWidth(130);
    // textEdited fires for the user's typing but not for setText, so when refresh writes the field
    // it does not call setNino again.
    connect(m_nino, &QLineEdit::textEdited, this,
            [this](const QString& typed) { m_hmrc.setNino(typed); });
    number->addWidget(m_nino);
    m_check = new SturdyButton(text(HMRCText::checkBusiness), std::nullopt, false, m_connected);
    m_check->setObjectName(u"checkBusinessButton"_s);
    connect(m_check, &QAbstractButton::clicked, this, [this] {
        if (!m_hmrc.working())
            HMRCWidgets::start(m_hmrc.fetchBusinesses());
    });
    number->addWidget(m_check);
    m_businessCaption = new CapsMeta(QString(), ThemeV2::text3(), m_connected);
    m_businessCaption->setObjectName(u"businessCaption"_s);
    number->addWidget(m_businessCaption);
    m_basisCaption = new CapsMeta(QString(), ThemeV2::text3(), m_connected);
    m_basisCaption->setObjectName(u"basisCaption"_s);
    number->addWidget(m_basisCaption);
    number->addStretch(1);
    connectedColumn->addLayout(number);
    m_basisNotice = messageLabel(ThemeV2::amber(), u"basisNotice"_s, false, m_connected);
    connectedColumn->addWidget(m_basisNotice);
    m_periodNotice = messageLabel(ThemeV2::amber(), u"periodNotice"_s, false, m_connected);
    m_periodNotice->setText(text(HMRCText::calendarNotice));
    connectedColumn->addWidget(m_periodNotice);
    column->addWidget(m_connected);

    m_error = messageLabel(ThemeV2::redText(), u"errorMessage"_s, false, panel);
    column->addWidget(m_error);
    m_testResultLabel = messageLabel(ThemeV2::text2(), u"testResult"_s, true, panel);
    column->addWidget(m_testResultLabel);
    m_action = messageLabel(ThemeV2::text2(), u"actionResult"_s, true, panel);
    column->addWidget(m_action);

    // One chain serves both states, because Qt skips hidden widgets when the focus moves on.
    setTabOrder(m_connect, m_validate);
    setTabOrder(m_validate, m_test);
    setTabOrder(m_test, m_disconnect);
    setTabOrder(m_disconnect, m_nino);
    setTabOrder(m_nino, m_check);
}

void MacHMRCConnectRow::refresh()
{
    const bool connected = m_hmrc.isConnected();
    m_connected->setVisible(connected);
    m_disconnected->setVisible(!connected);
    // Spinner and Connect button replace each other while a connection is being made. Both sit
    // inside m_disconnected, so neither appears once the row is connected, whatever is set here.
    m_spinner->setVisible(m_hmrc.connecting());
    m_connect->setVisible(!m_hmrc.connecting());

    // The field is written only when it differs, since setText moves the cursor to the end and
    // would disturb someone typing in the middle. If the connection holds the number in another
    // form than was typed, that form replaces the text.
    if (m_nino->text() != m_hmrc.nino())
        m_nino->setText(m_hmrc.nino());
    const QString checkLabel = text(m_hmrc.working() ? HMRCText::busy : HMRCText::checkBusiness);
    m_check->setLabel(checkLabel);
    // The accessible name keeps naming the action even while the label shows the busy text.
    m_check->setAccessibleName(text(HMRCText::checkBusiness));

    const std::optional<QString> business = m_hmrc.businessId();
    m_businessCaption->setText(business.value_or(QString()));
    m_businessCaption->setVisible(business.has_value());
    const std::optional<QString> basis = m_hmrc.accountingType();
    // The comparison ignores case. "ACCRUALS" gives the caption "accruals" and the notice, "cash"
    // gives the fixed cash caption without a notice, and no type at all hides both, so an unknown
    // basis is not reported as a wrong one.
    const bool cash = basis && basis->toUpper() == u"CASH";
    m_basisCaption->setText(cash ? text(HMRCText::cashBasis) : basis.value_or(QString()).toLower());
    m_basisCaption->setVisible(basis.has_value());
    m_basisNotice->setVisible(basis.has_value() && !cash);
    if (basis && !cash)
        m_basisNotice->setText(u"HMRC has this business down as "_s + basis->toLower()
                               + u" accounting. Workloom supports cash basis only, so quarterly "
                                 u"updates are paused for this business — set your accounting "
                                 u"type with HMRC first."_s);
    const std::optional<QString> periods = m_hmrc.quarterlyPeriodType();
    // An absent period type hides the notice, as does one other than "calendar" in any case.
    m_periodNotice->setVisible(periods && periods->toLower() == u"calendar");

    // The three messages are independent fields and may show together, under either half of the
    // row.
    HMRCWidgets::showText(m_error, m_hmrc.errorMessage());
    HMRCWidgets::showText(m_testResultLabel, m_hmrc.testResult());
    HMRCWidgets::showText(m_action, m_hmrc.actionResult());
}

void MacHMRCConnectRow::startConnect()
{
    HMRCSignInRequest request = HMRCSignInRequest::begin(m_clock);
    // The link is built before anything is replaced, so a failure here leaves an earlier attempt
    // and its request as they were.
    const std::optional<QUrl> url = m_hmrc.authURL(request.state());
    if (!url) {
        m_hmrc.setErrorMessage(text(HMRCText::cantBuildLink));
        return;
    }
    // Noted before the window opens, so that finishSignIn can tell whether the connection has
    // changed in the meantime.
    const quint64 generation = m_hmrc.connectionGeneration();
    m_hmrc.setErrorMessage(std::nullopt);
    // A new attempt replaces the last; each checks its callback against its own state.
    m_request = request;
    // The number goes with the request just stored. If Connect is clicked twice, the first
    // callback brings 1 while m_attempts is 2, and it is turned away. Both are set before the
    // window starts, so even a callback that came at once would find them in place.
    const quint64 attempt = ++m_attempts;
    // The row may be destroyed while the sign-in window is still open. QPointer then becomes null
    // and the callback does nothing, where a plain this would dangle.
    QPointer<MacHMRCConnectRow> self(this);
    const bool started = m_window.start(
        *url, m_callbackScheme,
        [self, attempt, generation](std::optional<QUrl> callback,
                                    std::optional<HMRCSignInWindow::Failure> failure) {
            if (self)
                self->finishSignIn(attempt, generation, std::move(callback), std::move(failure));
        });
    if (!started)
        m_hmrc.setErrorMessage(text(HMRCText::cantOpenWindow));
}

void MacHMRCConnectRow::finishSignIn(quint64 attempt, quint64 generation,
                                     std::optional<QUrl> callback,
                                     std::optional<HMRCSignInWindow::Failure> failure)
{
    // This test comes first so that an outdated sign-in ends silently: it neither writes an error
    // message into the changed connection nor exchanges its code.
    if (m_hmrc.connectionGeneration() != generation)
        return;
    if (failure) {
        // Closing the window is the user's choice and not an error, so a cancelled attempt ends
        // without a message.
        if (!failure->cancelled)
            m_hmrc.setErrorMessage(text(HMRCText::signInFailed) + failure->description);
        return;
    }
    // A callback of a replaced attempt meets a state it does not carry: a mismatch.
    if (!m_request || attempt != m_attempts) {
        m_hmrc.setErrorMessage(text(HMRCText::stateMismatch));
        return;
    }
    // The callback may be empty even without a failure; the request judges it by its own state and
    // the clock, and the outcomes without a code end here with a message.
    const HMRCSignInRequest::Result result = m_request->take(callback, m_clock);
    switch (result.outcome) {
    case HMRCSignInRequest::Outcome::noCode:
        m_hmrc.setErrorMessage(text(HMRCText::noCode));
        return;
    case HMRCSignInRequest::Outcome::mismatch:
        m_hmrc.setErrorMessage(text(HMRCText::stateMismatch));
        return;
    case HMRCSignInRequest::Outcome::code:
        break;
    }
    // The request is dropped before the exchange starts, so one sign-in leads to one exchange. A
    // repeated callback finds no request and is reported as a mismatch.
    m_request.reset();
    HMRCWidgets::start(m_hmrc.exchange(result.code, generation));
}
