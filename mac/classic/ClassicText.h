#pragma once

#include <QString>

// The classic layout's own texts.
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
QString notesTitle();
QString deleteClientLabel();
QString deleteClientTitle(const QString& name);
QString deleteClientMessage();
QString cancelLabel();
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
QString outstandingAcross(const QString& amount, qsizetype count);
QString activeClients(qsizetype count);
QString allCaughtUp();
QString askWren();
QString dashboardAlerts();

} // namespace ClassicText
