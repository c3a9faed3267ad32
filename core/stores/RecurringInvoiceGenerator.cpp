// RecurringInvoiceStore's generator: one "generate_recurring_invoice" call per due template.
// The call carries the date the template is expected to hold, so the server makes an invoice
// only when that period has not been generated yet (by another device or an earlier call).

#include "backend/ServerClock.h"
#include "stores/RecurringInvoiceStore.h"

#include "backend/SupabaseModels.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyChecks.h"
#include "stores/SettingsStore.h"

#include <QPointer>

namespace {

struct GenerateRecurringPayload
{
    QUuid p_template_id;
    Date p_expected_next_generate_date;
    Date p_new_next_generate_date;

    void encode(JsonWriter& out) const
    {
        out.setUuid(u"p_template_id", p_template_id);
        out.setDate(u"p_expected_next_generate_date", p_expected_next_generate_date);
        out.setDate(u"p_new_next_generate_date", p_new_next_generate_date);
    }
};

} // namespace

QCoro::Task<QList<Invoice>> RecurringInvoiceStore::generateDueInvoices(InvoiceStore& invoiceStore,
                                                                       SettingsStore& settingsStore)
{
    // One run at a time: a second trigger while one runs would ask again for templates whose
    // new dates the first run has not stored yet.
    if (m_generating)
        co_return {};
    const Date now = m_clock.now();
    QList<RecurringInvoice> due;
    for (const RecurringInvoice& t : std::as_const(m_templates)) {
        if (t.isActive && t.nextGenerateDate <= now)
            due.append(t);
    }
    if (due.isEmpty())
        co_return {};

    m_generating = true;
    QPointer<RecurringInvoiceStore> self(this);
    QPointer<InvoiceStore> invoices(&invoiceStore);
    QPointer<SettingsStore> settings(&settingsStore);
    const std::optional<QUuid> userId = m_userId;
    QList<Invoice> generated;
    for (const RecurringInvoice& recurring : std::as_const(due)) {
        std::optional<Invoice> invoice = co_await generateOne(recurring, now);
        if (!self)
            co_return generated;
        // Invoices made for an account that has signed out or switched meanwhile are not
        // handed to the next account's stores; its own next sync brings them.
        if (m_userId != userId)
            break;
        if (!invoice || !invoices)
            continue;
        invoices->applyGeneratedRemoteInvoice(*invoice);
        generated.append(*invoice);

        const qsizetype i = indexOf(recurring.id);
        if (i < 0)
            continue; // deleted while the call was on its way
        QList<RecurringInvoice> next = m_templates;
        RecurringInvoice& stored = next[i];
        stored.lastGeneratedDate = invoice->date;
        stored.nextGenerateDate = recurring.nextDate(now, m_zone);
        stored.updatedAt = ServerClock::stamp(m_clock, stored.updatedAt);
        setTemplates(std::move(next));
    }

    if (m_userId == userId) {
        co_await syncFromSupabase();
        if (self && settings && m_userId == userId)
            co_await settings->syncFromSupabase();
    }
    if (self)
        m_generating = false;
    co_return generated;
}

QCoro::Task<std::optional<Invoice>> RecurringInvoiceStore::generateOne(RecurringInvoice due,
                                                                       Date now)
{
    const QTimeZone zone = m_zone;
    const GenerateRecurringPayload payload{due.id, due.nextGenerateDate, due.nextDate(now, zone)};
    const QString procedure = QString::fromUtf16(generateProcedure);
    BackendResult<QList<DBInvoice>> rows =
        co_await SupabaseManager::rpcRows<DBInvoice>(procedure, payload);
    // A refusal or an empty answer: no invoice this time; the template stays due.
    if (!rows || rows->isEmpty())
        co_return std::nullopt;
    Invoice invoice = rows->first().toModel(zone);
    if (!MoneyChecks::isSane(invoice))
        co_return std::nullopt;
    co_return invoice;
}
