#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace NumberFormat {

// Formats `value` as a plain decimal number: the locale's digits, decimal point, minus sign
// and, with `grouping`, its group separator every three integer digits. The value is rounded
// to `maxFractionDigits` half to even on its exact binary value (2.675 is stored just below
// the tie and gives "2.67"; 0.125 is an exact tie and gives "0.12"); trailing zeros are then
// dropped down to `minFractionDigits`. QLocale's own rounding is never used.
// A result that rounds to zero carries no minus sign. Non-finite values give an empty text.
QString formatDecimal(double value, const QLocale& locale, int minFractionDigits,
                      int maxFractionDigits, bool grouping);

// The one rounding of a money figure shown in whole pounds, wherever it shows: to the
// nearest whole number, half to even on the exact binary value (4.56 gives 5, 12.5 gives 12,
// 13.5 gives 14). None for a value that is not finite or that no 64-bit integer holds.
std::optional<qint64> wholeNumber(double value);

// A money figure in short: whole pounds by wholeNumber ("£15"), and in thousands with one
// decimal once it rounds to a thousand or more ("£3.2k").
QString shortMoney(double value, const QString& symbol);

} // namespace NumberFormat

namespace NumberFormat {

// Pence, or hundredths of an hour: "60.000" is no amount, in case it was written with a point
// between thousands. A field that shows a finer figure it was given (a remembered rate) takes
// as many decimals as that needs.
inline constexpr int amountDecimals = 2;
inline constexpr int finestDecimals = 17;

// An amount, a rate or hours as a person writes one in a field: digits with at most one decimal
// point and `decimals` decimals, and commas only between groups of three before it ("1,250.50",
// "12.", ".5"), after `symbol` if given; spaces around are ignored. None for any other text
// ("12,50", "60.000", "1e3", "-5"); digits too many for a double read as infinity.
std::optional<double> readAmount(QStringView text, QStringView symbol = {},
                                 int decimals = amountDecimals);

// Whether typing more could still make `text` read as an amount: no character a field of
// amounts never takes, no second point, no comma or third decimal after the point.
bool mayBecomeAmount(QStringView text, QStringView symbol = {}, int decimals = amountDecimals);

} // namespace NumberFormat
