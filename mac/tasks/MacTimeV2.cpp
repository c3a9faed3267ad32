#include "tasks/MacTimeV2.h"

#include "tasks/MacTimerWidget.h"
#include "tasks/TimeList.h"
#include "tasks/TimeModel.h"
#include "tasks/TimeText.h"
#include "tasks/TimerModel.h"
#include "ui/CapsMeta.h"
#include "ui/DialogService.h"
#include "ui/InWindowMenu.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/SectionHeaderV2.h"
#include "ui/SturdyButton.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int unbilledRowHeight = 62;
constexpr int unbilledSpacing = 10;
// More rows than the tallest window shows at once; the rest come a turn of the event loop later.
constexpr int unbilledRowsAtOnce = 16;
// What "Ready to bill" leaves the logged time at the least: a day's caption and three rows.
constexpr int loggedRoom = 4 * TimeRowDelegate::rowHeight;
// The section's column: its top inset and the space between its blocks.
constexpr int columnTop = 36;
constexpr int blockSpacing = 28;

// One "Ready to bill" row: a rounded plate behind name, hours, amount and the button.
class UnbilledRow final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeV2::ink().at(0.04).resolved(this));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// Eats the second press of a double click on an invoice button. Once the first click has
// billed its client the rows are rebuilt, and the second press would land on whichever row
// has moved under the pointer and bill that client as well.
class SingleClickOnly final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

QLabel* plainLabel(const QString& name, const QFont& font, const ThemeColor& colour,
                   QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    ThemeV2::bindForeground(label, colour);
    return label;
}

// One total: the value over its caption.
QWidget* statBlock(const QString& caption, const QString& name, QLabel** value, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    *value = plainLabel(name, ThemeV2::font(22, QFont::ExtraBold), ThemeV2::text1(), block);
    column->addWidget(*value);
    column->addWidget(new CapsMeta(caption, ThemeV2::text3(), block));
    return block;
}

// The logged list runs to the section's bottom edge; the column's bottom inset becomes room
// to scroll the last row clear of that edge.
class LoggedTimeList final : public QListView
{
public:
    LoggedTimeList(int bottomInset, QWidget* parent)
        : QListView(parent)
        , m_bottomInset(bottomInset)
    {}

protected:
    void updateGeometries() override
    {
        QListView::updateGeometries();
        const int overflow = contentsSize().height() + m_bottomInset - viewport()->height();
        if (overflow > 0)
            verticalScrollBar()->setRange(0, overflow);
    }

private:
    int m_bottomInset;
};

} // namespace

MacTimeV2::MacTimeV2(const TimeSectionStores& stores, DialogService& dialogs, QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs)
    , m_router(stores.router)
    , m_model(new TimeModel(stores.time, stores.clients, stores.invoices, stores.settings,
                            stores.router, stores.audit, stores.clock, this))
    , m_timer(
          new TimerModel(stores.time, stores.clients, stores.settings, stores.preferences, this))
    , m_list(new TimeListModel(this))
    , m_delegate(new TimeRowDelegate(this))
    , m_singleClick(new SingleClickOnly(this))
{
    // It fills every pixel of its own: what lies under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(u"timeScreen"_s);
    connect(&m_router, &MacNavRouter::timerRequestedChanged, this, &MacTimeV2::takeTimerRequest);
    ThemeV2::followAppearance(this);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* columnHost = new QWidget(this);
    columnHost->setMaximumWidth(860);
    outer->addStretch(1);
    outer->addWidget(columnHost, 100);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(columnHost);
    column->setContentsMargins(36, columnTop, 36, 0);
    column->setSpacing(0);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(40);
    stats->addWidget(statBlock(TimeText::todayLabel(), u"todayValueLabel"_s, &m_today, columnHost));
    stats->addWidget(
        statBlock(TimeText::thisWeekLabel(), u"weekValueLabel"_s, &m_week, columnHost));
    stats->addWidget(
        statBlock(TimeText::unbilledLabel(), u"unbilledValueLabel"_s, &m_unbilled, columnHost));
    stats->addStretch(1);
    m_timerWidget = new MacTimerWidget(*m_timer, columnHost);
    m_timerWidget->setObjectName(u"timerButton"_s);
    stats->addWidget(m_timerWidget, 0, Qt::AlignVCenter);
    column->addLayout(stats);
    m_statsRow = stats;

    m_unbilledBlock = new QWidget(columnHost);
    m_unbilledBlock->setObjectName(u"readyToBillBlock"_s);
    auto* unbilledColumn = new QVBoxLayout(m_unbilledBlock);
    unbilledColumn->setContentsMargins(0, blockSpacing, 0, 0);
    unbilledColumn->setSpacing(unbilledSpacing);
    m_unbilledHeader = new SectionHeaderV2(TimeText::readyToBill(), m_unbilledBlock);
    unbilledColumn->addWidget(m_unbilledHeader);
    m_unbilledScroll = new QScrollArea(m_unbilledBlock);
    m_unbilledScroll->setObjectName(u"readyToBillScrollArea"_s);
    m_unbilledScroll->setAccessibleName(TimeText::readyToBillListName());
    m_unbilledScroll->setFrameShape(QFrame::NoFrame);
    m_unbilledScroll->setWidgetResizable(true);
    m_unbilledScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_unbilledScroll->viewport()->setAutoFillBackground(false);
    OverlayScrollBar::attach(m_unbilledScroll);
    unbilledColumn->addWidget(m_unbilledScroll);
    column->addWidget(m_unbilledBlock);

    column->addSpacing(blockSpacing);
    m_loggedHeader = new SectionHeaderV2(TimeText::loggedTime(), columnHost);
    column->addWidget(m_loggedHeader);
    column->addSpacing(unbilledSpacing);
    m_emptyText = plainLabel(u"emptyStateLabel"_s, ThemeV2::font(13), ThemeV2::text3(), columnHost);
    m_emptyText->setText(TimeText::nothingLogged());
    m_emptyText->setWordWrap(true);
    m_emptyText->setContentsMargins(0, 6, 0, 0);
    column->addWidget(m_emptyText);

    m_listView = new LoggedTimeList(36, columnHost);
    m_listView->setObjectName(u"timeListView"_s);
    m_listView->setAccessibleName(TimeText::loggedTimeListName());
    RecordRowDelegate::setUpView(m_listView);
    m_listView->setSelectionMode(QAbstractItemView::NoSelection);
    OverlayScrollBar::attach(m_listView);
    m_listView->setItemDelegate(m_delegate);
    m_listView->setModel(m_list);
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listView, &QWidget::customContextMenuRequested, this, &MacTimeV2::openEntryMenu);
    column->addWidget(m_listView, 1);
    column->addStretch(0);

    connect(m_model, &TimeModel::changed, this, &MacTimeV2::refresh);
    connect(m_model, &TimeModel::rowChanged, this, &MacTimeV2::refreshRow);
    refresh();
}

MacTimeV2::~MacTimeV2() = default;

QMenu* MacTimeV2::entryMenu() const
{
    return m_menu.data();
}

void MacTimeV2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    takeTimerRequest();
}

void MacTimeV2::takeTimerRequest()
{
    if (!m_router.timerRequested() || !isVisible())
        return;
    m_router.setTimerRequested(false);
    // Once the section is laid out, so the popover opens under the button where it stands.
    QTimer::singleShot(0, m_timerWidget, [widget = m_timerWidget] {
        if (widget->isVisible() && !(widget->popover() && widget->popover()->isVisible()))
            widget->click();
    });
}

void MacTimeV2::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeV2::surface().resolved(this));
}

void MacTimeV2::refreshFigures()
{
    m_today->setText(m_model->todayText());
    m_week->setText(m_model->weekText());
    m_unbilled->setText(m_model->unbilledText());
    rebuildUnbilled();
}

void MacTimeV2::refresh()
{
    refreshFigures();
    m_list->setRows(m_model->rows(), m_model->rowSources());
    const bool logged = m_model->hasLoggedTime();
    m_emptyText->setVisible(!logged);
    m_listView->setVisible(logged);
}

void MacTimeV2::refreshRow(int row)
{
    refreshFigures();
    // Without repeated ids the list holds the model's rows one for one.
    const QList<TimeListRow>& rows = m_model->rows();
    if (m_list->rowCount() != rows.size()
        || !m_list->replaceRow(row, rows.at(row), m_model->rowSources()))
        m_list->setRows(rows, m_model->rowSources());
}

void MacTimeV2::rebuildUnbilled()
{
    const QList<UnbilledClient>& clients = m_model->unbilled();
    QList<QStringList> shown;
    shown.reserve(clients.size());
    for (const UnbilledClient& c : clients)
        shown.append(
            {c.id.toString(), c.name, TimeModel::hoursUnbilledText(c), m_model->money(c.amount())});
    m_unbilledBlock->setVisible(!clients.isEmpty());
    if (shown == m_unbilledShown && m_unbilledRows)
        return;
    m_unbilledShown = shown;

    // The old rows go later: this may run inside one of their buttons' clicks.
    if (m_unbilledRows) {
        m_unbilledScroll->takeWidget();
        m_unbilledRows->hide();
        m_unbilledRows->deleteLater();
    }
    m_unbilledRows = new QWidget;
    m_unbilledRows->setObjectName(u"readyToBillRows"_s);
    m_unbilledRows->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(m_unbilledRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(unbilledSpacing);
    rows->addStretch(1);
    // The rows in sight come now, the rest on the next turn of the event loop: years of
    // clients must not hold up the section's first paint for rows nobody can see yet.
    const qsizetype inSight = std::min<qsizetype>(clients.size(), unbilledRowsAtOnce);
    addUnbilledRows(0, inSight);
    if (inSight < clients.size()) {
        QTimer::singleShot(0, m_unbilledRows, [this, rowsHost = m_unbilledRows, inSight] {
            if (rowsHost != m_unbilledRows)
                return;
            addUnbilledRows(inSight, m_model->unbilled().size());
            tabToListAfterUnbilled();
        });
    }
    m_unbilledScroll->setWidget(m_unbilledRows);
    tabToListAfterUnbilled();
    // The scroll area fills its widget with the window colour; the section's surface shows.
    m_unbilledRows->setAutoFillBackground(false);
    fitUnbilled();
}

int MacTimeV2::unbilledRowsFitting() const
{
    // The blocks above and below keep their own heights whatever the section's.
    const int above = columnTop + m_statsRow->sizeHint().height() + blockSpacing
                      + m_unbilledHeader->sizeHint().height() + unbilledSpacing;
    const int below =
        blockSpacing + m_loggedHeader->sizeHint().height() + unbilledSpacing + loggedRoom;
    const int pitch = unbilledRowHeight + unbilledSpacing;
    return std::max(1, (height() - above - below + unbilledSpacing) / pitch);
}

void MacTimeV2::fitUnbilled()
{
    const int count = int(m_unbilledShown.size());
    if (count == 0)
        return;
    const int pitch = unbilledRowHeight + unbilledSpacing;
    // The rows' whole height, rows to come included, so the scroll area never squeezes them.
    if (m_unbilledRows)
        m_unbilledRows->setMinimumHeight(count * pitch - unbilledSpacing);
    const int shown = std::min(count, unbilledRowsFitting());
    const int fitted = shown * pitch - unbilledSpacing;
    if (m_unbilledScroll->height() != fitted || m_unbilledScroll->minimumHeight() != fitted)
        m_unbilledScroll->setFixedHeight(fitted);
}

void MacTimeV2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitUnbilled();
}

void MacTimeV2::addUnbilledRows(qsizetype from, qsizetype to)
{
    const QList<UnbilledClient>& clients = m_model->unbilled();
    auto* rows = static_cast<QVBoxLayout*>(m_unbilledRows->layout());
    for (qsizetype i = from; i < std::min(to, clients.size()); ++i) {
        const UnbilledClient& c = clients.at(i);
        auto* row = new UnbilledRow(m_unbilledRows);
        row->setObjectName(u"unbilledRow"_s);
        row->setFixedHeight(unbilledRowHeight);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 14, 14, 14);
        line->setSpacing(14);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        auto* name = plainLabel(u"unbilledNameLabel"_s, ThemeV2::font(14, QFont::DemiBold),
                                ThemeV2::text1(), row);
        name->setText(c.name);
        auto* hours = plainLabel(u"unbilledHoursLabel"_s, ThemeV2::font(12), ThemeV2::text3(), row);
        hours->setText(TimeModel::hoursUnbilledText(c));
        names->addWidget(name);
        names->addWidget(hours);
        line->addLayout(names, 1);
        auto* amount = plainLabel(u"unbilledAmountLabel"_s, ThemeV2::font(16, QFont::ExtraBold),
                                  ThemeV2::accentText(), row);
        amount->setText(m_model->money(c.amount()));
        line->addWidget(amount);
        const QUuid clientId = c.id;
        auto* button = new SturdyButton(TimeText::createInvoice(), std::nullopt, true, row);
        connect(button, &QAbstractButton::clicked, this,
                [this, clientId] { m_model->invoice(clientId); });
        button->setObjectName(u"createInvoiceButton"_s);
        button->installEventFilter(m_singleClick);
        line->addWidget(button);
        // Before the closing stretch.
        rows->insertWidget(rows->count() - 1, row);
    }
}

void MacTimeV2::tabToListAfterUnbilled()
{
    // Rows made after the list would come after it in Tab order, below-first; the list
    // follows the last of them instead.
    const QList<QAbstractButton*> buttons =
        m_unbilledRows->findChildren<QAbstractButton*>(u"createInvoiceButton"_s);
    if (!buttons.isEmpty())
        QWidget::setTabOrder(buttons.last(), m_listView);
}

void MacTimeV2::openEntryMenu(const QPoint& at)
{
    const QModelIndex index = m_listView->indexAt(at);
    if (!index.isValid()
        || index.data(TimeListModel::KindRole).toInt() != int(TimeListRow::Kind::entry))
        return;
    const QUuid id = index.data(TimeListModel::IdRole).toUuid();
    // One menu at a time: the last one's list closes with it.
    delete m_menu.data();
    auto* menu = new QMenu(this);
    menu->setObjectName(u"entryContextMenu"_s);
    QAction* remove = menu->addAction(TimeText::deleteAction());
    remove->setObjectName(u"deleteEntryAction"_s);
    connect(remove, &QAction::triggered, this, [this, id] { confirmDelete(id); });
    m_menu = menu;
    // In the window rather than a popup of its own, so assistive tools reach the entry.
    showMenuInWindow(menu, m_listView->viewport(), false, at);
}

void MacTimeV2::confirmDelete(const QUuid& entryId)
{
    ConfirmRequest request;
    request.title = TimeText::deleteTitle();
    request.text = TimeText::deleteMessage();
    request.confirmLabel = TimeText::deleteAction();
    request.destructive = true;
    m_dialogs.confirm(this, request, this, [this, entryId](bool confirmed) {
        if (confirmed)
            m_model->deleteEntry(entryId);
    });
}
