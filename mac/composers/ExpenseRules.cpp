/*
 * Turns what an expense form holds into dates and text: a typed day becomes the start of that day
 * in the given zone, and amounts and categories become summaries, symbols and captions. Nothing is
 * kept between calls, as the present time, zone and locale come in as arguments. resolvedDate
 * relies on parseDayMonth for typed text and settles on today when that text gives no usable day.
 * The audit summaries share auditAmount, so an amount is written the same way in each.
 */
#include "composers/ExpenseRules.h"

#include "composers/ComposerRules.h"

#include "assistant/TextFolding.h"
#include "models/EnumTable.h"
#include "stores/CalendarDays.h"
#include "stores/MacLedger.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace ExpenseRules {

namespace {

// 2000 is a leap year, so "29 Feb" reads.
constexpr int parsingLeapYear = 2000;

std::optional<DayMonth> readDayMonthIn(const QString& text, const QLocale& locale)
{
    // A day of another year is shown with it, so it reads back with it.
    const QDate dated = locale.toDate(text, u"d MMM yyyy"_s);
    // "5 Mar 2023" is settled here with its year; "5 Mar" fails this format and goes on to the
    // borrowed year below.
    if (dated.isValid())
        return DayMonth{dated.day(), dated.month(), dated.year()};
    const QDate read =
        locale.toDate(text + u' ' + QString::number(parsingLeapYear), u"d MMM yyyy"_s);
    if (!read.isValid() || read.year() != parsingLeapYear)
        return std::nullopt;
    // The borrowed year is left out, so "29 Feb" gives day 29, month 2 and no year, and
    // resolvedDate picks the year.
    return DayMonth{read.day(), read.month(), std::nullopt};
}

Date startOf(const QDate& day, const QTimeZone& zone, Date fallback)
{
    // The zone decides the first moment of the day, which is later than 00:00 where a clock change
    // skips midnight.
    const QDateTime start = day.startOfDay(zone);
    if (!start.isValid())
        return fallback;
    return Date::fromUnixSeconds(double(start.toMSecsSinceEpoch()) / 1000.0);
}

} // namespace

std::optional<DayMonth> parseDayMonth(const QString& text, const QLocale& locale)
{
    const QString trimmed = TextFolding::trimSpacesAndTabs(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const std::optional<DayMonth> read = readDayMonthIn(trimmed, locale))
        return read;
    // en_GB writes September "Sept"; the common "Sep" should still read.
    return readDayMonthIn(trimmed, QLocale::c());
}

QString dayLabel(Date date, Date now, const QTimeZone& zone, const QLocale& locale)
{
    return CalendarDays::dayMonthText(date, now, zone, locale);
}

Date resolvedDate(int daySelection, const QString& customText, Date now, const QTimeZone& zone,
                  const QLocale& locale)
{
    const std::optional<Date> today = CalendarDays::startOfDay(now, zone);
    if (!today)
        return now;
    const QDate todayDay = CalendarDays::dayOf(*today, zone);
    // Stepping back by calendar day, not by 24 hours, stays right when a clock change makes a day
    // 23 or 25 hours long.
    if (daySelection == int(DayChoice::yesterday))
        return startOf(todayDay.addDays(-1), zone, *today);
    if (daySelection == int(DayChoice::today))
        return *today;
    // Reached for custom and for any selection value other than the two above.
    const std::optional<DayMonth> typed = parseDayMonth(customText, locale);
    if (!typed)
        return *today;
    // A typed year is taken as it stands: a day later than today gives today and is not moved to
    // an earlier year.
    if (typed->year) {
        const QDate named(*typed->year, typed->month, typed->day);
        return named <= todayDay ? startOf(named, zone, *today) : *today;
    }
    // Eight years always hold a 29 February.
    for (int year = todayDay.year(); year >= todayDay.year() - 8; --year) {
        const QDate candidate(year, typed->month, typed->day);
        // Counting down makes the first hit the most recent. With today 10 Mar 2025, "5 Mar" stops
        // at 2025, "20 Mar" at 2024, and "29 Feb" is invalid in 2025 and stops at 2024.
        if (candidate.isValid() && candidate <= todayDay)
            return startOf(candidate, zone, *today);
    }
    return *today;
}

QString amountFieldText(double amount)
{
    return ComposerRules::amountText(amount);
}

QString auditAmount(double amount)
{
    QString text = QString::number(amount, 'f', QLocale::FloatingPointShortest);
    // 12 comes out as "12" and gains ".0", while 12.5 already has its point. Infinity and NaN are
    // written as words, so they get no suffix.
    if (std::isfinite(amount) && !text.contains(u'.'))
        text += u".0"_s;
    return text;
}

QString createdSummary(const QString& title, const QString& symbol, double amount,
                       Expense::ExpenseCategory category)
{
    return title + u" — "_s + symbol + auditAmount(amount) + u" ("_s + rawValue(category) + u')';
}

QString updatedSummary(const QString& title, const QString& symbol, double storedAmount,
                       double newAmount)
{
    // A NaN never equals itself, so a stored value that is not a number counts as changed.
    if (storedAmount == newAmount)
        return title + u" edited"_s;
    return title + u" amount "_s + symbol + auditAmount(storedAmount) + u" → "_s + symbol
           + auditAmount(newAmount);
}

QString deletedSummary(const Expense& stored, const QString& symbol)
{
    return stored.title + u" — "_s + symbol + auditAmount(stored.amount);
}

QString categoryIcon(Expense::ExpenseCategory category)
{
    using C = Expense::ExpenseCategory;
    switch (category) {
    case C::software:
        return u"laptopcomputer"_s;
    case C::equipment:
        return u"desktopcomputer"_s;
    case C::travel:
        return u"car"_s;
    case C::office:
        return u"paperclip"_s;
    case C::marketing:
        return u"megaphone"_s;
    case C::professional:
        return u"briefcase"_s;
    case C::utilities:
        return u"bolt"_s;
    case C::insurance:
        return u"shield"_s;
    case C::other:
        return u"ellipsis.circle"_s;
    }
    // The switch has no default, so a compiler can warn about a category without a symbol; this
    // line covers a value outside the enum.
    return u"ellipsis.circle"_s;
}

QString hmrcBoxText(Expense::ExpenseCategory category)
{
    return rawValue(hmrcBox(category));
}

} // namespace ExpenseRules
