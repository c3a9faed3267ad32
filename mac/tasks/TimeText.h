#pragma once

#include <QKeySequence>
#include <QString>

struct TimeLineFigures;

// The texts of the Time section, its timer button and popover.
namespace TimeText {

// Opens the timer from anywhere in the window; texts show it as the platform writes it.
QKeySequence timerShortcut();

QString startATimer();
QString timerRunning();
// The running timer's button as a screen reader says it: "Stop the timer, 3 minutes 6 seconds".
QString stopTheTimer(qint64 elapsedSeconds);
QString startHeading();
QString descriptionPlaceholder();
QString client();
QString noClient();
QString billable();
QString ratePlaceholder();
QString perHour();
QString rateTooLarge();
QString start();
QString returnHint();
QString stopAndSave();
QString discard();

QString today();
QString yesterday();
QString todayLabel();
QString thisWeekLabel();
QString unbilledLabel();
QString readyToBill();
QString loggedTime();
QString createInvoice();
QString nothingLogged();
// Screen-reader names of the clients ready to bill and of the logged entries.
QString readyToBillListName();
QString loggedTimeListName();
// While the entries' file is still being read.
QString loadingEntries();
// An entry without a description.
QString time();
QString billed();
// Invoiced time: "billed · INV #006".
QString billedOn(int invoiceNumber);
QString nonBillable();
// An invoice line's quantity and rate: "1.4167h @ £60", the figures its amount is made of.
QString hoursAtRate(const TimeLineFigures& line, const QString& symbol);
QString deleteAction();
QString deleteTitle();
QString deleteMessage();
// "2.5 hours unbilled"
QString hoursUnbilled(double hours);
// "Draft from 2.5h tracked for Acme"
QString auditSummary(double hours, const QString& clientName);

} // namespace TimeText
