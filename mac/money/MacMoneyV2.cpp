/*
 * Builds the money section's screen, a header of tab chips and creation buttons above a stack of
 * four pages, and opens the sheets and cards that lie over it. Chips, buttons and pages pass their
 * requests to one MoneyModel, whose changed signal leads back to refresh(), which updates the
 * chips and the page on screen. Clicked entries arrive as ids and are looked up in the model
 * before a sheet or card opens for them. Exports take their bytes from the model and share save()
 * for the file dialog, the writing and the notice. The pages must be stacked in the order of
 * MoneyModel::tabs(), since a tab's index there selects its page.
 */
#include "money/MacMoneyV2.h"

#include "composers/MacExpenseComposer.h"
#include "composers/MacInvoiceComposer.h"
#include "composers/ReceiptViewer.h"
#include "invoices/InvoiceSheetWidgets.h"
#include "invoices/MacInvoiceDetailSheet.h"
#include "invoices/MacInvoicePDF.h"
#include "invoices/MacRecurring.h"
#include "money/MoneyTabs.h"
#include "money/MoneyText.h"
#include "stores/SettingsStore.h"
#include "ui/BriefNotice.h"
#include "ui/DialogService.h"
#include "ui/FilterChipV2.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"
#include "ui/SheetLayer.h"
#include "ui/SturdyButton.h"
#include "ui/SymbolIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The section dims a little less under the invoice detail than under the other cards.
constexpr qreal invoiceDim = 0.5;
constexpr qreal cardDim = 0.55;

// The small "esc" hint: caption text in a thin rounded outline.
class EscHint final : public QWidget
{
public:
    explicit EscHint(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(26, 16);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Theme colours are resolved for this widget at each paint and not kept, so a repaint is
        // enough to pick up a change of appearance.
        p.setPen(QPen(ThemeV2::line().resolved(this), 1));
        // The pen is 1 wide and centred on the path, so half a pixel of inset keeps the whole
        // outline inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setFont(ThemeV2::font(9));
        p.setPen(ThemeV2::text3().resolved(this));
        p.drawText(rect(), Qt::AlignCenter, u"esc"_s);
    }
};

// A scroll area holding one column at most 1000 wide, centred, with the section's margins.
QScrollArea* columnScroll(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The host takes the viewport's width, which lets the row inside it centre the column.
    scroll->setWidgetResizable(true);
    // No scroll indicators: the wheel and the keyboard scroll.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Not a Tab stop of its own: focus moves through the controls, and the area scrolls to
    // each one it reaches.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* host = new QWidget(scroll);
    host->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(48, 0, 48, 48);
    // The content is created without a parent; from here the host owns it and deletes it.
    content->setParent(host);
    content->setMaximumWidth(1000);
    // A widget narrower than its cell is centred by the layout. In a viewport 1300 wide, 1204
    // remain between the margins, so a 1000 wide column gets 102 more on each side.
    row->addWidget(content, 1);
    scroll->setWidget(host);
    // setWidget() turns the host's background on; the section paints the one behind it.
    host->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// The header takes one of two forms: a Done button on the right with no visible title, or the
// title with the esc hint. It goes into the column first, because setContent() appends below
// whatever is already there.
MoneyCardDialog::MoneyCardDialog(const QString& title, int width, bool doneButton,
                                 DialogService& dialogs, QWidget* parent)
    : GuardedSheet(dialogs, parent)
{
    // Only the parent window and those above it are blocked while the card is open; other windows
    // stay usable.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedWidth(width);
    ThemeV2::followAppearance(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    if (doneButton) {
        header->addStretch(1);
        SheetButton::Look look;
        look.points = 13;
        look.weight = QFont::Medium;
        look.text = ThemeV2::accentText();
        look.fill = ThemeColor::fixed(Qt::transparent);
        look.padX = 4;
        look.padY = 2;
        auto* done = new SheetButton(MoneyText::done(), look, this);
        done->setObjectName(u"doneButton"_s);
        done->setAccessibleName(MoneyText::done());
        // Done leaves through reject(), the same way out that Escape takes in a QDialog.
        connect(done, &QAbstractButton::clicked, this, &QDialog::reject);
        header->addWidget(done);
    } else {
        auto* label = new QLabel(title, this);
        label->setObjectName(u"cardTitleLabel"_s);
        // Plain text keeps angle brackets or ampersands in a title from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setFont(ThemeV2::font(15, QFont::Bold));
        ThemeV2::bindForeground(label, ThemeV2::text1());
        header->addWidget(label);
        header->addStretch(1);
        header->addWidget(new EscHint(this));
    }
    column->addLayout(header);
}

MoneyCardDialog::~MoneyCardDialog() = default;

// Meant to be called once for a card: a second call would add another widget below the first and
// leave m_content pointing at the newer one. The dialog becomes the content's parent through the
// layout and deletes it with itself.
void MoneyCardDialog::setContent(QWidget* content, int spacing)
{
    m_content = content;
    // The cast holds only because the constructor installs a QVBoxLayout; a different layout there
    // needs a change here.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addSpacing(spacing);
    column->addWidget(content);
}

void MoneyCardDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The inset is half the 0.5 pen, so the outline isn't cut off at the widget's edge.
    card.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 16, 16);
    const QColor fill =
        ThemeV2::isDark(this) ? QColor::fromRgbF(0.055f, 0.066f, 0.055f) : QColor(Qt::white);
    // The fill covers the full rectangle, corners included. The painter has no brush set, so
    // drawing the path below adds the rounded outline and nothing else.
    p.fillRect(rect(), fill);
    p.setPen(QPen(ThemeV2::line().resolved(this), 0.5));
    p.drawPath(card);
}

// Creates the header, the four pages and the connections, in that order, and calls refresh() last
// because it touches widgets from all of them. reconcilePage may be null, in which case a short
// text stands in its place; otherwise the screen takes ownership of it.
MacMoneyV2::MacMoneyV2(const MoneySectionServices& services, QWidget* reconcilePage,
                       QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_model(new MoneyModel(services.stores, services.bank, this))
{
    setObjectName(u"moneyScreen"_s);
    ThemeV2::followAppearance(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 24, 0, 0);
    outer->setSpacing(0);

    // Header row: tab chips, then the creation buttons.
    auto* headerHost = new QWidget(this);
    auto* headerRow = new QHBoxLayout(headerHost);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    for (const QString& tab : MoneyModel::tabs()) {
        // The chip starts unlit with the bare tab name; refresh() gives it its label and its
        // state.
        auto* chip = new FilterChipV2(tab, false, headerHost);
        chip->setObjectName(tab.toLower() + u"TabButton"_s);
        // Keeps the tab's own name on the chip, since the visible text is replaced by tabLabel()
        // and can't be used to identify it.
        chip->setProperty("tab", tab);
        // The tab is captured by value because the loop's reference is gone by the time the chip
        // is clicked.
        connect(chip, &QAbstractButton::clicked, this, [this, tab] { m_model->setMoneyView(tab); });
        m_tabs.append(chip);
        headerRow->addWidget(chip);
    }
    headerRow->addStretch(1);
    // Created without a label; refresh() supplies one, or hides the button when the model has
    // none.
    m_repeating = new SturdyButton(QString(), std::nullopt, false, headerHost);
    m_repeating->setObjectName(u"repeatingButton"_s);
    connect(m_repeating, &QAbstractButton::clicked, this, &MacMoneyV2::showRepeating);
    headerRow->addWidget(m_repeating);
    auto* expense = new SturdyButton(MoneyText::newExpense(), std::nullopt, false, headerHost);
    expense->setObjectName(u"newExpenseButton"_s);
    // The creation buttons only ask the model for a composer; the cards built in this class are
    // for editing records that exist.
    connect(expense, &QAbstractButton::clicked, this,
            [this] { m_model->openComposer(MacComposer::expense); });
    headerRow->addWidget(expense);
    auto* invoice = new SturdyButton(MoneyText::newInvoice(), std::nullopt, true, headerHost);
    invoice->setObjectName(u"newInvoiceButton"_s);
    connect(invoice, &QAbstractButton::clicked, this,
            [this] { m_model->openComposer(MacComposer::invoice); });
    headerRow->addWidget(invoice);
    auto* headerBand = new QHBoxLayout;
    headerBand->setContentsMargins(48, 0, 48, 0);
    // Uses the same 1000 limit and 48 margins as the pages, so the header lines up with the column
    // below it.
    headerHost->setMaximumWidth(1000);
    headerBand->addWidget(headerHost, 1);
    outer->addLayout(headerBand);
    outer->addSpacing(24);

    // The tabs. The Transactions list scrolls itself, so years of rows stay one cheap view.
    m_stack = new QStackedWidget(this);
    // The order of the addWidget() calls from here on is the order of the tabs: Overview,
    // Transactions, Reconcile, Tax.
    m_overview = new MoneyOverviewTab(*m_model);
    m_stack->addWidget(columnScroll(m_overview, m_stack));
    auto* transactionsHost = new QWidget(m_stack);
    auto* transactionsRow = new QHBoxLayout(transactionsHost);
    transactionsRow->setContentsMargins(48, 0, 48, 24);
    m_transactions = new MoneyTransactionsTab(*m_model, transactionsHost);
    m_transactions->setMaximumWidth(1000);
    transactionsRow->addWidget(m_transactions, 1);
    m_stack->addWidget(transactionsHost);
    // This host is stacked even when there is no page to put in it, which keeps Tax at index 3.
    m_reconcile = new QWidget(m_stack);
    m_reconcile->setObjectName(u"reconcileHost"_s);
    auto* reconcileColumn = new QVBoxLayout(m_reconcile);
    reconcileColumn->setContentsMargins(48, 0, 48, 24);
    if (reconcilePage) {
        // The same centred column as the other tabs.
        reconcilePage->setParent(m_reconcile);
        reconcilePage->setMaximumWidth(1000);
        auto* centred = new QHBoxLayout;
        centred->addWidget(reconcilePage, 1);
        reconcileColumn->addLayout(centred, 1);
    } else {
        auto* empty = new QLabel(MoneyText::reconcileEmpty(), m_reconcile);
        empty->setObjectName(u"reconcileEmptyLabel"_s);
        empty->setTextFormat(Qt::PlainText);
        empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        empty->setFont(ThemeV2::font(12));
        ThemeV2::bindForeground(empty, ThemeV2::text3());
        reconcileColumn->addSpacing(64);
        reconcileColumn->addWidget(empty);
        reconcileColumn->addStretch(1);
    }
    m_stack->addWidget(m_reconcile);
    m_tax = new MoneyTaxTab(*m_model);
    m_stack->addWidget(columnScroll(m_tax, m_stack));
    outer->addWidget(m_stack, 1);

    connect(m_model, &MoneyModel::changed, this, &MacMoneyV2::refresh);
    connect(m_model, &MoneyModel::invoiceRequested, this, &MacMoneyV2::openInvoice);
    // The model only reports the failure; the dialog is shown from here, where there is a widget
    // to attach it to.
    connect(m_model, &MoneyModel::deleteFailed, this, [this](const QString& message) {
        m_services.dialogs.message(this, MessageKind::warning, message, QString());
    });
    // The page sends an id, not a record, so the sheet opens with what the model holds now. If the
    // record is gone, the click does nothing.
    connect(m_overview, &MoneyOverviewTab::invoiceClicked, this, [this](const QUuid& id) {
        if (const std::optional<Invoice> found = m_model->invoice(id))
            openInvoice(*found);
    });
    connect(m_transactions, &MoneyTransactionsTab::entryClicked, this,
            [this](const QUuid& id, bool income) {
                // An id doesn't tell which kind of record it belongs to; the income flag picks the
                // lookup, and an id that finds nothing opens nothing.
                if (income) {
                    if (const std::optional<Invoice> found = m_model->invoice(id))
                        openInvoice(*found);
                } else if (const std::optional<Expense> found = m_model->expense(id)) {
                    editExpense(*found);
                }
            });
    connect(m_transactions, &MoneyTransactionsTab::receiptClicked, this, &MacMoneyV2::openReceipt);
    connect(m_tax, &MoneyTaxTab::exportTransactions, this, &MacMoneyV2::exportTransactions);
    connect(m_tax, &MoneyTaxTab::exportQuarters, this, &MacMoneyV2::exportQuarterCSV);
    connect(m_tax, &MoneyTaxTab::exportSummary, this, &MacMoneyV2::exportTaxPDF);
    refresh();
}

MacMoneyV2::~MacMoneyV2() = default;

// Runs each time the section is shown, not just the first time. The zero timer lets the current
// event finish before a sheet can open, and having the model as its context drops the call if the
// model is destroyed first.
void MacMoneyV2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The Overview and Transactions list the statement lines booked as income too.
    m_model->loadStatementLines();
    // An invoice another screen asked to open, once the section is on screen.
    QTimer::singleShot(0, m_model, &MoneyModel::consumePendingInvoice);
}

// Brings the chips, the repeating button and the current page in line with the model. It runs on
// each changed signal and once from the constructor, and keeps no state of its own, so an extra
// call does no harm.
void MacMoneyV2::refresh()
{
    const QString shown = m_model->shownTab();
    for (FilterChipV2* chip : std::as_const(m_tabs)) {
        const QString tab = chip->property("tab").toString();
        chip->setText(m_model->tabLabel(tab));
        // The label's length may have changed, so the row has to ask the chip for its size again.
        chip->updateGeometry();
        // The lit chip follows moneyView(), while the page below follows shownTab().
        chip->setOn(tab == m_model->moneyView());
    }
    const std::optional<QString> repeating = m_model->repeatingLabel();
    m_repeating->setVisible(repeating.has_value());
    if (repeating)
        m_repeating->setLabel(*repeating);
    const QStringList tabs = MoneyModel::tabs();
    // Works as a page index only while the stack and tabs() share one order. The page must be
    // switched before the refresh below, which works on the tab now shown. Reconcile, at index 2,
    // gets no refresh from here.
    m_stack->setCurrentIndex(int(tabs.indexOf(shown)));
    // Only the tab on screen follows each change; the others catch up when shown.
    if (shown == tabs.at(0))
        m_overview->refresh();
    else if (shown == tabs.at(1))
        m_transactions->refresh();
    else if (shown == tabs.at(3))
        m_tax->refresh();
}

// Shows one invoice in a detail sheet and routes the sheet's requests to the model. The
// connections and the delete question are set before the sheet opens, so it can't send a request
// that nobody hears.
void MacMoneyV2::openInvoice(const Invoice& invoice)
{
    // An open sheet is closed first, so opening a second invoice replaces the first instead of
    // stacking on it.
    if (m_invoiceSheet)
        m_invoiceSheet->close();
    auto* sheet = new MacInvoiceDetailSheet(
        invoice, m_model->currencySymbol(),
        MacInvoiceDetailSheet::Services{m_services.stores.settings, m_services.stores.preferences,
                                        m_services.stripe, m_services.dialogs},
        this);
    // Without this, closed sheets would pile up as hidden children until the whole screen is
    // destroyed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_invoiceSheet = sheet;
    const QUuid id = invoice.id;
    // The invoice can change while its sheet is open, so each action fetches the record again by
    // id; acting on the copy from opening time could undo a newer change. The copy is used only
    // when the model no longer finds the id. Everything is captured by value, as the handlers
    // outlive this call.
    const auto stored = [this, id, invoice] {
        return m_model->invoice(id).value_or(invoice);
    };
    connect(sheet, &MacInvoiceDetailSheet::markPaidRequested, this,
            [this, stored] { m_model->markPaid(stored()); });
    connect(sheet, &MacInvoiceDetailSheet::markSentRequested, this,
            [this, stored] { m_model->markSent(stored()); });
    // An invoice a bank line pays asks about that payment, and keeps it counted once.
    if (const std::optional<ConfirmRequest> question = m_model->deleteQuestion(invoice))
        sheet->setDeleteQuestion(*question);
    // Deletion takes this one route whether or not a question was set; the question only changes
    // what the sheet asks first.
    connect(sheet, &MacInvoiceDetailSheet::deleteRequested, this,
            [this, stored] { m_model->deleteInvoiceKeepingPayment(stored()); });
    connect(sheet, &MacInvoiceDetailSheet::openClientRequested, this,
            [this, stored] { m_model->openClient(stored()); });
    connect(sheet, &MacInvoiceDetailSheet::editRequested, this, [this, sheet, stored] {
        // The record is read and the sheet closed before the editor opens, so the editor doesn't
        // lie on top of the sheet. Deletion on close waits for the event loop, so this handler and
        // its captures last until it returns.
        const Invoice edited = stored();
        sheet->close();
        editInvoice(edited);
    });
    SheetLayer::open(sheet, invoiceDim);
}

// Puts an expense composer in a card. The composer knows nothing of the card: its two signals are
// tied to accept() and reject(), and those end the card.
void MacMoneyV2::editExpense(const Expense& expense)
{
    // An expense card already open is dismissed before the member is pointed at the new one, or
    // the old card could no longer be reached from here.
    if (m_expenseCard)
        m_expenseCard->dismiss();
    auto* card =
        new MoneyCardDialog(MoneyText::editExpense(), 580, false, m_services.dialogs, this);
    card->setObjectName(u"expenseCard"_s);
    card->setAttribute(Qt::WA_DeleteOnClose);
    const MoneyStores& s = m_services.stores;
    auto* composer = new MacExpenseComposer(
        ExpenseComposerServices{s.expenses, s.settings, s.router, s.audit, m_services.dialogs,
                                s.clock, m_services.receiptsFolder},
        expense, m_model->calendar().zone, m_model->calendar().locale, card);
    connect(composer, &MacExpenseComposer::done, card, &QDialog::accept);
    connect(composer, &MacExpenseComposer::cancelRequested, card, &QDialog::reject);
    // The composer has to be in place before the card is opened below, so that the card is laid
    // out at its full height.
    card->setContent(composer, 18);
    m_expenseCard = card;
    SheetLayer::open(card, cardDim);
}

// Follows the same pattern as editExpense(), with its own member, so an expense card and an
// invoice card don't replace each other. It is reached from the detail sheet's edit request.
void MacMoneyV2::editInvoice(const Invoice& invoice)
{
    if (m_invoiceCard)
        m_invoiceCard->dismiss();
    auto* card =
        new MoneyCardDialog(MoneyText::editInvoice(), 580, false, m_services.dialogs, this);
    card->setObjectName(u"invoiceCard"_s);
    card->setAttribute(Qt::WA_DeleteOnClose);
    const MoneyStores& s = m_services.stores;
    // Projects come straight from the section's services; the other stores come from the shared
    // set.
    auto* composer =
        new MacInvoiceComposer(InvoiceComposerStores{s.invoices, s.clients, m_services.projects,
                                                     s.settings, s.recurring, s.router, s.clock},
                               invoice, m_model->calendar().zone, card);
    connect(composer, &MacInvoiceComposer::done, card, &QDialog::accept);
    connect(composer, &MacInvoiceComposer::cancelRequested, card, &QDialog::reject);
    card->setContent(composer, 18);
    m_invoiceCard = card;
    SheetLayer::open(card, cardDim);
}

void MacMoneyV2::showRepeating()
{
    // The card isn't tied to one record, so a repeated click leaves the open one as it is instead
    // of building it again.
    if (m_repeatingCard)
        return;
    // The empty title goes with the Done header, which shows no title.
    auto* card = new MoneyCardDialog(QString(), 560, true, m_services.dialogs, this);
    card->setObjectName(u"repeatingCard"_s);
    card->setAttribute(Qt::WA_DeleteOnClose);
    const MoneyStores& s = m_services.stores;
    card->setContent(new MacRecurringView(s.recurring, s.settings, s.clock, m_services.dialogs,
                                          s.audit, m_model->calendar().zone,
                                          m_model->calendar().locale, card),
                     14);
    m_repeatingCard = card;
    SheetLayer::open(card, cardDim);
}

// Asks for a path and writes the bytes there, with the outcome handled in a callback. The caller
// prepares the bytes beforehand, so the file holds the data as it was when the export was asked
// for, even if records change while the dialog is open.
void MacMoneyV2::save(const QByteArray& bytes, const QString& fileName, const QString& filter)
{
    FileRequest request;
    request.title = MoneyText::saveTitle();
    request.filter = filter;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.suggestedPath = QDir(documents).filePath(fileName);
    // The callback reaches the dialog service through this pointer and the screen through a
    // QPointer, never through a bare this. The service must therefore outlive the request, while
    // the screen may go.
    DialogService* dialogs = &m_services.dialogs;
    QPointer<MacMoneyV2> self(this);
    dialogs->saveFile(window(), request, this, [dialogs, self, bytes](const QString& path) {
        // An empty path means that no file was chosen, so there is nothing to write or report.
        if (path.isEmpty() || !self)
            return;
        // A failed write shows the path in a warning and returns, so the saved notice appears only
        // after a successful write.
        if (!LedgerExport::writeAtomically(path, bytes)) {
            dialogs->message(self->window(), MessageKind::warning, MoneyText::writeFailedTitle(),
                             MoneyText::writeFailedText(path), self);
            return;
        }
        BriefNotice::post(self, MoneyText::savedNotice(QFileInfo(path).fileName()));
    });
}

void MacMoneyV2::exportTransactions()
{
    save(m_model->transactionsCsv().toUtf8(), LedgerExport::transactionsFileName(),
         MoneyText::csvFilter());
}

void MacMoneyV2::exportQuarterCSV()
{
    // The tax year's start goes into the file name, which tells exports of different years apart.
    save(m_model->quartersCsv().toUtf8(), LedgerExport::quartersFileName(m_model->taxYearStart()),
         MoneyText::csvFilter());
}

void MacMoneyV2::exportTaxPDF()
{
    const std::optional<QByteArray> bytes =
        m_model->taxSummary().pdfData(MacInvoiceStyle::accent(m_services.stores.preferences));
    // No bytes means that the PDF could not be made. This is reported before save(), so the user
    // isn't asked to choose a place for a file that won't exist.
    if (!bytes) {
        m_services.dialogs.message(window(), MessageKind::warning, MoneyText::writeFailedTitle(),
                                   MoneyText::noPdfText(), this);
        return;
    }
    save(*bytes, LedgerExport::taxSummaryFileName(m_model->taxYearStart()), MoneyText::pdfFilter());
}

void MacMoneyV2::openReceipt(const QString& path)
{
    // Opened only from inside the receipts folder; a failure has no visible effect here.
    (void)ReceiptViewer::openReceipt(window(), path, m_services.receiptsFolder);
}
