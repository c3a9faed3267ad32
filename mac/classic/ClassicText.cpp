/*
 * Supplies the English wording of the classic screens through free functions that keep no state
 * and build their string on each call. Some return fixed text, some work a name, amount or count
 * into a sentence, and some take their wording from TasksText or MoneyText. Callers pass days,
 * amounts and relative times already formatted, since nothing here applies a locale to them.
 * Section names are more than display text: the split view also uses them as keys.
 */
#include "classic/ClassicText.h"

#include "money/MoneyText.h"
#include "tasks/TasksText.h"

#include <QKeySequence>

using namespace Qt::StringLiterals;

namespace ClassicText {

// The section names are stored as sidebar item data, compared with the selected section and handed
// to createScreen, so a changed word changes the key as well. This one is also the split view's
// starting section and its fallback for unknown names.
QString dashboardSection()
{
    return u"Dashboard"_s;
}
QString tasksSection()
{
    return u"Tasks"_s;
}
QString studioSection()
{
    return u"Studio"_s;
}
QString moneySection()
{
    return u"Money"_s;
}
QString clientsSection()
{
    return u"Clients"_s;
}
QString calendarSection()
{
    return u"Calendar"_s;
}
QString wrenSection()
{
    return u"Wren"_s;
}
// The split view compares against this name to place the gap above the last sidebar row.
QString settingsSection()
{
    return u"Settings"_s;
}

// Reads the same as clientsSection but is separate, so the heading can be reworded without
// touching the navigation key.
QString clientsTitle()
{
    return u"Clients"_s;
}
// "total" reads the same for any number, so no plural form is chosen.
QString clientsTotal(qsizetype count)
{
    return QString::number(count) + u" total"_s;
}
QString addClientTooltip()
{
    return u"Add Client"_s;
}
QString searchClientsPlaceholder()
{
    return u"Search clients..."_s;
}
QString noClientsYet()
{
    return u"No clients yet"_s;
}
QString addFirstClientHint()
{
    return u"Press + to add your first client"_s;
}
QString noResults()
{
    return u"No results"_s;
}
// Only exactly one takes the singular: 0 gives "0 tasks", 1 gives "1 task" and 2 gives "2 tasks".
QString openTaskCount(qsizetype count)
{
    return QString::number(count) + u" task"_s + (count == 1 ? QString() : u"s"_s);
}
QString selectClient()
{
    return u"Select a client"_s;
}
QString selectClientHint()
{
    return u"Click a client in the sidebar to see their full profile"_s;
}
QString clientNotAddedTitle()
{
    return u"Client not added"_s;
}

QString editLabel()
{
    return u"Edit"_s;
}
QString totalPaidLabel()
{
    return u"Total Paid"_s;
}
QString outstandingLabel()
{
    return u"Outstanding"_s;
}
QString overdueLabel()
{
    return u"Overdue"_s;
}
QString invoicesLabel()
{
    return u"Invoices"_s;
}
QString lastContactLabel()
{
    return u"Last contact"_s;
}
QString openTasksTitle()
{
    return u"Open Tasks"_s;
}
QString invoicesTitle()
{
    return u"Invoices"_s;
}
QString documentsTitle()
{
    return u"Documents"_s;
}
QString notesTitle()
{
    return u"Notes"_s;
}
QString deleteClientLabel()
{
    return u"Delete Client"_s;
}
QString deleteClientTitle(const QString& name)
{
    return u"Delete "_s + name + u"?"_s;
}
QString deleteClientMessage()
{
    // Deleting a client leaves its records as they are, still carrying its id.
    return u"The client is removed from your list. Their tasks, invoices and documents are "
           u"kept as they are, but no longer show under a client."_s;
}
QString cancelLabel()
{
    return u"Cancel"_s;
}
// The number is written in plain digits without group separators, so 1024 gives "Invoice #1024".
QString invoiceTitle(int number)
{
    return u"Invoice #"_s + QString::number(number);
}

QString readyForTheDay()
{
    return u"Ready for the day."_s;
}
QString workingWith(const QString& client)
{
    return u"Working with "_s + client + u" today."_s;
}
// The ending depends on the count alone: 1 gives "1 task crossed off today." and 3 gives "3 tasks
// crossed off today."
QString crossedOffToday(int count)
{
    return QString::number(count) + u" task"_s + (count == 1 ? QString() : u"s"_s)
           + u" crossed off today."_s;
}
// The parts are joined directly, so a client name containing something like "%1" is shown as
// typed; chained arg() calls could replace it with the count.
QString busyWith(const QString& client, int count)
{
    return u"Busy with "_s + client + u" — "_s + QString::number(count) + u" thing"_s
           + (count == 1 ? QString() : u"s"_s) + u" crossed off."_s;
}
QString revenueFigure()
{
    return u"Revenue"_s;
}
QString pendingFigure()
{
    return u"Pending"_s;
}
QString tasksFigure()
{
    return u"Tasks"_s;
}
QString clientsFigure()
{
    return u"Clients"_s;
}
QString noFigure()
{
    return u"—"_s;
}
QString dueToday()
{
    return u"Due today"_s;
}
QString dueTomorrow()
{
    return u"Due tomorrow"_s;
}
QString dueOn(const QString& day)
{
    return u"Due "_s + day;
}
// The leading dot is a separator, so this text is meant to follow another piece on the same line,
// unlike dueOn.
QString invoiceDueOn(const QString& day)
{
    return u"· Due "_s + day;
}
QString editedAgo(const QString& relative)
{
    return u"Edited "_s + relative;
}
// Also used inside outstandingAcross, so a change of wording here shows there too.
QString invoiceCount(qsizetype count)
{
    return QString::number(count) + u" invoice"_s + (count == 1 ? QString() : u"s"_s);
}
QString openSectionTooltip(const QString& section)
{
    return u"Open "_s + section;
}
// Names the one overdue task in quotation marks; tasksOverdue is the counterpart for several.
QString taskOverdue(const QString& title)
{
    return u"\""_s + title + u"\" is overdue"_s;
}
// The wording is fixed in the plural, so it fits counts other than one.
QString tasksOverdue(qsizetype count)
{
    return QString::number(count) + u" tasks are overdue"_s;
}
QString tasksDueSoon(qsizetype count)
{
    return QString::number(count) + u" tasks due in the next 7 days"_s;
}
// The wording for a single invoice, named by its client; invoicesOverdue gives a count instead.
QString invoiceOverdue(const QString& client)
{
    return u"Invoice for "_s + client + u" is overdue"_s;
}
QString invoicesOverdue(qsizetype count)
{
    return QString::number(count) + u" invoices are overdue"_s;
}
// The amount has to arrive with its currency. An amount of "$50" and a count of 1 give "$50
// outstanding across 1 invoice".
QString outstandingAcross(const QString& amount, qsizetype count)
{
    return amount + u" outstanding across "_s + invoiceCount(count);
}
QString activeClients(qsizetype count)
{
    return QString::number(count) + u" active clients in your workspace"_s;
}
QString allCaughtUp()
{
    return u"All caught up — nothing urgent today"_s;
}
QString askWren()
{
    return u"Ask Wren anything..."_s;
}
QString dashboardAlerts()
{
    return u"Alerts"_s;
}

// Tasks screen.
QString tasksTitle()
{
    return u"Tasks"_s;
}
QString newTaskTooltip()
{
    // On macOS Qt::CTRL stands for the Command key, and NativeText writes the shortcut in the
    // platform's own symbols. This only describes the shortcut; it does not bind it.
    return u"New task  "_s + QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText);
}
QString newTaskLabel()
{
    return u"New task"_s;
}
// Taken from TasksText, as are the filter, "all" and edit labels below, so a change of wording
// there reaches this screen too.
QString showAllLabel()
{
    return TasksText::showAll();
}
QString previousMonthLabel()
{
    return u"Previous month"_s;
}
QString nextMonthLabel()
{
    return u"Next month"_s;
}
// ClassicTasksModel::projectLabel shows this while no project filter is set.
QString projectFilterLabel()
{
    return TasksText::projectMenuLabel();
}
// ClassicTasksModel::clientLabel shows this when no client is chosen, and also when the chosen id
// is not found.
QString clientFilterLabel()
{
    return TasksText::clientMenuLabel();
}
QString allProjectsLabel()
{
    return TasksText::allProjects();
}
QString allClientsLabel()
{
    return TasksText::allClients();
}
QString allClearTitle()
{
    return u"All clear"_s;
}
QString noTasksForView()
{
    return u"No tasks for this view"_s;
}
QString editTaskLabel()
{
    return TasksText::editTask();
}
QString markCompleteLabel()
{
    return u"Mark Complete"_s;
}
QString markIncompleteLabel()
{
    return u"Mark Incomplete"_s;
}
QString deleteLabel()
{
    return u"Delete"_s;
}
QString deleteTaskLabel()
{
    return u"Delete task"_s;
}
// This and the next two words are what dueLabel returns for the days around today. The task filter
// and group headings have their own literals in ClassicTasksModel, so rewording here does not
// change those.
QString todayWord()
{
    return u"Today"_s;
}
QString tomorrowWord()
{
    return u"Tomorrow"_s;
}
QString yesterdayWord()
{
    return u"Yesterday"_s;
}

// Money screen.
QString outstandingSummary(qsizetype count)
{
    // Zero gets the word "none" in place of "0 invoices".
    if (count == 0)
        return u"Sent + overdue \u00b7 none"_s;
    // The escape is a middle dot, so a count of 1 gives "Sent + overdue · 1 invoice" and 4 ends in
    // "4 invoices".
    return u"Sent + overdue \u00b7 "_s + QString::number(count)
           + (count == 1 ? u" invoice"_s : u" invoices"_s);
}

// New invoice sheet.
QString newInvoiceTitle()
{
    return u"New Invoice"_s;
}
QString closeLabel()
{
    return u"Close"_s;
}
QString clientFieldLabel()
{
    return u"Client"_s;
}
QString projectFieldLabel()
{
    return u"Project (optional)"_s;
}
QString issueDateLabel()
{
    return u"Issue Date"_s;
}
QString paymentTermsLabel()
{
    return u"Payment Terms"_s;
}
QString statusLabel()
{
    return u"Status"_s;
}
QString lineItemsLabel()
{
    return u"Line Items"_s;
}
QString addItemLabel()
{
    return u"Add Item"_s;
}
QString removeItemLabel()
{
    return u"Remove item"_s;
}
QString totalLabel()
{
    return u"Total"_s;
}
QString notesLabel()
{
    return u"Notes (optional)"_s;
}
QString notesPlaceholder()
{
    return u"e.g. 50% deposit received"_s;
}
QString lineDescriptionPlaceholder()
{
    return u"Description, e.g. Logo design"_s;
}
QString lineAmountLabel()
{
    return u"Amount"_s;
}
// The ampersand is a single one; Qt buttons read that as a mnemonic mark, so text meant to show it
// on a button needs it doubled.
QString createWithPdfLabel()
{
    return u"Create & Download PDF"_s;
}
QString createInvoiceLabel()
{
    return u"Create Invoice"_s;
}
QString servicesFor(const QString& clientName)
{
    return u"Services for "_s + clientName;
}

// Money screen, more.
QString moneyTitle()
{
    return u"Money"_s;
}
QString newInvoiceTooltip()
{
    return u"New invoice"_s;
}
// The wording belongs to MoneyText, as it does for spentLabel, editGoalLabel, editInvoiceTitle and
// goalReached.
QString receivedLabel()
{
    return MoneyText::received();
}
QString spentLabel()
{
    return MoneyText::spent();
}
// Kept apart from outstandingLabel though the text is equal, so either can be reworded alone.
QString outstandingKpiLabel()
{
    return u"Outstanding"_s;
}
QString annualGoalTitle()
{
    return u"Annual Goal"_s;
}
QString editGoalLabel()
{
    return MoneyText::editGoal();
}
QString topClientsTitle()
{
    return u"Top Clients"_s;
}
QString noPaidInvoices()
{
    return u"No paid invoices yet"_s;
}
QString searchInvoicesPlaceholder()
{
    return u"Search invoices..."_s;
}
QString allLabel()
{
    return u"All"_s;
}
QString noInvoicesYet()
{
    return u"No invoices yet"_s;
}
QString firstInvoiceHint()
{
    return u"Press + to create your first invoice"_s;
}
QString differentFilterHint()
{
    return u"Try a different filter"_s;
}
QString markAsPaidLabel()
{
    return u"Mark as Paid"_s;
}
QString deleteInvoiceLabel()
{
    return u"Delete invoice"_s;
}
QString setAnnualGoalTitle()
{
    return u"Set Annual Goal"_s;
}
QString saveGoalLabel()
{
    return u"Save Goal"_s;
}
QString editInvoiceTitle()
{
    return MoneyText::editInvoice();
}
QString invoiceNotAddedTitle()
{
    return u"Invoice not added"_s;
}
// Gives the reason that goes with invoiceNotAddedTitle.
QString invoiceNotAddedText()
{
    return u"Its amount or date cannot be stored."_s;
}
// The percentage is passed on as it is; no limit to 100 is applied here.
QString goalReached(int percent)
{
    return MoneyText::goalReached(percent);
}
// The symbol goes between the brackets unchanged, so "$" gives "Target income ($)" and an empty
// symbol would leave an empty pair.
QString targetIncomeLabel(const QString& symbol)
{
    return u"Target income ("_s + symbol + u')';
}

} // namespace ClassicText
