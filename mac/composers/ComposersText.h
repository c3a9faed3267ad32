#pragma once

#include <QString>

// The texts the composers and pickers show.
namespace ComposersText {

// Pickers
QString noClient();
QString noProject();
QString selectClient();
QString selectProject();
QString createNewClient();
QString createNewProject();
QString newClientTitle();
QString clientNameLabel();
QString clientNamePlaceholder();
QString contactNameLabel();
QString contactNamePlaceholder();
QString newProjectTitle();
QString projectNameLabel();
QString projectNamePlaceholder();
QString create();
// A refused duplicate: the store keeps one client per name, ignoring case.
QString duplicateClient(const QString& name);

// Building blocks
QString pressReturnToCreate();
QString cancel();
QString today();
QString tomorrow();
QString nextWeek();

// Task composer
QString taskTitlePlaceholder();
QString taskNotePlaceholder();
QString due();
QString belongsTo();
QString createTask();

// Client and event composers
QString clientNamePlaceholderLong();
QString contactPlaceholder();
QString email();
QString emailPlaceholder();
QString createClient();
QString eventTitlePlaceholder();
QString eventNotesPlaceholder();
QString when();
QString with();
QString createEvent();

// Invoice composer
QString amountPlaceholder(const QString& currencySymbol);
QString invoiceDetailPlaceholder();
QString billTo();
QString clientNameField();
QString terms();
QString repeat();
QString repeatsAutomatically();
QString oneOff();
QString createInvoice();
QString saveChanges();
QString servicesRendered();
QString amountTooLarge();
// An invoice of several lines in the one-line form: what the form changes and what it keeps.
// "This form changes the first of 2 lines; the other line (£350) stays as it is.
// Total: £1250"
QString otherLinesKept(qsizetype lineCount, const QString& others, const QString& total);

// Expense composer
QString expenseTitlePlaceholder();
QString category();
QString receipt();
QString yesterday();
QString customDayPlaceholder();
// Names of the fields whose placeholder is only an example.
QString customDayName();
QString timeFieldName();
QString businessExpense();
QString businessExpenseTooltip();
QString pressReturnToSave();
QString addExpense();
QString saveExpense();
QString deleteExpense();
// Nothing was saved: the expense being edited is no longer stored.
QString expenseNoLongerStored();

// Receipts
QString dropReceiptHint();
QString dropIt();
QString chooseReceipt();
QString viewReceipt();
QString removeReceipt();
QString closeReceipt();
// The open panel's filter: PDF documents and every image type Qt reads.
QString receiptFileFilter();
QString receiptCopyFailed();
QString receiptNotAFile();
QString receiptOutsideFolder();
QString receiptCannotShow();

// Creation toast
QString created(const QString& kind);
// "Another step toward £100k — 45% there"
QString goalLine(const QString& goalLabel, double progress);
// progress × 100 cut toward zero; 0 for a value that is not a number or out of range.
qint64 goalPercent(double progress);

} // namespace ComposersText
