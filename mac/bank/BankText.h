#pragma once

#include <QString>

#include <optional>

// The reconcile inbox's own texts.
namespace BankText {

QString emptyTitle();
QString emptyExplanation();
QString uploadStatement();
QString worksWith();
// "3 to reconcile", or "Nothing to reconcile".
QString headerTitle(int pendingCount);
// The list's name for assistive tools: "Transactions, 3 to reconcile", or "Transactions, all
// reconciled".
QString listName(int pendingCount);
// "Covers 3 Jan 2025 – 28 Feb 2025" from the two dates already written.
QString coverage(const QString& earliest, const QString& latest);
QString caughtUp();
// "Reconciled · 4", drawn in capitals.
QString reconciledCaption(int handledCount);
QString reconciledOutcome();
QString match();
QString categorise();
QString otherIncome();
// The × button's name, and its tooltip.
QString ignore();
QString ignoreTooltip();
// "Suggested — tap to file under “Travel”".
QString suggestionTooltip(const QString& category);
QString otherCategoryTooltip();
QString undo();
QString undoTooltip();
// "INV #007 · Northgate Studio · £800".
QString invoiceEntry(int invoiceNumber, const QString& clientName, const QString& amount);
// "INV #006 · Oakwood Dental · £296 · already paid 25 Feb 2026" (no day when none is known).
QString paidInvoiceEntry(const QString& entry, const std::optional<QString>& paidDay);
// The question before a line of a paid invoice's amount is booked otherwise: "Is this the
// payment of INV #001?", the invoice's entry and why it matters, "Tie to INV #001", and
// "No, book as Other income" (or the category chosen).
QString paidInvoiceQuestion(int invoiceNumber);
QString paidInvoiceQuestionText(const QString& entry);
QString tieToInvoice(int invoiceNumber);
QString bookAs(const QString& choice);
QString fileOpenFailed(const QString& reason);
QString fileReadFailed();
QString fileDialogTitle();
QString fileDialogFilter();
// "Importing 2,000 of 10,000 lines…" while a long import is sent.
QString importProgress(const QString& saved, const QString& total);
// The keyboard route to a row's actions.
QString rowActions();

} // namespace BankText
