/*
 * Reads and writes the money records, and works out invoice totals and the next date of a
 * recurring invoice. Each record has one constexpr list that ties JSON keys to members; its decode
 * and encode both hand that list to JsonFields, so the two directions cannot drift apart. The date
 * step turns an instant into the zone's wall clock, moves the calendar day, and looks up the
 * instant at which the clock shows the same time on the new day.
 */
#include "models/MoneyRecords.h"

#include "models/JsonFields.h"
#include "models/Uuid.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

using namespace Qt::StringLiterals;
using JsonFields::field;

namespace {

constexpr qint64 secondsPerDay = 86400;
// Julian day number of 1 January 1970: the shift between days counted from then and the day
// numbers QDate uses.
constexpr qint64 unixEpochJulianDay = 2440588;

// C++ division rounds towards zero, which would put times before 1970 on the wrong day. Here -1
// divided by 86400 gives -1, so that second is the last one of the day before. b must not be zero.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Seconds to add to UTC to get the zone's wall clock at that instant.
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
    // An offset counts only if the zone really has it at the instant it leads to. Say clocks go
    // back from +2 to +1 hours at 01:00 UTC: the wall time 02:30 fits both 00:30 and 01:30 UTC,
    // and the smaller is kept.
    for (const int offset : {earlier, later}) {
        const qint64 instant = wallSeconds - offset;
        if (offsetAt(zone, instant) == offset && (!best || instant < *best))
            best = instant;
    }
    // Neither offset fits inside a gap. If clocks go from +1 to +2 hours at 01:00 UTC, the wall
    // time 02:30 becomes 01:30 UTC, which the clock shows as 03:30.
    return best ? *best : wallSeconds - earlier;
}

} // namespace

// ---- InvoiceLineItem ---------------------------------------------------------------------

constexpr JsonFields::List invoiceLineItemFields{
    field(u"id", &InvoiceLineItem::id),
    field(u"description", &InvoiceLineItem::description),
    field(u"amount", &InvoiceLineItem::amount),
};

InvoiceLineItem InvoiceLineItem::decode(JsonReader& in)
{
    return JsonFields::decode<invoiceLineItemFields>(in);
}

void InvoiceLineItem::encode(JsonWriter& out) const
{
    JsonFields::encode<invoiceLineItemFields>(out, *this);
}

// ---- Invoice -----------------------------------------------------------------------------

double Invoice::amount() const
{
    // The total is not among invoiceFields, so it is added up from the lines at each call; with no
    // lines it is 0.
    double total = 0.0;
    for (const InvoiceLineItem& line : lineItems)
        total += line.amount;
    return total;
}

// Files older than the lines have none: such an invoice gets one placeholder line.
constexpr JsonFields::List invoiceFields{
    field(u"id", &Invoice::id),
    field(u"invoiceNumber", &Invoice::invoiceNumber),
    field(u"clientId", &Invoice::clientId),
    field(u"clientName", &Invoice::clientName),
    field(u"status", &Invoice::status),
    field(u"date", &Invoice::date),
    field(u"paidAt", &Invoice::paidAt),
    field(u"dueDate", &Invoice::dueDate),
    field(u"paymentTerms", &Invoice::paymentTerms),
    field(u"project", &Invoice::project),
    field(u"notes", &Invoice::notes),
    JsonFields::defaulted(u"lineItems", &Invoice::lineItems),
    field(u"updatedAt", &Invoice::updatedAt),
};

Invoice Invoice::decode(JsonReader& in)
{
    Invoice i = JsonFields::decode<invoiceFields>(in);
    // An empty list written in the file is treated like a missing one. The check needs clientName,
    // so it follows the decoding. The placeholder gets a random id, so reading the same text twice
    // gives two different ids until the invoice is saved.
    if (i.lineItems.isEmpty())
        i.lineItems.append(InvoiceLineItem{Uuid::random(), u"Services for "_s + i.clientName, 0.0});
    return i;
}

void Invoice::encode(JsonWriter& out) const
{
    JsonFields::encode<invoiceFields>(out, *this);
}

// ---- RecurringInvoice --------------------------------------------------------------------

Date RecurringInvoice::nextDate(Date from, const QTimeZone& zone) const
{
    // Beyond this QDateTime cannot represent the instant; there is no next date to give.
    constexpr double rangeLimit = 8.0e12;
    const double fromUnix = from.unixSeconds();
    // Whenever no step can be made, from comes back unchanged; a caller that steps repeatedly has
    // to take an unchanged date as the end.
    if (!std::isfinite(fromUnix) || std::fabs(fromUnix) > rangeLimit)
        return from;
    const QTimeZone tz = zone.isValid() ? zone : QTimeZone::utc();

    // Rounding down keeps the fraction from 0 up to 1 before 1970 as well: -0.25 splits into -1
    // and 0.75. The fraction is added back at the end.
    const double whole = std::floor(fromUnix);
    const double fraction = fromUnix - whole;
    const auto instant = static_cast<qint64>(whole);
    const qint64 wall = instant + offsetAt(tz, instant);
    // A wall time of 90000 is day 1 and second 3600, that is 01:00 on 2 January 1970.
    const qint64 secondOfDay = wall - floorDiv(wall, secondsPerDay) * secondsPerDay;
    const QDate day = QDate::fromJulianDay(floorDiv(wall, secondsPerDay) + unixEpochJulianDay);

    // QDate's month and year steps already fall back to the last day of a shorter month.
    QDate next;
    // The step is made in calendar days, not in seconds, so the clock time stays the same when an
    // offset change falls in between. next starts out invalid, so a frequency that matches no case
    // ends in the check below.
    switch (frequency) {
    case RecurringFrequency::weekly:
        next = day.addDays(7);
        break;
    case RecurringFrequency::biweekly:
        next = day.addDays(14);
        break;
    case RecurringFrequency::monthly:
        // 31 January 2024 gives 29 February. Only the given day is known here, so a further step
        // from there gives 29 March.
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

    // The reverse of the split above: a week after day 1, second 3600 is day 8, so 8 * 86400 +
    // 3600 = 694800.
    const qint64 nextWall = (next.toJulianDay() - unixEpochJulianDay) * secondsPerDay + secondOfDay;
    const Date result =
        Date::fromUnixSeconds(static_cast<double>(instantOfWallTime(tz, nextWall)) + fraction);
    return result.isFinite() ? result : from;
}

constexpr JsonFields::List recurringInvoiceFields{
    field(u"id", &RecurringInvoice::id),
    field(u"clientId", &RecurringInvoice::clientId),
    field(u"clientName", &RecurringInvoice::clientName),
    field(u"lineItems", &RecurringInvoice::lineItems),
    field(u"paymentTerms", &RecurringInvoice::paymentTerms),
    field(u"project", &RecurringInvoice::project),
    field(u"frequency", &RecurringInvoice::frequency),
    field(u"nextGenerateDate", &RecurringInvoice::nextGenerateDate),
    field(u"lastGeneratedDate", &RecurringInvoice::lastGeneratedDate),
    field(u"isActive", &RecurringInvoice::isActive),
    field(u"autoSend", &RecurringInvoice::autoSend),
    field(u"updatedAt", &RecurringInvoice::updatedAt),
};

// Unlike an invoice, a recurring one gets no placeholder line, and its lineItems is listed with
// field, not defaulted.
RecurringInvoice RecurringInvoice::decode(JsonReader& in)
{
    return JsonFields::decode<recurringInvoiceFields>(in);
}

void RecurringInvoice::encode(JsonWriter& out) const
{
    JsonFields::encode<recurringInvoiceFields>(out, *this);
}

// ---- Expense -----------------------------------------------------------------------------

constexpr JsonFields::List expenseFields{
    field(u"id", &Expense::id),
    field(u"title", &Expense::title),
    field(u"amount", &Expense::amount),
    field(u"category", &Expense::category),
    field(u"date", &Expense::date),
    field(u"notes", &Expense::notes),
    field(u"receiptPath", &Expense::receiptPath),
    field(u"isBusinessExpense", &Expense::isBusinessExpense),
    field(u"updatedAt", &Expense::updatedAt),
};

// A member missing from expenseFields is neither read nor written, so a new one has to be added
// there too.
Expense Expense::decode(JsonReader& in)
{
    return JsonFields::decode<expenseFields>(in);
}

void Expense::encode(JsonWriter& out) const
{
    JsonFields::encode<expenseFields>(out, *this);
}
