/*
 * Carries out a screen's changes to an invoice and writes each to the audit log afterwards.
 * Marking and deleting first look the invoice up by id, while addInvoice goes by the store's own
 * answer. The router half opens a client and hands over, once, the invoice another screen asked
 * for.
 */
#include "money/InvoiceActions.h"

#include "models/Clock.h"
#include "money/MoneyFormat.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/SettingsStore.h"
#include "ui/MacNavRouter.h"

using namespace Qt::StringLiterals;

InvoiceActions::InvoiceActions(InvoiceStore& invoices, MoneyAuditLog& audit,
                               const SettingsStore& settings, MacNavRouter& router,
                               const Clock& clock)
    : m_invoices(invoices)
    , m_audit(audit)
    , m_settings(settings)
    , m_router(router)
    , m_clock(clock)
{}

bool InvoiceActions::addInvoice(const Invoice& invoice) const
{
    // The store refuses amounts and dates it cannot keep, non-finite ones among them.
    if (!m_invoices.addInvoice(invoice))
        return false;
    m_audit.record(u"invoice"_s, invoice.id, u"created"_s, auditSummary(invoice, true));
    return true;
}

void InvoiceActions::markPaid(const Invoice& invoice) const
{
    if (!stillStored(invoice))
        return;
    m_invoices.markAsPaid(invoice, m_clock.now());
    m_audit.record(u"invoice"_s, invoice.id, u"marked paid"_s, auditSummary(invoice, true));
}

void InvoiceActions::markSent(const Invoice& invoice) const
{
    if (!stillStored(invoice))
        return;
    m_invoices.markAsSent(invoice);
    m_audit.record(u"invoice"_s, invoice.id, u"marked sent"_s, auditSummary(invoice, false));
}

void InvoiceActions::deleteInvoice(const Invoice& invoice) const
{
    if (!stillStored(invoice))
        return;
    m_invoices.deleteInvoice(invoice);
    // The summary is built from the caller's copy, since the stored invoice has just been deleted.
    m_audit.record(u"invoice"_s, invoice.id, u"deleted"_s, auditSummary(invoice, true));
}

void InvoiceActions::openClient(const Invoice& invoice) const
{
    if (invoice.clientId)
        m_router.openClient(invoice.clientId);
}

std::optional<Invoice> InvoiceActions::takePendingInvoice() const
{
    const std::optional<QUuid> id = m_router.pendingInvoiceId();
    if (!id)
        return std::nullopt;
    // Cleared before the lookup, so a request for an invoice that is gone is used up too and does
    // not come back on the next call.
    m_router.setPendingInvoiceId(std::nullopt);
    return m_invoices.invoice(*id);
}

// The currency symbol is read from the settings at the moment of the call and becomes part of the
// text.
QString InvoiceActions::auditSummary(const Invoice& invoice, bool withAmount) const
{
    QString text = u"#"_s + QString::number(invoice.invoiceNumber) + u' ' + invoice.clientName;
    if (withAmount)
        text += u" \u2014 "_s
                + MoneyFormat::formatAmount(invoice.amount(), m_settings.currencySymbol());
    return text;
}

bool InvoiceActions::stillStored(const Invoice& invoice) const
{
    // Only the id counts: a copy whose other fields are out of date still passes.
    return m_invoices.invoice(invoice.id).has_value();
}
