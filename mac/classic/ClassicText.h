/*
 * Declares the wording of the classic screens as free functions in one namespace, grouped by
 * screen. Each returns its QString by value, so a caller asks for a text while it builds a control
 * and shares no string with other callers. Plain labels take no argument; wordings that depend on
 * data take the name, day, amount or count as a parameter, which keeps the joining of words and
 * values out of the widgets. A text may serve more than one control, so look for its callers
 * before changing it.
 */
#pragma once

#include <QString>

// The classic layout's own texts; those it shows on the same control as the Money or Tasks
// section are theirs.
namespace ClassicText {

// Sidebar of the split view.
QString dashboardSection();
QString tasksSection();
QString studioSection();
QString moneySection();
QString clientsSection();
QString calendarSection();
QString wrenSection();
QString settingsSection();

// Clients screen.
QString clientsTitle();
// Record counts are qsizetype, the type Qt containers return from size(), so a list's size can be
// passed without narrowing.
QString clientsTotal(qsizetype count);
QString addClientTooltip();
QString searchClientsPlaceholder();
QString noClientsYet();
QString addFirstClientHint();
QString noResults();
QString openTaskCount(qsizetype count);
QString selectClient();
QString selectClientHint();
QString clientNotAddedTitle();

// Client detail panel.
QString editLabel();
QString totalPaidLabel();
QString outstandingLabel();
QString overdueLabel();
QString invoicesLabel();
QString lastContactLabel();
QString openTasksTitle();
QString invoicesTitle();
QString documentsTitle();
// The client panel uses this both as the heading of the notes card and as the accessible name of
// the editor inside it.
QString notesTitle();
// Shared by the panel's delete button and the confirming button of the dialog it opens, so a
// change here shows on both.
QString deleteClientLabel();
QString deleteClientTitle(const QString& name);
QString deleteClientMessage();
QString cancelLabel();
// The client panel falls back to this for a row's accessible name when the invoice's own title is
// empty.
QString invoiceTitle(int number);

// Dashboard.
QString readyForTheDay();
QString workingWith(const QString& client);
QString crossedOffToday(int count);
QString busyWith(const QString& client, int count);
QString revenueFigure();
QString pendingFigure();
QString tasksFigure();
QString clientsFigure();
QString noFigure();
QString dueToday();
QString dueTomorrow();
// The day arrives as text, so the caller has already chosen the date format.
QString dueOn(const QString& day);
QString invoiceDueOn(const QString& day);
QString editedAgo(const QString& relative);
QString invoiceCount(qsizetype count);
QString openSectionTooltip(const QString& section);
QString taskOverdue(const QString& title);
QString tasksOverdue(qsizetype count);
QString tasksDueSoon(qsizetype count);
QString invoiceOverdue(const QString& client);
QString invoicesOverdue(qsizetype count);
// The amount is text, already formatted by the caller with its currency; only the count is still a
// number here.
QString outstandingAcross(const QString& amount, qsizetype count);
QString activeClients(qsizetype count);
QString allCaughtUp();
QString askWren();
QString dashboardAlerts();

// Tasks screen.
QString tasksTitle();
QString newTaskTooltip();
QString newTaskLabel();
QString showAllLabel();
QString previousMonthLabel();
QString nextMonthLabel();
QString projectFilterLabel();
QString clientFilterLabel();
QString allProjectsLabel();
QString allClientsLabel();
QString allClearTitle();
QString noTasksForView();
QString editTaskLabel();
QString markCompleteLabel();
QString markIncompleteLabel();
QString deleteLabel();
QString deleteTaskLabel();
QString todayWord();
QString tomorrowWord();
QString yesterdayWord();

// Money screen.
QString outstandingSummary(qsizetype count);

// New invoice sheet.
QString newInvoiceTitle();
QString closeLabel();
QString clientFieldLabel();
QString projectFieldLabel();
QString issueDateLabel();
QString paymentTermsLabel();
QString statusLabel();
QString lineItemsLabel();
QString addItemLabel();
QString removeItemLabel();
QString totalLabel();
QString notesLabel();
QString notesPlaceholder();
QString lineDescriptionPlaceholder();
QString lineAmountLabel();
QString createWithPdfLabel();
QString createInvoiceLabel();
QString servicesFor(const QString& clientName);

// Money screen, more.
QString moneyTitle();
QString newInvoiceTooltip();
QString receivedLabel();
QString spentLabel();
QString outstandingKpiLabel();
QString annualGoalTitle();
QString editGoalLabel();
QString topClientsTitle();
QString noPaidInvoices();
QString searchInvoicesPlaceholder();
QString allLabel();
QString noInvoicesYet();
QString firstInvoiceHint();
QString differentFilterHint();
QString markAsPaidLabel();
QString deleteInvoiceLabel();
QString setAnnualGoalTitle();
QString saveGoalLabel();
QString editInvoiceTitle();
QString invoiceNotAddedTitle();
QString invoiceNotAddedText();
// A whole percentage: any rounding is done before the call.
QString goalReached(int percent);
QString targetIncomeLabel(const QString& symbol);

} // namespace ClassicText
