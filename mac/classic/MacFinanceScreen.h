#pragma once

#include "classic/MacInvoiceRow.h"
#include "classic/MacNewInvoiceSheet.h"
#include "invoices/MacInvoiceDetailSheet.h"
#include "models/MoneyRecords.h"

#include <QPointer>
#include <QWidget>

class ClassicFinanceModel;
class ClientStore;
class DialogService;
class MacCashFlowChartCard;
class ProjectStore;
class QAbstractButton;
class QDialog;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class RecurringInvoiceStore;
class StripeConnect;

// What the money screen needs beside its model: the stores of the sheets it opens and the
// dialogs and payment links of the invoice sheets.
struct ClassicFinanceServices
{
    ClientStore& clients;
    ProjectStore& projects;
    RecurringInvoiceStore& recurring;
    StripeConnect& stripe;
    DialogService& dialogs;
};

// The classic layout's money screen: the invoice count, the received, spent and outstanding
// figures of the chosen period, the cash-flow chart beside the annual goal and the top
// clients, and the searchable invoice list; it opens new invoices, the goal editor and an
// invoice's detail sheet.
class MacFinanceScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MacFinanceScreen)

public:
    MacFinanceScreen(ClassicFinanceModel& model, const ClassicFinanceServices& services,
                     QWidget* parent = nullptr);
    ~MacFinanceScreen() override;

    ClassicFinanceModel& model() const { return m_model; }
    MacCashFlowChartCard* chart() const { return m_chart; }
    QWidget* rightColumn() const { return m_right; }
    QList<MacInvoiceRow*> rows() const;
    MacNewInvoiceSheet* newInvoiceSheet() const { return m_newSheet.data(); }
    MacInvoiceDetailSheet* detailSheet() const { return m_detail.data(); }
    QDialog* goalEditor() const { return m_goalEditor.data(); }
    QDialog* invoiceEditor() const { return m_editor.data(); }

    void openNewInvoice();
    void openInvoice(const Invoice& invoice);
    void openGoalEditor();
    // Saves the PDF of the stored copy once the server has numbered it.
    void exportWhenNumbered(const QUuid& id, int provisionalNumber);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildKpiStrip();
    QWidget* buildColumns();
    QWidget* buildInvoiceSection();
    void refresh();
    void relayout();
    void refreshGoal();
    void refreshTopClients();
    void refreshList();
    void editInvoice(const Invoice& invoice);

    ClassicFinanceModel& m_model;
    ClassicFinanceServices m_services;
    QLabel* m_count = nullptr;
    QList<QWidget*> m_kpis;
    QList<QWidget*> m_columns;
    QWidget* m_page = nullptr;
    MacCashFlowChartCard* m_chart = nullptr;
    QWidget* m_right = nullptr;
    QWidget* m_goalBar = nullptr;
    QLabel* m_goalReceived = nullptr;
    QLabel* m_goalTarget = nullptr;
    QLabel* m_goalPercent = nullptr;
    QLabel* m_topPeriod = nullptr;
    QVBoxLayout* m_topRows = nullptr;
    QLineEdit* m_search = nullptr;
    QList<QAbstractButton*> m_chips;
    QVBoxLayout* m_list = nullptr;
    QPointer<MacNewInvoiceSheet> m_newSheet;
    QPointer<MacInvoiceDetailSheet> m_detail;
    QPointer<QDialog> m_goalEditor;
    QPointer<QDialog> m_editor;
};
