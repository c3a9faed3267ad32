#pragma once

#include "models/WorkRecords.h"
#include "money/InvoiceActions.h"
#include "money/LedgerExport.h"
#include "money/LedgerRows.h"
#include "money/MacMoneyRange.h"
#include "stores/MoneyFigures.h"
#include "ui/DialogService.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

class ClientStore;
class Clock;
class ExpenseStore;
class InvoiceStore;
class MacNavRouter;
class MoneyAuditLog;
class Preferences;
class RecurringInvoiceStore;
class SettingsStore;

struct MoneyStores
{
    InvoiceStore& invoices;
    ClientStore& clients;
    ExpenseStore& expenses;
    SettingsStore& settings;
    RecurringInvoiceStore& recurring;
    MacNavRouter& router;
    MoneyAuditLog& audit;
    Preferences& preferences;
    const Clock& clock;
};

struct TopClient
{
    Client client;
    double total = 0.0;
};

struct HMRCBoxTotal
{
    HMRCBox box;
    double total = 0.0;
};

// What the Money section shows and does, without widgets: its state, the figures of each tab
// and the actions of its cards, fed by the stores, a clock and the bank statement lines.
class MoneyModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MoneyModel)

public:
    // The bank lines may be absent (no feed yet): statement income then counts as nothing.
    MoneyModel(const MoneyStores& stores, MoneyStatementSource* bank, QObject* parent = nullptr);
    ~MoneyModel() override;

    const MoneyStores& stores() const { return m_stores; }
    void setCalendar(const MoneyCalendar& calendar);
    const MoneyCalendar& calendar() const { return m_calendar; }
    QDate today() const;

    // Header and tabs.
    static QStringList tabs();
    const QString& moneyView() const { return m_moneyView; }
    // The tab shown: any name other than the last three is the Overview.
    QString shownTab() const;
    void setMoneyView(const QString& tab);
    QString tabLabel(const QString& tab) const;
    // "Repeating · 2", or none without templates.
    std::optional<QString> repeatingLabel() const;
    QString formatAmount(double value) const;
    QString formatShort(double value) const;
    QString formatFigure(double value) const;
    QString currencySymbol() const;

    // Overview: chart, invoice list, goal and top clients.
    MacMoneyRange cashFlowRange() const { return m_range; }
    void setCashFlowRange(MacMoneyRange range);
    const MacCashFlowSeries& cashFlowSeries() const;
    std::optional<Invoice::InvoiceStatus> statusFilter() const { return m_statusFilter; }
    void setStatusFilter(std::optional<Invoice::InvoiceStatus> filter);
    QList<Invoice> filteredInvoices() const;
    // The name an invoice row is read by: number, client, amount, status and the due day the
    // row shows.
    QString invoiceRowName(const Invoice& invoice) const;
    QString invoicesEmptyText() const;
    // "21 Jan", with its year for a day outside this year.
    QString dayText(QDate day) const;
    double annualGoal() const;
    // Every paid invoice and every statement line booked as income, whatever its date.
    double received() const;
    // received ÷ goal, 0 for a goal that is not above 0.
    double goalRatio() const;
    // "25% of goal reached"'s number, cut toward zero and bounded.
    qint64 goalPercent() const;
    bool editingGoal() const { return m_editingGoal; }
    const QString& goalText() const { return m_goalText; }
    // Why the last Return kept the editor open; none while the text has not been refused.
    std::optional<QString> goalError() const;
    void beginGoalEdit();
    void setGoalText(const QString& text);
    // Stores a typed amount above 0 and closes the editor; any other text is refused: the
    // editor stays open with goalError() and the stored goal is kept.
    void saveGoal();
    // Closes the editor, keeping the stored goal.
    void cancelGoalEdit();
    QList<TopClient> topClients() const;

    // Transactions.
    const Ledger& ledgerEntries() const;
    const QString& ledgerType() const { return m_ledgerType; }
    void setLedgerType(const QString& type);
    std::optional<Expense::ExpenseCategory> ledgerCategory() const { return m_ledgerCategory; }
    void setLedgerCategory(std::optional<Expense::ExpenseCategory> category);
    const QString& ledgerSearch() const { return m_ledgerSearch; }
    void setLedgerSearch(const QString& search);
    bool passesLedgerFilters(const LedgerEntry& entry) const;
    // The month headings and rows shown, in ledger order.
    const LedgerRows& ledgerRows() const;
    // None while rows are shown.
    std::optional<QString> ledgerEmptyText() const;

    // Tax.
    int taxYearStart() const { return m_taxYearStart; }
    void setTaxYearStart(int year);
    // The current tax year and the one before, worked out from the clock.
    QList<int> taxYearChips() const;
    PeriodFigures figures(Date from, Date to) const;
    PeriodFigures yearFigures() const;
    PeriodFigures quarterFigures(const UKTaxQuarter& quarter) const;
    QList<HMRCBoxTotal> expensesByBox() const;
    UKTaxEstimator::Estimate estimate() const;
    // True while the statement lines have not been fetched: figures then lack their income.
    bool statementIncomeMissing() const;
    void loadStatementLines();

    // Exports.
    QString transactionsCsv() const;
    QString quartersCsv() const;
    TaxSummaryPDFView taxSummary() const;

    // The invoice detail card's actions, on the stored invoice with that id.
    void markPaid(const Invoice& invoice) { m_invoiceActions.markPaid(invoice); }
    void markSent(const Invoice& invoice) { m_invoiceActions.markSent(invoice); }
    void deleteInvoice(const Invoice& invoice) { m_invoiceActions.deleteInvoice(invoice); }
    // The statement line tied to this invoice: its payment, which counts through it.
    std::optional<MoneyStatementLine> paymentLineOf(const Invoice& invoice) const;
    // The delete question for an invoice a bank line pays, naming the line; none otherwise.
    std::optional<ConfirmRequest> deleteQuestion(const Invoice& invoice) const;
    // Deletes the invoice. Its tied payment is first booked as other income, so the money stays
    // counted once; when that fails the invoice stays and the failure is told.
    QCoro::Task<> deleteInvoiceKeepingPayment(Invoice invoice);
    void openClient(const Invoice& invoice) { m_invoiceActions.openClient(invoice); }
    void openComposer(QStringView kind);

    // Carries out a pending request from another screen to open an invoice.
    void consumePendingInvoice();

    std::optional<Invoice> invoice(const QUuid& id) const;
    std::optional<Expense> expense(const QUuid& id) const;

Q_SIGNALS:
    // Something the section shows changed; views read afresh.
    void changed();
    void invoiceRequested(const Invoice& invoice);
    // The invoice was kept: why, for the user.
    void deleteFailed(const QString& message);

private:
    void storesChanged();
    void rebuildLedgerRows() const;
    bool passesTypeAndCategory(const LedgerEntry& entry) const;

    MoneyStores m_stores;
    InvoiceActions m_invoiceActions;
    QPointer<MoneyStatementSource> m_bank;
    MoneyFiguresCache m_figures;
    MoneyCalendar m_calendar;

    QString m_moneyView = QStringLiteral("Overview");
    MacMoneyRange m_range = MacMoneyRange::thisYear;
    std::optional<Invoice::InvoiceStatus> m_statusFilter;
    bool m_editingGoal = false;
    bool m_goalRefused = false;
    QString m_goalText;
    QString m_ledgerType = QStringLiteral("All");
    std::optional<Expense::ExpenseCategory> m_ledgerCategory;
    QString m_ledgerSearch;
    int m_taxYearStart = 0;

    mutable std::optional<MacCashFlowSeries> m_series;
    // Every entry's row, made once per ledger; the shown rows, once per filter.
    mutable std::shared_ptr<const LedgerRowTable> m_rowTable;
    mutable std::optional<LedgerRows> m_rows;
};
