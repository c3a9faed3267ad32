/*
 * Decides whether the numbers in a money record are fit to store. The overloads for whole records
 * rest on isSaneAmount() and isSaneDate(): a record is refused as soon as one checked part fails,
 * and nothing in it is changed.
 */
#include "stores/MoneyChecks.h"

#include "models/MoneyRecords.h"

#include <cmath>
#include <optional>

namespace MoneyChecks {

namespace {

// About the years 1 to 9999 around the 2001 reference date.
constexpr double dateRange = 2.5e11;

bool isSaneOptionalDate(const std::optional<Date>& date)
{
    // A date that is not set passes; only one that is present has to be in range.
    return !date || MoneyChecks::isSaneDate(*date);
}

} // namespace

bool isSaneAmount(double amount)
{
    // The bound is inclusive and holds for both signs: -1.0e9 passes, infinity does not.
    return std::isfinite(amount) && std::fabs(amount) <= maxAmount;
}

bool isSaneDate(Date date)
{
    const double seconds = date.secondsSinceReference();
    return std::isfinite(seconds) && std::fabs(seconds) <= dateRange;
}

bool isSane(const InvoiceLineItem& line)
{
    return isSaneAmount(line.amount);
}

bool isSane(const Invoice& invoice)
{
    // Each line is checked by itself, because large lines of opposite sign could cancel out in a
    // total.
    for (const InvoiceLineItem& line : invoice.lineItems) {
        if (!isSane(line))
            return false;
    }
    return isSaneAmount(invoice.amount()) && isSaneDate(invoice.date)
           && isSaneOptionalDate(invoice.paidAt) && isSaneOptionalDate(invoice.dueDate)
           && isSaneOptionalDate(invoice.updatedAt);
}

bool isSane(const RecurringInvoice& recurring)
{
    for (const InvoiceLineItem& line : recurring.lineItems) {
        if (!isSane(line))
            return false;
    }
    return isSaneDate(recurring.nextGenerateDate) && isSaneOptionalDate(recurring.lastGeneratedDate)
           && isSaneOptionalDate(recurring.updatedAt);
}

bool isSane(const Expense& expense)
{
    return isSaneAmount(expense.amount) && isSaneDate(expense.date)
           && isSaneOptionalDate(expense.updatedAt);
}

} // namespace MoneyChecks
