#pragma once

#include "models/Clock.h"
#include "models/MoneyRecords.h"
#include "money/InvoiceActions.h"
#include "money/MacMoneyRange.h"

#include <QLocale>
#include <QObject>
#include <QTimeZone>

#include <optional>

class ExpenseStore;
class InvoiceStore;
class MacNavRouter;
class MoneyFiguresCache;
class MoneyAuditLog;
class Preferences;
class SettingsStore;

// The classic money screen without widgets: the invoice list's search and status filter, the
// chosen period with its received, spent and outstanding figures, the annual goal, the top
// clients, and the changes it makes to invoices (each recorded in the money audit log).
class ClassicFinanceModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicFinanceModel)

public:
    // The one stored goal (SettingsStore::annualGoal()), for tests that set it directly.
    static constexpr QLatin1StringView goalKey{"mac_annual_income_goal"};
    static constexpr int shownTopClients = 5;

    struct Stores
    {
        InvoiceStore& invoices;
        ExpenseStore& expenses;
        SettingsStore& settings;
        MacNavRouter& router;
        MoneyAuditLog& audit;
        Preferences& preferences;
        const Clock& clock;
        // The ledger every figure here reads.
        const MoneyFiguresCache& money;
    };
    struct TopClient
    {
        QString name;
        double total = 0.0;
        bool operator==(const TopClient&) const = default;
    };

    explicit ClassicFinanceModel(const Stores& stores, QObject* parent = nullptr);
    ~ClassicFinanceModel() override;

    const Stores& stores() const { return m_stores; }
    void setCalendar(const MoneyCalendar& calendar);
    const MoneyCalendar& calendar() const { return m_calendar; }
    QString currencySymbol() const;

    // The invoice list.
    const QString& searchText() const { return m_search; }
    void setSearchText(const QString& text);
    std::optional<Invoice::InvoiceStatus> statusFilter() const { return m_statusFilter; }
    void setStatusFilter(std::optional<Invoice::InvoiceStatus> filter);
    // A status chip: its status, or all again when it is already the one chosen.
    void toggleStatusFilter(Invoice::InvoiceStatus status);
    QList<Invoice> filteredInvoices() const;
    // The row's due day in the calendar, its year outside today's; empty without a due date.
    QString dueText(const Invoice& invoice) const;
    qsizetype invoiceCount() const;
    bool hasInvoices() const { return invoiceCount() > 0; }

    // The period and its figures.
    MacMoneyRange moneyRange() const { return m_range; }
    void setMoneyRange(MacMoneyRange range);
    MacCashFlowSeries cashFlowSeries() const;
    MacCashFlowSeries thisYearCashFlow() const;
    double received() const;
    double spent() const;
    // The statement lines could not all be read: the figures lack their income.
    bool statementIncomeMissing() const;
    double outstandingTotal() const;
    QString outstandingSummary() const;
    QList<TopClient> topClients() const;
    // A row's share of the top client's total, within 0 to 1 whatever the totals are.
    static double barFraction(double total, double scale);

    // The goal.
    double annualGoal() const;
    double thisYearReceived() const;
    double goalProgress() const;
    int goalPercent() const;
    // The editor's first text: the goal's whole part as plain digits.
    QString goalEditText() const;
    // Stores the typed goal when it reads as an amount above 0; false otherwise.
    bool saveGoal(const QString& text);

    // The locale's currency form with the account's symbol, decimals only for a fraction.
    QString formatted(double amount) const;

    // Invoice actions, on the stored invoice with that id.
    bool addInvoice(const Invoice& invoice) { return m_invoiceActions.addInvoice(invoice); }
    void markPaid(const Invoice& invoice) { m_invoiceActions.markPaid(invoice); }
    void markSent(const Invoice& invoice) { m_invoiceActions.markSent(invoice); }
    void deleteInvoice(const Invoice& invoice) { m_invoiceActions.deleteInvoice(invoice); }
    void openClient(const Invoice& invoice) { m_invoiceActions.openClient(invoice); }
    void consumePendingInvoice();

Q_SIGNALS:
    void changed();
    // The router asked for this invoice: the screen opens its detail sheet.
    void invoiceRequested(const Invoice& invoice);

private:
    Stores m_stores;
    InvoiceActions m_invoiceActions;
    MoneyCalendar m_calendar;
    QString m_search;
    std::optional<Invoice::InvoiceStatus> m_statusFilter;
    MacMoneyRange m_range = MacMoneyRange::thisYear;
};
