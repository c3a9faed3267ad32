#pragma once

#include <QString>

#include <optional>

// The Money section's own texts.
namespace MoneyText {

inline constexpr char16_t overview[] = u"Overview";
inline constexpr char16_t transactions[] = u"Transactions";
inline constexpr char16_t reconcile[] = u"Reconcile";
inline constexpr char16_t tax[] = u"Tax";

QString newExpense();
QString newInvoice();
QString cashFlow();
QString periodMenuName(const QString& period);
QString chartSummary(const QString& period, const QString& received, const QString& spent);
QString chartHint();
QString noMovement();
QString noMovementHint();
QString received();
QString spent();
QString annualGoal();
QString editGoal();
QString goalReached(qint64 percent);
// The goal's progress bar as assistive tools read it: "Annual goal £60000, 25% reached".
QString goalFigureName(const QString& goal, qint64 percent);
QString topClients();
// An Overview invoice row as assistive tools read it, as the Transactions and Reconcile rows
// are read: "#004, Marlow Bakery Co., £1,300.00, Draft, due 14 Jan 2027" (no due part when
// none is shown).
QString invoiceRowName(int invoiceNumber, const QString& client, const QString& amount,
                       const QString& status, const std::optional<QString>& dueDay);
QString allChip();
QString ledgerSearchPlaceholder();
QString categoryMenu();
QString allCategories();
QString personal();
QString viewReceipt();
QString taxYearHeader(const QString& label);
QString setAside();
QString incomeTax();
QString class4();
QString totalToSetAside();
QString byBox();
QString noBusinessExpenses();
QString taxFootnote();
QString statementIncomeMissing();
// "A bank payment of £2,450 on 15 Dec is tied to INV #001. Delete the invoice and keep the
// payment as other income?"
QString tiedInvoiceDeleteQuestion(const QString& amount, const QString& day, int invoiceNumber);
QString deleteKeepingPayment();
QString deleteKeepingPaymentFailed();
QString transactionsCsvButton();
QString quarterlyCsvButton();
QString summaryPdfButton();
QString csvFilter();
QString pdfFilter();
QString saveTitle();
QString writeFailedTitle();
QString writeFailedText(const QString& path);
QString noPdfText();
QString savedNotice(const QString& fileName); // "Saved workloom-transactions.csv"
QString editExpense();
QString editInvoice();
QString done();
QString reconcileEmpty();

} // namespace MoneyText
