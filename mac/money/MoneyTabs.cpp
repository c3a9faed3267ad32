/*
 * Builds three money screens from Qt widgets and keeps them in step with one shared MoneyModel.
 * Each tab's constructor lays out its widgets once and ends with refresh(), which reads the model
 * and pushes its state into them. Input goes the other way: chips, the category menu, the search
 * and the goal field call the model and leave their own look to the next refresh(). Nothing here
 * connects the model's change signal to refresh(), so a tab shows new state only when refresh() is
 * called. Clicks on invoices, entries, receipts and export buttons leave as signals, while a top
 * client opens through the router in the model's stores.
 */
#include "money/MoneyTabs.h"

#include "money/MacCashFlowChartCard.h"
#include "money/MoneyFormat.h"
#include "money/MoneyRows.h"
#include "money/MoneyText.h"
#include "stores/ClientStore.h"
#include "ui/AmountField.h"
#include "ui/CapsMeta.h"
#include "ui/FilterChipV2.h"
#include "ui/FilterDropdownV2.h"
#include "ui/GroupHeaderV2.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"
#include "ui/PrefilledField.h"
#include "ui/SearchFieldV2.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The colour is handed to bindForeground() as a ThemeColor, not as a resolved QColor, so callers
// don't resolve it themselves. Without a name the label keeps an empty object name.
QLabel* tabLabel(const QString& text, qreal points, QFont::Weight weight, const ThemeColor& colour,
                 QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, so text that looks like markup would be drawn as rich
    // text instead of as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, colour);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// Makes an object name from a chip's label: anything but letters and digits is dropped and the
// first character is lowered, so "Paid" gives "paidChipButton". Two labels that differ only in
// spaces or punctuation would share a name.
QString chipName(const QString& text)
{
    QString name;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            name.append(c);
    }
    return name.left(1).toLower() + name.mid(1) + u"ChipButton"_s;
}

// A centred empty state: symbol over a line of text.
QWidget* emptyState(const QString& symbol, qreal size, qreal margin, QLabel** text, QWidget* parent)
{
    // The message label is handed back through text, which must not be null. It starts empty, and
    // the tab's refresh() fills it in.
    auto* empty = new QWidget(parent);
    auto* column = new QVBoxLayout(empty);
    // The margin is cut to whole pixels and applied both above and below, so 48 adds 96 pixels to
    // the height.
    column->setContentsMargins(0, int(margin), 0, int(margin));
    column->setSpacing(8);
    auto* icon = new QLabel(empty);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(SymbolIcon::pixmap(symbol, size, ThemeV2::text3().at(0.4).resolved(parent),
                                       parent->devicePixelRatioF()));
    column->addWidget(icon);
    *text = tabLabel(QString(), 12, QFont::Normal, ThemeV2::text3(), empty, u"emptyStateLabel"_s);
    (*text)->setAlignment(Qt::AlignCenter);
    (*text)->setWordWrap(true);
    column->addWidget(*text);
    return empty;
}

// The goal's plain button: the goal and a pencil, in the caption tint.
class GoalButton final : public QAbstractButton
{
public:
    explicit GoalButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        ThemeV2::followAppearance(this);
    }
    // The width is the text plus 4 for the gap, 8 for the pencil and 2 to spare: a text 40 wide
    // gives 54. These figures must stay in step with the offsets in paintEvent(), or the goal is
    // clipped.
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(ThemeV2::font(11));
        return {int(std::ceil(fm.horizontalAdvance(text()) + 4 + 8 + 2)), int(fm.height() + 4)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = ThemeV2::text3().resolved(this);
        p.setFont(ThemeV2::font(11));
        p.setPen(colour);
        // Keeps the right 12 pixels free for the pencil, which is 8 wide and starts 9 from the
        // edge. The text is aligned right, so it ends 3 pixels before the pencil at any width.
        const QRectF r = QRectF(rect()).adjusted(0, 0, -12, 0);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, text());
        SymbolIcon::paint(p, QRectF(width() - 9, height() / 2.0 - 4, 8, 8), u"pencil", colour);
        if (ThemeV2::showsFocusRing(this))
            ThemeV2::paintFocusRing(p, rect(), 4, this);
    }
};

// One ranked client: badge, name, short total and the proportional bar below.
class TopClientRow final : public QAbstractButton
{
public:
    // The rank, texts and bar width are fixed for the row's life. MoneyOverviewTab::refreshAside()
    // makes new rows instead of updating old ones.
    TopClientRow(int rank, const QString& name, const QString& total, qreal barWidth,
                 QWidget* parent)
        : QAbstractButton(parent)
        , m_rank(rank)
        , m_name(name)
        , m_total(total)
        , m_barWidth(barWidth)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(name);
        // From top to bottom: 5 of padding, the 16 line with badge and texts, a gap of 4, 3 for
        // the bar and 5 of padding, 33 in all. paintEvent() draws at these same offsets, so change
        // both together.
        setFixedHeight(5 + 16 + 4 + 3 + 5);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF badge(0, 5, 16, 16);
        const bool first = m_rank == 1;
        p.setPen(Qt::NoPen);
        p.setBrush((first ? ThemeV2::accent().at(0.18) : ThemeV2::ink().at(0.07)).resolved(this));
        p.drawEllipse(badge);
        p.setFont(ThemeV2::font(9, QFont::Bold));
        p.setPen((first ? ThemeV2::accentText() : ThemeV2::text3()).resolved(this));
        p.drawText(badge, Qt::AlignCenter, QString::number(m_rank));
        const QFont amountFont = ThemeV2::font(12, QFont::DemiBold);
        // The total is measured first because the name gets what is left over. The 2 extra pixels
        // keep rounding from clipping the last digit.
        const qreal amountWidth = QFontMetricsF(amountFont).horizontalAdvance(m_total) + 2;
        p.setFont(amountFont);
        p.setPen(ThemeV2::accentText().resolved(this));
        p.drawText(QRectF(width() - amountWidth, 5, amountWidth, 16),
                   Qt::AlignRight | Qt::AlignVCenter, m_total);
        // The name starts after the badge and stops 8 before the total: in a row 250 wide with a
        // total of 50 it gets 166. The floor of 0 keeps a very narrow row from giving a negative
        // width.
        const QRectF nameRect(26, 5, std::max<qreal>(0, width() - 26 - amountWidth - 8), 16);
        // Set before the text is drawn, since the elision below measures with p.font(). With the
        // bolder amount font still in place the name would be cut at the wrong point.
        p.setFont(ThemeV2::font(12));
        p.setPen(ThemeV2::text2().resolved(this));
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(m_name, Qt::ElideRight, nameRect.width()));
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeV2::accent().at(0.25).resolved(this));
        // Starts under the name, not under the badge. The width comes ready from refreshAside()
        // and isn't checked against the row's own width.
        p.drawRoundedRect(QRectF(26, 5 + 16 + 4, m_barWidth, 2.5), 1.25, 1.25);
        if (ThemeV2::showsFocusRing(this))
            ThemeV2::paintFocusRing(p, rect(), 4, this);
    }

private:
    int m_rank;
    QString m_name;
    QString m_total;
    qreal m_barWidth;
};

// Empties a layout so that refresh code can fill it again. It handles direct widgets only: for a
// nested layout, widget() is null and the widgets inside would stay on screen, so callers add each
// row as a single widget.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of sight at once: it would paint over its successor until it goes.
            w->hide();
            // Deletion waits for the event loop because the rebuild may run inside a click of one
            // of these very widgets, and deleting it there would pull it from under its own
            // signal.
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller. Deleting it frees only the layout's wrapper,
        // not the widget it pointed to.
        delete item;
    }
}

} // namespace

GoalBar::GoalBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"goalBar"_s);
    setFixedHeight(6);
    ThemeV2::followAppearance(this);
}

GoalBar::~GoalBar() = default;

void GoalBar::setRatio(double ratio)
{
    // Stored as given, so ratio() can return a value above 1 when the goal is passed. Only the
    // painting limits it.
    m_ratio = ratio;
    update();
}

void GoalBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeV2::ink().at(0.07).resolved(this));
    p.drawRoundedRect(rect(), 3, 3);
    // A ratio of 0.5 in a bar 250 wide fills 125, and 1.4 fills the whole 250 and no more.
    const qreal fill = width() * std::clamp(m_ratio, 0.0, 1.0);
    // At zero or below only the track is drawn.
    if (fill > 0) {
        p.setBrush(ThemeV2::accent().resolved(this));
        p.drawRoundedRect(QRectF(0, 0, fill, height()), 3, 3);
    }
}

MoneyOverviewTab::MoneyOverviewTab(MoneyModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_chart(new MacCashFlowChartCard(this))
    , m_invoices(new InvoiceListModel(model, this))
    , m_delegate(new InvoiceRowDelegate(model, this))
    , m_list(new QListView(this))
{
    setObjectName(u"moneyOverviewTab"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The received figures and the chart lack statement income while its lines are missing.
    m_missing = tabLabel(MoneyText::statementIncomeMissing(), 11, QFont::Normal, ThemeV2::amber(),
                         this, u"overviewMissingLabel"_s);
    // The label is narrower than its text may be, so it wraps instead of widening the whole tab.
    m_missing->setWordWrap(true);
    column->addWidget(m_missing);
    m_chart->setFixedHeight(360);
    column->addWidget(m_chart);
    column->addSpacing(36);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(52);
    auto* ledger = new QVBoxLayout;
    ledger->setSpacing(0);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    const QList<std::pair<QString, std::optional<Invoice::InvoiceStatus>>> filters{
        {MoneyText::allChip(), std::nullopt},
        {u"Paid"_s, Invoice::InvoiceStatus::paid},
        {u"Sent"_s, Invoice::InvoiceStatus::sent},
        {u"Overdue"_s, Invoice::InvoiceStatus::overdue},
        {u"Draft"_s, Invoice::InvoiceStatus::draft},
    };
    for (const auto& [label, status] : filters) {
        auto* chip = new FilterChipV2(label, false, this);
        chip->setObjectName(chipName(label));
        // The chip carries its status so that refresh() can find the active one, with -1 standing
        // for no filter. This holds as long as no InvoiceStatus has a negative value.
        chip->setProperty("status", status ? int(*status) : -1);
        // The status is copied into the lambda because the loop's binding is gone by the time of a
        // click. The click only sets the filter; the chip lights up in refresh().
        connect(chip, &QAbstractButton::clicked, this,
                [this, status = status] { m_model.setStatusFilter(status); });
        m_chips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    ledger->addLayout(chips);
    ledger->addSpacing(16);
    // Made before the chips, drawn under them: Tab reaches it after them.
    setTabOrder(m_chips.constLast(), m_list);
    m_list->setObjectName(u"invoiceListView"_s);
    RecordRowDelegate::setUpView(m_list);
    // Rows are opened by click or Return, not selected, so no selection is kept or drawn.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // refresh() makes the list exactly as tall as its rows, so it has nothing of its own to
    // scroll.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_invoices);
    ledger->addWidget(m_list);
    m_empty = emptyState(u"sterlingsign.circle"_s, 26, 48, &m_emptyText, this);
    // The list and the empty state share this place in the column, and refresh() shows one of them
    // at a time.
    ledger->addWidget(m_empty);
    ledger->addStretch(1);
    columns->addLayout(ledger, 1);

    auto* aside = new QWidget(this);
    aside->setObjectName(u"moneyAside"_s);
    aside->setFixedWidth(250);
    auto* asideColumn = new QVBoxLayout(aside);
    asideColumn->setContentsMargins(0, 0, 0, 0);
    asideColumn->setSpacing(0);
    // Has to run before refresh() at the end of the constructor, which writes to the goal and
    // top-client widgets made in it.
    buildAside(asideColumn);
    // Aligned to the top so that the aside keeps its natural height beside a long invoice list
    // instead of being stretched to match.
    columns->addWidget(aside, 0, Qt::AlignTop);
    column->addLayout(columns);
    column->addStretch(1);

    connect(m_chart, &MacCashFlowChartCard::rangeChosen, &m_model, &MoneyModel::setCashFlowRange);
    connect(m_delegate, &InvoiceRowDelegate::rowClicked, this, &MoneyOverviewTab::invoiceClicked);
    // Return on the focused row opens it, as a click does.
    connect(m_list, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit invoiceClicked(m_invoices->recordAt(index.row()).id);
    });
    refresh();
}

MoneyOverviewTab::~MoneyOverviewTab() = default;

// The column must already be set on a widget, because parentWidget() supplies the parent for
// everything made here.
void MoneyOverviewTab::buildAside(QVBoxLayout* column)
{
    QWidget* aside = column->parentWidget();
    column->addWidget(new GroupHeaderV2(MoneyText::annualGoal(), ThemeV2::text3(), aside));
    column->addSpacing(8);
    m_bar = new GoalBar(aside);
    column->addWidget(m_bar);
    column->addSpacing(10);
    auto* figures = new QHBoxLayout;
    m_received =
        tabLabel(QString(), 14, QFont::Bold, ThemeV2::accentText(), aside, u"receivedLabel"_s);
    figures->addWidget(m_received);
    figures->addStretch(1);
    m_goalButton = new GoalButton(aside);
    m_goalButton->setObjectName(u"editGoalButton"_s);
    m_goalButton->setToolTip(MoneyText::editGoal());
    m_goalButton->setAccessibleName(MoneyText::editGoal());
    connect(m_goalButton, &QAbstractButton::clicked, this, [this] {
        // The model enters editing first, since refreshAside() shows the field only while
        // editingGoal() holds. The whole goal is then selected, so typing replaces it.
        m_model.beginGoalEdit();
        m_goalEdit->setFocus(Qt::OtherFocusReason);
        m_goalEdit->selectAll();
    });
    figures->addWidget(m_goalButton);
    m_goalEdit = new QLineEdit(aside);
    m_goalEdit->setObjectName(u"goalLineEdit"_s);
    PrefilledField::selectOnFocus(m_goalEdit);
    m_goalEdit->setAccessibleName(MoneyText::annualGoal());
    m_goalEdit->setFixedWidth(90);
    m_goalEdit->setFont(ThemeV2::font(12));
    // The frame is off because the style sheet below draws the border.
    m_goalEdit->setFrame(false);
    m_goalEdit->setTextMargins(8, 3, 8, 3);
    // A style sheet holds fixed colours, so it has to be built again when the appearance changes
    // and when the goal is refused or accepted. The red edge follows goalError(), the same value
    // that shows the error label.
    const auto styleEdit = [this] {
        const QColor fill = ThemeV2::ink().at(0.07).resolved(m_goalEdit);
        const bool refused = m_model.goalError().has_value();
        const QColor edge =
            (refused ? ThemeV2::red() : ThemeV2::accent().at(0.4)).resolved(m_goalEdit);
        const QColor text = ThemeV2::text1().resolved(m_goalEdit);
        // HexArgb keeps the alpha of the fill and the edge. The plain name() would drop it and
        // turn the 7% tint into a solid colour.
        m_goalEdit->setStyleSheet(
            u"QLineEdit { background: %1; border: 0.5px solid %2; border-radius: 6px; color: %3; }"_s
                .arg(fill.name(QColor::HexArgb), edge.name(QColor::HexArgb), text.name()));
    };
    styleEdit();
    connect(&MacAppearance::shared(), &MacAppearance::changed, m_goalEdit, styleEdit);
    // textEdited fires for typing only, so the setText() in refreshAside() isn't sent back to the
    // model as if the user had entered it.
    connect(m_goalEdit, &QLineEdit::textEdited, &m_model, &MoneyModel::setGoalText);
    connect(m_goalEdit, &QLineEdit::returnPressed, this, [this] {
        // If the model is still editing after this, as with a refused goal, the focus stays in the
        // field for another try.
        m_model.saveGoal();
        // Saved: the focus goes back to the button that opened the editor.
        if (!m_model.editingGoal())
            m_goalButton->setFocus(Qt::OtherFocusReason);
    });
    // The field is the context object, so the connection ends with it even if the model lives on.
    connect(&m_model, &MoneyModel::changed, m_goalEdit, styleEdit);
    // Lets eventFilter() see Escape before the line edit does.
    m_goalEdit->installEventFilter(this);
    figures->addWidget(m_goalEdit);
    column->addLayout(figures);
    column->addSpacing(8);
    m_goalCaption =
        tabLabel(QString(), 8.5, QFont::DemiBold, ThemeV2::text3(), aside, u"goalCaptionLabel"_s);
    // Replaces the font set by tabLabel() with a letter-spaced one of the same size and weight.
    m_goalCaption->setFont(ThemeV2::trackedFont(8.5, QFont::DemiBold, 0.9));
    column->addWidget(m_goalCaption);
    // A refused goal says so here, under the field it was typed in, until it is typed again.
    m_goalError =
        tabLabel(QString(), 11, QFont::Normal, ThemeV2::redText(), aside, u"goalErrorLabel"_s);
    m_goalError->setWordWrap(true);
    m_goalError->hide();
    column->addWidget(m_goalError);
    column->addWidget(AmountField::attach(m_goalEdit, m_model.currencySymbol())->notice());
    column->addSpacing(30);
    column->addWidget(new GroupHeaderV2(MoneyText::topClients(), ThemeV2::text3(), aside));
    // Stays empty here. refreshAside() clears and refills it, and it must hold widgets only for
    // clearLayout() to work.
    m_topRows = new QVBoxLayout;
    m_topRows->setSpacing(0);
    column->addLayout(m_topRows);
}

// Reads everything afresh from the model and can be called at any time after construction. It
// doesn't change the filter, the range or the goal.
void MoneyOverviewTab::refresh()
{
    m_chart->setData(m_model.cashFlowSeries(), m_model.cashFlowRange(), m_model.currencySymbol());
    for (FilterChipV2* chip : std::as_const(m_chips)) {
        const int status = chip->property("status").toInt();
        const std::optional<Invoice::InvoiceStatus> filter = m_model.statusFilter();
        // With a filter set, only the chip with the same number is on. With none, only the chip
        // marked -1 is, which is "All".
        chip->setOn(filter ? int(*filter) == status : status < 0);
    }
    // Read once, so that the rows, the list's height and the choice between list and empty state
    // agree with each other.
    const QList<Invoice> invoices = m_model.filteredInvoices();
    m_invoices->setRecords(invoices);
    // Five invoices give a list five rows high, so the list never scrolls inside the tab. This
    // relies on every row having the same rowHeight.
    m_list->setFixedHeight(int(invoices.size()) * InvoiceRowDelegate::rowHeight);
    m_list->setVisible(!invoices.isEmpty());
    m_list->viewport()->update();
    m_empty->setVisible(invoices.isEmpty());
    m_emptyText->setText(m_model.invoicesEmptyText());
    m_missing->setVisible(m_model.statementIncomeMissing());
    refreshAside();
}

// Escape arrives twice. Qt first sends ShortcutOverride, and accepting it makes the key come as a
// normal KeyPress instead of firing a shortcut. The edit is cancelled only on the KeyPress: ending
// it earlier would make editingGoal() false and let the second event through. The type is tested
// before the cast, which is valid only for key events.
bool MoneyOverviewTab::eventFilter(QObject* watched, QEvent* event)
{
    // Escape leaves the goal editor with the stored goal, before any window shortcut has it.
    if (watched == m_goalEdit
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_model.editingGoal()) {
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            m_model.cancelGoalEdit();
            m_goalButton->setFocus(Qt::OtherFocusReason);
        }
        // Stops the event here, so the line edit doesn't handle Escape as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Fills the goal part, then rebuilds the top-client rows from nothing. It runs as the last step of
// refresh().
void MoneyOverviewTab::refreshAside()
{
    m_bar->setRatio(m_model.goalRatio());
    // The bar paints no text, so the goal and percentage are given to screen readers through its
    // name.
    m_bar->setAccessibleName(MoneyText::goalFigureName(m_model.formatAmount(m_model.annualGoal()),
                                                       m_model.goalPercent()));
    m_received->setText(m_model.formatAmount(m_model.received()));
    m_goalButton->setText(m_model.formatAmount(m_model.annualGoal()));
    m_goalButton->updateGeometry();
    m_goalButton->setVisible(!m_model.editingGoal());
    // The text is set only as the field opens. Doing it on each refresh would move the cursor and
    // disturb typing. isVisible() is also false while the tab itself is hidden, and then the
    // model's goalText() is put in again.
    if (m_model.editingGoal() && !m_goalEdit->isVisible())
        m_goalEdit->setText(m_model.goalText());
    m_goalEdit->setVisible(m_model.editingGoal());
    const std::optional<QString> refused = m_model.goalError();
    m_goalError->setText(refused.value_or(QString()));
    m_goalError->setVisible(refused.has_value());
    m_goalEdit->setAccessibleDescription(refused.value_or(QString()));
    // The caption gives way to the error while the goal is refused, so only one of the two is
    // shown under the field.
    m_goalCaption->setVisible(!refused);
    m_goalCaption->setText(MoneyText::goalReached(m_model.goalPercent()).toUpper());

    clearLayout(m_topRows);
    const QList<TopClient> top = m_model.topClients();
    // The first client's total sets the scale, so topClients() must put the largest first, or a
    // later bar would pass 170. The floor of 1.0 avoids dividing by zero when the totals are zero.
    const double most = top.isEmpty() ? 1.0 : std::max(1.0, top.first().total);
    for (qsizetype i = 0; i < top.size(); ++i) {
        const TopClient& entry = top.at(i);
        // With totals of 2000, 500 and 100 the bars are 170, 42.5 and 20. The last would be 8.5,
        // but the floor of 20 keeps it visible.
        const qreal bar = std::max(20.0, entry.total / most * 170.0);
        auto* row = new TopClientRow(int(i) + 1, entry.client.name,
                                     m_model.formatShort(entry.total), bar, this);
        // Object names count from 0 while ranks count from 1, so topClientRow0 shows rank 1.
        row->setObjectName(u"topClientRow%1"_s.arg(i));
        // Copied because entry refers into a list that is gone when this method returns, long
        // before a click.
        const QUuid id = entry.client.id;
        connect(row, &QAbstractButton::clicked, &m_model,
                [this, id] { m_model.stores().router.openClient(id); });
        m_topRows->addWidget(row);
    }
}

MoneyTransactionsTab::MoneyTransactionsTab(MoneyModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_rows(new LedgerListModel(this))
    , m_delegate(new LedgerRowDelegate(this))
{
    setObjectName(u"moneyTransactionsTab"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    // These words are both the chip labels and the values given to setLedgerType(). refresh()
    // compares them with ledgerType(), so a changed or translated label would no longer match the
    // model.
    for (const QString& type : {u"All"_s, u"Income"_s, u"Expenses"_s}) {
        auto* chip = new FilterChipV2(type, false, this);
        chip->setObjectName(chipName(type));
        chip->setProperty("type", type);
        connect(chip, &QAbstractButton::clicked, this,
                [this, type] { m_model.setLedgerType(type); });
        m_chips.append(chip);
        bar->addWidget(chip);
    }
    // The menu offers the raw value of each category, and the slot below turns the chosen text
    // back into the enum. No option means all categories and clears the filter.
    QStringList categories;
    for (const Expense::ExpenseCategory c : allCases<Expense::ExpenseCategory>())
        categories.append(rawValue(c));
    m_category = new FilterDropdownV2(MoneyText::categoryMenu(), false, categories,
                                      MoneyText::allCategories(), this);
    m_category->setObjectName(u"categoryFilterButton"_s);
    connect(m_category, &FilterDropdownV2::selected, this,
            [this](const std::optional<QString>& option) {
                m_model.setLedgerCategory(option ? enumFromRaw<Expense::ExpenseCategory>(*option)
                                                 : std::nullopt);
            });
    bar->addWidget(m_category);
    m_search = new SearchFieldV2(MoneyText::ledgerSearchPlaceholder(), this);
    m_search->setObjectName(u"ledgerSearchField"_s);
    connect(m_search, &SearchFieldV2::textChanged, &m_model, &MoneyModel::setLedgerSearch);
    bar->addWidget(m_search, 1);
    column->addLayout(bar);
    column->addSpacing(24);

    // Page 0 is the list and page 1 the empty state. refresh() switches by these numbers, so the
    // order of the addWidget() calls matters.
    m_stack = new QStackedWidget(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(u"ledgerListView"_s);
    RecordRowDelegate::setUpView(m_list);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_rows);
    m_stack->addWidget(m_list);
    auto* empty = new QWidget(m_stack);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    QLabel* text = nullptr;
    emptyColumn->addWidget(emptyState(u"book.closed"_s, 28, 64, &text, empty));
    // Takes up the spare height, so the message sits near the top of the page instead of in its
    // middle.
    emptyColumn->addStretch(1);
    m_emptyText = text;
    m_stack->addWidget(empty);
    // The stack takes all remaining height and the list scrolls within it, unlike the invoice list
    // on the Overview, which grows with its rows.
    column->addWidget(m_stack, 1);

    connect(m_delegate, &LedgerRowDelegate::rowClicked, this, &MoneyTransactionsTab::entryClicked);
    connect(m_list, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const LedgerListRow& row = m_rows->recordAt(index.row());
        // The list model also holds rows that aren't entries. Return on one of those does nothing.
        if (row.kind == LedgerListRow::Kind::entry)
            emit entryClicked(row.id, row.isIncome);
    });
    connect(m_delegate, &LedgerRowDelegate::receiptClicked, this,
            &MoneyTransactionsTab::receiptClicked);
    refresh();
}

MoneyTransactionsTab::~MoneyTransactionsTab() = default;

void MoneyTransactionsTab::refresh()
{
    for (FilterChipV2* chip : std::as_const(m_chips))
        chip->setOn(chip->property("type").toString() == m_model.ledgerType());
    const std::optional<Expense::ExpenseCategory> category = m_model.ledgerCategory();
    // The button shows the chosen category, or the menu's general name when there is no filter.
    m_category->setLabel(category ? rawValue(*category) : MoneyText::categoryMenu());
    m_category->setActive(category.has_value());
    // Shows the model's search in the field, so a search that was set or cleared elsewhere appears
    // here too.
    m_search->setText(m_model.ledgerSearch());
    m_rows->setRows(m_model.ledgerRows());
    // A value means there is nothing to list, and its text says so. Without one the label keeps
    // its old text, which is out of sight on page 1.
    const std::optional<QString> empty = m_model.ledgerEmptyText();
    if (empty)
        m_emptyText->setText(*empty);
    m_stack->setCurrentIndex(empty ? 1 : 0);
}

MoneyTaxTab::MoneyTaxTab(MoneyModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(u"moneyTaxTab"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    for (int i = 0; i < 2; ++i) {
        auto* chip = new FilterChipV2(QString(), false, this);
        chip->setObjectName(i == 0 ? u"currentYearChipButton"_s : u"previousYearChipButton"_s);
        // The click looks up its year by position at that moment, so the chip follows
        // taxYearChips() if the years move on. The list must have at least two entries.
        connect(chip, &QAbstractButton::clicked, this,
                [this, i] { m_model.setTaxYearStart(m_model.taxYearChips().at(i)); });
        m_yearChips.append(chip);
        top->addWidget(chip);
    }
    top->addStretch(1);
    // Connects the button's click straight to one of the tab's signals, so the export itself is
    // left to whoever listens. The lambda captures by reference and is used only inside the
    // constructor.
    const auto button = [&](const QString& label, const QString& name, auto signal) {
        auto* b = new SturdyButton(label, std::nullopt, false, this);
        b->setObjectName(name);
        connect(b, &QAbstractButton::clicked, this, signal);
        top->addWidget(b);
    };
    button(MoneyText::transactionsCsvButton(), u"transactionsCsvButton"_s,
           &MoneyTaxTab::exportTransactions);
    button(MoneyText::quarterlyCsvButton(), u"quarterlyCsvButton"_s, &MoneyTaxTab::exportQuarters);
    button(MoneyText::summaryPdfButton(), u"summaryPdfButton"_s, &MoneyTaxTab::exportSummary);
    column->addLayout(top);
    column->addSpacing(28);

    m_yearHeader = new GroupHeaderV2(QString(), ThemeV2::text3(), this);
    m_yearHeader->setObjectName(u"taxYearHeader"_s);
    column->addWidget(m_yearHeader);
    m_missing = tabLabel(MoneyText::statementIncomeMissing(), 11, QFont::Normal, ThemeV2::amber(),
                         this, u"statementMissingLabel"_s);
    m_missing->setWordWrap(true);
    column->addWidget(m_missing);
    column->addSpacing(4);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(52);
    // The order matters: refresh() writes income, expenses and profit to m_figures by index 0, 1
    // and 2.
    const QList<std::pair<QString, ThemeColor>> captions{
        {u"income"_s, ThemeV2::text1()},
        {u"business expenses"_s, ThemeV2::text1()},
        {u"estimated profit"_s, ThemeV2::accentText()},
    };
    for (const auto& [caption, colour] : captions) {
        auto* fig = new QVBoxLayout;
        fig->setSpacing(6);
        QLabel* value = tabLabel(QString(), 30, QFont::Bold, colour, this);
        // Only the caption's last word is used, so "business expenses" gives "expensesFigureLabel"
        // and "estimated profit" gives "profitFigureLabel".
        value->setObjectName(caption.split(u' ').last() + u"FigureLabel"_s);
        m_figures.append(value);
        fig->addWidget(value);
        fig->addWidget(new CapsMeta(caption, ThemeV2::text3(), this));
        figures->addLayout(fig);
    }
    figures->addStretch(1);
    column->addLayout(figures);
    column->addSpacing(32);

    column->addWidget(new GroupHeaderV2(MoneyText::setAside(), ThemeV2::text3(), this));
    auto* card = new QWidget(this);
    card->setMaximumWidth(480);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    // Adds a caption on the left and an empty amount on the right, and returns the amount's label
    // for refresh() to fill.
    const auto estimateRow = [&](const QString& label, const QString& name) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 5, 0, 5);
        row->addWidget(tabLabel(label, 12.5, QFont::Normal, ThemeV2::text2(), card));
        row->addStretch(1);
        QLabel* amount = tabLabel(QString(), 13, QFont::DemiBold, ThemeV2::text1(), card, name);
        row->addWidget(amount);
        cardColumn->addLayout(row);
        return amount;
    };
    m_incomeTax = estimateRow(MoneyText::incomeTax(), u"incomeTaxLabel"_s);
    m_class4 = estimateRow(MoneyText::class4(), u"class4Label"_s);
    cardColumn->addSpacing(8);
    auto* rule = new QWidget(card);
    rule->setFixedHeight(1);
    // A plain QWidget paints no background by itself. With this on, it fills its one pixel with
    // the palette's Window colour, which paintRule sets.
    rule->setAutoFillBackground(true);
    // The palette holds a resolved colour, so it is set once now and again at each appearance
    // change. The pointer is captured by value because the slot outlives this constructor.
    const auto paintRule = [rule] {
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, ThemeV2::line().resolved(rule));
        rule->setPalette(palette);
    };
    paintRule();
    connect(&MacAppearance::shared(), &MacAppearance::changed, rule, paintRule);
    cardColumn->addWidget(rule);
    cardColumn->addSpacing(8);
    auto* total = new QHBoxLayout;
    total->setContentsMargins(0, 4, 0, 4);
    total->addWidget(
        tabLabel(MoneyText::totalToSetAside(), 13, QFont::DemiBold, ThemeV2::text1(), card));
    total->addStretch(1);
    m_total = tabLabel(QString(), 20, QFont::Bold, ThemeV2::amber(), card, u"setAsideLabel"_s);
    total->addWidget(m_total);
    cardColumn->addLayout(total);
    column->addWidget(card);
    column->addSpacing(14);

    auto* boxes = new QWidget(this);
    boxes->setMaximumWidth(480);
    // Filled by refresh(), which takes the host for new rows from this layout's parent widget.
    m_boxes = new QVBoxLayout(boxes);
    m_boxes->setContentsMargins(0, 0, 0, 0);
    m_boxes->setSpacing(0);
    column->addWidget(new GroupHeaderV2(MoneyText::byBox(), ThemeV2::text3(), this));
    column->addWidget(boxes);
    column->addSpacing(28);
    column->addWidget(new CapsMeta(MoneyText::taxFootnote(), ThemeV2::text3(), this));
    column->addSpacing(24);
    column->addStretch(1);
    refresh();
}

MoneyTaxTab::~MoneyTaxTab() = default;

void MoneyTaxTab::refresh()
{
    const QList<int> years = m_model.taxYearChips();
    // Runs over the two chips made in the constructor. Labels are set here, not there, because the
    // years come from the model. A chip is on when its year is the one being shown.
    for (int i = 0; i < 2; ++i) {
        m_yearChips.at(i)->setText(UKTaxQuarter::taxYearLabel(years.at(i)));
        m_yearChips.at(i)->updateGeometry();
        m_yearChips.at(i)->setOn(years.at(i) == m_model.taxYearStart());
    }
    m_yearHeader->setTitle(
        MoneyText::taxYearHeader(UKTaxQuarter::taxYearLabel(m_model.taxYearStart())));
    m_missing->setVisible(m_model.statementIncomeMissing());
    const PeriodFigures year = m_model.yearFigures();
    m_figures.at(0)->setText(m_model.formatFigure(year.income));
    m_figures.at(1)->setText(m_model.formatFigure(year.expenses));
    m_figures.at(2)->setText(m_model.formatFigure(year.profit()));
    const UKTaxEstimator::Estimate estimate = m_model.estimate();
    m_incomeTax->setText(m_model.formatAmount(estimate.incomeTax));
    m_class4->setText(m_model.formatAmount(estimate.class4NICs));
    // The two parts are added as numbers and formatted afterwards, so 1000 and 300 show as one
    // amount of 1300.
    m_total->setText(m_model.formatAmount(estimate.incomeTax + estimate.class4NICs));

    // The old rows, or the old "none" label, go first. Otherwise each refresh would add another
    // set below.
    clearLayout(m_boxes);
    QWidget* host = m_boxes->parentWidget();
    const QList<HMRCBoxTotal> boxes = m_model.expensesByBox();
    const bool any = std::any_of(boxes.begin(), boxes.end(),
                                 [](const HMRCBoxTotal& b) { return b.total != 0.0; });
    if (!any) {
        QLabel* none = tabLabel(MoneyText::noBusinessExpenses(), 12, QFont::Normal,
                                ThemeV2::text3(), host, u"noBoxesLabel"_s);
        none->setContentsMargins(0, 8, 0, 8);
        m_boxes->addWidget(none);
        // Leaves the method early, so anything that must run on every refresh belongs above this
        // block.
        return;
    }
    for (const HMRCBoxTotal& box : boxes) {
        // Only boxes with a positive total get a row: totals of 120, 0 and 45.5 give two rows.
        // Written this way round, the test also passes over a total that isn't a number.
        if (!(box.total > 0.0))
            continue;
        // Each row is one widget holding its own layout, so clearLayout() can hide and delete it
        // together with its labels.
        auto* row = new QWidget(host);
        row->setObjectName(u"boxRow"_s);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 5, 0, 5);
        layout->addWidget(tabLabel(rawValue(box.box), 12.5, QFont::Normal, ThemeV2::text2(), row));
        layout->addStretch(1);
        layout->addWidget(
            tabLabel(m_model.formatAmount(box.total), 13, QFont::DemiBold, ThemeV2::text1(), row));
        m_boxes->addWidget(row);
    }
}
