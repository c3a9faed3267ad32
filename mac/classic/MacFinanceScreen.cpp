/*
 * Builds the money screen as one scrolling page and fills it from the model. The constructor lays
 * out the header, the figures, the chart with its right column and the invoice section once; from
 * then on the model's changed signal runs refresh(), which updates the fixed labels and bars and
 * rebuilds the top-client and invoice rows. New rows pass through markFresh(), are renamed and
 * shown by refresh(), and only then measured by relayout(). Clicks, search text and range choices
 * go to the model or open a sheet. The painted widgets are local to this code, so the screen keeps
 * them as plain QWidget pointers and casts them back.
 */
#include "classic/MacFinanceScreen.h"

#include "classic/ClassicControls.h"
#include "classic/ClassicFinanceModel.h"
#include "classic/ClassicFinanceWidgets.h"
#include "classic/ClassicText.h"
#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"
#include "models/EnumTable.h"
#include "money/MacCashFlowChartCard.h"
#include "ui/MacThemeV2.h"
#include "ui/SymbolButton.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Status = Invoice::InvoiceStatus;

// The three page sections below the header share this column width and side inset, so their edges
// line up. With a 960 wide row, the 260 right column and the 14 gap leave 686 for the chart.
constexpr int financeColumn = 960;
constexpr int financeInset = 48;
constexpr int rightWidth = 260;
// Lower bound for the shared height of the chart and the right column, applied in relayout().
constexpr int chartFloor = 360;

const ThemeColor& financeWarning()
{
    // A function-local static is built on the first call, not during program start-up. It holds a
    // pair of colours; which one is used is decided when a widget resolves it while painting.
    static const ThemeColor color(QColor::fromRgbF(0.72f, 0.47f, 0.05f),
                                  QColor::fromRgbF(1.0f, 0.624f, 0.04f));
    return color;
}

// One figure of the strip: caption with its symbol, the amount and the period line.
class FinanceKpiCard final : public QWidget
{
public:
    // The label and symbol are fixed for the card's life, while the figures arrive later through
    // setFigures(). The object name is built from the label, so it changes whenever the label text
    // does.
    FinanceKpiCard(const QString& label, const QString& symbol, QWidget* parent)
        : QWidget(parent)
        , m_label(label)
        , m_symbol(symbol)
    {
        ThemeV2::followAppearance(this);
        // The card may grow sideways but keeps the height from sizeHint(), so the strip does not
        // stretch vertically.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(u"kpi"_s + label);
    }
    // The texts are painted and not held in child labels, so the accessible name has to be rebuilt
    // here from label, value and period line. A repaint is enough afterwards, because the size
    // hint depends on the fonts and not on the texts.
    void setFigures(const QString& value, const QString& sub, const ThemeColor& color)
    {
        m_value = value;
        m_sub = sub;
        m_color = color;
        setAccessibleName(m_label + u", "_s + value + u", "_s + sub);
        update();
    }
    QString value() const { return m_value; }
    QString sub() const { return m_sub; }
    ThemeColor color() const { return m_color; }
    QSize sizeHint() const override
    {
        // Adds the three line heights, two gaps of 6 and 28 for the top and bottom margins of 14.
        // With line heights of 14, 24 and 13 that is 14 + 6 + 24 + 6 + 13 + 28 = 91. The gaps and
        // the top margin must match the steps of y in paintEvent().
        const qreal h = QFontMetricsF(ThemeV2::font(11, QFont::Medium)).height() + 6
                        + QFontMetricsF(ThemeV2::font(20, QFont::DemiBold)).height() + 6
                        + QFontMetricsF(ThemeV2::font(10)).height() + 28;
        // Rounding up keeps a fractional height from cutting the last line.
        return QSize(160, int(std::ceil(h)));
    }
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path, so the frame is pulled slightly inside the widget to
        // leave room for the outer half of the line.
        const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.setPen(
            QPen(ClassicTheme::border().at(0.6).resolved(this), ThemeV2::hairlineWidth(this)));
        painter.setBrush(ClassicTheme::card().resolved(this));
        painter.drawRoundedRect(frame, 10, 10);
        const qreal left = 16;
        qreal y = 14;
        const QFont captionFont = ThemeV2::font(11, QFont::Medium);
        const qreal captionHeight = QFontMetricsF(captionFont).height();
        const qreal box = SymbolIcon::boxSize(10);
        // The symbol is centred on the caption's line height, not on its top edge, so the two stay
        // level if the font metrics change.
        SymbolIcon::paint(painter, QRectF(left, y + (captionHeight - box) / 2, box, box), m_symbol,
                          m_color.at(0.85).resolved(this));
        painter.setFont(captionFont);
        painter.setPen(ClassicTheme::textTertiary().resolved(this));
        painter.drawText(QRectF(left + box + 5, y, width(), captionHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, m_label);
        y += captionHeight + 6;
        // The amount shrinks to 0.7 of its size before it is cut.
        const qreal room = width() - 2 * left;
        qreal points = 20;
        QFont valueFont = ThemeV2::font(points, QFont::DemiBold);
        // Goes down in half points until the amount fits or 14 is reached, at most 12 steps from
        // 20. A card 160 wide has 160 - 32 = 128 for the text; an amount still wider than that at
        // 14 points is elided when drawn.
        while (points > 14 && QFontMetricsF(valueFont).horizontalAdvance(m_value) > room) {
            points -= 0.5;
            valueFont = ThemeV2::font(points, QFont::DemiBold);
        }
        // Measured with the full 20 point font even when the amount was shrunk, so the period line
        // below stays at the same height in all three cards and the total agrees with sizeHint().
        const qreal valueHeight = QFontMetricsF(ThemeV2::font(20, QFont::DemiBold)).height();
        painter.setFont(valueFont);
        painter.setPen(m_color.resolved(this));
        painter.drawText(QRectF(left, y, room, valueHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(valueFont).elidedText(m_value, Qt::ElideRight, room));
        y += valueHeight + 6;
        painter.setFont(ThemeV2::font(10));
        painter.setPen(ClassicTheme::textTertiary().resolved(this));
        painter.drawText(QRectF(left, y, room, height() - y), Qt::AlignTop | Qt::AlignLeft, m_sub);
    }

private:
    QString m_label;
    QString m_symbol;
    QString m_value;
    QString m_sub;
    ThemeColor m_color;
};

// A thin track with a fill from the left: the goal bar and the top clients' bars.
class FinanceBar final : public QWidget
{
public:
    // The height is fixed by the caller and the width follows the layout, so the fill is kept as a
    // fraction and turned into pixels only while painting.
    FinanceBar(int height, qreal radius, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
    {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ThemeV2::followAppearance(this);
    }
    void setFill(double fraction, const ThemeColor& color)
    {
        // NaN would pass through std::clamp unchanged, so non-finite input is turned into an empty
        // bar first. Finite values are held to the track: 1.3 becomes 1.0 and -0.2 becomes 0.
        m_fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
        m_color = color;
        // The dynamic property makes the fraction readable through QObject::property() for code
        // that cannot name this local class.
        setProperty("fraction", m_fraction);
        update();
    }
    double fraction() const { return m_fraction; }
    ThemeColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ClassicTheme::cardElevated().resolved(this));
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        // The track is already drawn in full, and the fill goes over it from the left: 0.25 on a
        // bar 200 wide covers 50. At zero nothing is added, so the bare track shows.
        if (m_fraction > 0) {
            painter.setBrush(m_color.resolved(this));
            painter.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), m_radius,
                                    m_radius);
        }
    }

private:
    qreal m_radius;
    double m_fraction = 0.0;
    ThemeColor m_color;
};

// The rank in its small circle: black on accent for the first, grey for the rest.
class FinanceRankBadge final : public QWidget
{
public:
    // The rank counts from 1 and cannot change afterwards; a new order of clients is shown by
    // building new rows.
    FinanceRankBadge(int rank, QWidget* parent)
        : QWidget(parent)
        , m_rank(rank)
    {
        setFixedSize(16, 16);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Only rank 1 takes the accent fill, and the text colour below makes the same choice so
        // that fill and digit stay a matching pair.
        painter.setBrush(m_rank == 1 ? ClassicTheme::accent().resolved(this)
                                     : ClassicTheme::cardElevated().resolved(this));
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(ThemeV2::font(9, QFont::DemiBold));
        painter.setPen(m_rank == 1 ? QColor(Qt::black)
                                   : ClassicTheme::textTertiary().resolved(this));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_rank));
    }

private:
    int m_rank;
};

// Shown by the next refresh pass, once it is in its layout.
void markFresh(QWidget* widget)
{
    // Keeps the widget's real name aside, because the shared name is what refresh() searches for.
    // The real name must therefore be set before this call; one set later would replace the mark,
    // and refresh() would not find the widget to show it.
    widget->setProperty("finalName", widget->objectName());
    widget->setObjectName(u"freshRow"_s);
}

} // namespace

// The services are copied, but their members are references, so the stores and the dialog service
// must outlive the screen, as must the model. All builders run before the first refresh(), which
// uses the widgets they create without checking for null.
MacFinanceScreen::MacFinanceScreen(ClassicFinanceModel& model,
                                   const ClassicFinanceServices& services, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_services(services)
{
    setObjectName(u"classicFinanceScreen"_s);
    ThemeV2::followAppearance(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"financeScrollArea"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width, which lets the centred columns adapt as the window is
    // resized.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport leaves its background unpainted so that the colour filled in by paintEvent()
    // shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    m_page = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildKpiStrip());
    column->addSpacing(20);
    column->addWidget(buildColumns());
    column->addSpacing(24);
    column->addWidget(buildInvoiceSection());
    column->addSpacing(48);
    column->addStretch(1);
    scroll->setWidget(content);
    // Has to follow setWidget(), which switches the automatic background fill on for the widget it
    // is given. Set earlier, this would be undone and the page would cover the screen's own
    // colour.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);

    // Every later update arrives through this signal. The two connections come before the first
    // refresh(), and both end with the screen because it is their receiver.
    connect(&m_model, &ClassicFinanceModel::changed, this, &MacFinanceScreen::refresh);
    connect(&m_model, &ClassicFinanceModel::invoiceRequested, this, &MacFinanceScreen::openInvoice);
    refresh();
}

MacFinanceScreen::~MacFinanceScreen() = default;

// The rows are looked up under the list's holder widget and not kept in a member, because each
// refreshList() replaces them. Pointers returned here should not be held across a model change.
QList<MacInvoiceRow*> MacFinanceScreen::rows() const
{
    return ClassicRecordRow::liveRows<MacInvoiceRow>(m_list->parentWidget());
}

void MacFinanceScreen::showEvent(QShowEvent* event)
{
    // Rows built while the screen was hidden can be measured only now, so the page is laid out
    // first. The pending invoice is consumed after that; a request from the model reaches
    // openInvoice() through invoiceRequested.
    QWidget::showEvent(event);
    relayout();
    m_model.consumePendingInvoice();
}

void MacFinanceScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The scroll area and its page are transparent, so this fill is the background behind the
    // whole page.
    painter.fillRect(rect(), ClassicTheme::background().resolved(this));
}

// Unlike the sections below, the header is not put into a centred column: it spans the full width
// with the same side inset, which leaves the add button at the window's right edge.
QWidget* MacFinanceScreen::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(financeInset, 36, financeInset, 20);
    row->addWidget(classicLabel(ClassicText::moneyTitle(), 22, QFont::DemiBold,
                                ClassicTheme::textPrimary(), header));
    row->addSpacing(6);
    m_count = new ClassicCountBadge(header);
    m_count->setObjectName(u"invoiceCountBadge"_s);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* add = classicCircleButton(u"plus"_s, 28, 14, ClassicTheme::accent(),
                                    ClassicTheme::accent().at(0.12),
                                    ClassicText::newInvoiceTooltip(), header);
    add->setObjectName(u"newInvoiceButton"_s);
    connect(add, &QAbstractButton::clicked, this, &MacFinanceScreen::openNewInvoice);
    row->addWidget(add);
    return header;
}

QWidget* MacFinanceScreen::buildKpiStrip()
{
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The order is a contract with refresh(), which fills the cards by index: 0 received, 1 spent,
    // 2 outstanding. Moving an entry here without changing refresh() would put an amount under the
    // wrong caption.
    const std::array<std::pair<QString, QString>, 3> cards{{
        {ClassicText::receivedLabel(), u"arrow.down.left"_s},
        {ClassicText::spentLabel(), u"arrow.up.right"_s},
        {ClassicText::outstandingKpiLabel(), u"clock"_s},
    }};
    for (const auto& [label, symbol] : cards) {
        auto* card = new FinanceKpiCard(label, symbol, inner);
        // Equal stretch shares the width evenly. A strip 960 wide with two gaps of 12 gives (960 -
        // 24) / 3 = 312 to each card.
        row->addWidget(card, 1);
        m_kpis.append(card);
    }
    auto* centred = new ClassicCentredColumn(inner, financeColumn, financeInset, 0, 0, this);
    m_columns.append(centred);
    return centred;
}

QWidget* MacFinanceScreen::buildColumns()
{
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    m_chart = new MacCashFlowChartCard(inner);
    m_chart->setObjectName(u"cashFlowChart"_s);
    // A chosen range goes to the model and not straight to the chart's data. The chart, the first
    // two figures and the period beside the top clients are then filled from the same range in
    // refresh().
    connect(m_chart, &MacCashFlowChartCard::rangeChosen, &m_model,
            &ClassicFinanceModel::setMoneyRange);
    // The chart takes the width left over by the fixed right column. Both are aligned to the top
    // and get an equal height from relayout().
    row->addWidget(m_chart, 1, Qt::AlignTop);

    m_right = new QWidget(inner);
    m_right->setObjectName(u"rightColumn"_s);
    m_right->setFixedWidth(rightWidth);
    auto* right = new QVBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(14);

    auto* goal = new FinanceCard(12, m_right);
    goal->setObjectName(u"goalCard"_s);
    auto* goalColumn = new QVBoxLayout(goal);
    goalColumn->setContentsMargins(14, 14, 14, 14);
    goalColumn->setSpacing(10);
    auto* goalTitle = new QHBoxLayout;
    goalTitle->addWidget(classicLabel(ClassicText::annualGoalTitle(), 12, QFont::DemiBold,
                                      ClassicTheme::textPrimary(), goal));
    goalTitle->addStretch(1);
    auto* edit =
        classicCircleButton(u"pencil"_s, 20, 10, ClassicTheme::textTertiary(),
                            ClassicTheme::cardElevated(), ClassicText::editGoalLabel(), goal);
    edit->setObjectName(u"editGoalButton"_s);
    connect(edit, &QAbstractButton::clicked, this, &MacFinanceScreen::openGoalEditor);
    goalTitle->addWidget(edit);
    goalColumn->addLayout(goalTitle);
    // The header declares this member as a QWidget because FinanceBar is known only here.
    // refreshGoal() casts it back without a check, so another kind of widget must not be stored in
    // it.
    m_goalBar = new FinanceBar(6, 3, goal);
    m_goalBar->setObjectName(u"goalBar"_s);
    goalColumn->addWidget(m_goalBar);
    auto* amounts = new QHBoxLayout;
    // The goal texts start empty and are filled by refreshGoal() during the constructor's first
    // refresh.
    m_goalReceived = classicLabel(QString(), 13, QFont::DemiBold, ClassicTheme::accentText(), goal);
    m_goalReceived->setObjectName(u"goalReceived"_s);
    m_goalTarget = classicLabel(QString(), 11, QFont::Normal, ClassicTheme::textTertiary(), goal);
    m_goalTarget->setObjectName(u"goalTarget"_s);
    amounts->addWidget(m_goalReceived);
    amounts->addStretch(1);
    amounts->addWidget(m_goalTarget);
    goalColumn->addLayout(amounts);
    m_goalPercent = classicLabel(QString(), 10, QFont::Normal, ClassicTheme::textTertiary(), goal);
    m_goalPercent->setObjectName(u"goalPercent"_s);
    goalColumn->addWidget(m_goalPercent);
    right->addWidget(goal);

    auto* top = new FinanceCard(12, m_right);
    top->setObjectName(u"topClientsCard"_s);
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(14, 14, 14, 14);
    topColumn->setSpacing(10);
    auto* topTitle = new QHBoxLayout;
    topTitle->addWidget(classicLabel(ClassicText::topClientsTitle(), 12, QFont::DemiBold,
                                     ClassicTheme::textPrimary(), top));
    topTitle->addStretch(1);
    // refreshTopClients() finds the card through this label's parent, so the label has to stay a
    // direct child of the card.
    m_topPeriod = classicLabel(QString(), 9, QFont::Medium, ClassicTheme::textTertiary(), top);
    m_topPeriod->setObjectName(u"topClientsPeriod"_s);
    topTitle->addWidget(m_topPeriod);
    topColumn->addLayout(topTitle);
    // The client rows have a layout of their own, so refreshTopClients() can empty it without
    // touching the title line.
    m_topRows = new QVBoxLayout;
    m_topRows->setSpacing(8);
    topColumn->addLayout(m_topRows);
    right->addWidget(top);
    // When relayout() makes the column taller than its two cards need, the spare height collects
    // below them and the cards keep their size.
    right->addStretch(1);
    row->addWidget(m_right, 0, Qt::AlignTop);
    auto* centred = new ClassicCentredColumn(inner, financeColumn, financeInset, 0, 0, this);
    m_columns.append(centred);
    return centred;
}

QWidget* MacFinanceScreen::buildInvoiceSection()
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    auto* searchBox = new FinanceCard(8, inner, ClassicTheme::border().at(0.5));
    searchBox->setMaximumWidth(280);
    searchBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 7, 10, 7);
    searchRow->setSpacing(8);
    searchRow->addWidget(
        new SymbolView(u"magnifyingglass"_s, 11, ClassicTheme::textTertiary(), searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(u"invoiceSearchField"_s);
    m_search->setPlaceholderText(ClassicText::searchInvoicesPlaceholder());
    m_search->setAccessibleName(ClassicText::searchInvoicesPlaceholder());
    m_search->setFrame(false);
    m_search->setFont(ThemeV2::font(12));
    m_search->setStyleSheet(u"QLineEdit { background: transparent; border: none; }"_s);
    // textChanged also fires when the text is set from code, not just when the user types.
    // refreshList() therefore compares the texts before it writes the model's search text back.
    connect(m_search, &QLineEdit::textChanged, &m_model, &ClassicFinanceModel::setSearchText);
    searchRow->addWidget(m_search, 1);
    controls->addWidget(searchBox, 1);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(5);
    // An empty optional stands for all invoices. refreshList() repeats this list in the same order
    // and matches it to the chips by index, so both must be changed together.
    const QList<std::optional<Status>> filters{std::nullopt, Status::paid, Status::sent,
                                               Status::overdue, Status::draft};
    for (const std::optional<Status>& filter : filters) {
        const QString label = filter ? rawValue(*filter) : ClassicText::allLabel();
        auto* chip = new ClassicCapsuleButton(label, 11, 10, 5, false, inner);
        chip->setObjectName(u"chip"_s + label);
        // The filter is captured by value because the loop variable is gone by the time the chip
        // is clicked. The chip does not light itself; refreshList() sets the active state from the
        // model.
        connect(chip, &QAbstractButton::clicked, this, [this, filter] {
            if (filter)
                m_model.toggleStatusFilter(*filter);
            else
                m_model.setStatusFilter(std::nullopt);
        });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    controls->addLayout(chips);
    controls->addStretch(1);
    column->addLayout(controls);
    // The holder gives the list a parent widget of its own, which rows() and refreshList() reach
    // through m_list->parentWidget().
    auto* listHolder = new QWidget(inner);
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    column->addWidget(listHolder);
    auto* centred = new ClassicCentredColumn(inner, financeColumn, financeInset, 0, 0, this);
    m_columns.append(centred);
    return centred;
}

// Runs in a fixed order: figures and chart first, then the goal, the top clients and the list,
// whose new widgets are marked fresh, and last the pass that shows them and measures the page.
// Measuring earlier would miss the new rows.
void MacFinanceScreen::refresh()
{
    const ClassicFinanceModel& m = m_model;
    m_count->setText(QString::number(m.invoiceCount()));
    // The received and spent cards carry the range's name as their second line; the outstanding
    // card gets a summary from the model instead.
    const QString period = rawValue(m.moneyRange());
    static_cast<FinanceKpiCard*>(m_kpis.at(0))
        ->setFigures(m.formatted(m.received()), period, ClassicTheme::accentText());
    static_cast<FinanceKpiCard*>(m_kpis.at(1))
        ->setFigures(m.formatted(m.spent()), period, ClassicTheme::textSecondary());
    const double outstanding = m.outstandingTotal();
    // The warning colour appears only while something is owed; an outstanding total of 0 is drawn
    // in the ordinary text colour.
    static_cast<FinanceKpiCard*>(m_kpis.at(2))
        ->setFigures(m.formatted(outstanding), m.outstandingSummary(),
                     outstanding > 0 ? financeWarning() : ClassicTheme::textPrimary());
    m_chart->setData(m.cashFlowSeries(), m.moneyRange(), m.currencySymbol());
    refreshGoal();
    refreshTopClients();
    refreshList();
    // New rows count in their layouts only once shown; then the chart takes the right
    // column's height, never less than its floor, and the page its new height.
    for (QWidget* fresh : findChildren<QWidget*>(u"freshRow"_s)) {
        // Giving the real name back also removes the mark, so the next refresh does not pick up
        // this widget again. The search has already returned a finished list, so renaming does not
        // disturb the loop.
        fresh->setObjectName(fresh->property("finalName").toString());
        fresh->show();
    }
    // Measures at once for the rows just shown, then a second time from the event loop.
    relayout();
    // Rows made while the screen is hidden count only once it is shown.
    QTimer::singleShot(0, this, &MacFinanceScreen::relayout);
}

void MacFinanceScreen::relayout()
{
    // Size hints cached before the new rows counted are dropped from the deepest up.
    const QList<QWidget*> all = m_page->findChildren<QWidget*>();
    // findChildren() lists a parent ahead of its descendants, so walking the list backwards
    // reaches inner widgets before the ones that contain them. Widgets without a layout have no
    // cached layout size to drop.
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if ((*it)->layout())
            (*it)->updateGeometry();
    // Asks the layout for its minimum and not the widget for its height, since that height was
    // fixed by the previous pass and would keep the column from shrinking. Cards needing 410 make
    // both sides 410; cards needing 300 give the floor of 360.
    const int height = std::max(chartFloor, m_right->layout()->minimumSize().height());
    m_chart->setFixedHeight(height);
    m_right->setFixedHeight(height);
    // Activating applies the new heights immediately, without waiting for the posted layout
    // request.
    m_page->layout()->invalidate();
    m_page->layout()->activate();
}

void MacFinanceScreen::refreshGoal()
{
    const double progress = m_model.goalProgress();
    // The accent turns to full strength once the goal is reached. Progress of 1.25 still draws a
    // full bar because setFill() clamps it, while the percentage text comes from the model
    // separately.
    static_cast<FinanceBar*>(m_goalBar)->setFill(
        progress, progress >= 1.0 ? ClassicTheme::accent() : ClassicTheme::accent().at(0.8));
    m_goalReceived->setText(m_model.formatted(m_model.thisYearReceived()));
    m_goalTarget->setText(m_model.formatted(m_model.annualGoal()));
    m_goalPercent->setText(ClassicText::goalReached(m_model.goalPercent()));
}

void MacFinanceScreen::refreshTopClients()
{
    m_topPeriod->setText(rawValue(m_model.moneyRange()));
    // takeAt() hands the layout item to the caller, so the item is deleted here, and it returns
    // null once the layout is empty, which ends the loop. The widget itself goes through
    // deleteLater() and so remains a child of the card until the event loop runs.
    while (QLayoutItem* item = m_topRows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget* card = m_topPeriod->parentWidget();
    const QList<ClassicFinanceModel::TopClient> top = m_model.topClients();
    // Leaves a single line of text and returns early, because first() below requires a list with
    // at least one entry.
    if (top.isEmpty()) {
        QLabel* empty = classicLabel(ClassicText::noPaidInvoices(), 11, QFont::Normal,
                                     ClassicTheme::textTertiary(), card);
        empty->setObjectName(u"topClientsEmpty"_s);
        empty->setContentsMargins(0, 8, 0, 8);
        markFresh(empty);
        m_topRows->addWidget(empty);
        return;
    }
    // The first client's total is the measure for every bar, so the list is expected with the
    // largest total first. A larger total further down would still be held to a full bar by
    // setFill().
    const double scale = top.first().total;
    for (int i = 0; i < top.size(); ++i) {
        auto* entry = new QWidget(card);
        entry->setObjectName(u"topClientRow"_s);
        auto* column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new FinanceRankBadge(i + 1, entry));
        auto* name = new ClassicElidedLabel(top.at(i).name, 11, QFont::Medium,
                                            ClassicTheme::textPrimary(), entry);
        name->setObjectName(u"topClientName"_s);
        line->addWidget(name, 1);
        QLabel* total = classicLabel(m_model.formatted(top.at(i).total), 11, QFont::DemiBold,
                                     ClassicTheme::accentText(), entry);
        total->setObjectName(u"topClientTotal"_s);
        line->addWidget(total);
        column->addLayout(line);
        auto* bar = new FinanceBar(3, 2, entry);
        bar->setObjectName(u"topClientBar"_s);
        bar->setFill(ClassicFinanceModel::barFraction(top.at(i).total, scale),
                     i == 0 ? ClassicTheme::accent() : ClassicTheme::accent().at(0.45));
        column->addWidget(bar);
        // Only the outer entry is marked; the labels and the bar inside it appear together with it
        // and keep their names.
        markFresh(entry);
        m_topRows->addWidget(entry);
    }
}

void MacFinanceScreen::refreshList()
{
    const std::optional<Status> filter = m_model.statusFilter();
    const QList<std::optional<Status>> filters{std::nullopt, Status::paid, Status::sent,
                                               Status::overdue, Status::draft};
    // Two empty optionals compare equal, so the first chip is active when no status filter is set.
    for (int i = 0; i < m_chips.size(); ++i)
        static_cast<ClassicCapsuleButton*>(m_chips.at(i))->setActive(filters.at(i) == filter);
    // Writing the text back while the user types would move the cursor to the end, so the field is
    // set only when the model holds something different, for example after the search was changed
    // elsewhere.
    if (m_search->text() != m_model.searchText())
        m_search->setText(m_model.searchText());

    // A row's own action can lead here through the model's changed signal, so the row that sent it
    // may still be in use while its list is being replaced.
    ClassicRecordRow::retireAll(m_list);
    QWidget* holder = m_list->parentWidget();
    const QList<Invoice> invoices = m_model.filteredInvoices();
    if (invoices.isEmpty()) {
        auto* empty = new QWidget(holder);
        empty->setObjectName(u"invoicesEmptyState"_s);
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(0, 48, 0, 48);
        column->setSpacing(8);
        column->addWidget(new SymbolView(u"sterlingsign.circle"_s, 32,
                                         ClassicTheme::textTertiary().at(0.3), empty),
                          0, Qt::AlignHCenter);
        // Separates having no invoices at all from a search or filter that matches none, since
        // each case needs its own title and hint.
        const bool none = !m_model.hasInvoices();
        QLabel* title = classicLabel(none ? ClassicText::noInvoicesYet() : ClassicText::noResults(),
                                     13, QFont::Medium, ClassicTheme::textSecondary(), empty);
        title->setObjectName(u"invoicesEmptyTitle"_s);
        column->addWidget(title, 0, Qt::AlignHCenter);
        QLabel* hint = classicLabel(none ? ClassicText::firstInvoiceHint()
                                         : ClassicText::differentFilterHint(),
                                    11, QFont::Normal, ClassicTheme::textTertiary(), empty);
        hint->setObjectName(u"invoicesEmptyHint"_s);
        column->addWidget(hint, 0, Qt::AlignHCenter);
        markFresh(empty);
        m_list->addWidget(empty);
        return;
    }
    auto* card = new FinanceCard(10, holder);
    card->setObjectName(u"invoiceListCard"_s);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QString symbol = m_model.currencySymbol();
    for (int i = 0; i < invoices.size(); ++i) {
        // Each row and its handlers hold a copy of the invoice as it was at this refresh. The
        // handlers therefore do not depend on the local list, which ends with this method.
        const Invoice invoice = invoices.at(i);
        auto* row = new MacInvoiceRow(invoice, symbol, m_model.dueText(invoice), card);
        connect(row, &MacInvoiceRow::openRequested, this,
                [this, invoice] { openInvoice(invoice); });
        connect(row, &MacInvoiceRow::markPaidRequested, this,
                [this, invoice] { m_model.markPaid(invoice); });
        connect(row, &MacInvoiceRow::deleteRequested, this,
                [this, invoice] { m_model.deleteInvoice(invoice); });
        rows->addWidget(row);
        // Rules go only between rows, so three invoices get two. The line sits in a small layout
        // of its own to start 12 in from the card's left edge.
        if (i + 1 < invoices.size()) {
            auto* indent = new QHBoxLayout;
            indent->setContentsMargins(12, 0, 0, 0);
            auto* rule = new ClassicHairline(Qt::Horizontal, card);
            rule->setObjectName(u"invoiceRule"_s);
            indent->addWidget(rule);
            rows->addLayout(indent);
        }
    }
    // Marking the card is enough, since its rows and rules become visible together with it.
    markFresh(card);
    m_list->addWidget(card);
}
