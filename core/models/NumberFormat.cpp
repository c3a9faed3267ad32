#include "models/NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Enough for a double's exact expansion: 309 integer digits and 1074 fraction digits.
constexpr int maxExactFractionDigits = 1074;
constexpr int maxRequestedFractionDigits = 1100;

// The exact decimal expansion of a finite, non-negative double, as integer and fraction
// digits. A double is m * 2^e; with m odd and e < 0 it has exactly -e fraction digits, so
// asking for that many makes the conversion exact and leaves all rounding to us.
void exactDigits(double magnitude, std::string& integerDigits, std::string& fractionDigits)
{
    int binaryExponent = 0;
    const double fraction = std::frexp(magnitude, &binaryExponent);
    int digitsNeeded = 0;
    if (fraction != 0.0) {
        // fraction lies in [0.5, 1), so fraction * 2^53 is a whole number below 2^53.
        auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
        int exponent = binaryExponent - 53;
        while ((mantissa & 1u) == 0) {
            mantissa >>= 1;
            ++exponent;
        }
        digitsNeeded = exponent < 0 ? std::min(-exponent, maxExactFractionDigits) : 0;
    }

    std::array<char, 1500> buffer{};
    const auto converted = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                         std::chars_format::fixed, digitsNeeded);
    const std::string text(buffer.data(), converted.ptr);
    const auto point = text.find('.');
    if (point == std::string::npos) {
        integerDigits = text;
        fractionDigits.clear();
    } else {
        integerDigits = text.substr(0, point);
        fractionDigits = text.substr(point + 1);
    }
}

// Adds one unit in the last place of a string of decimal digits.
void incrementDigits(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// Rounds to `places` fraction digits, half to even, on the exact digits.
void roundHalfToEven(std::string& integerDigits, std::string& fractionDigits, int places)
{
    const auto kept = static_cast<std::size_t>(places);
    if (fractionDigits.size() <= kept)
        return;

    const char first = fractionDigits[kept];
    bool up = false;
    if (first > '5') {
        up = true;
    } else if (first == '5') {
        const bool beyondTie =
            std::any_of(fractionDigits.begin() + static_cast<std::ptrdiff_t>(kept) + 1,
                        fractionDigits.end(), [](char c) { return c != '0'; });
        if (beyondTie) {
            up = true;
        } else {
            const char last = kept > 0 ? fractionDigits[kept - 1] : integerDigits.back();
            up = (last - '0') % 2 == 1;
        }
    }
    fractionDigits.resize(kept);
    if (!up)
        return;

    std::string all = integerDigits + fractionDigits;
    incrementDigits(all);
    integerDigits = all.substr(0, all.size() - kept);
    fractionDigits = all.substr(all.size() - kept);
}

// Maps ASCII digits to the locale's own digits (most locales use ASCII ones).
QString localDigits(const std::string& digits, char32_t zero)
{
    if (zero == U'0')
        return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(digits.size()) * 2);
    for (const char c : digits) {
        const char32_t codePoint = zero + static_cast<char32_t>(c - '0');
        out += QString::fromUcs4(&codePoint, 1);
    }
    return out;
}

} // namespace

namespace NumberFormat {

QString formatDecimal(double value, const QLocale& locale, int minFractionDigits,
                      int maxFractionDigits, bool grouping)
{
    if (!std::isfinite(value))
        return {};
    const int minDigits = std::clamp(minFractionDigits, 0, maxRequestedFractionDigits);
    const int maxDigits = std::clamp(maxFractionDigits, minDigits, maxRequestedFractionDigits);

    std::string integerDigits;
    std::string fractionDigits;
    exactDigits(std::fabs(value), integerDigits, fractionDigits);
    roundHalfToEven(integerDigits, fractionDigits, maxDigits);

    const auto minKept = static_cast<std::size_t>(minDigits);
    while (fractionDigits.size() > minKept && fractionDigits.back() == '0')
        fractionDigits.pop_back();
    if (fractionDigits.size() < minKept)
        fractionDigits.append(minKept - fractionDigits.size(), '0');

    const auto isZero = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
    };
    const bool negative = std::signbit(value) && !(isZero(integerDigits) && isZero(fractionDigits));

    const QList<uint> zeroText = locale.zeroDigit().toUcs4();
    const char32_t zero = zeroText.isEmpty() ? U'0' : static_cast<char32_t>(zeroText.first());

    QString out;
    if (negative)
        out += locale.negativeSign();
    if (grouping && integerDigits.size() > 3) {
        const QString separator = locale.groupSeparator();
        const std::size_t lead = integerDigits.size() % 3 == 0 ? 3 : integerDigits.size() % 3;
        out += localDigits(integerDigits.substr(0, lead), zero);
        for (std::size_t i = lead; i < integerDigits.size(); i += 3)
            out += separator + localDigits(integerDigits.substr(i, 3), zero);
    } else {
        out += localDigits(integerDigits, zero);
    }
    if (!fractionDigits.empty())
        out += locale.decimalPoint() + localDigits(fractionDigits, zero);
    return out;
}

} // namespace NumberFormat

std::optional<qint64> NumberFormat::wholeNumber(double value)
{
    // nearbyint rounds half to even in the default rounding mode.
    const double rounded = std::nearbyint(value);
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(rounded);
}

QString NumberFormat::shortMoney(double value, const QString& symbol)
{
    const std::optional<qint64> whole = wholeNumber(value);
    if (whole && *whole >= 1000)
        return symbol + QString::asprintf("%.1f", value / 1000.0) + u'k';
    if (whole)
        return symbol + QString::number(*whole);
    return symbol + QString::asprintf("%.0f", value);
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedSpaces(QStringView text)
{
    while (!text.isEmpty() && isSpaceOrTab(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpaceOrTab(text.back()))
        text.chop(1);
    return text;
}

// The text after the symbol, without the spaces around it.
QStringView amountBody(QStringView text, QStringView symbol)
{
    text = trimmedSpaces(text);
    if (!symbol.isEmpty() && text.startsWith(symbol))
        text = trimmedSpaces(text.sliced(symbol.size()));
    return text;
}

// The whole part: plain digits, or a first group of one to three (not opening with zero)
// and then groups of three, each after a comma.
bool isWholePart(QStringView whole)
{
    if (!whole.contains(u','))
        return std::all_of(whole.begin(), whole.end(), isAsciiDigit);
    qsizetype group = 0;
    bool first = true;
    for (const QChar c : whole) {
        if (isAsciiDigit(c)) {
            ++group;
            continue;
        }
        if (c != u',' || (first ? group < 1 || group > 3 || whole.front() == u'0' : group != 3))
            return false;
        first = false;
        group = 0;
    }
    return group == 3;
}

} // namespace

std::optional<double> NumberFormat::readAmount(QStringView text, QStringView symbol, int decimals)
{
    const QStringView body = amountBody(text, symbol);
    const qsizetype point = body.indexOf(u'.');
    const QStringView whole = point < 0 ? body : body.first(point);
    const QStringView fraction = point < 0 ? QStringView() : body.sliced(point + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    if (!isWholePart(whole) || fraction.size() > decimals
        || !std::all_of(fraction.begin(), fraction.end(), isAsciiDigit))
        return std::nullopt;
    QString digits = whole.toString();
    digits.remove(u',');
    if (digits.isEmpty())
        digits = QString(u'0');
    if (!fraction.isEmpty())
        digits += u'.' + fraction.toString();
    // Only digits and a point are left, so a failed conversion is an overflow.
    bool ok = false;
    const double value = QLocale::c().toDouble(digits, &ok);
    return ok ? value : std::numeric_limits<double>::infinity();
}

bool NumberFormat::mayBecomeAmount(QStringView text, QStringView symbol, int decimals)
{
    // The symbol typed so far.
    const QStringView start = trimmedSpaces(text);
    if (!symbol.isEmpty() && !start.isEmpty() && symbol.startsWith(start))
        return true;
    const QStringView body = amountBody(text, symbol);
    int shown = -1; // decimals, none until the point
    for (const QChar c : body) {
        if (c == u'.') {
            if (shown >= 0)
                return false;
            shown = 0;
        } else if (c == u',') {
            if (shown >= 0)
                return false;
        } else if (!isAsciiDigit(c) || (shown >= 0 && ++shown > decimals)) {
            return false;
        }
    }
    return true;
}
