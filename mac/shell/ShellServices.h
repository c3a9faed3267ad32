#pragma once

#include <QCoroTask>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

class InvoiceStore;
class MacNavRouter;
class RecurringInvoiceStore;
class SettingsStore;
class StripeConnect;
class HMRCConnection;

// The process-wide services the account and activation handlers call, as plain hooks so the
// shell does not depend on subsystems that arrive later (payment links, HMRC, bank feed).
// Tests replace any of them to see the calls.
struct ShellServices
{
    // Ids of invoices whose pending payment sessions are now paid; never fails.
    std::function<QCoro::Task<QList<QUuid>>()> sweepPaidInvoices;
    // Local only: forget the payment-link account and its pending sessions.
    std::function<void()> disconnectStripe;
    // Local only: forget the HMRC connection and its Keychain items.
    std::function<void()> disconnectHmrc;
    // Points the bank transaction store at a user (none: nobody).
    std::function<void(const std::optional<QUuid>&)> configureBankFeed;
    // Generates the due recurring invoices; the number generated.
    std::function<QCoro::Task<int>(RecurringInvoiceStore&, InvoiceStore&, SettingsStore&)>
        runRecurringInvoices;

    // The hooks of this build: payment links, HMRC and the recurring run are real, and the
    // window points its own bank store itself.
    static ShellServices standard(MacNavRouter& router, StripeConnect& stripe,
                                  HMRCConnection& hmrc);
};
