/*
 * Makes the invoices, expenses, moments and calendar that the Money tests feed to the code under
 * test. Days and times pass through one London zone, so results don't depend on the machine's own.
 * Records get a fresh id on each call, so two with equal values stay distinct.
 */
#pragma once

#include "models/MoneyRecords.h"
#include "money/MacMoneyRange.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

// Records and moments for the Money tests, in London time.
namespace MoneyTestData {

inline QTimeZone london()
{
    return QTimeZone("Europe/London");
}

// Noon by default, well away from the day's edges. Summer time applies: noon on 1 July is 11:00
// UTC.
inline Date at(int y, int m, int d, int hour = 12, int minute = 0)
{
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(hour, minute), london()));
}

inline MoneyCalendar ukCalendar()
{
    MoneyCalendar calendar;
    calendar.zone = london();
    calendar.firstDayOfWeek = Qt::Monday;
    calendar.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    return calendar;
}

// Status and paidAt are independent, so a paid invoice without a payment date can be made. An
// empty client becomes "Acme".
inline Invoice invoice(double amount, Invoice::InvoiceStatus status, Date date,
                       std::optional<Date> paidAt = std::nullopt, const QString& client = {},
                       std::optional<QUuid> clientId = std::nullopt)
{
    Invoice in;
    in.id = QUuid::createUuid();
    in.clientName = client.isEmpty() ? QStringLiteral("Acme") : client;
    in.clientId = clientId;
    in.status = status;
    in.date = date;
    in.paidAt = paidAt;
    InvoiceLineItem line;
    line.id = QUuid::createUuid();
    line.description = QStringLiteral("Design work");
    line.amount = amount;
    in.lineItems = {line};
    return in;
}

inline Expense expense(double amount, Date date,
                       Expense::ExpenseCategory category = Expense::ExpenseCategory::software,
                       bool business = true, const QString& title = QStringLiteral("Figma"))
{
    Expense out;
    out.id = QUuid::createUuid();
    out.title = title;
    out.amount = amount;
    out.category = category;
    out.date = date;
    out.isBusinessExpense = business;
    return out;
}

} // namespace MoneyTestData
