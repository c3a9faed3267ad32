/*
 * Turns a few arguments into filled-in model records, each with a fresh random id, so a test names
 * just the fields it cares about. Dates go through at(), which pins the wall-clock reading to one
 * named zone whatever zone the machine is in. Nothing is stored here: the caller passes the
 * returned value to a store.
 */
#pragma once

#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QDateTime>
#include <QTimeZone>

// Small record builders for the section tests; dates are London wall-clock times.
namespace SectionsTestData {

inline QTimeZone london()
{
    return QTimeZone("Europe/London");
}

// Midday is the default hour, so a date given without a time keeps its day when read in zones less
// than twelve hours away.
inline Date at(int year, int month, int day, int hour = 12, int minute = 0)
{
    return Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), london()));
}

inline Client client(const QString& name, const QString& contact = {}, const QString& email = {})
{
    Client c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.contactName = contact;
    c.email = email;
    return c;
}

// The one line item carries the whole amount. No due date is set; a due-day test sets it on the
// returned copy.
inline Invoice invoice(const std::optional<QUuid>& clientId, double amount,
                       Invoice::InvoiceStatus status, Date date = at(2026, 3, 1))
{
    Invoice i;
    i.id = QUuid::createUuid();
    i.clientId = clientId;
    i.clientName = QStringLiteral("Someone");
    InvoiceLineItem line;
    line.id = QUuid::createUuid();
    line.description = QStringLiteral("Design work");
    line.amount = amount;
    i.lineItems = {line};
    i.status = status;
    i.date = date;
    return i;
}

inline FreelanceTask task(const QString& title, std::optional<Date> due,
                          std::optional<QUuid> clientId = {}, bool completed = false)
{
    FreelanceTask t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.dueDate = due;
    t.clientId = clientId;
    t.isCompleted = completed;
    return t;
}

// Without a time the event is untimed, which the calendar labels "all day".
inline CalendarEventItem calendarEvent(const QString& title, Date date,
                                       std::optional<Date> time = {})
{
    CalendarEventItem e;
    e.id = QUuid::createUuid();
    e.title = title;
    e.date = date;
    e.time = time;
    e.createdAt = date;
    return e;
}

inline StudioDocument document(const QString& title, Date updated, std::optional<QUuid> clientId)
{
    StudioDocument d;
    d.id = QUuid::createUuid();
    d.title = title;
    d.createdAt = updated;
    d.updatedAt = updated;
    d.clientId = clientId;
    return d;
}

} // namespace SectionsTestData
