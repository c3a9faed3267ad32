/*
 * Computes the yearly review in one pass over each list of records, all inside the constructor.
 * The current year is fixed first, and a record counts only if its day in the given zone falls in
 * that year. Invoices feed running totals per month and per client, from which the best month and
 * top client are picked afterwards.
 */
#include "stores/WrappedStats.h"

#include "models/MoneyRecords.h"
#include "models/StudioDocument.h"
#include "models/WorkRecords.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

#include <cmath>
#include <limits>

namespace {

// The calendar day of date in zone; none for a date that is no time at all.
std::optional<QDate> dayIn(Date date, const QTimeZone& zone)
{
    const QDateTime dateTime = date.toDateTime();
    if (!dateTime.isValid())
        return std::nullopt;
    return dateTime.toTimeZone(zone).date();
}

// Index of the largest element, earliest on ties.
template <typename T>
int indexOfLargest(const QList<T>& values)
{
    int best = 0;
    for (int i = 1; i < values.size(); ++i) {
        // Strictly greater, so an equal later element does not replace the earlier one.
        if (values[i] > values[best])
            best = i;
    }
    return best;
}

// A whole percent that fits an int; credit lines can push a share far past 100.
int wholePercent(double part, double whole)
{
    const double percent = std::round(part / whole * 100.0);
    // Catches a division by zero or an overflow, which have no whole percent.
    if (!std::isfinite(percent))
        return 0;
    // Clamped before the cast, since converting a double outside the range of int is undefined
    // behaviour.
    if (percent >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (percent <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(percent);
}

} // namespace

WrappedStats::WrappedStats(const QList<Invoice>& invoices, const QList<FreelanceTask>& tasks,
                           const QList<Expense>& expenses, const QList<StudioDocument>& documents,
                           int longestRun, const Clock& clock, const QTimeZone& zone)
    : monthTotals(12, 0.0)
    , longestGreenRun(longestRun)
{
    const std::optional<QDate> today = dayIn(clock.now(), zone);
    year = today ? today->year() : 0;
    // The day of date when it falls in the reviewed year.
    const auto dayThisYear = [&](Date date) -> std::optional<QDate> {
        const std::optional<QDate> day = dayIn(date, zone);
        // Without a valid current time no record matches, so the totals stay zero and year stays
        // 0.
        if (!today || !day || day->year() != year)
            return std::nullopt;
        return day;
    };

    QHash<QString, double> clientTotals;
    QStringList clientOrder;
    bool haveBiggest = false;
    for (const Invoice& invoice : invoices) {
        if (invoice.status != Invoice::InvoiceStatus::paid)
            continue;
        const std::optional<QDate> day = dayThisYear(invoice.date);
        if (!day)
            continue;
        const double total = invoice.amount();
        collected += total;
        ++paidCount;
        // The flag lets the first paid invoice count even when its total is zero or negative,
        // which a comparison with the initial 0 would miss.
        if (!haveBiggest || total > biggestAmount) {
            haveBiggest = true;
            biggestAmount = total;
            biggestClient = invoice.clientName;
        }
        monthTotals[day->month() - 1] += total;
        const auto found = clientTotals.find(invoice.clientName);
        if (found == clientTotals.end()) {
            clientTotals.insert(invoice.clientName, total);
            // Remembers the order in which clients first appear, because QHash iterates in no
            // fixed order and ties would otherwise be settled arbitrarily.
            clientOrder.append(invoice.clientName);
        } else {
            *found += total;
        }
    }

    // A sum above zero also means at least one paid invoice was counted, so clientOrder.first()
    // below has an element to return.
    if (collected > 0.0) {
        bestMonthIndex = indexOfLargest(monthTotals);
        // Among equal sums the client that was paid first in the list wins.
        QString top = clientOrder.first();
        for (const QString& name : clientOrder) {
            if (clientTotals.value(name) > clientTotals.value(top))
                top = name;
        }
        topClientName = top;
        // Negative totals can lift the share above 100: 300 from one client and -200 from another
        // collect 100, a share of 300.
        topClientShare = wholePercent(clientTotals.value(top), collected);
    }

    QList<int> tasksPerMonth(12, 0);
    for (const FreelanceTask& task : tasks) {
        // Both the flag and the completion date are needed, as the date decides the year and the
        // month.
        if (!task.isCompleted || !task.completedAt)
            continue;
        if (const std::optional<QDate> day = dayThisYear(*task.completedAt)) {
            ++tasksDone;
            ++tasksPerMonth[day->month() - 1];
        }
    }
    if (tasksDone > 0)
        busiestMonthIndex = indexOfLargest(tasksPerMonth);

    for (const StudioDocument& document : documents) {
        if (dayThisYear(document.createdAt))
            ++docsCreated;
    }

    for (const Expense& expense : expenses) {
        if (expense.isBusinessExpense && dayThisYear(expense.date)) {
            expensesTotal += expense.amount;
            ++expenseCount;
        }
    }
}
