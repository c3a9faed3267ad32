/*
 * Declares the goal's progress bar and the three tabs that show and steer a shared MoneyModel.
 * Each tab keeps a reference to the model, so the model must outlive it. The owner calls refresh()
 * after the model changes, and listens to the signals to open records or run exports. The widgets
 * are held as plain pointers and are freed through Qt's parent-child tree.
 */
#pragma once

#include "money/MoneyModel.h"

#include <QList>
#include <QWidget>

// Forward declarations are enough because the classes below hold only pointers to these types.
class FilterChipV2;
class FilterDropdownV2;
class GroupHeaderV2;
class InvoiceListModel;
class InvoiceRowDelegate;
class LedgerListModel;
class LedgerRowDelegate;
class MacCashFlowChartCard;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QVBoxLayout;
class SearchFieldV2;
class SturdyButton;

// The progress bar of the income goal.
class GoalBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GoalBar)

public:
    explicit GoalBar(QWidget* parent = nullptr);
    ~GoalBar() override;
    void setRatio(double ratio);
    // Returns the ratio as it was set, which can lie outside 0 to 1.
    double ratio() const { return m_ratio; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_ratio = 0.0;
};

// The Overview: the cash-flow card over the invoice list and, beside it, the goal and the top
// clients.
class MoneyOverviewTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MoneyOverviewTab)

public:
    explicit MoneyOverviewTab(MoneyModel& model, QWidget* parent = nullptr);
    ~MoneyOverviewTab() override;

    void refresh();
    MacCashFlowChartCard* chart() const { return m_chart; }
    QListView* invoiceList() const { return m_list; }
    InvoiceListModel* invoiceModel() const { return m_invoices; }

signals:
    void invoiceClicked(const QUuid& id);

protected:
    // Handles Escape in the goal field while a goal is being edited.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildAside(QVBoxLayout* column);
    void refreshAside();

    MoneyModel& m_model;
    MacCashFlowChartCard* m_chart;
    QList<FilterChipV2*> m_chips;
    InvoiceListModel* m_invoices;
    InvoiceRowDelegate* m_delegate;
    QListView* m_list;
    // From here on the members are null until the constructor's body or buildAside() creates them,
    // so refresh() must not run earlier.
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    GoalBar* m_bar = nullptr;
    QLabel* m_received = nullptr;
    // Held by its base type, since the concrete button class is local to the source file.
    QAbstractButton* m_goalButton = nullptr;
    QLineEdit* m_goalEdit = nullptr;
    QLabel* m_goalCaption = nullptr;
    QLabel* m_goalError = nullptr;
    QVBoxLayout* m_topRows = nullptr;
    QLabel* m_missing = nullptr;
};

// The Transactions tab: type chips, category menu and search over the month-grouped ledger.
class MoneyTransactionsTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MoneyTransactionsTab)

public:
    explicit MoneyTransactionsTab(MoneyModel& model, QWidget* parent = nullptr);
    ~MoneyTransactionsTab() override;

    void refresh();
    QListView* list() const { return m_list; }
    LedgerListModel* listModel() const { return m_rows; }
    SearchFieldV2* search() const { return m_search; }
    FilterDropdownV2* categoryMenu() const { return m_category; }
    LedgerRowDelegate* delegate() const { return m_delegate; }

signals:
    // Sent for entry rows only, by click or by Return. isIncome tells the listener which kind of
    // record the id belongs to.
    void entryClicked(const QUuid& recordId, bool isIncome);
    void receiptClicked(const QString& path);

private:
    MoneyModel& m_model;
    QList<FilterChipV2*> m_chips;
    // This and other pointers here have no default value, so the constructor must set them before
    // it calls refresh().
    FilterDropdownV2* m_category;
    SearchFieldV2* m_search;
    QStackedWidget* m_stack;
    LedgerListModel* m_rows;
    LedgerRowDelegate* m_delegate;
    QListView* m_list;
    QLabel* m_emptyText;
};

// The Tax tab: the year chips and exports, the year's figures, the set-aside estimate and the
// business expenses by HMRC box.
class MoneyTaxTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MoneyTaxTab)

public:
    explicit MoneyTaxTab(MoneyModel& model, QWidget* parent = nullptr);
    ~MoneyTaxTab() override;

    void refresh();

signals:
    // The export signals carry no data, so a listener takes the year from the model.
    void exportTransactions();
    void exportQuarters();
    void exportSummary();

private:
    MoneyModel& m_model;
    QList<FilterChipV2*> m_yearChips;
    GroupHeaderV2* m_yearHeader;
    QLabel* m_missing;
    // Income, expenses and profit, in that order.
    QList<QLabel*> m_figures;
    QLabel* m_incomeTax;
    QLabel* m_class4;
    QLabel* m_total;
    QVBoxLayout* m_boxes;
};
