#pragma once

#include <QString>

class Clock;
class InvoiceStore;
class MoneyAuditLog;
class SettingsStore;
struct Invoice;

// The changes a money screen makes to an invoice, each written to the money audit log. An
// invoice deleted meanwhile is left alone and not audited: nothing happened to it.
class InvoiceActions final
{
public:
    InvoiceActions(InvoiceStore& invoices, MoneyAuditLog& audit, const SettingsStore& settings,
                   const Clock& clock);

    // False when the store refuses it (an amount or date it cannot keep); then nothing is
    // audited.
    [[nodiscard]] bool addInvoice(const Invoice& invoice) const;
    void markPaid(const Invoice& invoice) const;
    void markSent(const Invoice& invoice) const;
    void deleteInvoice(const Invoice& invoice) const;

private:
    // "#12 Acme — £250": the audit entry's summary.
    QString auditSummary(const Invoice& invoice, bool withAmount) const;
    bool stillStored(const Invoice& invoice) const;

    InvoiceStore& m_invoices;
    MoneyAuditLog& m_audit;
    const SettingsStore& m_settings;
    const Clock& m_clock;
};
