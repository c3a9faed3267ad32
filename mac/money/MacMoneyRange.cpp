/*
 * Turns invoices, statement lines and expenses into a run of calendar buckets holding money
 * received and money spent. build() picks a start day and a step from the period and today's date,
 * cuts the days through today into spans, gives the spans instants and labels, then adds each
 * record to the bucket whose half-open interval holds its date. Bounds are worked out as QDate
 * values in the calendar's zone and become instants only afterwards, so a clock change can't shift
 * them. The list of starts must stay ascending and in step with the buckets, because records are
 * placed by binary search over it.
 */
#include "money/MacMoneyRange.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

enum class Granularity
{
    day,
    week,
    month,
    quarter,
    year
};

// Only a yearly run can reach this limit, as build() picks finer steps for short histories alone.
// Spans are laid from the start forward, so the limit cuts off the recent end.
constexpr int maxBuckets = 500;

// The start of a calendar day as an instant; the day's first existing moment when midnight
// falls in a clock change.
std::optional<Date> startOf(QDate day, const QTimeZone& zone)
{
    if (!day.isValid())
        return std::nullopt;
    const QDateTime start = day.startOfDay(zone);
    if (!start.isValid())
        return std::nullopt;
    return Date::fromDateTime(start);
}

QDateTime local(Date date, const QTimeZone& zone)
{
    return date.toDateTime().toTimeZone(zone);
}

// addMonths() pulls a day the target month lacks back to that month's last day, and later steps
// would then keep the shifted day. Month and quarter runs avoid this by starting on day 1 or day
// 6.
QDate step(QDate cursor, Granularity granularity)
{
    switch (granularity) {
    case Granularity::day:
        return cursor.addDays(1);
    case Granularity::week:
        return cursor.addDays(7);
    case Granularity::month:
        return cursor.addMonths(1);
    case Granularity::quarter:
        return cursor.addMonths(3);
    case Granularity::year:
        return cursor.addYears(1);
    }
    return {};
}

QDate startOfWeek(QDate day, Qt::DayOfWeek first)
{
    // Qt counts Monday as 1 and Sunday as 7; adding 7 keeps the remainder from going negative. For
    // a Wednesday with weeks starting on Sunday, (3 - 7 + 7) % 7 goes back 3 days.
    const int back = (day.dayOfWeek() - int(first) + 7) % 7;
    return day.addDays(-back);
}

QString format(QDate day, const QString& pattern, const QLocale& locale)
{
    return locale.toString(day, pattern);
}

// Days and weeks are written as days are, with their year outside today's.
QString shortLabel(QDate start, QDate lastDay, Granularity granularity, bool showsYear, QDate today,
                   const QLocale& locale)
{
    switch (granularity) {
    case Granularity::day:
        return CalendarDays::dayMonthText(start, today, locale);
    case Granularity::week:
        // Within one month the month is written once, after the last day; a week that crosses a
        // month or year end needs it on both sides.
        if (start.year() == lastDay.year() && start.month() == lastDay.month())
            return QString::number(start.day()) + u'\u2013'
                   + CalendarDays::dayMonthText(lastDay, today, locale);
        return CalendarDays::dayMonthText(start, today, locale) + u'\u2013'
               + CalendarDays::dayMonthText(lastDay, today, locale);
    case Granularity::month:
        return format(start, showsYear ? u"MMM yy"_s : u"MMM"_s, locale);
    case Granularity::quarter:
        // Integer division groups the months in threes: August gives (8 - 1) / 3 + 1 = 3.
        return u"Q"_s + QString::number((start.month() - 1) / 3 + 1) + u' '
               + QString::number(start.year());
    case Granularity::year:
        return QString::number(start.year());
    }
    return {};
}

QString fullLabel(QDate start, QDate lastDay, Granularity granularity, const QLocale& locale)
{
    const auto range = [&]() -> QString {
        return format(start, u"d MMMM yyyy"_s, locale) + u" to "_s
               + format(lastDay, u"d MMMM yyyy"_s, locale);
    };
    switch (granularity) {
    case Granularity::day:
        return format(start, u"d MMMM yyyy"_s, locale);
    case Granularity::week:
        return range();
    case Granularity::month:
        // Financial-year months start on the 6th and straddle two calendar months, so they are
        // spoken as a range, such as 6 April to 5 May, instead of by one month's name.
        if (start.day() == 1)
            return format(start, u"MMMM yyyy"_s, locale);
        return range();
    case Granularity::quarter:
        return u"Quarter "_s + QString::number((start.month() - 1) / 3 + 1) + u", "_s
               + QString::number(start.year());
    case Granularity::year:
        return QString::number(start.year());
    }
    return {};
}

// Whole calendar days and months from an instant to a midnight, on the wall clock.
int wholeDays(const QDateTime& from, const QDateTime& to)
{
    qint64 days = from.date().daysTo(to.date());
    // A day not yet complete on the wall clock doesn't count: from 15:00 on the 10th to midnight
    // starting the 12th is 2 dates apart but 1 whole day.
    if (from.time() > to.time())
        --days;
    return int(std::clamp<qint64>(days, 0, 1'000'000'000));
}

int wholeMonths(const QDateTime& from, const QDateTime& to)
{
    qint64 months = qint64(to.date().year() - from.date().year()) * 12
                    + (to.date().month() - from.date().month());
    // The month difference ignores the day, so a month not fully reached is taken back. From 15
    // January to 1 March the difference is 2, but two months on is 15 March, which leaves 1.
    if (months > 0 && from.addMonths(int(std::min<qint64>(months, 1'000'000))) > to)
        --months;
    return int(std::clamp<qint64>(months, 0, 1'000'000'000));
}

// The index of the bucket holding s, or -1; starts ascend and the last end closes the run.
qsizetype bucketOf(const std::vector<double>& starts, double end, double s)
{
    // The negated comparisons also turn away NaN, which fails both tests. starts must not be
    // empty, which build() ensures by returning early when it has no buckets.
    if (!(s >= starts.front()) || !(s < end))
        return -1;
    // The first start after s is one past the bucket wanted, and an instant equal to a start
    // belongs to the bucket it opens. With starts 0, 10, 20 and s = 10, the search gives index 2
    // and the result is 1.
    const auto it = std::upper_bound(starts.begin(), starts.end(), s);
    return qsizetype(it - starts.begin()) - 1;
}

} // namespace

const MacCashFlowSeries& MacCashFlowSeries::empty()
{
    static const MacCashFlowSeries none;
    return none;
}

bool MacCashFlowSeries::hasMovement() const
{
    // Sums begin at exactly 0.0, so an untouched bucket compares equal to it. Amounts that cancel
    // out to zero count as no movement.
    return std::any_of(buckets.begin(), buckets.end(), [](const MacCashFlowBucket& b) {
        return b.received != 0.0 || b.spent != 0.0;
    });
}

QString MacCashFlowSeriesBuilder::bucketId(Date start)
{
    char buffer[64];
    // Fixed format without a precision writes the fewest digits that read back as the same double,
    // and no exponent.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, start.secondsSinceReference(),
                                      std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // A whole 1000 becomes "1000.0", while infinities and NaN get no suffix.
    if (std::isfinite(start.secondsSinceReference()) && !text.contains(u'.'))
        text += u".0"_s;
    return text;
}

std::optional<Date> MacCashFlowSeriesBuilder::cashReceivedAt(const Invoice& invoice)
{
    // The status alone decides: a paid date on an invoice with another status is ignored.
    if (invoice.status != Invoice::InvoiceStatus::paid)
        return std::nullopt;
    return invoice.paidAt.value_or(invoice.date);
}

MacCashFlowSeries MacCashFlowSeriesBuilder::build(const QList<Invoice>& invoices,
                                                  const QList<Expense>& expenses,
                                                  MacMoneyRange range, Date now,
                                                  const MoneyCalendar& calendar,
                                                  const QList<MoneyStatementLine>& statementLines)
{
    const QTimeZone& zone = calendar.zone;
    const QDateTime nowLocal = local(now, zone);
    if (!nowLocal.isValid())
        return MacCashFlowSeries::empty();
    const QDate today = nowLocal.date();
    // The series ends at the first instant of tomorrow, so records later today count and those
    // dated from tomorrow on do not.
    const std::optional<Date> seriesEnd = startOf(today.addDays(1), zone);
    if (!seriesEnd)
        return MacCashFlowSeries::empty();
    const QDate endDay = today.addDays(1);

    QDate start;
    Granularity granularity = Granularity::month;
    switch (range) {
    case MacMoneyRange::thisWeek:
        start = startOfWeek(today, calendar.firstDayOfWeek);
        granularity = Granularity::day;
        break;
    case MacMoneyRange::thisMonth:
        start = QDate(today.year(), today.month(), 1);
        // These weeks are counted from the 1st, whatever day the calendar's weeks start on: 1, 8,
        // 15, 22 and 29.
        granularity = Granularity::week;
        break;
    case MacMoneyRange::thisYear:
        start = QDate(today.year(), 1, 1);
        break;
    case MacMoneyRange::lastTwelveMonths:
        // Moving to the 1st before subtracting avoids short-month clamping. In March 2025 this
        // gives 1 April 2024, twelve months with the current one included.
        start = QDate(today.year(), today.month(), 1).addMonths(-11);
        break;
    case MacMoneyRange::financialYear: {
        const QDate candidate(today.year(), 4, 6);
        // The year turns on 6 April: on 5 April 2025 the start is still 6 April 2024.
        start = today >= candidate ? candidate : QDate(today.year() - 1, 4, 6);
        break;
    }
    case MacMoneyRange::allTime: {
        std::optional<Date> earliest;
        const auto consider = [&](Date d) {
            // Records dated after today are skipped here, so they can't push the start past the
            // end.
            if (d < *seriesEnd && (!earliest || d < *earliest))
                earliest = d;
        };
        for (const Invoice& invoice : invoices) {
            if (const std::optional<Date> cash = cashReceivedAt(invoice))
                consider(*cash);
        }
        for (const MoneyStatementLine& line : statementLines) {
            if (line.isOwnIncome())
                consider(line.date);
        }
        for (const Expense& expense : expenses)
            consider(expense.date);
        if (!earliest)
            return MacCashFlowSeries::empty();
        const QDateTime first = local(*earliest, zone);
        if (!first.isValid())
            return MacCashFlowSeries::empty();
        const QDateTime endLocal = local(*seriesEnd, zone);
        const int days = wholeDays(first, endLocal);
        const int months = wholeMonths(first, endLocal);
        const QDate day = first.date();
        // The step grows with the age of the first record. One from 200 days ago fails both day
        // limits, has about 6 whole months and gets monthly buckets.
        if (days <= 31) {
            granularity = Granularity::day;
            start = day;
        } else if (days <= 120) {
            granularity = Granularity::week;
            start = startOfWeek(day, calendar.firstDayOfWeek);
        } else if (months <= 18) {
            start = QDate(day.year(), day.month(), 1);
        } else if (months <= 72) {
            granularity = Granularity::quarter;
            // Rounds down to the quarter's first month: August gives 7 / 3 * 3 + 1 = 7, so July.
            start = QDate(day.year(), (day.month() - 1) / 3 * 3 + 1, 1);
        } else {
            granularity = Granularity::year;
            start = QDate(day.year(), 1, 1);
        }
        break;
    }
    }
    if (!start.isValid())
        start = today;
    if (!(start < endDay))
        return MacCashFlowSeries::empty();

    // The buckets' days, from the start forward; each bound is that day's first instant.
    struct Span
    {
        QDate from;
        QDate to;
    };
    QList<Span> spans;
    for (QDate cursor = start; spans.size() < maxBuckets;) {
        const QDate next = step(cursor, granularity);
        // A step past QDate's range gives an invalid date; stopping here keeps the loop from going
        // on without progress.
        if (!next.isValid() || !(next > cursor))
            break;
        // The last span is cut after today. On 12 March the second week of the month runs from the
        // 8th to the 13th, exclusive, instead of to the 15th.
        spans.append({cursor, std::min(next, endDay)});
        cursor = next;
        if (!(cursor < endDay))
            break;
    }

    MacCashFlowSeries series;
    // From the thirteenth monthly bucket on, a month name would appear twice without its year.
    const bool showsYear = spans.size() >= 13 || range == MacMoneyRange::allTime;
    std::vector<double> starts;
    starts.reserve(std::size_t(spans.size()));
    series.buckets.reserve(spans.size());
    for (const Span& span : std::as_const(spans)) {
        const std::optional<Date> from = startOf(span.from, zone);
        const std::optional<Date> to = startOf(span.to, zone);
        // Stops instead of skipping, since bucketOf() takes the buckets to be contiguous and a gap
        // would put records in the wrong one.
        if (!from || !to)
            break;
        MacCashFlowBucket bucket;
        bucket.start = *from;
        bucket.end = *to;
        bucket.id = bucketId(*from);
        // A span's end is exclusive, so the last day to show is the one before it.
        const QDate lastDay = span.to.addDays(-1);
        bucket.label =
            shortLabel(span.from, lastDay, granularity, showsYear, today, calendar.locale);
        bucket.accessibilityLabel = fullLabel(span.from, lastDay, granularity, calendar.locale);
        starts.push_back(from->secondsSinceReference());
        series.buckets.append(bucket);
    }
    if (series.buckets.isEmpty())
        return MacCashFlowSeries::empty();

    // Each record lands in its one bucket, visited in input order, so every bucket's sum adds
    // its records in the order a per-bucket scan would.
    const double end = series.buckets.last().end.secondsSinceReference();
    for (const Invoice& invoice : invoices) {
        const std::optional<Date> cash = cashReceivedAt(invoice);
        if (!cash)
            continue;
        const double amount = invoice.amount();
        // A single NaN or infinity would spoil the bucket's sum for good.
        if (!std::isfinite(amount))
            continue;
        const qsizetype at = bucketOf(starts, end, cash->secondsSinceReference());
        if (at >= 0)
            series.buckets[at].received += amount;
    }
    for (const MoneyStatementLine& line : statementLines) {
        if (!line.isOwnIncome())
            continue;
        const qsizetype at = bucketOf(starts, end, line.date.secondsSinceReference());
        if (at >= 0)
            series.buckets[at].received += line.amount;
    }
    // Expenses go to their own sum and are never netted against what was received.
    for (const Expense& expense : expenses) {
        if (!std::isfinite(expense.amount))
            continue;
        const qsizetype at = bucketOf(starts, end, expense.date.secondsSinceReference());
        if (at >= 0)
            series.buckets[at].spent += expense.amount;
    }
    return series;
}
