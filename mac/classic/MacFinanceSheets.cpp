/*
 * Opens the money screen's sheets and carries their results back to the model. Each sheet deletes
 * itself on closing and is tracked by a QPointer, which then turns null; the new-invoice and goal
 * sheets refuse a second copy, while the detail sheet and the editor replace the one that is open.
 * An edit goes from the detail sheet to the editor through a fresh read of the store. A new
 * invoice may also ask for a PDF, which waits in exportWhenNumbered() until the number is settled
 * or the wait runs out.
 */
#include "classic/MacFinanceScreen.h"

#include "classic/ClassicFinanceModel.h"
#include "classic/ClassicFinanceWidgets.h"
#include "classic/ClassicText.h"
#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"
#include "composers/MacInvoiceComposer.h"
#include "invoices/MacInvoicePDF.h"
#include "money/MacMoneyV2.h"
#include "stores/InvoiceStore.h"
#include "ui/AmountField.h"
#include "ui/DialogService.h"
#include "ui/PrefilledField.h"
#include "ui/SheetLayer.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

// The money screen's sheets: a new invoice, an invoice's detail and editor, and the goal.

using namespace Qt::StringLiterals;

namespace {

// A sheet's plain background in the appearance it is shown in.
class FinancePlainSheet final : public QDialog
{
public:
    explicit FinancePlainSheet(QWidget* parent)
        : QDialog(parent)
    {
        // Window modality blocks the window the sheet belongs to and leaves the application's
        // other windows usable.
        setWindowModality(Qt::WindowModal);
        ThemeV2::followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), classicSheetBackground().resolved(this));
    }
};

} // namespace

void MacFinanceScreen::openNewInvoice()
{
    // While a new-invoice sheet is open, further requests do nothing, so the input already typed
    // is not lost.
    if (m_newSheet)
        return;
    const ClassicFinanceModel::Stores& s = m_model.stores();
    auto* sheet = new MacNewInvoiceSheet(m_services.clients, m_services.projects, s.settings,
                                         s.clock, m_model.calendar().zone, window());
    // Deleting on close is what clears m_newSheet; a sheet merely hidden would keep the check
    // above true and block the next one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &MacNewInvoiceSheet::created, this,
            [this](const Invoice& invoice, bool withPdf) {
                // If the model does not take the invoice, the user is told and the method stops
                // before the PDF, since there would be no stored copy to export.
                if (!m_model.addInvoice(invoice)) {
                    m_services.dialogs.message(window(), MessageKind::warning,
                                               ClassicText::invoiceNotAddedTitle(),
                                               ClassicText::invoiceNotAddedText(), this);
                    return;
                }
                // The number the invoice carries at this moment is passed on as provisional, so
                // that a later number from the server can be recognised by comparison.
                if (withPdf)
                    exportWhenNumbered(invoice.id, invoice.invoiceNumber);
            });
    m_newSheet = sheet;
    SheetLayer::open(sheet);
}

void MacFinanceScreen::exportWhenNumbered(const QUuid& id, int provisionalNumber)
{
    InvoiceStore& store = m_model.stores().invoices;
    // Serves as the context for the timers and the store connection, so destroying it drops
    // whatever is still pending. As a child of the screen it also ends with the screen.
    auto* waiter = new QObject(this);
    const auto tryExport = [this, &store, id, provisionalNumber, waiter](bool force) {
        // The invoice is read again on each attempt, because the copy handed over at creation does
        // not receive the server's number.
        const std::optional<Invoice> stored = store.invoice(id);
        if (!stored) {
            waiter->deleteLater(); // deleted before its PDF was made
            return;
        }
        // Without an account nothing renumbers it; otherwise the server's reply does.
        const bool numbered = !store.userId() || stored->invoiceNumber != provisionalNumber
                              || store.remoteWork().inFlight() == 0;
        // An ordinary attempt gives up quietly here and leaves the waiter in place for the next
        // store change. The forced attempt goes on with whatever number is stored.
        if (!numbered && !force)
            return;
        waiter->disconnect();
        waiter->deleteLater();
        const ClassicFinanceModel::Stores& s = m_model.stores();
        MacInvoicePDFExporter::savePDF(
            *stored, s.settings,
            InvoiceExportContext{m_services.dialogs, s.preferences, window(), this, {}, {}});
    };
    // The first check comes after 400 ms, because right after adding, a count of zero remote tasks
    // would already pass as settled. The forced attempt is timed from that point, so it falls
    // about 15.4 seconds after the call.
    QTimer::singleShot(400, waiter, [tryExport, waiter, &store] {
        tryExport(false);
        QObject::connect(&store, &InvoiceStore::invoicesChanged, waiter, [tryExport, waiter] {
            // The reply's task ends just after the store changes.
            QTimer::singleShot(0, waiter, [tryExport] { tryExport(false); });
        });
        // A server that never answers still gets its PDF, under the number it has.
        QTimer::singleShot(15000, waiter, [tryExport] { tryExport(true); });
    });
}

void MacFinanceScreen::openInvoice(const Invoice& invoice)
{
    // An open detail sheet gives way to the one requested now. Its later deletion does not affect
    // m_detail, which by then points to the new sheet.
    if (m_detail)
        m_detail->close();
    const ClassicFinanceModel::Stores& s = m_model.stores();
    auto* sheet = new MacInvoiceDetailSheet(
        invoice, m_model.currencySymbol(),
        MacInvoiceDetailSheet::Services{s.settings, s.preferences, m_services.stripe,
                                        m_services.dialogs},
        window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The handlers keep their own copy of the invoice as it was when the sheet opened, so they do
    // not depend on the caller's reference.
    connect(sheet, &MacInvoiceDetailSheet::markPaidRequested, this,
            [this, invoice] { m_model.markPaid(invoice); });
    connect(sheet, &MacInvoiceDetailSheet::markSentRequested, this,
            [this, invoice] { m_model.markSent(invoice); });
    connect(sheet, &MacInvoiceDetailSheet::deleteRequested, this,
            [this, invoice] { m_model.deleteInvoice(invoice); });
    connect(sheet, &MacInvoiceDetailSheet::openClientRequested, this,
            [this, invoice] { m_model.openClient(invoice); });
    connect(sheet, &MacInvoiceDetailSheet::editRequested, this, [this, sheet, invoice] {
        // The stored copy is preferred because the invoice may have changed since the sheet
        // opened, for example by being marked as sent. If the store no longer has it, the sheet's
        // own copy is edited.
        const Invoice stored = m_model.stores().invoices.invoice(invoice.id).value_or(invoice);
        // The detail sheet is closed before the editor opens, so the two are not stacked on the
        // same window.
        sheet->close();
        editInvoice(stored);
    });
    m_detail = sheet;
    SheetLayer::open(sheet);
}

void MacFinanceScreen::editInvoice(const Invoice& invoice)
{
    // An editor that is still open is ended with a rejected result before the new one is built.
    if (m_editor)
        m_editor->done(QDialog::Rejected);
    auto* card = new MoneyCardDialog(ClassicText::editInvoiceTitle(), 580, false,
                                     m_services.dialogs, window());
    card->setObjectName(u"invoiceEditor"_s);
    card->setAttribute(Qt::WA_DeleteOnClose);
    const ClassicFinanceModel::Stores& s = m_model.stores();
    // The composer works on the stores it is given, and nothing is read back here. Both of its
    // endings only close the card, which then deletes itself and the composer inside it.
    auto* composer = new MacInvoiceComposer(
        InvoiceComposerStores{s.invoices, m_services.clients, m_services.projects, s.settings,
                              m_services.recurring, s.router, s.clock},
        invoice, m_model.calendar().zone, card);
    connect(composer, &MacInvoiceComposer::done, card, &QDialog::accept);
    connect(composer, &MacInvoiceComposer::cancelRequested, card, &QDialog::reject);
    card->setContent(composer, 18);
    m_editor = card;
    SheetLayer::open(card);
}

void MacFinanceScreen::openGoalEditor()
{
    // A second request leaves the open editor alone, along with the amount being typed.
    if (m_goalEditor)
        return;
    auto* sheet = new FinancePlainSheet(window());
    sheet->setObjectName(u"goalEditor"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(360);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QHBoxLayout;
    title->setContentsMargins(20, 20, 20, 20);
    title->addWidget(classicLabel(ClassicText::setAnnualGoalTitle(), 14, QFont::DemiBold,
                                  ClassicTheme::textPrimary(), sheet));
    title->addStretch(1);
    auto* close =
        classicCircleButton(u"xmark"_s, 22, 10, ClassicTheme::textSecondary(),
                            ClassicTheme::cardElevated(), ClassicText::closeLabel(), sheet);
    close->setObjectName(u"closeButton"_s);
    connect(close, &QAbstractButton::clicked, sheet, &QDialog::reject);
    title->addWidget(close);
    column->addLayout(title);
    column->addWidget(new ClassicHairline(Qt::Horizontal, sheet));
    auto* form = new QVBoxLayout;
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(8);
    const QString symbol = m_model.currencySymbol();
    form->addWidget(classicLabel(ClassicText::targetIncomeLabel(symbol), 11, QFont::Medium,
                                 ClassicTheme::textTertiary(), sheet));
    auto* fieldBox = new FinanceCard(8, sheet, ClassicTheme::accent().at(0.3));
    auto* fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(12, 12, 12, 12);
    fieldRow->setSpacing(8);
    fieldRow->addWidget(
        classicLabel(symbol, 16, QFont::DemiBold, ClassicTheme::accentText(), fieldBox));
    auto* field = new QLineEdit(fieldBox);
    field->setObjectName(u"goalField"_s);
    PrefilledField::selectOnFocus(field);
    field->setAccessibleName(ClassicText::targetIncomeLabel(symbol));
    field->setPlaceholderText(u"100000"_s);
    field->setFrame(false);
    field->setFont(ThemeV2::font(16));
    field->setStyleSheet(u"QLineEdit { background: transparent; border: none; }"_s);
    field->setText(m_model.goalEditText());
    fieldRow->addWidget(field, 1);
    form->addWidget(fieldBox);
    // The notice that belongs to the amount field is placed directly below the box, inside the
    // same form.
    form->addWidget(AmountField::attach(field, symbol)->notice());
    column->addLayout(form);
    column->addWidget(new ClassicHairline(Qt::Horizontal, sheet));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 20, 20, 20);
    buttons->addStretch(1);
    ClassicChipButton::Look look;
    look.textPoints = 12;
    look.weight = QFont::DemiBold;
    look.foreground = ThemeColor::fixed(Qt::black);
    look.fill = ClassicTheme::accent();
    look.horizontalInset = 18;
    look.verticalInset = 8;
    auto* save = new ClassicChipButton(ClassicText::saveGoalLabel(), look, sheet);
    save->setObjectName(u"saveGoalButton"_s);
    // The sheet is the connection's context and the field is its child, so the handler cannot
    // outlive either of them. The text is handed over as typed, and turning it into a number is
    // left to the model.
    connect(save, &QAbstractButton::clicked, sheet, [this, sheet, field] {
        // Input that gives no number above 0 is dropped; the sheet closes either way.
        m_model.saveGoal(field->text());
        sheet->accept();
    });
    buttons->addWidget(save);
    column->addLayout(buttons);
    m_goalEditor = sheet;
    SheetLayer::open(sheet);
}
