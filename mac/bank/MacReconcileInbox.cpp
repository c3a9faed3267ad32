#include "bank/MacReconcileInbox.h"

#include "bank/BankText.h"
#include "models/EnumTable.h"
#include "ui/DialogService.h"
#include "ui/InWindowMenu.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolIcon.h"
#include "ui/WrenOrbV2.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int margin = 36;
constexpr int textColumn = 520;

QLabel* plainLabel(const QString& text, qreal points, QFont::Weight weight, const ThemeColor& color,
                   QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, color);
    return label;
}

QLabel* errorLabel(QWidget* parent, const QString& name)
{
    QLabel* label = plainLabel(QString(), 12, QFont::Normal, ThemeV2::redText(), parent);
    label->setWordWrap(true);
    label->setMaximumWidth(textColumn);
    label->setObjectName(name);
    label->hide();
    return label;
}

void showText(QLabel* label, const std::optional<QString>& text)
{
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
}

} // namespace

MacReconcileInbox::MacReconcileInbox(ReconcileInboxModel& model, DialogService& dialogs,
                                     QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_dialogs(dialogs)
{
    // It fills every pixel of its own: what lies under it is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(u"reconcileInbox"_s);
    ThemeV2::followAppearance(this);
    m_pages = new QStackedLayout(this);

    // Loading: the orb alone, 36 points above and below.
    auto* loading = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setContentsMargins(margin, 36, margin, 36);
    auto* orbFrame = new QWidget(loading);
    orbFrame->setFixedSize(90, 80);
    m_orb = new WrenOrbV2(36, WrenOrbV2::OrbMode::idle, orbFrame);
    m_orb->move((90 - m_orb->sizeHint().width()) / 2, (80 - m_orb->sizeHint().height()) / 2);
    loadingColumn->addWidget(orbFrame, 0, Qt::AlignLeft | Qt::AlignTop);
    loadingColumn->addStretch(1);
    m_pages->addWidget(loading);

    // Empty: what the inbox is for and the upload button.
    auto* empty = new QWidget(this);
    empty->setObjectName(u"inboxEmptyState"_s);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(margin, 36, margin, 36);
    emptyColumn->setSpacing(12);
    emptyColumn->addWidget(
        plainLabel(BankText::emptyTitle(), 20, QFont::DemiBold, ThemeV2::text1(), empty));
    QLabel* explanation =
        plainLabel(BankText::emptyExplanation(), 13, QFont::Normal, ThemeV2::text2(), empty);
    explanation->setWordWrap(true);
    explanation->setMaximumWidth(textColumn);
    emptyColumn->addWidget(explanation);
    auto* emptyUpload = new SturdyButton(BankText::uploadStatement(), std::nullopt, true, empty);
    emptyUpload->setObjectName(u"emptyUploadButton"_s);
    connect(emptyUpload, &QAbstractButton::clicked, this, &MacReconcileInbox::upload);
    emptyColumn->addSpacing(4);
    emptyColumn->addWidget(emptyUpload, 0, Qt::AlignLeft);
    m_emptyProgress = plainLabel(QString(), 12, QFont::Normal, ThemeV2::text2(), empty);
    m_emptyProgress->setObjectName(u"emptyProgress"_s);
    m_emptyProgress->hide();
    emptyColumn->addWidget(m_emptyProgress);
    m_emptyError = errorLabel(empty, u"emptyError"_s);
    emptyColumn->addWidget(m_emptyError);
    emptyColumn->addWidget(
        plainLabel(BankText::worksWith(), 11, QFont::Normal, ThemeV2::text3(), empty));
    emptyColumn->addStretch(1);
    m_pages->addWidget(empty);

    // The list: header, messages, then the rows.
    auto* list = new QWidget(this);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(margin, 28, margin, 0);
    listColumn->setSpacing(8);
    auto* header = new QWidget(list);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 0, 8, 0);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    m_title = plainLabel(QString(), 20, QFont::DemiBold, ThemeV2::text1(), header);
    m_title->setObjectName(u"inboxTitle"_s);
    m_caption = plainLabel(QString(), 12, QFont::Normal, ThemeV2::text3(), header);
    m_caption->setObjectName(u"inboxCaption"_s);
    titles->addWidget(m_title);
    titles->addWidget(m_caption);
    headerRow->addLayout(titles, 1);
    auto* upload = new SturdyButton(BankText::uploadStatement(), std::nullopt, false, header);
    upload->setObjectName(u"uploadButton"_s);
    connect(upload, &QAbstractButton::clicked, this, &MacReconcileInbox::upload);
    headerRow->addWidget(upload, 0, Qt::AlignVCenter);
    listColumn->addWidget(header);
    m_progress = plainLabel(QString(), 12, QFont::Normal, ThemeV2::text2(), list);
    m_progress->setObjectName(u"inboxProgress"_s);
    m_progress->setContentsMargins(8, 0, 8, 0);
    m_progress->hide();
    listColumn->addWidget(m_progress);
    m_error = errorLabel(list, u"inboxError"_s);
    m_error->setContentsMargins(8, 0, 8, 0);
    listColumn->addWidget(m_error);

    m_rows = new InboxListModel(this);
    m_list = new InboxListView(*m_rows, list);
    m_list->setObjectName(u"inboxList"_s);
    m_list->setAccessibleName(BankText::headerTitle(0));
    RecordRowDelegate::setUpView(m_list);
    m_list->setModel(m_rows);
    m_delegate = new InboxRowDelegate(*m_rows, m_list);
    m_list->setItemDelegate(m_delegate);
    // The app's thin bar over the list, as on every other list.
    OverlayScrollBar::attach(m_list);
    connect(m_delegate, &InboxRowDelegate::partClicked, this,
            [this](const QUuid& lineId, InboxRowGeometry::Part part, const QRect& at) {
                m_keysActed = false;
                partClicked(lineId, part, at);
            });
    // The keys, or an assistive tool pressing a part.
    connect(m_list, &InboxListView::partTriggered, this,
            [this](const QUuid& lineId, InboxRowGeometry::Part part, const QRect& at) {
                m_keysActed = true;
                partClicked(lineId, part, at);
            });
    connect(m_list, &InboxListView::rowActionsRequested, this,
            [this](const QUuid& lineId, const QRect& at) {
                m_keysActed = true;
                showRowActions(lineId, at);
            });
    listColumn->addWidget(m_list, 1);
    m_pages->addWidget(list);

    setTabOrder(upload, m_list);
    connect(&m_model, &ReconcileInboxModel::changed, this, &MacReconcileInbox::refresh);
    connect(&m_model, &ReconcileInboxModel::lineChanged, this, &MacReconcileInbox::refreshLine);
    refresh();
}

MacReconcileInbox::~MacReconcileInbox() = default;

QMenu* MacReconcileInbox::openMenu() const
{
    return m_menu && m_menuLayer && m_menuLayer->isVisible() ? m_menu : nullptr;
}

namespace {

// Moves or changes the one row of a line whose action is all that changed, where every other
// line stays; the caught-up row and the caption come, go or change with the counts. False
// where the list is not the one the lines made before, for the whole list to be made again.
// The rows are read in one pass, not through the list's index of ids, which each move drops.
bool patchLine(InboxListModel& rows, const ReconcileInboxModel& model, const QUuid& id)
{
    const std::optional<ReconcileInboxModel::LinePlace> place = model.linePlace(id);
    if (!place)
        return false;
    const QList<InboxRow>& shown = rows.records();
    int from = -1;
    int caughtUp = -1;
    int header = -1;
    for (int row = 0; row < int(shown.size()); ++row) {
        const InboxRow& r = shown.at(row);
        if (r.id == id)
            from = row;
        else if (r.kind == InboxRow::Kind::caughtUp)
            caughtUp = row;
        else if (r.kind == InboxRow::Kind::handledHeader)
            header = row;
    }
    const qsizetype lines = model.feed().transactions().size();
    if (from < 0 || shown.size() != lines + (caughtUp >= 0 ? 1 : 0) + (header >= 0 ? 1 : 0))
        return false;
    // The rows that go first, then the line to its place among the rows that stay, then the
    // rows that come, each at its place in the new list.
    const auto drop = [&rows, &from, &header](int& at) {
        if (!rows.removeRecordAt(at))
            return false;
        if (at < from)
            --from;
        if (header > at)
            --header;
        at = -1;
        return true;
    };
    if (caughtUp >= 0 && !place->caughtUp && !drop(caughtUp))
        return false;
    if (header >= 0 && !place->handledHeader && !drop(header))
        return false;
    const bool newCaughtUp = place->caughtUp && caughtUp < 0;
    const bool newHeader = place->handledHeader && header < 0;
    int to = place->index;
    if (newCaughtUp)
        --to;
    if (newHeader && place->headerIndex < place->index)
        --to;
    if (!rows.moveRecord(from, to, place->row))
        return false;
    if (newCaughtUp && !rows.insertRecord(0, ReconcileInboxModel::caughtUpRow()))
        return false;
    if (newHeader)
        return rows.insertRecord(place->headerIndex, *place->handledHeader);
    if (place->handledHeader)
        return rows.replaceRecord(place->headerIndex, *place->handledHeader);
    return true;
}

} // namespace

void MacReconcileInbox::refresh()
{
    refreshRows(std::nullopt);
}

void MacReconcileInbox::refreshLine(const QUuid& id)
{
    refreshRows(id);
}

void MacReconcileInbox::refreshRows(const std::optional<QUuid>& line)
{
    const ReconcileInboxModel::State state = m_model.state();
    m_pages->setCurrentIndex(int(state));
    showText(m_emptyError, m_model.errorText());
    showText(m_emptyProgress, m_model.progressText());
    showText(m_error, m_model.errorText());
    showText(m_progress, m_model.progressText());
    m_title->setText(m_model.headerTitle());
    m_caption->setText(m_model.headerCaption());
    m_caption->setVisible(!m_caption->text().isEmpty());
    m_list->setAccessibleName(BankText::listName(m_model.feed().pendingCount()));

    // A line that leaves the waiting list (handled, or gone) hands the keys to the next line
    // waiting, so a second key goes on with the work and never undoes the first; a line put
    // back by Undo keeps them, on its first action. A handled line that goes gives them to
    // the line now in its place. The list keeps its scroll; after an action by the keys it
    // then shows their line.
    const QModelIndex current = m_list->currentIndex();
    std::optional<InboxRow> held;
    if (current.isValid() && m_rows->recordAt(current.row()).isLine())
        held = m_rows->recordAt(current.row());
    const int heldRow = current.row();
    const int scrolled = m_list->verticalScrollBar()->value();
    const bool patched =
        line && state == ReconcileInboxModel::State::list && patchLine(*m_rows, m_model, *line);
    if (!patched)
        m_rows->setRecords(state == ReconcileInboxModel::State::list ? m_model.rows()
                                                                     : QList<InboxRow>());
    if (!held)
        return;
    const std::optional<InboxRow> now = m_rows->record(held->id);
    if (now && now->kind == held->kind)
        return;
    if (held->kind == InboxRow::Kind::pending)
        m_list->takeWaiting(heldRow);
    else if (now)
        m_list->holdLine(held->id);
    else
        m_list->takePlace(std::min(heldRow, m_rows->rowCount() - 1));
    m_list->verticalScrollBar()->setValue(scrolled);
    if (m_keysActed && m_list->currentIndex().isValid())
        m_list->scrollTo(m_list->currentIndex());
}

void MacReconcileInbox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.appear();
}

void MacReconcileInbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeV2::surface().resolved(this));
}

void MacReconcileInbox::upload()
{
    QPointer<MacReconcileInbox> self(this);
    m_dialogs.openFile(window(),
                       FileRequest{BankText::fileDialogTitle(), BankText::fileDialogFilter(), {}},
                       this, [self](const QString& path) {
                           if (self && !path.isEmpty())
                               self->m_model.importFile(path);
                       });
}

void MacReconcileInbox::popUp(QMenu* menu, const QRect& part)
{
    // One menu at a time: the open one goes, and its list closes with it.
    delete m_menu.data();
    m_menu = menu;
    // Laid in the window under the part, not a popup window of its own; closing it hands the
    // focus back to the list, whose keys stay on that part.
    const QPoint under = m_list->viewport()->mapTo(m_list, part.bottomLeft() + QPoint(0, 4));
    m_menuLayer = showMenuInWindow(menu, m_list, false, under);
    // Beside its part and clear of the list's scroll bar: a menu that would run past the
    // list's right edge ends at the part's right edge instead.
    QWidget* host = m_menuLayer->parentWidget();
    const QRect laid = m_menuLayer->geometry();
    const QRect partInHost(m_list->viewport()->mapTo(host, part.topLeft()), part.size());
    const int right = m_list->viewport()->mapTo(host, QPoint(m_list->viewport()->width(), 0)).x()
                      - OverlayScrollBar::hitWidth;
    int x = laid.x();
    if (x + laid.width() > right)
        x = partInHost.right() + 1 - laid.width();
    // Above the part when the window has no room under it.
    int y = laid.y();
    if (y < partInHost.bottom())
        y = std::max(0, partInHost.top() - 4 - laid.height());
    m_menuLayer->move(std::max(0, x), y);
}

void MacReconcileInbox::addMatchEntries(QMenu* menu, const BankTransaction& line)
{
    QPointer<ReconcileInboxModel> model(&m_model);
    for (const Invoice& invoice : m_model.matchingInvoices(line)) {
        QAction* entry = menu->addAction(ThemeV2::menuText(m_model.invoiceEntry(invoice)));
        const QUuid invoiceId = invoice.id;
        connect(entry, &QAction::triggered, this, [model, line, invoiceId] {
            if (model)
                model->matchInvoice(line, invoiceId);
        });
    }
    menu->addSeparator();
    connect(menu->addAction(BankText::otherIncome()), &QAction::triggered, this, [this, line] {
        bookAfterAsking(line, BankText::otherIncome(),
                        [line](ReconcileInboxModel& m) { m.bookOtherIncome(line); });
    });
}

void MacReconcileInbox::bookAfterAsking(const BankTransaction& line, const QString& choice,
                                        std::function<void(ReconcileInboxModel&)> book)
{
    const std::optional<Invoice> paid = m_model.paidInvoiceFor(line);
    if (!paid) {
        book(m_model);
        return;
    }
    // The line may be the payment of an invoice marked paid by hand: booked as well, the same
    // money would count twice. Only a chosen answer acts; a dismissal leaves the line waiting.
    ChoiceRequest request;
    request.title = BankText::paidInvoiceQuestion(paid->invoiceNumber);
    request.text = BankText::paidInvoiceQuestionText(m_model.invoiceEntry(*paid));
    request.firstLabel = BankText::tieToInvoice(paid->invoiceNumber);
    request.secondLabel = BankText::bookAs(choice);
    QPointer<ReconcileInboxModel> model(&m_model);
    const QUuid invoiceId = paid->id;
    m_dialogs.choose(this, request, this,
                     [model, line, invoiceId, book = std::move(book)](ChoiceAnswer answer) {
                         if (!model)
                             return;
                         if (answer == ChoiceAnswer::first)
                             model->matchInvoice(line, invoiceId);
                         else if (answer == ChoiceAnswer::second)
                             book(*model);
                     });
}

void MacReconcileInbox::categorise(Expense::ExpenseCategory category, const BankTransaction& line)
{
    bookAfterAsking(line, ReconcileInboxModel::categoryText(category),
                    [category, line](ReconcileInboxModel& m) { m.categorise(category, line); });
}

void MacReconcileInbox::addCategoryEntries(QMenu* menu, const BankTransaction& line)
{
    const QColor iconColor = ThemeV2::text1().resolved(this);
    for (Expense::ExpenseCategory category : allCases<Expense::ExpenseCategory>()) {
        QAction* entry = menu->addAction(
            SymbolIcon::icon(ReconcileInboxModel::categorySymbol(category), iconColor),
            ThemeV2::menuText(ReconcileInboxModel::categoryText(category)));
        connect(entry, &QAction::triggered, this,
                [this, category, line] { categorise(category, line); });
    }
}

void MacReconcileInbox::partClicked(const QUuid& lineId, InboxRowGeometry::Part part,
                                    const QRect& at)
{
    const std::optional<InboxRow> row = m_rows->record(lineId);
    if (!row || !row->isLine())
        return;
    // The keys go on from the part the pointer chose.
    if (m_list->currentIndex().row() == m_rows->rowOf(lineId))
        m_list->setCurrentPart(part);
    // The line as drawn when clicked.
    const BankTransaction line = row->line;
    using Part = InboxRowGeometry::Part;
    switch (part) {
    case Part::action:
        // Each menu is named by its title, which assistive tools read out.
        if (line.isMoneyIn()) {
            auto* menu = new QMenu(BankText::match(), m_list);
            addMatchEntries(menu, line);
            popUp(menu, at);
        } else if (row->guess) {
            categorise(*row->guess, line);
        } else {
            auto* menu = new QMenu(BankText::categorise(), m_list);
            addCategoryEntries(menu, line);
            popUp(menu, at);
        }
        break;
    case Part::chevron: {
        auto* menu = new QMenu(BankText::otherCategoryTooltip(), m_list);
        addCategoryEntries(menu, line);
        popUp(menu, at);
        break;
    }
    case Part::ignore:
        m_model.ignore(line);
        break;
    case Part::undo:
        m_model.undo(line);
        break;
    case Part::none:
        break;
    }
}

void MacReconcileInbox::showRowActions(const QUuid& lineId, const QRect& at)
{
    const std::optional<InboxRow> row = m_rows->record(lineId);
    if (!row || !row->isLine())
        return;
    auto* menu = new QMenu(m_list);
    menu->setTitle(BankText::rowActions());
    const BankTransaction line = row->line;
    QPointer<ReconcileInboxModel> model(&m_model);
    if (row->kind == InboxRow::Kind::handled) {
        connect(menu->addAction(BankText::undo()), &QAction::triggered, this, [model, line] {
            if (model)
                model->undo(line);
        });
    } else {
        if (line.isMoneyIn())
            addMatchEntries(menu, line);
        else
            addCategoryEntries(menu, line);
        menu->addSeparator();
        connect(menu->addAction(BankText::ignoreTooltip()), &QAction::triggered, this,
                [model, line] {
                    if (model)
                        model->ignore(line);
                });
    }
    popUp(menu, at);
}
