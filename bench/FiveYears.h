#pragma once

// Five years of a freelancer's records at the sizes a screen reader's user met them: 20,000
// bank lines, 8,000 time entries, 5,000 expenses, 3,000 tasks, 600 invoices, 300 documents,
// 200 clients and 2,000 events, ending at BenchFixtures::now. The open tasks and unpaid invoices
// are the recent ones, as in real use.
#include "BenchFixtures.h"
#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/Uuid.h"
#include "models/WorkRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace FiveYears {

using Qt::Literals::StringLiterals::operator""_s;
using BenchFixtures::day;
using BenchFixtures::now;

inline constexpr int bankLines = 20000;
inline constexpr int taskCount = 3000;
inline constexpr int invoiceCount = 600;
inline constexpr int documentCount = 300;
inline constexpr int eventCount = 2000;
inline constexpr int timeEntryCount = 8000;
inline constexpr int expenseCount = 5000;
inline constexpr int clientCount = 200;
// The clients the records are for; the others have none yet.
inline constexpr int busyClients = 60;
inline constexpr double span = 5 * 365 * day;

inline QString clientName(int i)
{
    return u"Client %1 Ltd"_s.arg(i % busyClients);
}

// The same id for a client in every run and every store file.
inline QUuid clientId(int i)
{
    return QUuid::createUuidV5(QUuid(), clientName(i));
}

// The clients of the records, then others named as places and trades are.
inline QList<Client> clients()
{
    const QStringList words{u"North"_s,     u"Harbour"_s, u"Northgate"_s, u"Oakfield"_s,
                            u"Riverside"_s, u"Kestrel"_s, u"Norton"_s,    u"Marlow"_s};
    QList<Client> out;
    for (int i = 0; i < clientCount; ++i) {
        Client client;
        if (i < busyClients) {
            client.name = clientName(i);
            client.id = clientId(i);
        } else {
            client.name = u"%1 %2 Studio"_s.arg(words.at(i % words.size())).arg(i);
            client.id = QUuid::createUuidV5(QUuid(), client.name);
        }
        client.contactName = u"Contact %1"_s.arg(i);
        client.email = u"client%1@example.com"_s.arg(i);
        out.append(client);
    }
    return out;
}

// Tasks due across the five years; those due in the last month or later are still open.
inline QList<FreelanceTask> tasks()
{
    QList<FreelanceTask> out;
    for (int i = 0; i < taskCount; ++i) {
        FreelanceTask task;
        task.id = Uuid::random();
        task.title = u"Task %1 for %2"_s.arg(i).arg(clientName(i));
        task.dueDate = now.addingSeconds(-span + (i + 1) * (span + 30 * day) / taskCount);
        task.isCompleted = *task.dueDate < now.addingSeconds(-30 * day);
        if (task.isCompleted)
            task.completedAt = task.dueDate;
        task.clientName = clientName(i);
        task.clientId = clientId(i);
        task.updatedAt = *task.dueDate;
        out.append(task);
    }
    return out;
}

// Sessions of an hour and a half spread over the five years, billable to the clients.
inline QList<TimeEntry> timeEntries()
{
    QList<TimeEntry> out;
    for (int i = 0; i < timeEntryCount; ++i) {
        TimeEntry entry;
        entry.id = Uuid::random();
        entry.description = u"Working session %1"_s.arg(i);
        entry.duration = 5400;
        entry.date = now.addingSeconds(-span + (i + 1) * span / timeEntryCount);
        entry.startTime = entry.date;
        entry.endTime = entry.date.addingSeconds(5400);
        entry.clientName = clientName(i);
        entry.clientId = clientId(i);
        entry.hourlyRate = 55;
        entry.isBillable = true;
        entry.updatedAt = entry.date;
        out.append(entry);
    }
    return out;
}

// Invoices of £1,000 to £1,599, the last twenty sent and not yet paid.
inline QList<Invoice> invoices()
{
    QList<Invoice> out;
    for (int i = 0; i < invoiceCount; ++i) {
        Invoice invoice;
        invoice.id = Uuid::random();
        invoice.invoiceNumber = i + 1;
        invoice.clientName = clientName(i);
        invoice.clientId = clientId(i);
        invoice.lineItems = {{Uuid::random(), u"Design and build"_s, 1000.0 + i}};
        invoice.date = now.addingSeconds(-span + i * span / invoiceCount);
        invoice.dueDate = invoice.date.addingSeconds(30 * day);
        if (i < invoiceCount - 20) {
            invoice.status = Invoice::InvoiceStatus::paid;
            invoice.paidAt = invoice.date.addingSeconds(20 * day);
        } else {
            invoice.status = Invoice::InvoiceStatus::sent;
        }
        invoice.updatedAt = invoice.date;
        out.append(invoice);
    }
    return out;
}

inline QList<StudioDocument> documents()
{
    QList<StudioDocument> out;
    for (int i = 0; i < documentCount; ++i) {
        StudioDocument doc;
        doc.id = Uuid::random();
        doc.title = u"Proposal %1 for %2"_s.arg(i).arg(clientName(i));
        doc.content = QString(u"A paragraph of the proposal's body text. "_s).repeated(40);
        doc.preview = doc.content.left(120);
        doc.clientName = clientName(i);
        doc.clientId = clientId(i);
        doc.project = u"Project %1"_s.arg(i % 25);
        doc.createdAt = now.addingSeconds(-span + i * span / documentCount);
        doc.updatedAt = doc.createdAt;
        out.append(doc);
    }
    return out;
}

// Card spending at the shops a freelancer pays most often, a few a week.
inline QList<Expense> expenses()
{
    const QStringList shops{u"Tesco"_s,         u"Trainline"_s, u"Screwfix"_s, u"Adobe"_s,
                            u"Tesco Express"_s, u"Pret"_s,      u"Staples"_s,  u"Shell"_s,
                            u"Amazon"_s,        u"Costa"_s};
    QList<Expense> out;
    for (int i = 0; i < expenseCount; ++i) {
        Expense expense;
        expense.id = Uuid::random();
        expense.title = shops.at(i % shops.size());
        expense.amount = 4.5 + i % 120;
        expense.category = Expense::ExpenseCategory(i % 9);
        expense.date = now.addingSeconds(-span + (i + 1) * span / expenseCount);
        expense.isBusinessExpense = i % 5 != 0;
        expense.updatedAt = expense.date;
        out.append(expense);
    }
    return out;
}

inline QList<CalendarEventItem> events()
{
    QList<CalendarEventItem> out;
    for (int i = 0; i < eventCount; ++i) {
        CalendarEventItem event;
        event.id = Uuid::random();
        event.title = u"Meeting %1"_s.arg(i);
        event.date = now.addingSeconds(-span + (i + 1) * span / eventCount);
        event.createdAt = event.date;
        out.append(event);
    }
    return out;
}

// A statement of five years of lines, newest last: card payments out, and every tenth line a
// payment in from a client. The newest lines in pay the unpaid invoices: line i pays invoice
// i - (bankLines - 200) / 10 ... of the last twenty when its amount is theirs.
inline QString statement()
{
    QString csv = u"Date,Counter Party,Reference,Amount (GBP)\n"_s;
    csv.reserve(bankLines * 48);
    const QDate last = now.toDateTime().toUTC().date();
    for (int i = 0; i < bankLines; ++i) {
        const QDate date = last.addDays(-(bankLines - 1 - i) * 5 * 365 / bankLines);
        const QString when = date.toString(u"dd/MM/yyyy"_s);
        if (i % 10 == 0) {
            // Money in: the last twenty of them match the unpaid invoices' amounts.
            const int fromEnd = (bankLines - 1 - i) / 10;
            const double amount = fromEnd < 20 ? 1000.0 + invoiceCount - 1 - fromEnd : 37.0;
            csv +=
                u"%1,%2,PAYMENT %3,%4\n"_s.arg(when, clientName(i)).arg(i).arg(amount, 0, 'f', 2);
        } else {
            csv += u"%1,Shop %2,CARD %3,-%4.50\n"_s.arg(when).arg(i % 300).arg(i).arg(i % 90 + 1);
        }
    }
    return csv;
}

} // namespace FiveYears
