#pragma once

#include "models/Date.h"

#include <QString>
#include <QTimeZone>

#include <optional>

// The composers' field rules, without widgets.
namespace ComposerRules {

// Titles and names: spaces and tabs (Unicode space separators) off both ends.
QString trimTitle(const QString& text);
// Notes and details: white space and line breaks off both ends; none when nothing is left.
std::optional<QString> trimNote(const QString& text);

// The due-date picker's day: 1 today, 2 tomorrow, 3 in a week (midnight of that day in
// `zone`); any other selection is no day.
std::optional<Date> dueDate(int selection, Date now, const QTimeZone& zone);

// "H:MM" from free text: the pieces between colons that read wholly as base-10 integers
// (optional sign, ASCII digits) must be exactly two, an hour 0-23 and a minute 0-59.
struct ClockTime
{
    int hour = 0;
    int minute = 0;
};
std::optional<ClockTime> parseClockTime(const QString& text);

// That clock time on the due day, or today when there is no due day.
std::optional<Date> dueTime(const QString& timeText, int selection, Date now,
                            const QTimeZone& zone);

// An amount field's text as every amount field reads it (NumberFormat::readAmount); text that
// is no amount gives 0.
double readAmount(const QString& text, const QString& symbol = {});
// An amount a record may carry: finite, above 0 and no more than the stores accept.
bool isUsableAmount(double amount);
// True when the text reads as more than the stores accept (or as infinity).
bool isOverLimit(double amount);

// A total as the amount field shows it: plain digits, two decimals when it has a fraction,
// never an exponent.
QString amountText(double amount);

// The same clock time `days` calendar days later; none when it cannot be computed.
std::optional<Date> addingDays(Date date, int days, const QTimeZone& zone);

} // namespace ComposerRules
