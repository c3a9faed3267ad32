/*
 * Shows two cards for one tax year, both driven by a shared HMRCConnection. A click starts an
 * operation on the connection and does not wait for it; when the connection emits changed, refresh
 * reads its fields again and updates the widgets. The constructors build the fixed parts, connect
 * the signal and then call refresh once for the first state. The connection is held by reference,
 * so it has to outlive the cards.
 */
#include "hmrc/MacHMRCCards.h"

#include "hmrc/HMRCConnection.h"
#include "hmrc/HMRCText.h"
#include "hmrc/HMRCWidgets.h"

#include "stores/UKTax.h"
#include "ui/CapsMeta.h"
#include "ui/SturdyButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using HMRCWidgets::text;

namespace {

// The wrapping texts and the box of figures share this limit, so the amounts do not stand further
// right than the text may run.
constexpr int textWidth = 560;

QLabel* wrapping(const QString& content, qreal points, const ThemeColor& color, const QString& name,
                 QWidget* parent)
{
    return HMRCWidgets::wrapping(content, points, color, name, textWidth, parent);
}

} // namespace

MacHMRCCalculationCard::MacHMRCCalculationCard(int taxYearStart, HMRCConnection& hmrc,
                                               QWidget* parent)
    : QWidget(parent)
    , m_taxYearStart(taxYearStart)
    , m_hmrc(hmrc)
{
    setObjectName(u"hmrcCalculationCard"_s);
    QVBoxLayout* column = HMRCWidgets::cardColumn(this);
    auto* header = new QHBoxLayout;
    header->addWidget(HMRCWidgets::label(text(HMRCText::taxPosition), 14, QFont::DemiBold,
                                         ThemeV2::text1(), u"title"_s, this));
    header->addStretch(1);
    m_count = new CapsMeta(QString(), ThemeV2::text3(), this);
    m_count->setObjectName(u"countCaption"_s);
    header->addWidget(m_count);
    m_button = new SturdyButton(text(HMRCText::getCalculation), std::nullopt, false, this);
    m_button->setObjectName(u"calculationButton"_s);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // refresh relabels the button during a calculation but does not disable it, so this test
        // is what keeps a second click from starting another run.
        if (!m_hmrc.calcWorking())
            HMRCWidgets::start(m_hmrc.refreshCalculation(m_taxYearStart));
    });
    header->addWidget(m_button);
    column->addLayout(header);
    column->addWidget(
        wrapping(text(HMRCText::calculationExplainer), 12, ThemeV2::text3(), u"explainer"_s, this));
    m_figures = new QWidget(this);
    m_figures->setMaximumWidth(textWidth);
    m_figureRows = new QVBoxLayout(m_figures);
    m_figureRows->setContentsMargins(0, 2, 0, 0);
    m_figureRows->setSpacing(6);
    column->addWidget(m_figures);
    m_caveat = wrapping(QString(), 11, ThemeV2::text3(), u"caveat"_s, this);
    m_caveat->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_caveat);
    m_error = wrapping(QString(), 11, ThemeV2::redText(), u"calcError"_s, this);
    HMRCWidgets::makeSelectable(m_error);
    column->addWidget(m_error);
    connect(&m_hmrc, &HMRCConnection::changed, this, &MacHMRCCalculationCard::refresh);
    // refresh uses the member widgets, which are null until they are created above, so it has to
    // come last.
    refresh();
}

MacHMRCCalculationCard::~MacHMRCCalculationCard() = default;

QString MacHMRCCalculationCard::prettyDate(const QString& value)
{
    return HMRCWidgets::dayText(value, u"d MMMM yyyy"_s);
}

QString MacHMRCCalculationCard::prettyDate(const std::optional<QString>& timestamp)
{
    // Starting from the present moment makes a missing timestamp and an unreadable one end alike,
    // as today's date.
    QDateTime moment = QDateTime::currentDateTime();
    if (timestamp) {
        // A text that the format with milliseconds refuses gets a second try as plain ISO 8601
        // before it counts as unreadable.
        QDateTime read = QDateTime::fromString(*timestamp, Qt::ISODateWithMs);
        if (!read.isValid())
            read = QDateTime::fromString(*timestamp, Qt::ISODate);
        if (read.isValid())
            moment = read;
    }
    // The day is that of the user's own time zone: "2025-07-05T23:30:00Z" reads as 6 July on a
    // machine one hour ahead of UTC.
    return QLocale().toString(moment.toLocalTime(), u"d MMMM yyyy"_s);
}

QString MacHMRCCalculationCard::disclaimer(const HMRCCalculationSummary& summary)
{
    // The day up to which the information reaches is preferred; the calculation's own timestamp
    // stands in when that day is not given.
    const QString date = summary.informationUpToDate ? prettyDate(*summary.informationUpToDate)
                                                     : prettyDate(summary.timestamp);
    return u"This calculation is only based on information HMRC have received about your "
           u"income and expenses to "_s
           + date
           + u". This may change as we receive further information about you during the tax "
             u"year."_s;
}

// Brings the whole card in line with the connection. It also runs while the card is hidden, so the
// contents are already current when a connection makes it visible again.
void MacHMRCCalculationCard::refresh()
{
    setVisible(m_hmrc.isConnected());
    const std::optional<int> count = m_hmrc.calculationCount();
    m_count->setVisible(count.has_value());
    // The plural follows the number: 0 gives "0 calculations this year", 1 gives "1 calculation
    // this year" and 2 gives "2 calculations this year".
    if (count)
        m_count->setText(QString::number(*count) + u" calculation"_s
                         + (*count == 1 ? QString() : u"s"_s) + u" this year"_s);
    const QString label =
        text(m_hmrc.calcWorking() ? HMRCText::calculating : HMRCText::getCalculation);
    m_button->setLabel(label);
    // The spoken name changes along with the label, so a screen reader also learns that a
    // calculation is running.
    m_button->setAccessibleName(label);

    // The rows are rebuilt from nothing, since which figures exist can differ between
    // calculations. takeAt hands the item over, so it has to be deleted here. The widget belongs
    // to m_figures and would stay on screen if just its item went. Spacing items have no widget,
    // and the loop ends when takeAt finds nothing at index 0.
    while (QLayoutItem* item = m_figureRows->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        delete item;
    }
    const std::optional<HMRCCalculationSummary>& calc = m_hmrc.calculation();
    m_figures->setVisible(calc.has_value());
    m_caveat->setVisible(calc.has_value());
    if (calc) {
        // Builds one line with the name at the left and the amount at the right; total picks the
        // larger, accented style. The name also goes into the object names, so two rows with the
        // same name could not be told apart by them.
        const auto row = [this](const QString& name, double amount, bool total) {
            auto* line = new QWidget(m_figures);
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(HMRCWidgets::label(
                name, 12.5, total ? QFont::DemiBold : QFont::Normal,
                total ? ThemeV2::text1() : ThemeV2::text2(), u"label:"_s + name, line));
            layout->addStretch(1);
            layout->addWidget(HMRCWidgets::label(
                u"£"_s + HMRCConnection::money(amount), total ? 16 : 13,
                total ? QFont::Bold : QFont::DemiBold,
                total ? ThemeV2::accentText() : ThemeV2::text1(), u"amount:"_s + name, line));
            m_figureRows->addWidget(line);
        };
        // A figure that HMRC did not give is left out, not shown as zero, so the card may hold
        // fewer than three rows.
        if (calc->totalIncomeReceived)
            row(text(HMRCText::incomeReceived), *calc->totalIncomeReceived, false);
        if (calc->totalTaxableIncome)
            row(text(HMRCText::taxableIncome), *calc->totalTaxableIncome, false);
        if (calc->totalIncomeTaxAndNicsDue) {
            // The rule and its spacing come only with the total. They are put into m_figureRows
            // like the other rows, so the loop above clears them too.
            auto* rule = new HMRCRule(m_figures);
            rule->setObjectName(u"totalRule"_s);
            m_figureRows->addSpacing(2);
            m_figureRows->addWidget(rule);
            m_figureRows->addSpacing(2);
            row(text(HMRCText::taxSoFar), *calc->totalIncomeTaxAndNicsDue, true);
        }
        m_caveat->setText(disclaimer(*calc));
    }
    HMRCWidgets::showText(m_error, m_hmrc.calcError());
}

MacFinalDeclarationCard::MacFinalDeclarationCard(int taxYearStart, HMRCConnection& hmrc,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_taxYearStart(taxYearStart)
    , m_hmrc(hmrc)
{
    setObjectName(u"hmrcFinalDeclarationCard"_s);
    QVBoxLayout* column = HMRCWidgets::cardColumn(this);
    auto* header = new QHBoxLayout;
    header->addWidget(HMRCWidgets::label(text(HMRCText::finalDeclaration), 14, QFont::DemiBold,
                                         ThemeV2::text1(), u"title"_s, this));
    header->addStretch(1);
    // The deadline follows from the tax year alone, which is fixed for the life of the card, so it
    // is worked out here once and refresh leaves it as it is.
    const Date deadline = UKTaxQuarter::finalDeclarationDeadline(taxYearStart);
    auto* due = new CapsMeta(
        u"due "_s + QLocale().toString(deadline.toDateTime().toLocalTime(), u"d MMM yyyy"_s),
        ThemeV2::text3(), this);
    due->setObjectName(u"dueCaption"_s);
    header->addWidget(due);
    column->addLayout(header);
    column->addWidget(wrapping(u"After your four quarterly updates, confirm your final tax "
                               u"position for "_s
                                   + UKTaxQuarter::taxYearLabel(taxYearStart)
                                   + u". This is MTD's replacement for the Self Assessment "
                                     u"return."_s,
                               12, ThemeV2::text3(), u"explainer"_s, this));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_calculate = new SturdyButton(text(HMRCText::calculateFinalTax), std::nullopt, false, this);
    m_calculate->setObjectName(u"calculateFinalButton"_s);
    connect(m_calculate, &QAbstractButton::clicked, this, [this] {
        // Both steps test the same working flag, so neither starts while the other runs.
        // calcWorking, which guards the in-year calculation, is not consulted here.
        if (!m_hmrc.working())
            HMRCWidgets::start(m_hmrc.triggerFinalCalculation(m_taxYearStart));
    });
    buttons->addWidget(m_calculate);
    m_submit = new SturdyButton(text(HMRCText::submitFinalDeclaration), std::nullopt, false, this);
    m_submit->setObjectName(u"submitDeclarationButton"_s);
    connect(m_submit, &QAbstractButton::clicked, this, [this] {
        // The order of the two steps is kept by the enabled state that refresh sets; this test
        // only stops overlapping operations.
        if (!m_hmrc.working())
            HMRCWidgets::start(m_hmrc.submitFinalDeclaration(m_taxYearStart));
    });
    buttons->addWidget(m_submit);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_result = wrapping(QString(), 11, ThemeV2::text2(), u"actionResult"_s, this);
    HMRCWidgets::makeSelectable(m_result);
    column->addWidget(m_result);
    connect(&m_hmrc, &HMRCConnection::changed, this, &MacFinalDeclarationCard::refresh);
    refresh();
}

MacFinalDeclarationCard::~MacFinalDeclarationCard() = default;

void MacFinalDeclarationCard::refresh()
{
    setVisible(m_hmrc.isConnected());
    const QString label = text(m_hmrc.working() ? HMRCText::busy : HMRCText::calculateFinalTax);
    m_calculate->setLabel(label);
    // The visible label may change to the busy text, but the accessible name keeps saying what the
    // button does.
    m_calculate->setAccessibleName(text(HMRCText::calculateFinalTax));
    // The second step waits for a final calculation of this card's year.
    const bool ready = m_hmrc.finalCalcId().has_value() && m_hmrc.finalCalcYear() == m_taxYearStart;
    // The final calculation is a single value on the shared connection, so its year decides which
    // card it unlocks: one made for 2024 leaves the card for 2025 disabled. The button also takes
    // the primary look at the moment it becomes usable.
    m_submit->setEnabled(ready);
    m_submit->setPrimary(ready);
    // The connect row shows the same actionResult field, so a message can appear in both places.
    HMRCWidgets::showText(m_result, m_hmrc.actionResult());
}
