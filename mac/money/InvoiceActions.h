#pragma once

#include <QString>

#include <optional>

class Clock;
class InvoiceStore;
class MacNavRouter;
class MoneyAuditLog;
class SettingsStore;
struct Invoice;

// What a money screen does with an invoice: the changes, each written to the money audit log
// (an invoice deleted meanwhile is left alone and not audited: nothing happened to it), and the
// router's requests to and from other screens.
class InvoiceActions final
{
public:
    InvoiceActions(InvoiceStore& invoices, MoneyAuditLog& audit, const SettingsStore& settings,
                   MacNavRouter& router, const Clock& clock);

    // False when the store refuses it (an amount or date it cannot keep); then nothing is
    // audited.
    [[nodiscard]] bool addInvoice(const Invoice& invoice) const;
    void markPaid(const Invoice& invoice) const;
    void markSent(const Invoice& invoice) const;
    void deleteInvoice(const Invoice& invoice) const;
    void openClient(const Invoice& invoice) const;
    // The stored invoice another screen asked to open, if any; the request is used up.
    std::optional<Invoice> takePendingInvoice() const;

private:
    // "#12 Acme — £250": the audit entry's summary.
    QString auditSummary(const Invoice& invoice, bool withAmount) const;
    bool stillStored(const Invoice& invoice) const;

    InvoiceStore& m_invoices;
    MoneyAuditLog& m_audit;
    const SettingsStore& m_settings;
    MacNavRouter& m_router;
    const Clock& m_clock;
};
