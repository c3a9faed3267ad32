#pragma once

#include "invoices/MacInvoiceDetailSheet.h"
#include "money/MoneyModel.h"
#include "ui/GuardedSheet.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class DialogService;
class FilterChipV2;
class MoneyOverviewTab;
class MoneyTaxTab;
class MoneyTransactionsTab;
class ProjectStore;
class QScrollArea;
class QStackedWidget;
class StripeConnect;
class SturdyButton;

struct MoneySectionServices
{
    MoneyStores stores;
    ProjectStore& projects;
    StripeConnect& stripe;
    DialogService& dialogs;
    // Where receipts live; a receipt is opened only from inside it.
    QString receiptsFolder;
    // The bank statement lines; none before the bank feed exists.
    MoneyStatementSource* bank = nullptr;
};

// A floating card over the section: a title with the "esc" hint (or a "Done" button), then
// its content. Opened as a sheet of the window; Escape closes it, asking first when its
// content holds typed work.
class MoneyCardDialog final : public GuardedSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MoneyCardDialog)

public:
    MoneyCardDialog(const QString& title, int width, bool doneButton, DialogService& dialogs,
                    QWidget* parent = nullptr);
    ~MoneyCardDialog() override;
    void setContent(QWidget* content, int spacing);
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

// The Money section: the Overview, Transactions, Reconcile and Tax tabs under one header row
// of tab chips and creation buttons, and the cards it opens over them (invoice detail,
// expense and invoice editors, repeating invoices). The Reconcile tab shows the page it is
// given (the bank inbox), or an empty state without one.
class MacMoneyV2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacMoneyV2)

public:
    MacMoneyV2(const MoneySectionServices& services, QWidget* reconcilePage,
               QWidget* parent = nullptr);
    ~MacMoneyV2() override;

    MoneyModel& model() { return *m_model; }
    MoneyOverviewTab* overview() const { return m_overview; }
    MoneyTransactionsTab* transactions() const { return m_transactions; }
    MoneyTaxTab* tax() const { return m_tax; }
    QWidget* reconcileHost() const { return m_reconcile; }
    // The cards on screen, bottom to top; empty pointers for closed ones.
    MacInvoiceDetailSheet* invoiceSheet() const { return m_invoiceSheet; }
    MoneyCardDialog* expenseCard() const { return m_expenseCard; }
    MoneyCardDialog* repeatingCard() const { return m_repeatingCard; }
    MoneyCardDialog* invoiceCard() const { return m_invoiceCard; }

    void openInvoice(const Invoice& invoice);
    void editExpense(const Expense& expense);
    void editInvoice(const Invoice& invoice);
    void showRepeating();
    void exportTransactions();
    void exportQuarterCSV();
    void exportTaxPDF();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void save(const QByteArray& bytes, const QString& fileName, const QString& filter);
    void openReceipt(const QString& path);

    MoneySectionServices m_services;
    MoneyModel* m_model;
    QList<FilterChipV2*> m_tabs;
    SturdyButton* m_repeating = nullptr;
    QStackedWidget* m_stack = nullptr;
    MoneyOverviewTab* m_overview = nullptr;
    MoneyTransactionsTab* m_transactions = nullptr;
    QWidget* m_reconcile = nullptr;
    MoneyTaxTab* m_tax = nullptr;
    QPointer<MacInvoiceDetailSheet> m_invoiceSheet;
    QPointer<MoneyCardDialog> m_expenseCard;
    QPointer<MoneyCardDialog> m_repeatingCard;
    QPointer<MoneyCardDialog> m_invoiceCard;
};
