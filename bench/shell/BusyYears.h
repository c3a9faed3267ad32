/*
 * Builds made-up records in memory and writes each kind as one JSON array to its own file in the
 * given folder. Clients are made first, because tasks, time entries, invoices and activity events
 * copy ids or names from them. Dates step forward from a start 1,825 days before a fixed last day,
 * so the data does not depend on when it is made. Ids are random, so two seedings differ in their
 * ids alone. No file is written until all the lists are complete, and a bool reports the outcome.
 */
#pragma once

// Five years of a busy freelancer's records written as store files, shared by the start-up
// benchmark and the screen benchmarks that read the same stores.
#include "models/JsonCoding.h"
#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/Uuid.h"
#include "models/WorkRecords.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace BusyYears {

using Qt::Literals::StringLiterals::operator""_s;

// The last day of the five years: the benchmarks' "now".
inline const Date lastDay = Date::fromUnixSeconds(1'780'000'000);

// Seconds in a day, as a double so that fractional steps such as 0.9 * day need no cast.
inline constexpr double day = 24 * 3600.0;

// Encodes before opening, so a failed encoding leaves an existing file untouched. Opening with
// WriteOnly replaces the old contents. The folder must already exist, since QFile creates the file
// but not its directories. A write that takes fewer bytes than the text holds counts as a failure.
template <typename T>
inline bool writeArray(const QString& folder, const QString& name, const QList<T>& records)
{
    const Result<QByteArray> text = Json::encodeArrayText(records);
    if (!text)
        return false;
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(*text) == text->size();
}

// Five years of a busy freelancer: ~60 clients, 8 tasks and 6 time entries a working day,
// two invoices a week, 25 expenses a month, 300 documents, 2,000 events, the activity log.
inline bool seed(const QString& folder)
{
    const Date end = lastDay;
    const Date start = end.addingSeconds(-5 * 365 * day);
    QList<Client> clients;
    for (int i = 0; i < 60; ++i) {
        Client c;
        c.id = Uuid::random();
        c.name = u"Client %1 Ltd"_s.arg(i);
        c.contactName = u"Contact %1"_s.arg(i);
        c.email = u"client%1@example.com"_s.arg(i);
        c.address = u"%1 High Street, Leeds"_s.arg(i + 1);
        c.updatedAt = start;
        clients.append(c);
    }
    QList<FreelanceTask> tasks;
    QList<TimeEntry> entries;
    QList<PulseEvent> pulses;
    const int workingDays = 5 * 250;
    for (int d = 0; d < workingDays; ++d) {
        // Spreads 1,250 working days over 1,825 calendar days, 1.46 days apart, rather than
        // skipping weekends. The last, d = 1249, falls about 1,823.5 days after the start, just
        // inside the period.
        const Date when = start.addingSeconds(d * day * 365.0 / 250.0);
        // The reference stays valid because the client list no longer changes once its own loop
        // has ended.
        const Client& client = clients.at(d % clients.size());
        for (int t = 0; t < 8; ++t) {
            FreelanceTask task;
            task.id = Uuid::random();
            task.title = u"Task %1 for %2"_s.arg(t).arg(client.name);
            task.description = u"Details of the work to do, with a few words of context."_s;
            task.dueDate = when;
            // The last 20 working days stay open, which leaves 160 of the 10,000 tasks unfinished
            // and without a completion time.
            task.isCompleted = d < workingDays - 20;
            if (task.isCompleted)
                task.completedAt = when.addingSeconds(3600);
            task.clientId = client.id;
            task.clientName = client.name;
            // Projects cycle over 80 and clients over 60, so one project name meets several
            // clients: Project 0 goes with clients 0, 20 and 40.
            task.project = u"Project %1"_s.arg(d % 80);
            task.updatedAt = when;
            tasks.append(task);
        }
        for (int e = 0; e < 6; ++e) {
            TimeEntry entry;
            entry.id = Uuid::random();
            entry.description = u"Working session"_s;
            entry.duration = 5400;
            entry.date = when;
            // Sessions run back to back, 90 minutes each: e = 0 starts at the day's time and e = 5
            // ends nine hours after it. The gap matches the duration set above.
            entry.startTime = when.addingSeconds(e * 5400.0);
            entry.endTime = when.addingSeconds((e + 1) * 5400.0);
            entry.clientId = client.id;
            entry.clientName = client.name;
            entry.hourlyRate = 55;
            entry.isBillable = true;
            entry.updatedAt = when;
            entries.append(entry);
        }
        PulseEvent pulse;
        pulse.id = Uuid::random();
        pulse.type = PulseEvent::PulseEventType::taskCompleted;
        pulse.title = u"Task done"_s;
        pulse.detail = client.name;
        pulse.timestamp = when;
        pulses.append(pulse);
    }
    QList<Invoice> invoices;
    for (int w = 0; w < 5 * 52 * 2; ++w) {
        Invoice invoice;
        invoice.id = Uuid::random();
        invoice.invoiceNumber = w + 1;
        invoice.clientId = clients.at(w % clients.size()).id;
        invoice.clientName = clients.at(w % clients.size()).name;
        for (int l = 0; l < 4; ++l)
            invoice.lineItems.append({Uuid::random(), u"Design and build, stage %1"_s.arg(l), 450});
        // An invoice each half week: the last, w = 519, is dated 1,816.5 days after the start.
        invoice.date = start.addingSeconds(w * 3.5 * day);
        invoice.status = Invoice::InvoiceStatus::paid;
        invoice.paidAt = invoice.date.addingSeconds(20 * day);
        invoice.updatedAt = invoice.paidAt;
        invoices.append(invoice);
    }
    QList<Expense> expenses;
    for (int m = 0; m < 5 * 12 * 25; ++m) {
        Expense expense;
        expense.id = Uuid::random();
        expense.title = u"Expense %1"_s.arg(m);
        // Amounts cycle from 12.5 to 51.5 in steps of 1.
        expense.amount = 12.5 + m % 40;
        expense.category = Expense::ExpenseCategory(m % 9);
        expense.date = start.addingSeconds(m * 1.2 * day);
        expense.isBusinessExpense = true;
        expense.updatedAt = expense.date;
        expenses.append(expense);
    }
    QList<StudioDocument> documents;
    for (int i = 0; i < 300; ++i) {
        StudioDocument doc;
        doc.id = Uuid::random();
        doc.title = u"Proposal %1"_s.arg(i);
        doc.content = QString(u"A paragraph of the proposal's body text. "_s).repeated(40);
        // The body is 40 copies of a 41-character sentence, 1,640 characters, and the preview is
        // its first 120.
        doc.preview = doc.content.left(120);
        doc.createdAt = start.addingSeconds(i * 6 * day);
        doc.updatedAt = doc.createdAt;
        documents.append(doc);
    }
    QList<CalendarEventItem> events;
    for (int i = 0; i < 2000; ++i) {
        CalendarEventItem event;
        event.id = Uuid::random();
        event.title = u"Meeting %1"_s.arg(i);
        event.date = start.addingSeconds(i * 0.9 * day);
        events.append(event);
    }
    // The chain stops at the first file that fails, and files written before it stay in the
    // folder.
    return writeArray(folder, u"clients.json"_s, clients)
           && writeArray(folder, u"tasks.json"_s, tasks)
           && writeArray(folder, u"time_entries.json"_s, entries)
           && writeArray(folder, u"pulse_events.json"_s, pulses)
           && writeArray(folder, u"invoices.json"_s, invoices)
           && writeArray(folder, u"expenses.json"_s, expenses)
           && writeArray(folder, u"documents.json"_s, documents)
           && writeArray(folder, u"calendarEvents.json"_s, events);
}

} // namespace BusyYears
