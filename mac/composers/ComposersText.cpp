/*
 * Supplies the fixed English wording of the composers, pickers and receipt row, with no
 * translation lookup. Most functions return a literal; the rest build a sentence from names,
 * counts or amounts that the caller has already formatted. The receipt file filter is the
 * exception, since it asks Qt which image formats it can read. goalLine takes its number from
 * goalPercent, so the rounding rule lives in one place.
 */
#include "composers/ComposersText.h"

#include <QImageReader>
#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace ComposersText {

// One text a line, as a table reads.
// clang-format off
QString noClient() { return u"No client"_s; }
QString noProject() { return u"No project"_s; }
QString selectClient() { return u"Select client"_s; }
QString selectProject() { return u"Select project"_s; }
QString createNewClient() { return u"Create New Client…"_s; }
QString createNewProject() { return u"Create New Project…"_s; }
QString newClientTitle() { return u"New Client"_s; }
QString clientNameLabel() { return u"Client Name"_s; }
QString clientNamePlaceholder() { return u"e.g. Client or studio name"_s; }
QString contactNameLabel() { return u"Contact Name (optional)"_s; }
QString contactNamePlaceholder() { return u"e.g. Main contact's name"_s; }
QString newProjectTitle() { return u"New Project"_s; }
QString projectNameLabel() { return u"Project Name"_s; }
QString projectNamePlaceholder() { return u"e.g. Brand Refresh 2026"_s; }
QString create() { return u"Create"_s; }

// The name is joined on rather than passed through arg, so a percent sign in a client's name stays
// as typed.
QString duplicateClient(const QString& name)
{
    return u"A client named “"_s + name + u"” already exists. Choose it from the list, or use another name."_s;
}

QString pressReturnToCreate() { return u"Press ↩ to create"_s; }
QString cancel() { return u"Cancel"_s; }
QString today() { return u"Today"_s; }
QString tomorrow() { return u"Tomorrow"_s; }
QString nextWeek() { return u"Next week"_s; }

QString taskTitlePlaceholder() { return u"What needs doing?"_s; }
QString taskNotePlaceholder() { return u"Add a note (optional)"_s; }
QString due() { return u"Due"_s; }
QString belongsTo() { return u"Belongs to"_s; }
QString createTask() { return u"Create Task"_s; }

QString clientNamePlaceholderLong() { return u"Client or company name"_s; }
QString contactPlaceholder() { return u"Contact name (optional)"_s; }
QString email() { return u"Email"_s; }
QString emailPlaceholder() { return u"name@example.com (optional)"_s; }
QString createClient() { return u"Create Client"_s; }
QString eventTitlePlaceholder() { return u"What's happening?"_s; }
QString eventNotesPlaceholder() { return u"Add details (optional)"_s; }
QString when() { return u"When"_s; }
QString with() { return u"With"_s; }
QString createEvent() { return u"Create Event"_s; }

// The symbol comes first with a space after it: "£" gives "£ Amount".
QString amountPlaceholder(const QString& currencySymbol) { return currencySymbol + u" Amount"_s; }
QString invoiceDetailPlaceholder() { return u"What's it for? e.g. Brand refresh — Phase 2"_s; }
QString billTo() { return u"Bill to"_s; }
QString clientNameField() { return u"Client name"_s; }
QString terms() { return u"Terms"_s; }
QString repeat() { return u"Repeat"_s; }
QString repeatsAutomatically() { return u"Repeats automatically"_s; }
QString oneOff() { return u"One-off"_s; }
QString createInvoice() { return u"Create Invoice"_s; }
QString saveChanges() { return u"Save Changes"_s; }
QString servicesRendered() { return u"Services rendered"_s; }
// The limit is written out here, whereas isOverLimit compares with MoneyChecks::maxAmount, so a
// change to that constant needs a change to this text too.
QString amountTooLarge() { return u"That amount is too large: enter up to 1,000,000,000."_s; }
// Both amounts arrive as finished text, currency symbol included. The wording fits an invoice of
// two lines or more, as it speaks of lines beyond the first.
QString otherLinesKept(qsizetype lineCount, const QString& others, const QString& total)
{
    // Two lines leave exactly one other, which needs the singular and no "together". With 3 lines
    // and others "£350" this reads "the other 2 (£350 together) stay as they are."
    const QString rest = lineCount == 2
                             ? u"the other line (%1) stays as it is."_s.arg(others)
                             : u"the other %1 (%2 together) stay as they are."_s.arg(lineCount - 1)
                                   .arg(others);
    // arg applies to the first literal only, before the joining, so nothing in the rest or in the
    // total can be taken for a placeholder.
    return u"This form changes the first of %1 lines; "_s.arg(lineCount) + rest
           + u" Total: "_s + total;
}

QString expenseTitlePlaceholder() { return u"What was it? e.g. Figma subscription"_s; }
QString category() { return u"Category"_s; }
QString receipt() { return u"Receipt"_s; }
QString yesterday() { return u"Yesterday"_s; }
QString customDayPlaceholder() { return u"5 Jun"_s; }
QString customDayName() { return u"Other day"_s; }
QString timeFieldName() { return u"Time"_s; }
QString businessExpense() { return u"Business expense"_s; }
QString businessExpenseTooltip() { return u"Business expenses count toward your tax records"_s; }
QString pressReturnToSave() { return u"Press ↩ to save"_s; }
QString addExpense() { return u"Add Expense"_s; }
QString saveExpense() { return u"Save Expense"_s; }
QString deleteExpense() { return u"Delete expense"_s; }
QString expenseNoLongerStored()
{
    return u"This expense is no longer stored, so the changes couldn't be saved."_s;
}

// The receipt row shows this at rest and swaps it for dropIt in the same label while a file is
// dragged over the form.
QString dropReceiptHint() { return u"Drop a receipt here — image or PDF"_s; }
QString dropIt() { return u"Drop it"_s; }
QString chooseReceipt() { return u"Choose…"_s; }
QString viewReceipt() { return u"View"_s; }
// Spoken rather than shown: the receipt row gives it as the accessible name of a button that has
// only a symbol.
QString removeReceipt() { return u"Remove receipt"_s; }
QString closeReceipt() { return u"Close"_s; }

// Follows Qt's file dialog filter form, a description and then patterns parted by spaces in
// brackets. With readers for jpg and png it gives "PDF or image (*.pdf *.jpg *.png)". The list is
// asked for on each call, so it matches the image plugins present.
QString receiptFileFilter()
{
    QStringList patterns{u"*.pdf"_s};
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << u"*."_s + QString::fromLatin1(format);
    return u"PDF or image ("_s + patterns.join(u' ') + u')';
}

QString receiptCopyFailed()
{
    return u"That receipt couldn't be copied into the receipts folder, so it isn't attached."_s;
}
QString receiptNotAFile() { return u"Only a file on this computer can be attached as a receipt."_s; }
QString receiptOutsideFolder()
{
    return u"That receipt isn't in the receipts folder, so it won't be opened."_s;
}
QString receiptCannotShow()
{
    return u"That receipt can't be shown here: only PDF and image receipts can be viewed."_s;
}

// The kind opens the sentence, so pass it capitalised: "Task" gives "Task created".
QString created(const QString& kind) { return kind + u" created"_s; }
// clang-format on

qint64 goalPercent(double progress)
{
    // Cutting rather than rounding keeps a goal from reading as reached too early: 0.999 gives 99,
    // not 100. There is no upper cap, so 1.25 gives 125. NaN and infinity pass through trunc
    // unchanged and are caught by the check below.
    const double percent = std::trunc(progress * 100.0);
    // Guarded: a cast of a non-finite or huge double is undefined.
    if (!std::isfinite(percent) || std::fabs(percent) > 1e15)
        return 0;
    return qint64(percent);
}

// The label is used as given, so it must already carry its currency: "£100k" with 1.25 ends in
// "£100k — 125% there".
QString goalLine(const QString& goalLabel, double progress)
{
    return u"Another step toward "_s + goalLabel + u" — "_s + QString::number(goalPercent(progress))
           + u"% there"_s;
}

} // namespace ComposersText
