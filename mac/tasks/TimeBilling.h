#pragma once

#include <QString>

struct TimeEntry;

// An invoice line made from time: the hours to at most four places, the rate as written (at
// most four places), and the amount that quantity × that rate, rounded half up to the penny
// in decimal arithmetic. The line's figures multiply to its amount by construction, on
// screen, in the store and on the PDF alike.
struct TimeLineFigures
{
    // "1.4167", "1.0": at least one place.
    QString hours;
    // "60", "62.40", "62.125": whole pounds bare, else two places at least.
    QString rate;
    // A whole number of pence, as pounds.
    double amount = 0;
};

namespace TimeBilling {

TimeLineFigures figures(double seconds, double rate);
// What the entry bills: its line's amount when it is billable and rated, else 0.
double amount(const TimeEntry& entry);

} // namespace TimeBilling
