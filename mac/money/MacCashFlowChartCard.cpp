/*
 * Shows money in and out per period as a bar chart under a header of net, received and spent
 * figures. Data enters through MacCashFlowChartCard::setData, which hands the period to the button
 * and the series to the plot, so card and plot hold the same buckets. Pointer moves travel the
 * other way: the plot reports a bucket position, the card turns it into that bucket's id, and
 * refreshHeader rewrites the figures. A period picked in the menu is only signalled outwards; the
 * button and chart stay on the old one until setData is called with the new one.
 */
#include "money/MacCashFlowChartCard.h"

#include "invoices/InvoiceSheetWidgets.h"
#include "money/MoneyFormat.h"
#include "money/MoneyText.h"
#include "ui/InWindowMenu.h"
#include "ui/MacThemeV2.h"
#include "ui/SymbolIcon.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by the plot and the empty state, so swapping one for the other does not change the card's
// minimum height.
constexpr qreal minimumPlotHeight = 205;
// Strip left of the plot for the amounts. Their text ends 6 points before the plot's edge, which
// leaves 40 points for it.
constexpr qreal axisWidth = 46;
constexpr qreal axisLabelHeight = 18;

// The axis's 9-point captions with their stems set on whole pixels. Placed freely, a stem about
// a pixel wide falls across two pixels and is drawn as two half-tones, so the month labels came
// out near #929293 on the card, far fainter than the colour they are drawn in.
QFont axisFont(QFont::Weight weight)
{
    QFont font = ThemeV2::font(9, weight);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QLabel* cardLabel(const QString& text, qreal points, QFont::Weight weight, const ThemeColor& colour,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps a label from being read as rich text when its string happens to hold markup
    // characters.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, colour);
    return label;
}

// A filled dot of a legend item.
class LegendDot final : public QWidget
{
public:
    LegendDot(const ThemeColor& colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        setFixedSize(6, 6);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Resolved at each paint rather than stored as a fixed colour, so a repaint after an
        // appearance change uses the new one.
        p.setBrush(m_colour.resolved(this));
        p.drawEllipse(rect());
    }

private:
    ThemeColor m_colour;
};

// The label may arrive with another parent: adding it to the row's layout moves it under the item,
// which then owns it.
QWidget* legendItem(const ThemeColor& colour, QLabel* text, QWidget* parent)
{
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new LegendDot(colour, item), 0, Qt::AlignVCenter);
    row->addWidget(text);
    return item;
}

} // namespace

CashFlowPeriodButton::CashFlowPeriodButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_menu(new QMenu(this))
{
    setObjectName(u"periodMenuButton"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Actions are added in the order of allCases, and setRange pairs the two lists by position. An
    // extra action or separator in this menu would put the ticks on the wrong periods.
    for (const MacMoneyRange range : allCases<MacMoneyRange>()) {
        QAction* action = m_menu->addAction(rawValue(range));
        action->setCheckable(true);
        // m_range is left alone here; only setRange changes it. Choosing the period already shown
        // emits nothing.
        connect(action, &QAction::triggered, this, [this, range] {
            if (range != m_range)
                emit rangeChosen(range);
        });
    }
    // Laid in the window under the button; the button keeps its menu for the next opening.
    connect(this, &QAbstractButton::clicked, this,
            [this] { showMenuInWindow(m_menu, this, true); });
    // Comes after the loop because it ticks the actions made there, and it also gives the button
    // its first accessible name.
    setRange(m_range);
}

CashFlowPeriodButton::~CashFlowPeriodButton() = default;

// Emits no signal, so the owner can call it in answer to rangeChosen without starting a loop. The
// hint depends on the period's text, hence updateGeometry as well as a repaint.
void CashFlowPeriodButton::setRange(MacMoneyRange range)
{
    m_range = range;
    const QList<QAction*> actions = m_menu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i)
        actions.at(i)->setChecked(allCases<MacMoneyRange>().at(i) == range);
    setAccessibleName(MoneyText::periodMenuName(rawValue(range)));
    updateGeometry();
    update();
}

QSize CashFlowPeriodButton::sizeHint() const
{
    const QFontMetricsF fm(ThemeV2::font(11, QFont::DemiBold));
    // Mirrors the layout in paintEvent: 11 before the text, 6 between text and chevron, 7 for the
    // chevron, 11 after it and 4 to spare. A text 50 wide gives 89; the plate is then 87 wide and
    // the text box 54. Change these numbers together with those in paintEvent, or the text may be
    // cut.
    return {int(std::ceil(11 + fm.horizontalAdvance(rawValue(m_range)) + 6 + 7 + 11 + 4)), 29};
}

void CashFlowPeriodButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The larger inset at the bottom makes room for the shadow. At a height of 29 the plate ends
    // at 27.5 and the shadow, one point lower, at 28.5.
    const QRectF plate = QRectF(rect()).adjusted(1, 0.5, -1, -1.5);
    // The soft shadow one point down, then the white plate: white in both appearances.
    QPainterPath shadow;
    shadow.addRoundedRect(plate.translated(0, 1), 8, 8);
    p.fillPath(shadow, QColor(0, 0, 0, 20));
    QPainterPath path;
    path.addRoundedRect(plate, 8, 8);
    p.fillPath(path, Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 31), 0.75));
    p.drawPath(path);
    const QColor ink(0, 0, 0, 199);
    p.setFont(ThemeV2::font(11, QFont::DemiBold));
    p.setPen(ink);
    const QRectF textRect = plate.adjusted(11, 0, -11 - 7 - 4, 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, rawValue(m_range));
    SymbolIcon::paint(p, QRectF(plate.right() - 11 - 7, plate.center().y() - 3.5, 7, 7),
                      u"chevron.down", ink);
    if (ThemeV2::showsFocusRing(this))
        ThemeV2::paintFocusRing(p, plate, 8, this);
}

CashFlowPlot::CashFlowPlot(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"cashFlowPlot"_s);
    setMinimumHeight(int(minimumPlotHeight));
    // Without tracking, Qt sends move events only while a mouse button is held, and hovering would
    // select nothing.
    setMouseTracking(true);
    ThemeV2::followAppearance(this);
}

CashFlowPlot::~CashFlowPlot() = default;

void CashFlowPlot::setSeries(const MacCashFlowSeries& series, const QString& symbol)
{
    m_series = series;
    m_symbol = symbol;
    // The plot does not know the period, so that part is left empty here; the card sets a fuller
    // name afterwards.
    setAccessibleName(MoneyText::chartSummary(
        QString(), MoneyFormat::formatAmount(CashFlowChart::totalReceived(series), symbol),
        MoneyFormat::formatAmount(CashFlowChart::totalSpent(series), symbol)));
    update();
}

// The area the bars use, without the amounts on the left and the labels below. A widget of 646 by
// 205 gives a plot 600 wide and 183 high, starting at (46, 4). Sizes stop at zero when the widget
// is smaller than its margins. Painting and hit testing both go through this, so they agree on
// where a slot lies.
QRectF CashFlowPlot::plotRect() const
{
    return QRectF(axisWidth, 4, std::max<qreal>(0, width() - axisWidth),
                  std::max<qreal>(0, height() - 4 - axisLabelHeight));
}

int CashFlowPlot::bucketAt(QPointF point) const
{
    const QRectF plot = plotRect();
    const qsizetype n = m_series.buckets.size();
    if (n == 0 || !plot.contains(point))
        return -1;
    const int slot = int((point.x() - plot.left()) / (plot.width() / qreal(n)));
    // A point exactly on the right edge still counts as inside the plot. With 12 buckets over 600
    // points, an offset of 600 gives slot 12, which is brought back to 11.
    return std::clamp(slot, 0, int(n) - 1);
}

void CashFlowPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const qsizetype n = m_series.buckets.size();
    // Also keeps the slot width below from dividing by zero.
    if (n == 0 || plot.height() <= 0)
        return;
    const CashFlowChart::Domain domain = CashFlowChart::yDomain(m_series);
    const double span = domain.upper - domain.lower;
    // Maps an amount to a height on screen, where y grows downwards: the domain's lower end lies
    // on the plot's bottom and its upper end on the top. With a domain of -100 to 300 and a plot
    // from 4 to 187, zero falls at 187 - 100 / 400 * 183 = 141.25.
    const auto yOf = [&](double v) {
        return plot.bottom() - (v - domain.lower) / span * plot.height();
    };
    const qreal slot = plot.width() / qreal(n);
    // The middle of a slot. With slots 50 wide and the plot starting at 46, bucket 0 is centred at
    // 71 and bucket 11 at 621.
    const auto xOf = [&](qsizetype i) {
        return plot.left() + slot * (qreal(i) + 0.5);
    };

    // Y grid and labels.
    const QColor subtle = MoneyTheme::borderSubtle().resolved(this);
    const QColor tertiary = MoneyTheme::textTertiary().resolved(this);
    p.setFont(axisFont(QFont::Normal));
    for (const double tick : CashFlowChart::yTicks(domain)) {
        const qreal y = yOf(tick);
        p.setPen(QPen(subtle, 0.4));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(tertiary);
        p.drawText(QRectF(0, y - 7, axisWidth - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                   CashFlowChart::shortFormatted(tick, m_symbol));
    }

    // Period guides and their labels.
    const QList<int> labelled = CashFlowChart::labelledPositions(int(n));
    p.setFont(axisFont(QFont::Medium));
    // Only these positions get a guide and a label; the bars below are drawn for every bucket with
    // movement.
    for (const int i : labelled) {
        const qreal x = xOf(i);
        p.setPen(QPen(subtle, 0.45));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(tertiary);
        const QString label = m_series.buckets.at(i).label;
        const qreal w = QFontMetricsF(p.font()).horizontalAdvance(label) + 4;
        qreal left = x - w / 2;
        // Keeps an outer label inside the widget: one 60 wide centred at 621 in a width of 646
        // would start at 591 and is moved to 586. The inner max matters when the label is wider
        // than the widget, since std::clamp needs an upper bound no lower than the first.
        left = std::clamp(left, 0.0, std::max<qreal>(0.0, width() - w));
        p.drawText(QRectF(left, plot.bottom() + 3, w, axisLabelHeight - 3),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, label);
    }

    // Zero rule.
    const qreal zero = yOf(0.0);
    p.setPen(QPen(MoneyTheme::textSecondary().at(0.32).resolved(this), 0.75));
    p.drawLine(QPointF(plot.left(), zero), QPointF(plot.right(), zero));

    // Bars: money in up from zero, money out down.
    const QColor in = MoneyTheme::accent().resolved(this);
    const QColor out = MoneyTheme::textSecondary().resolved(this);
    // Half the slot, leaving a quarter free on either side, so neighbouring bars stand half a slot
    // apart.
    const qreal barWidth = slot * 0.5;
    p.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < n; ++i) {
        const MacCashFlowBucket& b = m_series.buckets.at(i);
        const qreal x = xOf(i) - barWidth / 2;
        const qreal radius = std::min<qreal>(3, barWidth / 2);
        if (b.received > 0) {
            const QRectF bar(x, yOf(b.received), barWidth, zero - yOf(b.received));
            p.setBrush(in);
            // The corner radius never exceeds half the bar's height, so a bar 2 points high is
            // rounded by 1 instead of 3.
            p.drawRoundedRect(bar, std::min(radius, bar.height() / 2),
                              std::min(radius, bar.height() / 2));
        }
        if (b.spent > 0) {
            // Spending is held as a positive amount and negated only here, to reach below the zero
            // line.
            const QRectF bar(x, zero, barWidth, yOf(-b.spent) - zero);
            p.setBrush(out);
            p.drawRoundedRect(bar, std::min(radius, bar.height() / 2),
                              std::min(radius, bar.height() / 2));
        }
    }
}

void CashFlowPlot::mouseMoveEvent(QMouseEvent* event)
{
    emit hovered(bucketAt(event->position()));
}

void CashFlowPlot::mousePressEvent(QMouseEvent* event)
{
    emit hovered(bucketAt(event->position()));
}

// Position -1 makes the card drop its selection, so the header returns to the whole period once
// the pointer is gone.
void CashFlowPlot::leaveEvent(QEvent*)
{
    emit hovered(-1);
}

MacCashFlowChartCard::MacCashFlowChartCard(QWidget* parent)
    : QWidget(parent)
    , m_period(new CashFlowPeriodButton(this))
{
    setObjectName(u"cashFlowChartCard"_s);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(24);
    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(
        cardLabel(MoneyText::cashFlow(), 13, QFont::DemiBold, MoneyTheme::textPrimary(), this));
    left->addWidget(m_period, 0, Qt::AlignLeft);
    m_selectedLabel = cardLabel(QString(), 10, QFont::Medium, MoneyTheme::textTertiary(), this);
    m_selectedLabel->setObjectName(u"selectedPeriodLabel"_s);
    // A hidden label takes no room in the layout; refreshHeader shows it while a bucket is
    // selected.
    m_selectedLabel->hide();
    left->addWidget(m_selectedLabel);
    left->addStretch(1);
    header->addLayout(left);
    header->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    m_net = new QLabel(this);
    m_net->setObjectName(u"netLabel"_s);
    m_net->setTextFormat(Qt::PlainText);
    m_net->setFont(ThemeV2::trackedFont(28, QFont::DemiBold, -0.7));
    m_net->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(m_net, 0, Qt::AlignRight);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(14);
    m_received = cardLabel(QString(), 11, QFont::Medium, MoneyTheme::accentText(), this);
    m_received->setObjectName(u"receivedLabel"_s);
    m_spent = cardLabel(QString(), 11, QFont::Medium, MoneyTheme::textSecondary(), this);
    m_spent->setObjectName(u"spentLabel"_s);
    legend->addWidget(legendItem(MoneyTheme::accent(), m_received, this));
    legend->addWidget(legendItem(MoneyTheme::textSecondary(), m_spent, this));
    right->addLayout(legend);
    right->addStretch(1);
    header->addLayout(right);
    column->addLayout(header);

    m_plot = new CashFlowPlot(this);
    column->addWidget(m_plot, 1);
    m_empty = new QWidget(this);
    m_empty->setObjectName(u"chartEmptyState"_s);
    m_empty->setMinimumHeight(int(minimumPlotHeight));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(7);
    empty->addStretch(1);
    auto* icon = new QLabel(m_empty);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(SymbolIcon::pixmap(u"chart.bar.xaxis", 25,
                                       MoneyTheme::textTertiary().at(0.45).resolved(this),
                                       devicePixelRatioF()));
    empty->addWidget(icon);
    auto* headline =
        cardLabel(MoneyText::noMovement(), 12, QFont::DemiBold, MoneyTheme::textPrimary(), m_empty);
    headline->setAlignment(Qt::AlignCenter);
    headline->setObjectName(u"chartEmptyLabel"_s);
    empty->addWidget(headline);
    auto* hint = cardLabel(MoneyText::noMovementHint(), 10, QFont::Normal,
                           MoneyTheme::textTertiary(), m_empty);
    hint->setAlignment(Qt::AlignCenter);
    empty->addWidget(hint);
    empty->addStretch(1);
    column->addWidget(m_empty, 1);

    // Passed straight on: the card keeps its period until the owner answers with setData.
    connect(m_period, &CashFlowPeriodButton::rangeChosen, this, &MacCashFlowChartCard::rangeChosen);
    // The position is swapped for the bucket's id at once, because a refreshed series may hold the
    // same bucket at another position. Anything out of range, -1 included, clears the selection.
    connect(m_plot, &CashFlowPlot::hovered, this, [this](int bucket) {
        if (bucket < 0 || bucket >= m_series.buckets.size())
            selectBucket(std::nullopt);
        else
            selectBucket(m_series.buckets.at(bucket).id);
    });
    refreshHeader();
}

MacCashFlowChartCard::~MacCashFlowChartCard() = default;

void MacCashFlowChartCard::setData(const MacCashFlowSeries& series, MacMoneyRange range,
                                   const QString& symbol)
{
    // Has to run before the members are replaced, as it compares the new period and series with
    // the old ones. The selection is reset directly rather than through selectBucket, which would
    // refresh the header from the old series; the refreshHeader at the end covers every case.
    if (m_range && *m_range != range)
        m_selected.reset();
    else if (m_selected && !(series == m_series) && CashFlowChart::indexOf(series, m_selected) < 0)
        m_selected.reset();
    m_range = range;
    m_series = series;
    m_symbol = symbol;
    m_period->setRange(range);
    m_plot->setSeries(series, symbol);
    // Must follow setSeries, which sets a name without the period and would overwrite this one.
    m_plot->setAccessibleName(MoneyText::chartSummary(
        rawValue(range), MoneyFormat::formatAmount(CashFlowChart::totalReceived(series), symbol),
        MoneyFormat::formatAmount(CashFlowChart::totalSpent(series), symbol)));
    m_plot->setAccessibleDescription(MoneyText::chartHint());
    m_plot->setVisible(series.hasMovement());
    m_empty->setVisible(!series.hasMovement());
    refreshHeader();
}

void MacCashFlowChartCard::selectBucket(const std::optional<QString>& id)
{
    // The plot reports a bucket on every pointer move, so this spares the header a rewrite while
    // the pointer stays within one slot.
    if (m_selected == id)
        return;
    m_selected = id;
    refreshHeader();
}

// The selected bucket's amount, or the series total when no bucket matches the selection. An id
// the series lacks therefore shows totals rather than failing.
double MacCashFlowChartCard::displayedReceived() const
{
    const int at = CashFlowChart::indexOf(m_series, m_selected);
    return at >= 0 ? m_series.buckets.at(at).received : CashFlowChart::totalReceived(m_series);
}

double MacCashFlowChartCard::displayedSpent() const
{
    const int at = CashFlowChart::indexOf(m_series, m_selected);
    return at >= 0 ? m_series.buckets.at(at).spent : CashFlowChart::totalSpent(m_series);
}

void MacCashFlowChartCard::refreshHeader()
{
    const double received = displayedReceived();
    const double spent = displayedSpent();
    m_net->setText(MoneyFormat::formatAmount(received - spent, m_symbol));
    // Receiving 300 and spending 500 shows a net of -200 in the destructive colour; equal amounts
    // keep the primary one. The colour is bound again each time, since a new selection can change
    // the sign.
    ThemeV2::bindForeground(m_net, spent > received ? MoneyTheme::destructiveText()
                                                    : MoneyTheme::textPrimary());
    m_received->setText(MoneyText::received() + u' '
                        + MoneyFormat::formatAmount(received, m_symbol));
    m_spent->setText(MoneyText::spent() + u' ' + MoneyFormat::formatAmount(spent, m_symbol));
    const int at = CashFlowChart::indexOf(m_series, m_selected);
    m_selectedLabel->setVisible(at >= 0);
    if (at >= 0)
        m_selectedLabel->setText(m_series.buckets.at(at).accessibilityLabel);
}

void MacCashFlowChartCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half the 0.5 outline, which is drawn centred on the path and would otherwise be cut
    // at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
    p.fillPath(path, MoneyTheme::card().resolved(this));
    p.setPen(QPen(MoneyTheme::border().at(0.6).resolved(this), 0.5));
    p.drawPath(path);
}
