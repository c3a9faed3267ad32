#pragma once

#include "models/Clock.h"
#include "models/Date.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTimeZone>

// One quarter of a UK tax year (6 April to 5 April). Every date here is computed in the
// Gregorian calendar of Europe/London, whatever the machine's own time zone.
struct UKTaxQuarter
{
    int index = 1;
    // 00:00 UK time on the quarter's first day.
    Date start;
    // 00:00 UK time on the quarter's last day: the first instant of that day, not its end.
    Date end;

    bool operator==(const UKTaxQuarter&) const = default;

    // Europe/London, or the system zone if that zone is not installed. Created once.
    static const QTimeZone& calendarTimeZone();

    // The calendar year in which the tax year holding moment began. 00:00 UK time on 6 April
    // belongs to the new tax year.
    static int taxYearStart(Date moment);

    // Always four quarters, in index order.
    static QList<UKTaxQuarter> quarters(int taxYearStarting);

    // "2026/27"; 2099 gives "2099/00".
    static QString taxYearLabel(int starting);

    // 00:00 UK time on 31 January of the start year + 2; clock's now if it cannot be formed.
    static Date finalDeclarationDeadline(int taxYearStarting, const Clock& clock = Clock::system());

    // The first instant after the quarter: 00:00 UK time on the day after end.
    Date endExclusive() const;

    // At or after start and before the day after end, so the whole last day is inside.
    bool contains(Date moment) const;

    // "6 Apr – 5 Jul" in the user's locale, each end with its year when outside `today`'s (an
    // invalid `today` writes neither). Formatted in UK time: the quarter's days are UK days, and
    // another zone would shift both ends back a day.
    QString rangeLabel(QDate today) const;
};

// Income tax and Class 4 National Insurance on a year's self-employed profit, with the
// 2026/27 England and Wales rates.
namespace UKTaxEstimator {

struct Estimate
{
    double incomeTax = 0.0;
    double class4NICs = 0.0;
};

// Exact amounts in pounds, unrounded. A profit that is not above zero, or not a finite
// number, owes nothing.
Estimate estimate(double profit);

} // namespace UKTaxEstimator
