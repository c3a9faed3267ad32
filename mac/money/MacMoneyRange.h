#pragma once

#include "models/EnumTable.h"
#include "models/MoneyRecords.h"
#include "stores/CalendarDays.h"
#include "stores/MacLedger.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <array>

// The six periods offered above the cash-flow chart, in menu order.
enum class MacMoneyRange
{
    thisWeek,
    thisMonth,
    thisYear,
    lastTwelveMonths,
    financialYear,
    allTime,
};

template <>
struct EnumTraits<MacMoneyRange>
{
    using E = MacMoneyRange;
    static constexpr std::array<EnumCase<E>, 6> cases{{
        {E::thisWeek, u"This Week"},
        {E::thisMonth, u"This Month"},
        {E::thisYear, u"This Year"},
        {E::lastTwelveMonths, u"Last 12 Months"},
        {E::financialYear, u"Financial Year"},
        {E::allTime, u"All Time"},
    }};
};

// The user's calendar: its zone, the day weeks start on and the locale of its texts.
struct MoneyCalendar
{
    QTimeZone zone = QTimeZone::systemTimeZone();
    Qt::DayOfWeek firstDayOfWeek = QLocale().firstDayOfWeek();
    QLocale locale;

    static MoneyCalendar current() { return {}; }
};

// The calendar day of each instant, for long runs of instants: the zone's offset is kept for
// each span between its transitions, so a run costs a few conversions.
class DayLookup
{
public:
    explicit DayLookup(const QTimeZone& zone)
        : m_days(zone)
    {}
    // An invalid date for an instant outside QDateTime's range.
    QDate dayOf(Date date) { return m_days.dayOf(date); }

private:
    ZoneDays m_days;
};

// One bucket of a series: [start, end), with its axis and spoken labels and its money.
struct MacCashFlowBucket
{
    QString id;
    Date start;
    Date end;
    QString label;
    QString accessibilityLabel;
    double received = 0.0;
    double spent = 0.0;

    bool operator==(const MacCashFlowBucket&) const = default;
};

struct MacCashFlowSeries
{
    QList<MacCashFlowBucket> buckets;

    static const MacCashFlowSeries& empty();
    // Some bucket took or spent money.
    bool hasMovement() const;
    bool operator==(const MacCashFlowSeries&) const = default;
};

namespace MacCashFlowSeriesBuilder {

// Paid invoices by the day the cash came in, the statement lines that are income of their own
// by their date, and every expense by its date, cut into calendar buckets of the period that
// holds now. Days and months are stepped on the calendar's wall clock, so a bucket spans a
// whole day or month across a clock change.
MacCashFlowSeries build(const QList<Invoice>& invoices, const QList<Expense>& expenses,
                        MacMoneyRange range, Date now, const MoneyCalendar& calendar,
                        const QList<MoneyStatementLine>& statementLines = {});

// The bucket id of a start: its seconds since the reference date, shortest form, ".0" when
// whole.
QString bucketId(Date start);

// An invoice's cash date: its paid date (else its date) when paid; none otherwise.
std::optional<Date> cashReceivedAt(const Invoice& invoice);

} // namespace MacCashFlowSeriesBuilder
