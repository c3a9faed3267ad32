/*
 * Shows one invoice as a row and turns gestures on it into signals. The constructor copies the
 * invoice and fills the labels once, and no method here refreshes them, so a changed invoice needs
 * a new row. A click, the delete button and the menu entries only emit openRequested,
 * deleteRequested or markPaidRequested; the stored copy stays as it was, and whoever is connected
 * must act.
 */
#include "classic/MacInvoiceRow.h"

#include "classic/ClassicFinanceWidgets.h"
#include "classic/ClassicText.h"
#include "classic/ClassicTheme.h"
#include "classic/ClassicWidgets.h"
#include "invoices/InvoiceSheetWidgets.h"
#include "money/MoneyFormat.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Status = Invoice::InvoiceStatus;

} // namespace

MacInvoiceRow::MacInvoiceRow(const Invoice& invoice, const QString& currencySymbol,
                             const QString& dueText, QWidget* parent)
    : ClassicRecordRow(parent)
    , m_invoice(invoice)
    , m_delete(classicCircleButton(u"xmark"_s, 18, 9, ClassicTheme::textTertiary(),
                                   ClassicTheme::cardElevated(), ClassicText::deleteInvoiceLabel(),
                                   this))
{
    setObjectName(u"invoiceRow"_s);
    setAccessibleName(invoice.clientName);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name = new ClassicElidedLabel(invoice.clientName, 13, QFont::Medium,
                                        ClassicTheme::textPrimary(), this);
    name->setObjectName(u"invoiceClient"_s);
    texts->addWidget(name);
    // A missing project and an empty one are treated alike, so neither leaves a blank second line
    // under the client name.
    if (invoice.project && !invoice.project->isEmpty()) {
        auto* project = new ClassicElidedLabel(*invoice.project, 11, QFont::Normal,
                                               ClassicTheme::textTertiary(), this);
        project->setObjectName(u"invoiceProject"_s);
        texts->addWidget(project);
    }
    row->addLayout(texts, 1);
    // The invoice's own due date decides whether dueText appears at all; text passed for an
    // invoice without a date, or for a paid one, is ignored.
    if (invoice.dueDate && invoice.status != Status::paid) {
        QLabel* due =
            classicLabel(dueText, 11, QFont::Normal,
                         invoice.status == Status::overdue ? ClassicTheme::destructiveText(0.8)
                                                           : ClassicTheme::textTertiary(),
                         this);
        due->setObjectName(u"invoiceDue"_s);
        row->addWidget(due);
    }
    QLabel* amount = classicLabel(
        MoneyFormat::formatAmount(invoice.amount(), currencySymbol), 13, QFont::DemiBold,
        invoice.status == Status::paid ? ClassicTheme::accentText() : ClassicTheme::textPrimary(),
        this);
    amount->setObjectName(u"invoiceAmount"_s);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The fixed widths here and on the badge box keep amounts and badges in line from row to row,
    // whatever their text.
    amount->setFixedWidth(80);
    row->addWidget(amount);
    auto* badgeBox = new QWidget(this);
    badgeBox->setFixedWidth(56);
    auto* badgeRow = new QHBoxLayout(badgeBox);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    auto* badge = new InvoiceStatusBadge(invoice.status, 10, 7, 3, 5, badgeBox);
    badge->setObjectName(u"invoiceBadge"_s);
    badgeRow->addWidget(badge, 0, Qt::AlignCenter);
    row->addWidget(badgeBox);
    m_delete->setObjectName(u"deleteInvoiceButton"_s);
    m_delete->setVisible(false);
    setHoverButton(m_delete);
    connect(this, &ClassicRecordRow::activated, this, &MacInvoiceRow::openRequested);
    // The hidden button keeps its space in the layout. Without this the amount and badge would
    // jump sideways each time it appears or goes.
    QSizePolicy keep = m_delete->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_delete->setSizePolicy(keep);
    row->addWidget(m_delete);
    connect(m_delete, &QAbstractButton::clicked, this, &MacInvoiceRow::deleteRequested);
}

MacInvoiceRow::~MacInvoiceRow() = default;

// The menu belongs to the given parent; with a null parent the caller has to delete it. The
// actions are connected with this row as receiver, so they do nothing once the row is destroyed.
QMenu* MacInvoiceRow::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (m_invoice.status != Status::paid) {
        menu->addAction(
            SymbolIcon::icon(u"checkmark.circle", ClassicTheme::textPrimary().resolved(this)),
            ClassicText::markAsPaidLabel(), this, &MacInvoiceRow::markPaidRequested);
        menu->addSeparator();
    }
    menu->addAction(SymbolIcon::icon(u"trash", ClassicTheme::destructive().resolved(this)),
                    ClassicText::deleteLabel(), this, &MacInvoiceRow::deleteRequested);
    return menu;
}
