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
