/*
 * Turns amounts into money text and a cash flow series into the numbers a chart draws. Nothing
 * here keeps state: each function works from its arguments alone. For the vertical axis, yDomain
 * reads the buckets, yTicks places round values inside that domain, and shortFormatted writes such
 * values in compact form. The whole-number casts are guarded by range checks, because converting
 * an oversized or non-finite double to an integer is undefined.
 */
#include "money/MoneyFormat.h"

#include "models/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A whole number's text; values past the 64-bit range keep the two-decimal form.
std::optional<QString> wholeText(double value)
{
    // Just under the largest qint64 (about 9.223e18), so the cast below stays defined.
    constexpr double limit = 9.2e18;
    if (!std::isfinite(value) || std::fabs(value) >= limit)
        return std::nullopt;
    return QString::number(static_cast<qint64>(value));
}

} // namespace

QString MoneyFormat::formatAmount(double value, const QString& symbol)
{
    // 250.0 has no remainder and gives "£250"; -12.5 falls through to "£-12.50". A whole number
    // too large for wholeText also falls through.
    if (std::isfinite(value) && std::fmod(value, 1.0) == 0.0) {
        if (const std::optional<QString> whole = wholeText(value))
            return symbol + *whole;
    }
    return symbol + QString::asprintf("%.2f", value);
}

std::optional<double> MoneyFormat::readGoal(const QString& text, const QString& symbol)
{
    // No range check happens here: zero or a value above maxGoal is left for MoneyModel::saveGoal
    // to refuse.
    const std::optional<double> value = NumberFormat::readAmount(text, symbol);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

QString MoneyFormat::formatShort(double value, const QString& symbol)
{
    // Whole pounds rounded as every whole-pound figure is, so a payment reads the same here
    // as in Reconcile, Time and the dashboard.
    return NumberFormat::shortMoney(value, symbol);
}

QString MoneyFormat::formatFigure(double value, const QString& symbol)
{
    // The size is tested before any rounding, so 999.6 is still written exactly, as "£999.60".
    return std::fabs(value) < 1000.0 ? formatAmount(value, symbol) : formatShort(value, symbol);
}

QList<int> CashFlowChart::labelledPositions(int count)
{
    QList<int> positions;
    if (count <= 0)
        return positions;
    if (count < 13) {
        for (int i = 0; i < count; ++i)
            positions.append(i);
        return positions;
    }
    // Positions are rounded from eight equal steps: 13 buckets give 0, 2, 3, 5, 7, 9, 10 and 12.
    for (int i = 0; i <= 7; ++i) {
        const int at = int(std::round(double(i) * double(count - 1) / 7.0));
        if (!positions.contains(at))
            positions.append(at);
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

CashFlowChart::Domain CashFlowChart::yDomain(const MacCashFlowSeries& series)
{
    double r = 0.0;
    double s = 0.0;
    if (!series.buckets.isEmpty()) {
        r = -std::numeric_limits<double>::infinity();
        s = r;
        for (const MacCashFlowBucket& b : series.buckets) {
            r = std::max(r, b.received);
            s = std::max(s, b.spent);
        }
        r = std::max(r, 0.0);
        s = std::max(s, 0.0);
    }
    // Maxima of 500 received and 300 spent give a margin of 50 and a domain from -350 to 550. An
    // empty series still gets -0.1 to 0.1, so the span is never zero.
    const double p = 0.1 * std::max({1.0, r, s});
    return {-(s + p), r + p};
}

QList<double> CashFlowChart::yTicks(const Domain& domain)
{
    QList<double> ticks;
    const double span = domain.upper - domain.lower;
    // Written as a negation so that a NaN span is refused along with zero and negative ones,
    // before the logarithm.
    if (!(span > 0.0) || !std::isfinite(span))
        return ticks;
    // Aims at about four steps. For -350 to 550 the span is 900 and raw is 225; the magnitude is
    // 100, and 2.5 is the first multiple to reach raw. The step is 250 and the ticks are -250, 0,
    // 250 and 500.
    const double raw = span / 4.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double stepSize = magnitude;
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        stepSize = m * magnitude;
        if (stepSize >= raw)
            break;
    }
    const double first = std::ceil(domain.lower / stepSize) * stepSize;
    for (int i = 0; ticks.size() < 20; ++i) {
        // Multiplied from the first tick rather than added up, so rounding errors do not
        // accumulate.
        const double v = first + i * stepSize;
        if (v > domain.upper)
            break;
        // A tick that misses zero by a rounding error, or is negative zero, becomes plain zero.
        ticks.append(std::fabs(v) < stepSize * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

int CashFlowChart::indexOf(const MacCashFlowSeries& series, const std::optional<QString>& id)
{
    if (!id)
        return -1;
    for (qsizetype i = 0; i < series.buckets.size(); ++i) {
        if (series.buckets.at(i).id == *id)
            return int(i);
    }
    return -1;
}

double CashFlowChart::totalReceived(const MacCashFlowSeries& series)
{
    double sum = 0.0;
    for (const MacCashFlowBucket& b : series.buckets)
        sum += b.received;
    return sum;
}

double CashFlowChart::totalSpent(const MacCashFlowSeries& series)
{
    double sum = 0.0;
    for (const MacCashFlowBucket& b : series.buckets)
        sum += b.spent;
    return sum;
}

QString CashFlowChart::formatted(double value, const QString& symbol, const QLocale& locale)
{
    if (!std::isfinite(value))
        return symbol + QString::number(0);
    const int decimals = std::fmod(value, 1.0) == 0.0 ? 0 : 2;
    // The C locale has no currency form of its own (it puts the symbol last); read it as the
    // UK's, whose money this is.
    const QLocale form = locale.language() == QLocale::C
                             ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                             : locale;
    // A leading minus, not the accounting brackets some locales' currency form uses.
    const QString text = form.toCurrencyString(std::fabs(value), symbol, decimals);
    // The sign is put back here because the text was made from the absolute value. If the locale
    // gives no text, the fallback is the symbol and the amount with its fraction cut off.
    if (!text.isEmpty())
        return value < 0.0 ? form.negativeSign() + text : text;
    return symbol + QString::number(std::trunc(value), 'f', 0);
}

QString CashFlowChart::shortFormatted(double value, const QString& symbol)
{
    // The sign goes before the symbol and the rest works on the absolute value: -2500 becomes 2.5,
    // then "−£2.5k".
    const QString sign = value < 0.0 ? u"\u2212"_s : QString();
    const double a = std::fabs(value);
    const auto digits = [](double x) {
        if (std::fmod(x, 1.0) == 0.0 && x < 9.2e18)
            return QString::number(static_cast<qint64>(x));
        return QString::asprintf("%.1f", x);
    };
    QString body;
    if (!std::isfinite(a))
        body = u"0"_s;
    else if (a >= 1'000'000.0)
        body = digits(a / 1'000'000.0) + u'm';
    else if (a >= 1000.0)
        body = digits(a / 1000.0) + u'k';
    else
        body = QString::number(NumberFormat::wholeNumber(a).value_or(0));
    return sign + symbol + body;
}
