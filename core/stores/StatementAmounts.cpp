// The statement's amounts: the decimal grammar banks print, and the amount as a line key writes it.
#include "stores/StatementCSVParts.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace StatementCSV {

namespace {

// The standard decimal grammar only: no hexadecimal, infinity or not-a-number spellings.
bool isDecimalNumber(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    auto isDigit = [](char c) {
        return c >= '0' && c <= '9';
    };
    size_t digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exponent = 0;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++exponent;
        }
        if (exponent == 0)
            return false;
    }
    return i == n;
}

// A decimal of at most 15 digits without an exponent, read as its digits over a power of ten:
// both are exact doubles, and the one division rounds the quotient as from_chars rounds the
// text. False, and nothing read, for any other number.
bool plainDecimal(std::string_view text, double& value)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    quint64 digits = 0;
    int count = 0;
    int fraction = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            point = true;
            continue;
        }
        if (c < '0' || c > '9' || count == 15)
            return false;
        digits = digits * 10 + quint64(c - '0');
        ++count;
        fraction += point ? 1 : 0;
    }
    value = double(digits) / powers[fraction];
    if (negative)
        value = -value;
    return true;
}

} // namespace

std::optional<double> parseAmount(QStringView cell)
{
    QStringView text = cell.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negate = false;
    if (text.size() >= 2 && text.startsWith(u'(') && text.endsWith(u')')) {
        text = text.sliced(1, text.size() - 2);
        negate = true;
    }
    // The kept characters, on the stack for any amount a statement prints.
    char small[64];
    std::string large;
    char* const ascii = text.size() <= qsizetype(sizeof small)
                            ? small
                            : (large.resize(size_t(text.size())), large.data());
    size_t length = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'£' || u == u',' || u == u' ')
            continue;
        if (u > 0x7f)
            return std::nullopt;
        ascii[length++] = char(u);
    }
    const std::string_view number(ascii, length);
    if (!isDecimalNumber(number))
        return std::nullopt;
    double value = 0.0;
    if (!plainDecimal(number, value)) {
        const char* first = ascii;
        if (*first == '+')
            ++first; // from_chars takes no plus sign
        const auto [end, error] = std::from_chars(first, ascii + length, value);
        if (error != std::errc() || end != ascii + length)
            return std::nullopt;
    }
    if (!std::isfinite(value) || std::fabs(value) > largestAmount)
        return std::nullopt;
    return negate ? -value : value;
}

namespace detail {

qsizetype amountText(double amount, char (&buffer)[64])
{
    const double cents = amount * 100.0;
    const double whole = std::round(cents);
    if (std::isfinite(amount) && std::fabs(amount) < 1.0e12 && std::fabs(cents - whole) < 0.25) {
        auto n = static_cast<unsigned long long>(std::fabs(whole));
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + n % 10);
            n /= 10;
        } while (n > 0 || count < 3);
        qsizetype length = 0;
        if (std::signbit(amount))
            buffer[length++] = '-';
        while (count > 2)
            buffer[length++] = digits[--count];
        buffer[length++] = '.';
        buffer[length++] = digits[1];
        buffer[length++] = digits[0];
        return length;
    }
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed, 2);
    return written.ec == std::errc() ? written.ptr - buffer : 0;
}

} // namespace detail

} // namespace StatementCSV
