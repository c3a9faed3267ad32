/*
 * Shows one quarterly update in a fixed-size sheet and lets the user send it, copy its JSON or
 * close. The constructor builds the widgets once from its own copies of the period and update, so
 * the figures stay fixed while the sheet is open. Only the notice, the message line and the footer
 * buttons follow the connection: each changed signal runs refresh(), which reads the state again.
 * submit() hands the update to the connection and shows nothing itself; its outcome comes back
 * through refresh().
 */
#include "hmrc/MacMTDSubmissionPreview.h"

#include "hmrc/HMRCConnection.h"
#include "hmrc/HMRCText.h"
#include "hmrc/HMRCWidgets.h"

#include "models/Clock.h"
#include "stores/CalendarDays.h"
#include "stores/UKTax.h"
#include "ui/SectionHeaderV2.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolButton.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cfenv>
#include <cmath>

using namespace Qt::StringLiterals;
using HMRCWidgets::text;

// The period, update and currency are copied, but the connection is held by reference and must
// outlive the sheet. Today is taken once, in the UK tax time zone, so every date in the sheet is
// compared with the same day wherever the computer is. build() has to run before refresh(), which
// writes to the labels and buttons that build() creates.
MacMTDSubmissionPreview::MacMTDSubmissionPreview(const MTDPeriod& period,
                                                 const MTDPeriodicUpdate& update,
                                                 const QString& currency, HMRCConnection& hmrc,
                                                 const Clock& clock, QWidget* parent)
    : QDialog(parent)
    , m_period(period)
    , m_update(update)
    , m_currency(currency)
    , m_hmrc(hmrc)
    , m_today(CalendarDays::dayOf(clock.now(), UKTaxQuarter::calendarTimeZone()))
{
    setObjectName(u"mtdSubmissionPreview"_s);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(text(HMRCText::quarterlyUpdate) + u'Q' + QString::number(period.index));
    setFixedSize(sheetWidth, sheetHeight);
    ThemeV2::followAppearance(this);
    build();
    connect(&m_hmrc, &HMRCConnection::changed, this, &MacMTDSubmissionPreview::refresh);
    refresh();
}

MacMTDSubmissionPreview::~MacMTDSubmissionPreview() = default;

// Amounts under 9.0e18 in size fit a qint64, whose limit is about 9.22e18, and are printed as
// whole numbers. Larger amounts, infinities and NaN would make that cast undefined, so they are
// formatted as doubles with no decimals. In an English locale 1234.5 rounds to the even 1234 and
// prints as 1,234.
QString MacMTDSubmissionPreview::whole(double amount)
{
    // The default rounding mode rounds half to even (2.5 gives 2, 3.5 gives 4).
    const double rounded = std::nearbyint(amount);
    if (std::isfinite(rounded) && std::fabs(rounded) < 9.0e18)
        return QLocale().toString(qint64(rounded));
    return QLocale().toString(amount, 'f', 0);
}

// The symbol goes in front of the finished number, sign included: a loss of 250 with the symbol £
// reads £-250 in an English locale.
QString MacMTDSubmissionPreview::amountText(const QString& currency, double amount)
{
    return currency + whole(amount);
}

// The text must be a real date as well as have the right shape: 2025-02-30 does not parse and
// comes back unchanged.
QString MacMTDSubmissionPreview::prettyDate(const QString& value, QDate today)
{
    const QDate day = QDate::fromString(value, u"yyyy-MM-dd"_s);
    return day.isValid() ? CalendarDays::dayMonthText(day, today, QLocale()) : value;
}

// Lays out the header, the scrolling figures and the footer, from top to bottom. The header and
// footer sit outside the scroll area, so the buttons stay in reach however long the list is. Texts
// that depend on the connection are created empty here and filled by refresh().
void MacMTDSubmissionPreview::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(
        HMRCWidgets::label(text(HMRCText::quarterlyUpdate) + u'Q' + QString::number(m_period.index),
                           16, QFont::DemiBold, ThemeV2::text1(), u"titleLabel"_s, this));
    // The due date is a moment in time, so it is turned into a UK calendar day first; the local
    // time zone could put it on the day before or after.
    const QString due = CalendarDays::dayMonthText(
        CalendarDays::dayOf(m_period.due, UKTaxQuarter::calendarTimeZone()), m_today, QLocale());
    titles->addWidget(
        HMRCWidgets::label(prettyDate(m_update.periodDates.periodStartDate, m_today) + u" – "_s
                               + prettyDate(m_update.periodDates.periodEndDate, m_today)
                               + u" · year to date · due "_s + due,
                           12, QFont::Normal, ThemeV2::text3(), u"subtitleLabel"_s, this));
    header->addLayout(titles, 1);
    auto* close = new SymbolButton(u"xmark"_s, 12, ThemeV2::text3(), this);
    close->setObjectName(u"closeButton"_s);
    close->setFixedSize(26, 26);
    close->setToolTip(text(HMRCText::close));
    close->setAccessibleName(text(HMRCText::close));
    close->setFocusPolicy(Qt::StrongFocus);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(new HMRCRule(this));

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(u"scrollArea"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(20, 20, 20, 20);
    blocks->setSpacing(18);

    // Notice.
    auto* notice = new HMRCPanel(ThemeV2::accent().at(0.10), 10, HMRCPanel::Edge::none, content);
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(12, 12, 12, 12);
    noticeRow->setSpacing(8);
    noticeRow->addWidget(new SymbolView(u"info.circle"_s, 12, ThemeV2::text2(), notice), 0,
                         Qt::AlignTop);
    m_notice = HMRCWidgets::label(QString(), 11, QFont::Normal, ThemeV2::text2(), u"noticeLabel"_s,
                                  notice);
    m_notice->setWordWrap(true);
    noticeRow->addWidget(m_notice, 1);
    blocks->addWidget(notice);

    // Adds one line with its label on the left and its amount on the right. Dimming tests the
    // exact amount, not the rounded text: 0.3 prints as 0 but keeps its full colour. The object
    // names are built from the label, so each row can be found by the text it shows.
    const auto amountRow = [this](QWidget* parent, QVBoxLayout* into, const QString& label,
                                  double amount, bool emphasised, bool dimIfZero) {
        const bool dimmed = dimIfZero && amount == 0.0;
        auto* row = new QHBoxLayout;
        auto* name = HMRCWidgets::label(label, 13, emphasised ? QFont::DemiBold : QFont::Normal,
                                        dimmed ? ThemeV2::text3() : ThemeV2::text1(),
                                        u"label:"_s + label, parent);
        auto* value = HMRCWidgets::label(amountText(m_currency, amount), 13,
                                         emphasised ? QFont::Bold : QFont::Medium,
                                         emphasised ? ThemeV2::accentText()
                                         : dimmed   ? ThemeV2::text3()
                                                    : ThemeV2::text1(),
                                         u"amount:"_s + label, parent);
        value->setProperty("dimmed", dimmed);
        row->addWidget(name);
        row->addStretch(1);
        row->addWidget(value);
        into->addLayout(row);
    };
    // Starts a group of rows, with a section header only if a heading is given, and returns its
    // layout for the caller to fill. The layout joins the column at once, so the order of the
    // calls is the order on screen.
    const auto block = [&](const std::optional<QString>& heading) {
        auto* layout = new QVBoxLayout;
        layout->setSpacing(8);
        if (heading)
            layout->addWidget(new SectionHeaderV2(*heading, content));
        blocks->addLayout(layout);
        return layout;
    };

    QVBoxLayout* income = block(text(HMRCText::income));
    amountRow(content, income, text(HMRCText::turnover), m_update.periodIncome.turnover, true,
              false);
    // Turnover has a row even at zero, while other income is listed only when there is some.
    if (m_update.periodIncome.other > 0)
        amountRow(content, income, text(HMRCText::otherIncome), m_update.periodIncome.other, false,
                  false);

    QVBoxLayout* expenses = block(text(HMRCText::expenses));
    // The total adds the unrounded amounts and is rounded only for display, so it can differ from
    // the sum of the rows as printed: two expenses of 10.4 each show 10, and their total of 20.8
    // shows 21.
    double totalExpenses = 0;
    // Expense lines of zero stay in the list and are dimmed, so the user sees which categories go
    // out empty.
    for (const auto& [label, amount] : m_update.expenseLines()) {
        amountRow(content, expenses, label, amount, false, true);
        totalExpenses += amount;
    }

    QVBoxLayout* totals = block(std::nullopt);
    totals->addWidget(new HMRCRule(content));
    amountRow(content, totals, text(HMRCText::totalExpenses), totalExpenses, false, false);
    // Worked out from the unrounded figures too, so that rounding happens once, when the row is
    // printed. Turnover of 1000 and other income of 50 against expenses of 300.4 give 749.6, shown
    // as 750.
    const double net =
        (m_update.periodIncome.turnover + m_update.periodIncome.other) - totalExpenses;
    amountRow(content, totals, text(HMRCText::netProfit), net, true, false);

    QVBoxLayout* raw = block(std::nullopt);
    HMRCTextButton::Look toggleLook;
    toggleLook.points = 12;
    toggleLook.weight = QFont::Medium;
    toggleLook.color = ThemeV2::text2();
    toggleLook.symbol = u"chevron.right"_s;
    toggleLook.symbolPoints = 9;
    m_rawToggle = new HMRCTextButton(text(HMRCText::whatWeSend), toggleLook, content);
    m_rawToggle->setObjectName(u"jsonToggle"_s);
    connect(m_rawToggle, &QAbstractButton::clicked, this, &MacMTDSubmissionPreview::toggleRaw);
    raw->addWidget(m_rawToggle, 0, Qt::AlignLeft);
    m_rawPanel = new HMRCPanel(ThemeV2::ink().at(0.05), 8, HMRCPanel::Edge::none, content);
    auto* rawLayout = new QVBoxLayout(m_rawPanel);
    rawLayout->setContentsMargins(12, 12, 12, 12);
    // The text is laid out once, since the update does not change after construction; copyJSON()
    // asks the same update for it.
    auto* json = HMRCWidgets::label(m_update.prettyJSON(), 11, QFont::Normal, ThemeV2::text2(),
                                    u"jsonText"_s, m_rawPanel);
    // The fixed-pitch font replaces the one the label was created with, so that the indentation of
    // the JSON lines up.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    json->setFont(mono);
    HMRCWidgets::makeSelectable(json);
    rawLayout->addWidget(json);
    // Hidden to match m_showRaw, which starts false, and the right-pointing chevron set above.
    // toggleRaw() changes all three together.
    m_rawPanel->setVisible(false);
    raw->addWidget(m_rawPanel);
    blocks->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on
    column->addWidget(scroll, 1);

    // Footer.
    auto* footer = new HMRCPanel(ThemeV2::surface(), 0, HMRCPanel::Edge::top, this);
    footer->setObjectName(u"footer"_s);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(16, 16, 16, 16);
    footerColumn->setSpacing(8);
    m_message = HMRCWidgets::wrapping(QString(), 11, ThemeV2::text2(), u"messageLabel"_s,
                                      QWIDGETSIZE_MAX, footer);
    footerColumn->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    HMRCTextButton::Look copyLook;
    copyLook.points = 12;
    copyLook.color = ThemeV2::text2();
    copyLook.symbol = u"doc.on.doc"_s;
    copyLook.symbolPoints = 12;
    auto* copy = new HMRCTextButton(text(HMRCText::copyJSON), copyLook, footer);
    copy->setObjectName(u"copyButton"_s);
    connect(copy, &QAbstractButton::clicked, this, &MacMTDSubmissionPreview::copyJSON);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    // Submit and the two Done buttons are all created here, and refresh() picks which are visible.
    // Done takes the secondary look beside Submit and the primary look when it stands alone.
    m_submit = new SturdyButton(text(HMRCText::submitToHMRC), std::nullopt, true, footer);
    m_submit->setObjectName(u"submitButton"_s);
    connect(m_submit, &QAbstractButton::clicked, this, &MacMTDSubmissionPreview::submit);
    buttons->addWidget(m_submit);
    m_done = new SturdyButton(text(HMRCText::done), std::nullopt, false, footer);
    m_done->setObjectName(u"doneButton"_s);
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_done);
    m_donePrimary = new SturdyButton(text(HMRCText::done), std::nullopt, true, footer);
    m_donePrimary->setObjectName(u"donePrimaryButton"_s);
    connect(m_donePrimary, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_donePrimary);
    footerColumn->addLayout(buttons);
    column->addWidget(footer);
}

// Brings the notice, message line and buttons into line with the connection. It sets every
// property it touches on each path, so it can run at any time and in any order of states.
void MacMTDSubmissionPreview::refresh()
{
    const bool connected = m_hmrc.isConnected();
    m_notice->setText(text(connected ? HMRCText::connectedNotice : HMRCText::previewNotice));
    const std::optional<QString> result = m_hmrc.actionResult();
    // A result comes before the connection hint, so the outcome of a submission stays readable
    // even if the link has since been dropped.
    if (result) {
        m_message->setText(*result);
        ThemeV2::bindForeground(m_message, ThemeV2::text2());
        HMRCWidgets::makeSelectable(m_message);
        m_message->setVisible(true);
    } else if (!connected) {
        m_message->setText(text(HMRCText::connectHint));
        ThemeV2::bindForeground(m_message, ThemeV2::text3());
        // The label is shared with results, which are made selectable, so the hint has to switch
        // that off again.
        m_message->setTextInteractionFlags(Qt::NoTextInteraction);
        m_message->setVisible(true);
    } else {
        m_message->clear();
        m_message->setVisible(false);
    }
    // While the connection is working the button changes its words but stays enabled; submit() is
    // what ignores further clicks.
    const QString submitLabel =
        text(m_hmrc.working() ? HMRCText::submittingButton : HMRCText::submitToHMRC);
    m_submit->setLabel(submitLabel);
    m_submit->setAccessibleName(submitLabel);
    m_submit->setVisible(connected);
    m_done->setVisible(connected);
    m_donePrimary->setVisible(!connected);
}

void MacMTDSubmissionPreview::toggleRaw()
{
    m_showRaw = !m_showRaw;
    m_rawToggle->setSymbol(m_showRaw ? u"chevron.down"_s : u"chevron.right"_s);
    m_rawPanel->setVisible(m_showRaw);
}

void MacMTDSubmissionPreview::copyJSON()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_update.prettyJSON());
}

// Returns early while the connection is busy, so a double click does not send the update twice.
// The sheet stays open afterwards, and the result arrives with a later changed signal.
void MacMTDSubmissionPreview::submit()
{
    if (m_hmrc.working())
        return;
    HMRCWidgets::start(m_hmrc.submit(m_update));
}

// Styles the scroll bar and fills the sheet's background. The style sheet holds a resolved colour
// and cannot follow the appearance by itself, so it is rebuilt when the scheme differs from the
// one last used. m_barScheme starts empty, which makes the first paint set it. Without this check
// every paint would set the style sheet again, and that can itself cause another repaint.
void MacMTDSubmissionPreview::paintEvent(QPaintEvent*)
{
    // A thin indicator in the sheet's own colours rather than the platform's bar.
    const ColorScheme scheme = ThemeV2::scheme(this);
    if (!m_barScheme || *m_barScheme != scheme) {
        m_barScheme = scheme;
        const QColor handle = ThemeV2::ink().at(0.22).resolved(scheme);
        // HexArgb writes the colour as #AARRGGBB, which keeps the handle's transparency; the plain
        // form would drop it.
        m_scroll->verticalScrollBar()->setStyleSheet(
            u"QScrollBar:vertical{background:transparent;width:8px;margin:2px}"
            u"QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:24px}"
            u"QScrollBar::add-line,QScrollBar::sub-line{height:0}"
            u"QScrollBar::add-page,QScrollBar::sub-page{background:transparent}"_s.arg(
                handle.name(QColor::HexArgb)));
    }
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::surface().resolved(this));
}
