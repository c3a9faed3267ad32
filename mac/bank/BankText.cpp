/*
 * Supplies the wording of the bank reconcile inbox as free functions that keep no state and can be
 * called in any order. Many return a fixed literal; the others join a count, a date, a name or an
 * amount into a sentence. Dates, amounts and progress figures arrive as finished text and go in
 * unchanged, while plain integers are turned into digits here.
 */
#include "bank/BankText.h"

using namespace Qt::StringLiterals;

namespace BankText {

QString emptyTitle()
{
    return u"Reconcile your bank statement"_s;
}

QString emptyExplanation()
{
    return u"Export a CSV from your banking app and upload it here. Money in matches your unpaid "
           u"invoices; money out files as a tax-ready business expense — each one a single tick."_s;
}

QString uploadStatement()
{
    return u"Upload statement"_s;
}

QString worksWith()
{
    return u"Works with Monzo, Starling, Barclays, HSBC, Lloyds, NatWest and more"_s;
}

QString headerTitle(int pendingCount)
{
    // A zero or negative count falls through to the wording without a number. QString::number
    // writes no digit grouping, so 1200 reads "1200 to reconcile".
    if (pendingCount > 0)
        return QString::number(pendingCount) + u" to reconcile"_s;
    return u"Nothing to reconcile"_s;
}

QString listName(int pendingCount)
{
    if (pendingCount > 0)
        return u"Transactions, "_s + QString::number(pendingCount) + u" to reconcile"_s;
    return u"Transactions, all reconciled"_s;
}

QString coverage(const QString& earliest, const QString& latest)
{
    // The escape is an en dash, as used for ranges. The caller decides the order and the format of
    // both dates.
    return u"Covers "_s + earliest + u" \u2013 "_s + latest;
}

QString caughtUp()
{
    return u"All caught up — everything's reconciled"_s;
}

QString reconciledCaption(int handledCount)
{
    return u"Reconciled · "_s + QString::number(handledCount);
}

QString reconciledOutcome()
{
    return u"Reconciled"_s;
}

QString match()
{
    return u"Match"_s;
}

QString categorise()
{
    return u"Categorise"_s;
}

QString otherIncome()
{
    return u"Other income"_s;
}

QString ignore()
{
    return u"Ignore"_s;
}

QString ignoreTooltip()
{
    return u"Not a business transaction — ignore"_s;
}

QString suggestionTooltip(const QString& category)
{
    return u"Suggested — tap to file under \u201C"_s + category + u"\u201D"_s;
}

QString otherCategoryTooltip()
{
    return u"File under a different category"_s;
}

QString undo()
{
    return u"Undo"_s;
}

QString undoTooltip()
{
    return u"Put it back in the inbox"_s;
}

QString invoiceEntry(int invoiceNumber, const QString& clientName, const QString& amount)
{
    // %03d pads to at least three digits and never cuts: 7 becomes 007 and 1234 stays 1234. The
    // question and the "Tie to" text use the same format, so an invoice reads alike in each.
    return u"INV #"_s + QString::asprintf("%03d", invoiceNumber) + u" · "_s + clientName + u" · "_s
           + amount;
}

QString paidInvoiceEntry(const QString& entry, const std::optional<QString>& paidDay)
{
    // Without a day the trailing space goes too, which is why the two endings are separate
    // literals.
    return entry + (paidDay ? u" · already paid "_s + *paidDay : u" · already paid"_s);
}

QString paidInvoiceQuestion(int invoiceNumber)
{
    return u"Is this the payment of INV #"_s + QString::asprintf("%03d", invoiceNumber) + u'?';
}

QString paidInvoiceQuestionText(const QString& entry)
{
    return entry
           + u"\n\nNo bank line records that payment yet. Tied to the invoice, this money "
             u"counts once; booked as well, it counts a second time."_s;
}

QString tieToInvoice(int invoiceNumber)
{
    return u"Tie to INV #"_s + QString::asprintf("%03d", invoiceNumber);
}

QString bookAs(const QString& choice)
{
    return u"Book as "_s + choice;
}

QString fileOpenFailed(const QString& reason)
{
    return u"Couldn't open the file: "_s + reason;
}

QString fileReadFailed()
{
    return u"Couldn't read that file — export it again as CSV from your bank."_s;
}

QString fileDialogTitle()
{
    return u"Upload statement"_s;
}

QString fileDialogFilter()
{
    // Qt splits the filter at the double semicolon and reads the patterns inside the brackets, so
    // neither may be dropped when the wording changes.
    return u"Statements (*.csv *.txt);;All files (*)"_s;
}

QString importProgress(const QString& saved, const QString& total)
{
    return u"Importing "_s + saved + u" of "_s + total + u" lines…"_s;
}

QString rowActions()
{
    return u"Actions"_s;
}

} // namespace BankText
