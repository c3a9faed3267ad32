#pragma once

#include "models/Date.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// The texts of the Clients and Calendar sections and the client form, and the few number and
// date formats they use, so tests read exactly what a user sees.
namespace SectionsText {

// Clients section.
QString searchPlaceholder(); // "Search clients…"
QString newClientTooltip();  // "New client"
QString emptyClients();      // "Add your first client to get started"
QString editLabel();         // "Edit"
QString deleteClientTitle(const QString& name);
QString deleteLabel(); // "Delete"
QString cancelLabel(); // "Cancel"
QString totalPaidLabel();
QString outstandingLabel();
QString invoicesLabel();
QString openTasksLabel();
QString openTasksHeader();
QString invoicesHeader();
QString documentsHeader();
QString nothingHereYet();
QString nothingHereDetail(const QString& name);
QString untitled();
QString invoiceFallback(); // "Invoice"
QString headerCaption(const QString& contactName, const QString& email);
// "#" and the number with at least three digits.
QString invoiceNumber(int number);

// "£12.3k" from 1000 up, else the whole pounds cut toward zero ("£999", "£-50").
QString formatShort(const QString& symbol, double amount);
// "£1200", "£234.50": whole amounts without decimals, others with two.
QString formatAmount(const QString& symbol, double amount);
// The time from `then` to `now` in abbreviated units: "5 min. ago", "in 2 days".
QString relativeTime(Date then, Date now);

// Client form.
QString newClientTitle();   // "New Client"
QString editClientTitle();  // "Edit Client"
QString addClientLabel();   // "Add Client"
QString saveChangesLabel(); // "Save Changes"

// Calendar section.
QString weekLabel();
QString monthLabel();
QString newEventLabel(); // "+ New Event"
QString nothingScheduled();
QString taskDue();
QString invoiceDue();
QString deleteEventLabel(); // "Delete Event"
QString deleteEventTitle(const QString& title);
QString allDay();
// "+N more" for a month cell holding `count` events.
QString moreEvents(int count);
// What a day of the week strip holds, for a screen reader: "1 item", "3 items".
QString itemsOnDay(int count);
// The seven Monday-first weekday heads of the month grid.
QString monthGridWeekday(int mondayBasedIndex);

// A date pattern given in Unicode form ("EEE", "MMMM yyyy", "EEEE d MMM", "HH:mm"), applied in
// the locale and time zone.
QString formatDate(Date date, const QString& unicodePattern, const QLocale& locale,
                   const QTimeZone& zone);
QString formatDay(QDate day, const QString& unicodePattern, const QLocale& locale);

} // namespace SectionsText
