/*
 * Supplies the shell's default callbacks and carries out a run of due recurring invoices. In the
 * default set, the paid-invoice sweep yields an empty list, and the two disconnects and the bank
 * feed hook do nothing. The recurring callback hands over to MacRecurringRun::run(), which
 * generates, logs and celebrates.
 */
#include "ShellServices.h"

#include "InvoiceStore.h"
#include "MacNavRouter.h"
#include "MoneyAuditLog.h"
#include "RecurringInvoiceStore.h"
#include "SettingsStore.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<QList<QUuid>> noPaidInvoices()
{
    co_return QList<QUuid>();
}

} // namespace

ShellServices ShellServices::standard(MacNavRouter& router)
{
    ShellServices services;
    services.sweepPaidInvoices = [] { return noPaidInvoices(); };
    services.disconnectStripe = [] {};
    services.disconnectHmrc = [] {};
    services.configureBankFeed = [](const std::optional<QUuid>&) {};
    QPointer<MacNavRouter> guard(&router);
    services.runRecurringInvoices = [guard](RecurringInvoiceStore& recurring,
                                            InvoiceStore& invoices, SettingsStore& settings) {
        return MacRecurringRun::run(recurring, invoices, settings, *guard);
    };
    return services;
}

QCoro::Task<int> MacRecurringRun::run(RecurringInvoiceStore& recurringStore,
                                      InvoiceStore& invoiceStore, SettingsStore& settingsStore,
                                      MacNavRouter& router)
{
    // The coroutine may resume after these objects are gone, so past the co_await they are reached
    // through guarded pointers, not the references.
    QPointer<SettingsStore> settings(&settingsStore);
    QPointer<MacNavRouter> nav(&router);
    const QList<Invoice> generated =
        co_await recurringStore.generateDueInvoices(invoiceStore, settingsStore);
    if (generated.isEmpty())
        co_return 0;
    const QString symbol = settings ? settings->currencySymbol() : u"£"_s;
    for (const Invoice& invoice : generated) {
        // Summed from the line items and logged without decimals: 99.6 reads as 100.
        double total = 0;
        for (const InvoiceLineItem& item : invoice.lineItems)
            total += item.amount;
        MoneyAuditLog::log(u"invoice"_s, invoice.id, u"created"_s,
                           u"Recurring invoice for "_s + invoice.clientName + u", "_s + symbol
                               + QString::asprintf("%.0f", total));
    }
    // One celebration per run, however many invoices it made; the kind is set before the tick.
    if (nav) {
        nav->setCelebrationKind(u"Invoice"_s);
        nav->bumpCelebrationTick();
    }
    co_return int(generated.size());
}
