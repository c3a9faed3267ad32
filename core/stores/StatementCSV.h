#pragma once

#include "models/Date.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

// Reads a bank statement exported as CSV into statement lines with a dedupe key each. Pure:
// the result depends only on the text and the context (the time zone days are read in, and
// where two-digit years start).
namespace StatementCSV {

struct Row
{
    // Unique within one parse; the same file gives the same keys again.
    QString key;
    Date date;
    QString description;
    std::optional<QString> merchant;
    // Positive is money in, negative money out; never zero.
    double amount = 0.0;

    friend bool operator==(const Row&, const Row&) = default;
};

struct Result
{
    QList<Row> rows;
    // Exactly one of rows (non-empty) and error is set.
    std::optional<QString> error;
};

struct Context
{
    QTimeZone zone = QTimeZone::systemTimeZone();
    // A two-digit year yy reads as the one year ending in yy from this year to 99 years later.
    int twoDigitYearStart = 1946;

    // The system zone, and two-digit years from 80 years before the given year.
    static Context forYear(int currentYear);
    static Context current();
};

inline constexpr QStringView emptyFileError = u"The file is empty.";
inline constexpr QStringView unreadableError =
    u"Couldn't read this statement. Export a CSV with Date, Description and Amount columns and "
    u"try again.";

// Larger amounts than this on one line are refused as misread cells.
inline constexpr double largestAmount = 1.0e9;

Result parse(QStringView text, const Context& context = Context::current());

// The pieces, for tests.
QList<QStringList> tokenize(QStringView text);
std::optional<Date> parseDate(QStringView cell, const Context& context);
std::optional<double> parseAmount(QStringView cell);
QString keyFor(Date date, QStringView description, double amount, const QTimeZone& zone);

} // namespace StatementCSV
