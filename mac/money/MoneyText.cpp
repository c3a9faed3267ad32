/*
 * Builds the Money section's labels and sentences as free functions that share no state and can be
 * called in any order. Fixed labels come straight from string literals; the others join text
 * supplied by the caller into a phrase. Amounts, days and periods arrive already formatted, so
 * currency and date style are settled by the caller, and only percentages and invoice numbers are
 * turned into text here. Values are joined with + instead of filling placeholders, so a client
 * name or path that holds a percent sign comes out exactly as given.
 */
#include "money/MoneyText.h"

using namespace Qt::StringLiterals;

namespace MoneyText {

QString newExpense()
{
    return u"+ Expense"_s;
}
QString newInvoice()
{
    return u"+ New Invoice"_s;
}
QString cashFlow()
{
    return u"Cash flow"_s;
}
QString periodMenuName(const QString& period)
{
    return u"Cash flow period, "_s + period;
}
// The three arguments share one type, so a swapped pair still compiles. "March", "£900" and "£250"
// give "Cash flow for March. £900 received and £250 spent."
QString chartSummary(const QString& period, const QString& received, const QString& spent)
{
    return u"Cash flow for "_s + period + u". "_s + received + u" received and "_s + spent
           + u" spent."_s;
}
QString chartHint()
{
    return u"Select a period to inspect its received and spent amounts."_s;
}
QString noMovement()
{
    return u"No money movement in this period"_s;
}
QString noMovementHint()
{
    return u"Paid invoices and expenses will appear here."_s;
}
QString received()
{
    return u"Received"_s;
}
QString spent()
{
    return u"Spent"_s;
}
QString annualGoal()
{
    return u"Annual goal"_s;
}
QString editGoal()
{
    return u"Edit goal"_s;
}
// The percentage is not capped: 130 reads "130% of goal reached".
QString goalReached(qint64 percent)
{
    return QString::number(percent) + u"% of goal reached"_s;
}
QString goalFigureName(const QString& goal, qint64 percent)
{
    // Built on annualGoal(), so the spoken name follows the visible label when that changes.
    return annualGoal() + u' ' + goal + u", "_s + QString::number(percent) + u"% reached"_s;
}
QString invoiceRowName(int invoiceNumber, const QString& client, const QString& amount,
                       const QString& status, const std::optional<QString>& dueDay)
{
    // %03d pads to at least three digits and does not cut longer numbers: 4 gives #004 and 1234
    // gives #1234.
    QString name = u"#"_s + QString::asprintf("%03d", invoiceNumber) + u", "_s + client + u", "_s
                   + amount + u", "_s + status;
    // Only a missing value drops this part. A dueDay that is present but empty would still add ",
    // due ".
    if (dueDay)
        name += u", due "_s + *dueDay;
    return name;
}

QString topClients()
{
    return u"Top clients"_s;
}
QString allChip()
{
    return u"All"_s;
}
QString ledgerSearchPlaceholder()
{
    return u"Search transactions\u2026"_s;
}
QString categoryMenu()
{
    return u"Category"_s;
}
QString allCategories()
{
    return u"All Categories"_s;
}
QString personal()
{
    return u"personal"_s;
}
QString viewReceipt()
{
    return u"View receipt"_s;
}
QString taxYearHeader(const QString& label)
{
    return u"Tax year "_s + label;
}
QString setAside()
{
    return u"Set aside for tax"_s;
}
QString incomeTax()
{
    return u"Income tax"_s;
}
QString class4()
{
    return u"Class 4 National Insurance"_s;
}
QString totalToSetAside()
{
    return u"Total to set aside"_s;
}
QString byBox()
{
    return u"Expenses by HMRC category"_s;
}
QString noBusinessExpenses()
{
    return u"No business expenses logged for this year yet."_s;
}
QString taxFootnote()
{
    // The PDF footer in TaxSummaryPDF.cpp names the same tax year in its own text, so both change
    // together.
    return u"Estimate only \u00B7 2026/27 England & Wales bands \u00B7 not tax advice"_s;
}
QString tiedInvoiceDeleteQuestion(const QString& amount, const QString& day, int invoiceNumber)
{
    // Padded as in invoiceRowName(), so the question and the row show the same digits for one
    // invoice.
    const QString number = u"INV #"_s + QString::asprintf("%03d", invoiceNumber);
    return u"A bank payment of "_s + amount + u" on "_s + day + u" is tied to "_s + number
           + u". Delete the invoice and keep the payment as other income?"_s;
}
QString deleteKeepingPayment()
{
    return u"Delete invoice"_s;
}
QString deleteKeepingPaymentFailed()
{
    return u"The invoice was kept: its bank payment could not be booked as other income. "
           u"Check your connection and try again."_s;
}
QString statementIncomeMissing()
{
    return u"Bank statement income is still loading \u2014 these figures leave it out until it "
           u"arrives"_s;
}
QString transactionsCsvButton()
{
    return u"\u2193 Transactions CSV"_s;
}
QString quarterlyCsvButton()
{
    return u"\u2193 Quarterly CSV"_s;
}
QString summaryPdfButton()
{
    return u"\u2193 Summary PDF"_s;
}
QString csvFilter()
{
    // Qt's file dialogs read the pattern inside the brackets, so only the words before it are free
    // to change.
    return u"CSV (*.csv)"_s;
}
QString pdfFilter()
{
    return u"PDF (*.pdf)"_s;
}
QString saveTitle()
{
    return u"Save"_s;
}
QString writeFailedTitle()
{
    return u"Couldn\u2019t save the file"_s;
}
QString writeFailedText(const QString& path)
{
    return u"Workloom could not write "_s + path + u". Check the folder and try again."_s;
}
QString noPdfText()
{
    return u"The summary PDF could not be made."_s;
}
QString savedNotice(const QString& fileName)
{
    return u"Saved "_s + fileName;
}
QString editExpense()
{
    return u"Edit Expense"_s;
}
QString editInvoice()
{
    return u"Edit Invoice"_s;
}
QString done()
{
    return u"Done"_s;
}
QString reconcileEmpty()
{
    return u"Bank statement import arrives here soon."_s;
}

} // namespace MoneyText
