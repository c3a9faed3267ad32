/*
 * Turns what a composer's fields hold, free text and chip numbers, into trimmed strings, days,
 * clock times and amounts, and holds no state. Text that gives no note, day or time comes back as
 * an empty optional, while text that is no amount comes back as 0. A due time is built in two
 * steps: parseClockTime reads the text, then dueDate supplies the day it falls on. Amounts go
 * through readAmount first, and isUsableAmount and isOverLimit then judge the number.
 */
#include "composers/ComposerRules.h"

#include "assistant/TextFolding.h"
#include "models/NumberFormat.h"
#include "stores/CalendarDays.h"
#include "stores/MoneyChecks.h"

#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace ComposerRules {

QString trimTitle(const QString& text)
{
    return TextFolding::trimSpacesAndTabs(text);
}

std::optional<QString> trimNote(const QString& text)
{
    const QString trimmed = TextFolding::trimWhitespaceAndNewlines(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<Date> dueDate(int selection, Date now, const QTimeZone& zone)
{
    int days = 0;
    switch (selection) {
    case 1:
        days = 0;
        break;
    case 2:
        days = 1;
        break;
    case 3:
        days = 7;
        break;
    default:
        return std::nullopt;
    }
    const std::optional<Date> today = CalendarDays::startOfDay(now, zone);
    if (!today)
        return std::nullopt;
    if (days == 0)
        return today;
    const std::optional<Date> later = CalendarDays::addingDays(*today, days, zone);
    if (!later)
        return std::nullopt;
    // Across a clock change the same clock time may not exist: take that day's start.
    return CalendarDays::startOfDay(*later, zone);
}

namespace {

// A whole piece of an optional sign and ASCII digits that fits a 64-bit integer.
std::optional<qint64> composerIntegerPiece(QStringView piece)
{
    // A lone sign leaves no digits to read: "+" has size 1 and i is 1, so it is refused, as is an
    // empty piece.
    qsizetype i = 0;
    if (!piece.isEmpty() && (piece[0] == u'+' || piece[0] == u'-'))
        i = 1;
    if (i >= piece.size())
        return std::nullopt;
    // Digits are checked by hand because toLongLong skips surrounding spaces, which would let " 9"
    // through.
    for (qsizetype j = i; j < piece.size(); ++j) {
        if (piece[j] < u'0' || piece[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ClockTime> parseClockTime(const QString& text)
{
    QList<qint64> numbers;
    // Pieces that are no number are dropped, not refused: "9:30:pm" and "9::30" both give 9 and
    // 30, while "9:30pm" leaves only 9 and "9:30:15" leaves three numbers, so neither is a time.
    for (const QString& piece : text.split(u':', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> n = composerIntegerPiece(piece))
            numbers.append(*n);
    }
    if (numbers.size() != 2)
        return std::nullopt;
    if (numbers[0] < 0 || numbers[0] > 23 || numbers[1] < 0 || numbers[1] > 59)
        return std::nullopt;
    return ClockTime{int(numbers[0]), int(numbers[1])};
}

std::optional<Date> dueTime(const QString& timeText, int selection, Date now, const QTimeZone& zone)
{
    const std::optional<ClockTime> time = parseClockTime(timeText);
    if (!time)
        return std::nullopt;
    // A time typed with no chip on belongs to today; the same fallback applies when the chosen day
    // cannot be computed.
    const QDate day = CalendarDays::dayOf(dueDate(selection, now, zone).value_or(now), zone);
    if (!day.isValid())
        return std::nullopt;
    const QDateTime moment(day, QTime(time->hour, time->minute), zone);
    if (!moment.isValid())
        return std::nullopt;
    return Date::fromDateTime(moment);
}

double readAmount(const QString& text, const QString& symbol)
{
    // Text that is no amount reads as none, which isUsableAmount refuses; so do too many digits
    // for a double, which read as infinity.
    return NumberFormat::readAmount(text, symbol).value_or(0.0);
}

bool isUsableAmount(double amount)
{
    return std::isfinite(amount) && amount > 0 && MoneyChecks::isSaneAmount(amount);
}

// Not the opposite of isUsableAmount: 0 and -5 are neither usable nor over the limit, so an empty
// field is not reported as too large.
bool isOverLimit(double amount)
{
    return !std::isfinite(amount) || amount > MoneyChecks::maxAmount;
}

QString amountText(double amount)
{
    if (!std::isfinite(amount))
        return QString();
    // A whole amount drops its decimals, so 1250.0 shows as "1250" and 1250.5 as "1250.50".
    if (amount == std::trunc(amount))
        return QString::number(amount, 'f', 0);
    // Half to even on the exact value, as every other money text.
    return NumberFormat::formatDecimal(amount, QLocale::c(), 2, 2, false);
}

std::optional<Date> addingDays(Date date, int days, const QTimeZone& zone)
{
    return CalendarDays::addingDays(date, days, zone);
}

} // namespace ComposerRules
