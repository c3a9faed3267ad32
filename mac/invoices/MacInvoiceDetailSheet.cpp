/*
 * Shows one invoice in a fixed-size modal dialog and turns its buttons into signals, PDF exports
 * and payment link requests. The constructor builds the widgets once from the invoice; afterwards
 * only the payment link section is refreshed, when the Stripe service reports a change or a link
 * request starts or ends. Each time the sheet appears it also asks the service whether the invoice
 * has been paid. The sheet doesn't change the invoice itself: it emits a request and usually
 * closes through reject(), which announces the closing. Two coroutines wait on the service and
 * must check that the sheet still exists when they resume.
 */
#include "invoices/MacInvoiceDetailSheet.h"

#include "invoices/InvoiceSheetWidgets.h"
#include "invoices/InvoicesText.h"
#include "invoices/MacInvoicePDF.h"
#include "invoices/MacStripeConnect.h"

#include "ui/DialogService.h"
#include "ui/MacThemeV2.h"
#include "ui/SymbolButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* detailLabel(const QString& text, qreal points, QFont::Weight weight,
                    const ThemeColor& colour, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    // Client names, descriptions and notes are free text. Without this, QLabel would guess the
    // format and could render something like "<b>" as markup instead of showing it.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeV2::font(points, weight));
    ThemeV2::bindForeground(label, colour);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// An empty help text means no tooltip, and the accessible name then falls back to "Delete". A new
// button that isn't for deleting must therefore pass its help text, or a screen reader will
// announce the wrong action.
SheetButton* detailIconButton(const QString& symbol, const QString& help, const QString& name,
                              QWidget* parent, bool destructive = false)
{
    SheetButton::Look look;
    look.points = 11;
    look.symbol = symbol;
    look.text = destructive ? MoneyTheme::destructiveText() : MoneyTheme::textSecondary();
    look.fill = destructive ? MoneyTheme::destructive().at(0.10) : MoneyTheme::card();
    look.square = 30;
    auto* button = new SheetButton(QString(), look, parent);
    button->setObjectName(name);
    if (!help.isEmpty())
        button->setToolTip(help);
    button->setAccessibleName(help.isEmpty() ? u"Delete"_s : help);
    return button;
}

// The switch has no default, so compilers that check enum switches can report a newly added term.
// A value outside the listed ones gives an empty string.
QString termsText(Invoice::PaymentTerms terms)
{
    switch (terms) {
    case Invoice::PaymentTerms::net30:
        return u"Net 30"_s;
    case Invoice::PaymentTerms::net60:
        return u"Net 60"_s;
    case Invoice::PaymentTerms::custom:
        return u"Custom"_s;
    }
    return QString();
}

// The card takes the given object name and its value label the same name plus "Value": "dueField"
// holds "dueFieldValue". Renaming a field therefore renames both, which matters to any lookup by
// object name.
QWidget* detailField(const QString& label, const QString& value, const QString& name,
                     QWidget* parent)
{
    auto* card = new CardFrame(MoneyTheme::card(), MoneyTheme::border().at(0.6), 8, parent);
    card->setObjectName(name);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(3);
    column->addWidget(
        detailLabel(label.toUpper(), 9, QFont::DemiBold, MoneyTheme::textTertiary(), card));
    column->addWidget(
        detailLabel(value, 12, QFont::Medium, MoneyTheme::textPrimary(), card, name + u"Value"_s));
    return card;
}

} // namespace

MacInvoiceDetailSheet::MacInvoiceDetailSheet(const Invoice& invoice, const QString& currencySymbol,
                                             const Services& services, QWidget* parent)
    : QDialog(parent)
    , m_invoice(invoice)
    , m_symbol(currencySymbol)
    , m_services(services)
{
    setObjectName(u"invoiceDetailSheet"_s);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(u"Invoice #"_s + InvoicesText::numberText(invoice.invoiceNumber));
    setFixedSize(440, 560);
    ThemeV2::followAppearance(this);
    // build() has to run before the connection and the first refresh, because refreshLinkSection()
    // uses the link widgets that build() creates.
    build();
    connect(&m_services.stripe, &StripeConnect::changed, this,
            &MacInvoiceDetailSheet::refreshLinkSection);
    refreshLinkSection();
}

MacInvoiceDetailSheet::~MacInvoiceDetailSheet() = default;

// Number 7 for a client called North gives "Invoice #007 · North". createLink() passes this text
// to the payment service.
QString MacInvoiceDetailSheet::paymentDescription(const Invoice& invoice)
{
    return u"Invoice #"_s + InvoicesText::numberText(invoice.invoiceNumber) + u" \u00B7 "_s
           + invoice.clientName;
}

// Lays out the sheet from top to bottom, reading the invoice as it is now. Optional parts such as
// the due date, the notes and the status button are left out here rather than hidden, so a changed
// invoice won't show up in a sheet that is already built. The link section is the exception: it is
// created in full, and refreshLinkSection() decides what is visible.
void MacInvoiceDetailSheet::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    const bool paid = m_invoice.status == Invoice::InvoiceStatus::paid;

    // Header.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(
        detailLabel(u"Invoice #"_s + InvoicesText::numberText(m_invoice.invoiceNumber), 18,
                    QFont::DemiBold, MoneyTheme::textPrimary(), this, u"titleLabel"_s));
    titles->addWidget(detailLabel(InvoicesText::dateText(m_invoice.date), 11, QFont::Normal,
                                  MoneyTheme::textTertiary(), this, u"dateLabel"_s));
    header->addLayout(titles, 1);
    auto* badge = new InvoiceStatusBadge(m_invoice.status, 11, 9, 4, 6, this);
    badge->setObjectName(u"statusBadge"_s);
    header->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addSpacing(18);

    // Client row.
    SheetButton::Look clientLook;
    clientLook.points = 13;
    clientLook.weight = QFont::Medium;
    clientLook.symbol = u"person.crop.circle"_s;
    clientLook.text = MoneyTheme::textPrimary();
    clientLook.fill = MoneyTheme::card();
    clientLook.outline = MoneyTheme::border().at(0.6);
    clientLook.radius = 10;
    clientLook.padX = 12;
    clientLook.padY = 12;
    clientLook.wide = true;
    clientLook.leading = true;
    clientLook.trailingSymbol = u"arrow.up.right"_s;
    clientLook.trailingColor = MoneyTheme::textTertiary();
    auto* client = new SheetButton(m_invoice.clientName, clientLook, this);
    client->setObjectName(u"clientButton"_s);
    // The sheet closes before it asks for the client, so closeRequested reaches its receivers
    // ahead of openClientRequested.
    connect(client, &QAbstractButton::clicked, this, [this] {
        reject();
        Q_EMIT openClientRequested();
    });
    column->addWidget(client);
    column->addSpacing(14);

    // Details.
    auto* details = new QHBoxLayout;
    details->setSpacing(12);
    details->addWidget(
        detailField(u"Issued"_s, InvoicesText::dateText(m_invoice.date), u"issuedField"_s, this),
        1);
    // Without a due date the card is left out, and the equal stretch factors share the row between
    // the two remaining cards.
    if (m_invoice.dueDate)
        details->addWidget(
            detailField(u"Due"_s, InvoicesText::dateText(*m_invoice.dueDate), u"dueField"_s, this),
            1);
    details->addWidget(
        detailField(u"Terms"_s, termsText(m_invoice.paymentTerms), u"termsField"_s, this), 1);
    column->addLayout(details);
    column->addSpacing(14);

    // Line items and total.
    auto* items = new CardFrame(MoneyTheme::card(), MoneyTheme::border().at(0.6), 10, this);
    items->setObjectName(u"lineItemsCard"_s);
    auto* itemColumn = new QVBoxLayout(items);
    itemColumn->setContentsMargins(0, 0, 0, 0);
    itemColumn->setSpacing(0);
    for (qsizetype i = 0; i < m_invoice.lineItems.size(); ++i) {
        const InvoiceLineItem& item = m_invoice.lineItems.at(i);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 9, 12, 9);
        // The fallback text counts from 1 but the object names count from 0: the first item
        // without a description reads "Line item 1" and its label is named "lineDescription0".
        const QString description =
            item.description.isEmpty() ? u"Line item %1"_s.arg(i + 1) : item.description;
        auto* desc = detailLabel(description, 12, QFont::Normal, MoneyTheme::textSecondary(), items,
                                 u"lineDescription%1"_s.arg(i));
        desc->setWordWrap(true);
        // Room for two lines of wrapped text, plus one pixel before the fraction is cut off: a
        // line height of 14.6 gives 30.2, so 30 pixels. Longer descriptions are clipped so that
        // they can't push the rest of the sheet down.
        desc->setMaximumHeight(int(QFontMetricsF(desc->font()).height() * 2 + 1));
        row->addWidget(desc, 1);
        row->addWidget(detailLabel(InvoicesText::formatAmount(m_symbol, item.amount), 12,
                                   QFont::Medium, MoneyTheme::textPrimary(), items,
                                   u"lineAmount%1"_s.arg(i)),
                       0, Qt::AlignTop);
        itemColumn->addLayout(row);
        // Inset rules go between rows only, since the full-width rule above the total closes the
        // last one. With no items the card holds just that rule and a total of 0.
        if (i + 1 < m_invoice.lineItems.size()) {
            auto* rule = new QHBoxLayout;
            rule->setContentsMargins(12, 0, 0, 0);
            rule->addWidget(new HairlineWidget(MoneyTheme::borderSubtle(), items));
            itemColumn->addLayout(rule);
        }
    }
    itemColumn->addWidget(new HairlineWidget(MoneyTheme::border().at(0.6), items));
    auto* totalRow = new QHBoxLayout;
    totalRow->setContentsMargins(12, 10, 12, 10);
    totalRow->addWidget(
        detailLabel(u"Total"_s, 12, QFont::DemiBold, MoneyTheme::textSecondary(), items));
    totalRow->addStretch(1);
    totalRow->addWidget(detailLabel(
        InvoicesText::formatAmount(m_symbol, InvoicesText::total(m_invoice)), 15, QFont::Bold,
        paid ? MoneyTheme::accentText() : MoneyTheme::textPrimary(), items, u"totalLabel"_s));
    itemColumn->addLayout(totalRow);
    column->addWidget(items);
    column->addSpacing(14);

    // Payment link.
    m_linkSection = new QWidget(this);
    m_linkSection->setObjectName(u"paymentLinkSection"_s);
    auto* linkColumn = new QVBoxLayout(m_linkSection);
    // The 14-pixel gap below is part of the section's own margin, not a spacing in the outer
    // column, so it disappears when the section is hidden.
    linkColumn->setContentsMargins(0, 0, 0, 14);
    linkColumn->setSpacing(4);
    SheetButton::Look linkLook;
    linkLook.points = 12;
    linkLook.weight = QFont::Medium;
    linkLook.symbol = u"creditcard"_s;
    linkLook.text = MoneyTheme::accentText();
    linkLook.fill = MoneyTheme::card();
    linkLook.radius = 10;
    linkLook.padY = 9;
    linkLook.wide = true;
    m_linkButton = new SheetButton(u"Create payment link"_s, linkLook, m_linkSection);
    m_linkButton->setObjectName(u"createLinkButton"_s);
    // The returned task is dropped here; a QCoro coroutine carries on without it. createLink()
    // guards itself against a second click and against the sheet going away.
    connect(m_linkButton, &QAbstractButton::clicked, this, [this] { createLink(); });
    linkColumn->addWidget(m_linkButton);
    m_linkError = detailLabel(QString(), 10, QFont::Normal, MoneyTheme::destructiveText(),
                              m_linkSection, u"linkErrorLabel"_s);
    m_linkError->setWordWrap(true);
    linkColumn->addWidget(m_linkError);
    m_linkShown = new QWidget(m_linkSection);
    m_linkShown->setObjectName(u"linkShown"_s);
    auto* shownColumn = new QVBoxLayout(m_linkShown);
    shownColumn->setContentsMargins(0, 0, 0, 0);
    shownColumn->setSpacing(6);
    shownColumn->addWidget(
        detailLabel(u"Send this link to your client to pay \u2014 copied to your clipboard."_s, 10,
                    QFont::Normal, MoneyTheme::textTertiary(), m_linkShown, u"linkCaptionLabel"_s));
    auto* box =
        new CardFrame(MoneyTheme::card(), ThemeColor::fixed(Qt::transparent), 10, m_linkShown);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 10, 10, 10);
    boxRow->setSpacing(8);
    boxRow->addWidget(new SymbolView(u"link"_s, 11, MoneyTheme::accent(), box));
    m_linkLabel =
        detailLabel(QString(), 11, QFont::Normal, MoneyTheme::textSecondary(), box, u"linkLabel"_s);
    m_linkLabel->setMinimumWidth(40);
    // The label's text no longer affects the width it asks for, so a long link can't squeeze out
    // the copy button. The stretch factor below gives it the space that is left.
    m_linkLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    boxRow->addWidget(m_linkLabel, 1);
    SheetButton::Look copyLook;
    copyLook.points = 11;
    copyLook.weight = QFont::Medium;
    copyLook.text = MoneyTheme::accentText();
    copyLook.fill = ThemeColor::fixed(Qt::transparent);
    copyLook.padX = 0;
    copyLook.padY = 0;
    auto* copy = new SheetButton(u"Copy link"_s, copyLook, box);
    copy->setObjectName(u"copyLinkButton"_s);
    connect(copy, &QAbstractButton::clicked, this, [this] {
        // Copies the stored link, not the label's text, which may have been shortened in the
        // middle.
        if (m_payLinkURL)
            copyToClipboard(*m_payLinkURL);
    });
    boxRow->addWidget(copy);
    shownColumn->addWidget(box);
    linkColumn->addWidget(m_linkShown);
    column->addWidget(m_linkSection);

    // Notes.
    if (m_invoice.notes && !m_invoice.notes->isEmpty()) {
        column->addWidget(
            detailLabel(u"NOTES"_s, 10, QFont::DemiBold, MoneyTheme::textTertiary(), this));
        column->addSpacing(5);
        auto* notes = detailLabel(*m_invoice.notes, 12, QFont::Normal, MoneyTheme::textSecondary(),
                                  this, u"notesLabel"_s);
        notes->setWordWrap(true);
        column->addWidget(notes);
    }
    // Takes up the spare height, which keeps the action bar at the bottom of the fixed-size sheet.
    column->addStretch(1);

    // Action bar.
    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    auto* remove = detailIconButton(u"trash"_s, QString(), u"deleteButton"_s, this, true);
    connect(remove, &QAbstractButton::clicked, this, &MacInvoiceDetailSheet::confirmDelete);
    bar->addWidget(remove);
    // A function rather than a stored value, so each click builds a new context and picks up
    // m_shareFolder as it is at that moment. Download and share both use it.
    const auto exportContext = [this] {
        return InvoiceExportContext{
            m_services.dialogs, m_services.preferences, this, this, m_shareFolder, {}};
    };
    auto* download =
        detailIconButton(u"arrow.down.doc"_s, u"Download PDF"_s, u"downloadButton"_s, this);
    connect(download, &QAbstractButton::clicked, this, [this, exportContext] {
        MacInvoicePDFExporter::savePDF(m_invoice, m_services.settings, exportContext());
    });
    bar->addWidget(download);
    auto* share =
        detailIconButton(u"square.and.arrow.up"_s, u"Share PDF"_s, u"shareButton"_s, this);
    connect(share, &QAbstractButton::clicked, this, [this, exportContext] {
        MacInvoicePDFExporter::sharePDF(m_invoice, m_services.settings, exportContext());
    });
    bar->addWidget(share);
    auto* edit = detailIconButton(u"pencil"_s, u"Edit"_s, u"editButton"_s, this);
    // Unlike the delete and status buttons, this one only emits its signal and leaves the sheet
    // open; closing it is up to the receiver.
    connect(edit, &QAbstractButton::clicked, this, &MacInvoiceDetailSheet::editRequested);
    bar->addWidget(edit);
    bar->addStretch(1);
    SheetButton::Look closeLook;
    closeLook.text = MoneyTheme::textSecondary();
    closeLook.fill = MoneyTheme::card();
    auto* close = new SheetButton(u"Close"_s, closeLook, this);
    close->setObjectName(u"closeButton"_s);
    connect(close, &QAbstractButton::clicked, this, &MacInvoiceDetailSheet::reject);
    bar->addWidget(close);
    SheetButton::Look actionLook;
    actionLook.weight = QFont::DemiBold;
    actionLook.text = ThemeV2::black();
    actionLook.fill = MoneyTheme::accent();
    // At most one status button is added: a draft offers "Mark as sent", any other unpaid status
    // offers "Mark as paid", and a paid invoice offers neither.
    if (m_invoice.status == Invoice::InvoiceStatus::draft) {
        auto* sent = new SheetButton(u"Mark as sent"_s, actionLook, this);
        sent->setObjectName(u"markSentButton"_s);
        connect(sent, &QAbstractButton::clicked, this, [this] {
            // The request goes out before the sheet closes, so receivers learn of the new status
            // ahead of closeRequested. The paid button, confirmDelete() and checkPaid() keep the
            // same order.
            Q_EMIT markSentRequested();
            reject();
        });
        bar->addWidget(sent);
    } else if (!paid) {
        auto* paidButton = new SheetButton(u"Mark as paid"_s, actionLook, this);
        paidButton->setObjectName(u"markPaidButton"_s);
        connect(paidButton, &QAbstractButton::clicked, this, [this] {
            Q_EMIT markPaidRequested();
            reject();
        });
        bar->addWidget(paidButton);
    }
    column->addLayout(bar);
}

// Derives the whole link section from the invoice status, the service's account and error,
// m_payLinkURL and m_generatingLink. Code that changes one of these two members must call this
// afterwards. It sets every widget's state on each call, so repeated calls do no harm.
void MacInvoiceDetailSheet::refreshLinkSection()
{
    // A paid invoice has nothing left to collect, and without a connected account no link can be
    // made. Either one hides the section, even if a link was created earlier.
    const bool offered =
        m_invoice.status != Invoice::InvoiceStatus::paid && m_services.stripe.hasAccount();
    m_linkSection->setVisible(offered);
    const bool shown = m_payLinkURL.has_value();
    m_linkButton->setVisible(!shown);
    m_linkButton->setEnabled(!m_generatingLink);
    m_linkButton->setTitle(m_generatingLink ? u"Creating\u2026"_s : u"Create payment link"_s);
    const std::optional<QString> error = m_services.stripe.errorMessage();
    m_linkError->setText(error.value_or(QString()));
    // The error shares the section with the create button and gives way once a link is shown, even
    // if the service still reports one.
    m_linkError->setVisible(!shown && error.has_value());
    m_linkShown->setVisible(shown);
    if (shown)
        m_linkLabel->setText(
            QFontMetrics(m_linkLabel->font())
                .elidedText(*m_payLinkURL, Qt::ElideMiddle, std::max(40, m_linkLabel->width())));
}

void MacInvoiceDetailSheet::confirmDelete()
{
    ConfirmRequest request;
    request.title = u"Delete this invoice?"_s;
    request.confirmLabel = u"Delete"_s;
    request.cancelLabel = u"Cancel"_s;
    request.destructive = true;
    // A preset question replaces the whole request, not single fields, so it must carry its own
    // title, button labels and destructive flag.
    if (m_deleteQuestion)
        request = *m_deleteQuestion;
    // The answer arrives through a callback, so nothing that depends on it may follow this call.
    // Declining leaves the sheet open and emits nothing.
    m_services.dialogs.confirm(this, request, this, [this](bool confirmed) {
        if (!confirmed)
            return;
        Q_EMIT deleteRequested();
        reject();
    });
}

void MacInvoiceDetailSheet::copyToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// Each show event starts a new payment check, tagged with the current appearance number. The call
// returns at the check's first wait, so showing the sheet isn't held up by the service.
void MacInvoiceDetailSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    checkPaid(m_appearance);
}

void MacInvoiceDetailSheet::hideEvent(QHideEvent* event)
{
    // Makes checks still in progress outdated. A check started at 3 finds 4 after the sheet is
    // hidden and gives up, even if the sheet has been shown again by then; the new appearance runs
    // its own check.
    ++m_appearance;
    QDialog::hideEvent(event);
}

// Asks the service whether the invoice was paid and, if so, requests the status change and closes
// the sheet. The number is passed by value, so the coroutine keeps the one it started with while
// m_appearance moves on.
QCoro::Task<> MacInvoiceDetailSheet::checkPaid(quint64 appearance)
{
    if (m_invoice.status == Invoice::InvoiceStatus::paid)
        co_return;
    // The sheet can be destroyed during the wait, and the QPointer then turns null. It is a local
    // of the coroutine, so it can still be read when the sheet's own members can't.
    QPointer<MacInvoiceDetailSheet> self(this);
    const bool paid = co_await m_services.stripe.isPaid(m_invoice.id);
    // Only while this appearance lasts.
    if (!self || m_appearance != appearance || !paid)
        co_return;
    Q_EMIT markPaidRequested();
    reject();
}

// Requests a payment link for the invoice's total, stores the result and copies it to the
// clipboard. A second call during the wait returns at once, so one sheet has at most one request
// under way.
QCoro::Task<> MacInvoiceDetailSheet::createLink()
{
    if (m_generatingLink)
        co_return;
    QPointer<MacInvoiceDetailSheet> self(this);
    m_generatingLink = true;
    // Comes after the flag is set and before the wait, so the button is disabled and reads
    // "Creating…" while the service works.
    refreshLinkSection();
    StripeConnect& stripe = m_services.stripe;
    const std::optional<QString> url =
        co_await stripe.payLink(m_invoice.id, InvoicesText::total(m_invoice),
                                paymentDescription(m_invoice), m_invoice.invoiceNumber);
    // A closed sheet does nothing more: the service has kept the pending payment.
    if (!self)
        co_return;
    // No link means the request failed: the value stays empty, the clipboard is left alone, and
    // the refresh below brings back the create button with whatever error the service reports.
    m_payLinkURL = url;
    if (m_payLinkURL)
        copyToClipboard(*m_payLinkURL);
    // Must be cleared before the refresh, or the button would stay disabled and keep reading
    // "Creating…".
    m_generatingLink = false;
    refreshLinkSection();
}

// The one way out for the sheet's buttons, and QDialog also calls it for the Escape key, so
// closeRequested covers both. The base call hides the sheet first, which runs hideEvent() and
// outdates a pending payment check before receivers hear of the closing.
void MacInvoiceDetailSheet::reject()
{
    QDialog::reject();
    Q_EMIT closeRequested();
}

void MacInvoiceDetailSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The colour is resolved at each paint rather than stored, so a repaint after an appearance
    // change uses the right shade.
    p.fillRect(rect(), ThemeV2::sheet().resolved(this));
}
