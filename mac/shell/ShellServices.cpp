/*
 * Fills the service hooks with lambdas over objects owned elsewhere. The payment and tax hooks
 * hold QPointers, so once their object is gone a disconnect does nothing and a sweep gives an
 * empty list.
 */
#include "shell/ShellServices.h"

#include "hmrc/HMRCConnection.h"
#include "invoices/MacRecurring.h"
#include "invoices/MacStripeConnect.h"

#include "stores/MoneyAuditLog.h"
#include "ui/MacNavRouter.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// A coroutine of its own, so the sweep hook returns a task to await in both cases.
QCoro::Task<QList<QUuid>> noPaidInvoices()
{
    co_return QList<QUuid>();
}

} // namespace

ShellServices ShellServices::standard(MacNavRouter& router, StripeConnect& stripe,
                                      HMRCConnection& hmrc)
{
    ShellServices services;
    QPointer<StripeConnect> payments(&stripe);
    services.sweepPaidInvoices = [payments] {
        return payments ? payments->sweepPaid() : noPaidInvoices();
    };
    services.disconnectStripe = [payments] {
        if (payments)
            payments->disconnect();
    };
    QPointer<HMRCConnection> tax(&hmrc);
    services.disconnectHmrc = [tax] {
        if (tax)
            tax->disconnect();
    };
    // An empty body, not an unset hook: calling an empty std::function would throw
    // std::bad_function_call.
    services.configureBankFeed = [](const std::optional<QUuid>&) {
    };
    QPointer<MacNavRouter> guard(&router);
    services.runRecurringInvoices = [guard](RecurringInvoiceStore& recurring,
                                            InvoiceStore& invoices, SettingsStore& settings) {
        return MacRecurringRunner::run(recurring, invoices, settings, *guard,
                                       MoneyAuditLog::shared());
    };
    return services;
}
