/*
 * Builds the wording for a client list, client forms and a calendar: fixed labels, plus strings
 * made from names, amounts, counts and dates. The functions keep no state, so they can be called
 * in whatever order suits the caller. Amounts use the C locale with the currency symbol in front,
 * while dates follow the locale passed in. Values that can't be shown become a dash after the
 * symbol for amounts, and an empty string for dates and times.
 */
#include "sections/SectionsText.h"

#include "models/NumberFormat.h"

#include <QDateTime>

#include <cmath>

using namespace Qt::StringLiterals;

namespace SectionsText {

QString searchPlaceholder()
{
    return u"Search clients…"_s;
}
QString newClientTooltip()
{
    return u"New client"_s;
}
QString emptyClients()
{
    return u"Add your first client to get started"_s;
}
QString editLabel()
{
    return u"Edit"_s;
}
QString deleteClientTitle(const QString& name)
{
    // Joined by concatenation, so a name containing "%1" comes through unchanged.
    return u"Delete "_s + name + u"?"_s;
}
QString deleteLabel()
{
    return u"Delete"_s;
}
QString cancelLabel()
{
    return u"Cancel"_s;
}
QString totalPaidLabel()
{
    return u"total paid"_s;
}
QString outstandingLabel()
{
    return u"outstanding"_s;
}
QString invoicesLabel()
{
    return u"invoices"_s;
}
QString openTasksLabel()
{
    return u"open tasks"_s;
}
QString openTasksHeader()
{
    return u"Open tasks"_s;
}
QString invoicesHeader()
{
    return u"Invoices"_s;
}
QString documentsHeader()
{
    return u"Documents"_s;
}
QString nothingHereYet()
{
    return u"Nothing here yet"_s;
}
QString nothingHereDetail(const QString& name)
{
    return u"Tasks, invoices and documents linked to "_s + name + u" appear here."_s;
}
QString untitled()
{
    return u"Untitled"_s;
}
QString invoiceFallback()
{
    return u"Invoice"_s;
}

// Joins only the parts that are present, so a lone name or email carries no separator and two
// empty inputs give an empty string.
QString headerCaption(const QString& contactName, const QString& email)
{
    QStringList parts;
    if (!contactName.isEmpty())
        parts.append(contactName);
    if (!email.isEmpty())
        parts.append(email);
    return parts.join(u" · "_s);
}

// Pads to three places without cutting longer numbers: 7 gives "#007", 1234 gives "#1234" and -7
// gives "#-07".
QString invoiceNumber(int number)
{
    // printf's rule: the sign counts towards the three places.
    return u"#"_s + QString::asprintf("%03d", number);
}

namespace {

// Whole part cut toward zero, or none when it does not fit a 64-bit integer.
std::optional<qint64> truncatedWhole(double amount)
{
    // NaN would fail both range comparisons below and reach the cast, so it has to be turned away
    // first.
    if (!std::isfinite(amount))
        return std::nullopt;
    const double whole = std::trunc(amount);
    // 2^63 is exactly representable; anything at or past it does not fit.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
        return std::nullopt;
    return qint64(whole);
}

QString unknownAmount(const QString& symbol)
{
    return symbol + u"—"_s;
}

} // namespace

// Only amounts from 1000 up are scaled: 1234 reaches the formatter as 1.234 and gains a "k".
// Smaller ones lose their fraction without rounding, so 999.99 shows 999. Negative amounts are
// never scaled, so -2500 stays -2500.
QString formatShort(const QString& symbol, double amount)
{
    if (!std::isfinite(amount))
        return unknownAmount(symbol);
    if (amount >= 1000.0)
        return symbol + NumberFormat::formatDecimal(amount / 1000.0, QLocale::c(), 1, 1, false)
               + u"k"_s;
    const std::optional<qint64> whole = truncatedWhole(amount);
    if (!whole)
        return unknownAmount(symbol);
    return symbol + QString::number(*whole);
}

QString formatAmount(const QString& symbol, double amount)
{
    if (!std::isfinite(amount))
        return unknownAmount(symbol);
    // Whole amounts drop the decimals, so 12.0 shows 12 while 12.5 goes on to the two-place
    // formatter.
    if (std::trunc(amount) == amount) {
        const std::optional<qint64> whole = truncatedWhole(amount);
        if (!whole)
            return unknownAmount(symbol);
        return symbol + QString::number(*whole);
    }
    QString text = NumberFormat::formatDecimal(amount, QLocale::c(), 2, 2, false);
    // printf keeps the sign of a negative amount that rounds to zero.
    if (amount < 0 && !text.startsWith(u'-'))
        text.prepend(u'-');
    return symbol + text;
}

// Uses the largest unit that fits and drops the remainder: 90 seconds in the past gives "1 min.
// ago", and 45 days ahead gives "in 1 mo.". Equal times read "0 sec. ago".
QString relativeTime(Date then, Date now)
{
    const double seconds = then.secondsSince(now);
    const bool future = seconds > 0;
    const double span = std::abs(seconds);
    struct Unit
    {
        double size;
        const char16_t* one;
        const char16_t* many;
    };
    // Must stay in descending order, because the loop stops at the first unit that fits. Months
    // are 30 days and years 365, so 364 days comes out as 12 months.
    static constexpr Unit units[] = {
        {365.0 * 86400.0, u"yr.", u"yr."}, {30.0 * 86400.0, u"mo.", u"mo."},
        {7.0 * 86400.0, u"wk.", u"wk."},   {86400.0, u"day", u"days"},
        {3600.0, u"hr.", u"hr."},          {60.0, u"min.", u"min."},
        {1.0, u"sec.", u"sec."},
    };
    if (!std::isfinite(span))
        return QString();
    for (const Unit& unit : units) {
        // The one-second entry takes whatever is left, including spans under a second.
        if (span >= unit.size || unit.size == 1.0) {
            // Capping the span at 1e15 seconds keeps the conversion within 64 bits, since casting
            // an oversized double is undefined.
            const qint64 count = span >= 1e15 ? qint64(1e15 / unit.size) : qint64(span / unit.size);
            const QString amount = QString::number(count) + u' '
                                   + QString::fromUtf16(count == 1 ? unit.one : unit.many);
            return future ? u"in "_s + amount : amount + u" ago"_s;
        }
    }
    return QString();
}

QString newClientTitle()
{
    return u"New Client"_s;
}
QString editClientTitle()
{
    return u"Edit Client"_s;
}
QString addClientLabel()
{
    return u"Add Client"_s;
}
QString saveChangesLabel()
{
    return u"Save Changes"_s;
}

QString weekLabel()
{
    return u"Week"_s;
}
QString monthLabel()
{
    return u"Month"_s;
}
QString newEventLabel()
{
    return u"+ New Event"_s;
}
QString nothingScheduled()
{
    return u"Nothing scheduled"_s;
}
QString taskDue()
{
    return u"task due"_s;
}
QString invoiceDue()
{
    return u"invoice due"_s;
}
QString deleteEventLabel()
{
    return u"Delete Event"_s;
}
QString deleteEventTitle(const QString& title)
{
    return u"Delete \""_s + title + u"\"?"_s;
}
QString allDay()
{
    return u"all day"_s;
}
QString moreEvents(int count)
{
    // Two events are taken as already visible, so 5 gives "+3 more"; the count should be above 2.
    return u"+"_s + QString::number(count - 2) + u" more"_s;
}
QString itemsOnDay(int count)
{
    return count == 1 ? u"1 item"_s : QString::number(count) + u" items"_s;
}

// Counts from 0 for Monday to 6 for Sunday, whereas QDate::dayOfWeek() starts at 1, so its result
// needs one subtracted.
QString monthGridWeekday(int mondayBasedIndex)
{
    static constexpr const char16_t* heads[] = {u"Mon", u"Tue", u"Wed", u"Thu",
                                                u"Fri", u"Sat", u"Sun"};
    if (mondayBasedIndex < 0 || mondayBasedIndex > 6)
        return QString();
    return QString::fromUtf16(heads[mondayBasedIndex]);
}

namespace {

// Unicode's weekday letters are Qt's "ddd"/"dddd"; the other letters used here agree.
QString qtPattern(const QString& unicodePattern)
{
    QString pattern = unicodePattern;
    // The four-letter form goes first; otherwise the three-letter replacement would turn "EEEE"
    // into "dddE".
    pattern.replace(u"EEEE"_s, u"dddd"_s);
    pattern.replace(u"EEE"_s, u"ddd"_s);
    return pattern;
}

} // namespace

QString formatDate(Date date, const QString& unicodePattern, const QLocale& locale,
                   const QTimeZone& zone)
{
    const QDateTime moment = date.toDateTime();
    if (!moment.isValid())
        return QString();
    // Shifting to the zone before formatting matters because the same moment can fall on different
    // calendar days.
    return locale.toString(moment.toTimeZone(zone), qtPattern(unicodePattern));
}

// Takes no zone, since a QDate is a calendar day rather than a moment and must not shift.
QString formatDay(QDate day, const QString& unicodePattern, const QLocale& locale)
{
    return day.isValid() ? locale.toString(day, qtPattern(unicodePattern)) : QString();
}

} // namespace SectionsText
