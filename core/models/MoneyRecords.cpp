#include "models/MoneyRecords.h"

#include "models/JsonCoding.h"
#include "models/Uuid.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 secondsPerDay = 86400;
constexpr qint64 unixEpochJulianDay = 2440588;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int offsetAt(const QTimeZone& zone, qint64 unixSeconds)
{
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc()));
}

// The instant at which the wall clock of zone reads the given local time (expressed as seconds
// since 1970 as if it were UTC). A time that happens twice (clocks going back) takes its first
// occurrence; a time skipped by clocks going forward moves on by the length of the gap.
qint64 instantOfWallTime(const QTimeZone& zone, qint64 wallSeconds)
{
    // Offsets are under a day, so these two bracket every instant that could match.
    const int earlier = offsetAt(zone, wallSeconds - secondsPerDay);
    const int later = offsetAt(zone, wallSeconds + secondsPerDay);
    std::optional<qint64> best;
    for (const int offset : {earlier, later}) {
        const qint64 instant = wallSeconds - offset;
        if (offsetAt(zone, instant) == offset && (!best || instant < *best))
            best = instant;
    }
    return best ? *best : wallSeconds - earlier;
}

} // namespace

// ---- InvoiceLineItem ---------------------------------------------------------------------

InvoiceLineItem InvoiceLineItem::decode(JsonReader& in)
{
    InvoiceLineItem l;
    l.id = in.uuid(u"id");
    l.description = in.string(u"description");
    l.amount = in.number(u"amount");
    return l;
}

void InvoiceLineItem::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"description", description);
    out.setNumber(u"amount", amount);
}

// ---- Invoice -----------------------------------------------------------------------------

double Invoice::amount() const
{
    double total = 0.0;
    for (const InvoiceLineItem& line : lineItems)
        total += line.amount;
    return total;
}

Invoice Invoice::decode(JsonReader& in)
{
    Invoice i;
    i.id = in.uuid(u"id");
    i.invoiceNumber = in.int32(u"invoiceNumber");
    i.clientId = in.optionalUuid(u"clientId");
    i.clientName = in.string(u"clientName");
    i.status = in.enumeration<InvoiceStatus>(u"status");
    i.date = in.date(u"date");
    i.paidAt = in.optionalDate(u"paidAt");
    i.dueDate = in.optionalDate(u"dueDate");
    i.paymentTerms = in.enumeration<PaymentTerms>(u"paymentTerms");
    i.project = in.optionalString(u"project");
    i.notes = in.optionalString(u"notes");
    i.updatedAt = in.optionalDate(u"updatedAt");
    if (auto lines = in.optionalArray<InvoiceLineItem>(u"lineItems"))
        i.lineItems = std::move(*lines);
    if (i.lineItems.isEmpty())
        i.lineItems.append(InvoiceLineItem{Uuid::random(), u"Services for "_s + i.clientName, 0.0});
    return i;
}

void Invoice::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setInteger(u"invoiceNumber", qint64{invoiceNumber});
    out.setUuid(u"clientId", clientId);
    out.setString(u"clientName", clientName);
    out.setEnumeration(u"status", status);
    out.setDate(u"date", date);
    out.setDate(u"paidAt", paidAt);
    out.setDate(u"dueDate", dueDate);
    out.setEnumeration(u"paymentTerms", paymentTerms);
    out.setString(u"project", project);
    out.setString(u"notes", notes);
    out.setArray(u"lineItems", lineItems);
    out.setDate(u"updatedAt", updatedAt);
}

// ---- RecurringInvoice --------------------------------------------------------------------

Date RecurringInvoice::nextDate(Date from, const QTimeZone& zone) const
{
    // Beyond this QDateTime cannot represent the instant; there is no next date to give.
    constexpr double rangeLimit = 8.0e12;
    const double fromUnix = from.unixSeconds();
    if (!std::isfinite(fromUnix) || std::fabs(fromUnix) > rangeLimit)
        return from;
    const QTimeZone tz = zone.isValid() ? zone : QTimeZone::utc();

    const double whole = std::floor(fromUnix);
    const double fraction = fromUnix - whole;
    const auto instant = static_cast<qint64>(whole);
    const qint64 wall = instant + offsetAt(tz, instant);
    const qint64 secondOfDay = wall - floorDiv(wall, secondsPerDay) * secondsPerDay;
    const QDate day = QDate::fromJulianDay(floorDiv(wall, secondsPerDay) + unixEpochJulianDay);

    // QDate's month and year steps already fall back to the last day of a shorter month.
    QDate next;
    switch (frequency) {
    case RecurringFrequency::weekly:
        next = day.addDays(7);
        break;
    case RecurringFrequency::biweekly:
        next = day.addDays(14);
        break;
    case RecurringFrequency::monthly:
        next = day.addMonths(1);
        break;
    case RecurringFrequency::quarterly:
        next = day.addMonths(3);
        break;
    case RecurringFrequency::yearly:
        next = day.addYears(1);
        break;
    }
    if (!next.isValid())
        return from;

    const qint64 nextWall = (next.toJulianDay() - unixEpochJulianDay) * secondsPerDay + secondOfDay;
    const Date result =
        Date::fromUnixSeconds(static_cast<double>(instantOfWallTime(tz, nextWall)) + fraction);
    return result.isFinite() ? result : from;
}

RecurringInvoice RecurringInvoice::decode(JsonReader& in)
{
    RecurringInvoice r;
    r.id = in.uuid(u"id");
    r.clientId = in.optionalUuid(u"clientId");
    r.clientName = in.string(u"clientName");
    r.lineItems = in.array<InvoiceLineItem>(u"lineItems");
    r.paymentTerms = in.enumeration<Invoice::PaymentTerms>(u"paymentTerms");
    r.project = in.optionalString(u"project");
    r.frequency = in.enumeration<RecurringFrequency>(u"frequency");
    r.nextGenerateDate = in.date(u"nextGenerateDate");
    r.lastGeneratedDate = in.optionalDate(u"lastGeneratedDate");
    r.isActive = in.boolean(u"isActive");
    r.autoSend = in.boolean(u"autoSend");
    r.updatedAt = in.optionalDate(u"updatedAt");
    return r;
}

void RecurringInvoice::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setUuid(u"clientId", clientId);
    out.setString(u"clientName", clientName);
    out.setArray(u"lineItems", lineItems);
    out.setEnumeration(u"paymentTerms", paymentTerms);
    out.setString(u"project", project);
    out.setEnumeration(u"frequency", frequency);
    out.setDate(u"nextGenerateDate", nextGenerateDate);
    out.setDate(u"lastGeneratedDate", lastGeneratedDate);
    out.setBoolean(u"isActive", isActive);
    out.setBoolean(u"autoSend", autoSend);
    out.setDate(u"updatedAt", updatedAt);
}

// ---- Expense -----------------------------------------------------------------------------

Expense Expense::decode(JsonReader& in)
{
    Expense e;
    e.id = in.uuid(u"id");
    e.title = in.string(u"title");
    e.amount = in.number(u"amount");
    e.category = in.enumeration<ExpenseCategory>(u"category");
    e.date = in.date(u"date");
    e.notes = in.optionalString(u"notes");
    e.receiptPath = in.optionalString(u"receiptPath");
    e.isBusinessExpense = in.boolean(u"isBusinessExpense");
    e.updatedAt = in.optionalDate(u"updatedAt");
    return e;
}

void Expense::encode(JsonWriter& out) const
{
    out.setUuid(u"id", id);
    out.setString(u"title", title);
    out.setNumber(u"amount", amount);
    out.setEnumeration(u"category", category);
    out.setDate(u"date", date);
    out.setString(u"notes", notes);
    out.setString(u"receiptPath", receiptPath);
    out.setBoolean(u"isBusinessExpense", isBusinessExpense);
    out.setDate(u"updatedAt", updatedAt);
}
