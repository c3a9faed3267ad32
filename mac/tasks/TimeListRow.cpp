/*
 * Works out what one row of the logged-time list shows, whether a day heading or an entry. A row
 * keeps no copy of its entry but reads it through its source on each call, so the source must
 * outlive the row. The choice made in trailing() governs the amount, the right-hand text and the
 * comparison.
 */
#include "tasks/TimeModel.h"

#include "tasks/TimeBilling.h"
#include "tasks/TimeInvoiceLinks.h"
#include "tasks/TimeText.h"

using namespace Qt::StringLiterals;

const TimeEntry& TimeListRow::entry() const
{
    // Stands in when there is no source or the index is out of range, as for day rows, so a
    // reference can be returned in every case.
    static const TimeEntry none;
    return source && sourceIndex >= 0 && sourceIndex < source->entries.size()
               ? source->entries.at(sourceIndex)
               : none;
}

QString TimeListRow::title() const
{
    if (kind == Kind::day)
        return heading;
    const TimeEntry& e = entry();
    return e.description.isEmpty() ? TimeText::time() : e.description;
}

QString TimeListRow::clientName() const
{
    return kind == Kind::day ? QString() : entry().clientName.value_or(QString());
}

double TimeListRow::seconds() const
{
    return kind == Kind::day ? 0 : entry().duration;
}

TimeListRow::Trailing TimeListRow::trailing() const
{
    const TimeEntry& e = entry();
    if (kind == Kind::day || !e.hourlyRate)
        return Trailing::none;
    if (e.isBillable)
        return Trailing::amount;
    // Invoicing clears the billable flag too: the invoice tells the two apart.
    return source->invoices && source->invoices->invoiceNumber(e) ? Trailing::invoiced
                                                                  : Trailing::notBillable;
}

QString TimeListRow::trailingText() const
{
    switch (trailing()) {
    case Trailing::amount:
        return amountText();
    case Trailing::invoiced:
        // Dereferenced without a test because trailing() gives `invoiced` only after the same
        // lookup found a number.
        return TimeText::billedOn(*source->invoices->invoiceNumber(entry()));
    case Trailing::notBillable:
        return TimeText::nonBillable();
    case Trailing::none:
        break;
    }
    return {};
}

double TimeListRow::amount() const
{
    if (trailing() != Trailing::amount)
        return 0;
    // What its invoice line will bill.
    return TimeBilling::amount(entry());
}

QString TimeListRow::durationText() const
{
    // A blank entry is filled with the seconds alone to borrow the entry's own formatting.
    TimeEntry shown;
    shown.duration = seconds();
    return shown.formattedDuration();
}

QString TimeListRow::amountText() const
{
    // Rounded to whole units for display: 62.40 shows as 62, while amount() keeps the pence.
    return (trailing() == Trailing::amount ? source->currencySymbol : QString())
           + QString::asprintf("%.0f", amount());
}

bool TimeListRow::operator==(const TimeListRow& other) const
{
    if (id != other.id || kind != other.kind)
        return false;
    if (kind == Kind::day)
        return heading == other.heading;
    // Compares what is shown, not the whole entry, so a row whose source alone changed counts as
    // equal.
    const Trailing shown = trailing();
    return shown == other.trailing() && seconds() == other.seconds() && title() == other.title()
           && clientName() == other.clientName()
           && (shown != Trailing::amount
               || (amount() == other.amount()
                   && source->currencySymbol == other.source->currencySymbol))
           && (shown != Trailing::invoiced || trailingText() == other.trailingText());
}
