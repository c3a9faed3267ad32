#pragma once

#include "models/Date.h"
#include "models/MoneyRecords.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// The expense composer's rules for days, categories and audit summaries, without widgets.
namespace ExpenseRules {

// Which day the form names: the typed day and month, today or yesterday.
enum class DayChoice
{
    custom = 0,
    today = 1,
    yesterday = 2
};

// A typed day and month ("d MMM" or "d MMM yyyy" in `locale`, or in English as a fallback). Qt
// fills a missing year with 1900, which has no 29 February, so a leap year is supplied and then
// dropped.
struct DayMonth
{
    int day = 0;
    int month = 0;
    std::optional<int> year; // when typed
};
std::optional<DayMonth> parseDayMonth(const QString& text, const QLocale& locale);

// The day as the custom field shows it, in `locale` and `zone`: "d MMM", with its year outside
// today's.
QString dayLabel(Date date, Date now, const QTimeZone& zone, const QLocale& locale);

// Midnight of the day the form names: yesterday, today, the typed day of a typed year, or the
// most recent occurrence of the typed day and month that is not after today (a 29 February
// goes back to the last leap year); today when the text does not read or names a later day.
Date resolvedDate(int daySelection, const QString& customText, Date now, const QTimeZone& zone,
                  const QLocale& locale);

// The amount field's text for a stored amount: two decimals when it has a fraction, none
// when it is whole.
QString amountFieldText(double amount);

// An amount in an audit summary: the shortest decimal that reads back as the same double,
// with at least one digit after the point ("12.0", "12.5", "0.1").
QString auditAmount(double amount);

QString createdSummary(const QString& title, const QString& symbol, double amount,
                       Expense::ExpenseCategory category);
// " amount £12.0 → £15.0" when the amount changed (a stored value that is not a number always
// counts as changed), else " edited".
QString updatedSummary(const QString& title, const QString& symbol, double storedAmount,
                       double newAmount);
QString deletedSummary(const Expense& stored, const QString& symbol);

// The symbol drawn beside a category, and the HMRC box it counts towards.
QString categoryIcon(Expense::ExpenseCategory category);
QString hmrcBoxText(Expense::ExpenseCategory category);

} // namespace ExpenseRules
