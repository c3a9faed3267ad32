#pragma once

#include "models/MoneyRecords.h"

#include <QCoroTask>
#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <optional>

class Clock;
class DialogService;
class InvoiceStore;
class MacNavRouter;
class MoneyAuditLog;
class QVBoxLayout;
class RecurringInvoiceStore;
class SettingsStore;

// Turns every due template into an invoice, audits each and celebrates once per pass.
namespace MacRecurringRunner {
// The number of invoices made; 0 when nothing was due (no audit, no celebration).
QCoro::Task<int> run(RecurringInvoiceStore& recurringStore, InvoiceStore& invoiceStore,
                     SettingsStore& settingsStore, MacNavRouter& router, MoneyAuditLog& audit);
} // namespace MacRecurringRunner

// The texts of the recurring list.
namespace RecurringText {
QString title();
QString subtitle();
QString empty();
QString frequency(RecurringInvoice::RecurringFrequency frequency);
// "due now", "next 9 Apr" (its year outside now's) or "paused", the day in `zone`.
QString state(const RecurringInvoice& recurring, Date now, const QTimeZone& zone,
              const QLocale& locale);
// The symbol and the whole-unit total ("%.0f").
QString amount(const QString& symbol, const RecurringInvoice& recurring);
bool isDue(const RecurringInvoice& recurring, Date now);
} // namespace RecurringText

// Every recurring template with pause/resume and stop; rows follow the store.
class MacRecurringView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacRecurringView)

public:
    // Next days are written in `zone` and `locale`.
    MacRecurringView(RecurringInvoiceStore& recurringStore, SettingsStore& settingsStore,
                     const Clock& clock, DialogService& dialogs, MoneyAuditLog& audit,
                     const QTimeZone& zone, const QLocale& locale, QWidget* parent = nullptr);
    ~MacRecurringView() override;

    // The template whose stop is being confirmed.
    std::optional<RecurringInvoice> templateToDelete() const { return m_templateToDelete; }

private:
    void rebuild();
    QWidget* templateRow(const RecurringInvoice& recurring);
    void askToStop(const RecurringInvoice& recurring);

    RecurringInvoiceStore& m_store;
    SettingsStore& m_settings;
    const Clock& m_clock;
    DialogService& m_dialogs;
    MoneyAuditLog& m_audit;
    QTimeZone m_zone;
    QLocale m_locale;
    QVBoxLayout* m_rows = nullptr;
    std::optional<RecurringInvoice> m_templateToDelete;
};
