/*
 * Converts Date to and from QDateTime and the wire's UTC text. fromWireText() reads the text
 * strictly from left to right with Scanner, checks the calendar, and reckons the day number itself
 * instead of going through QDateTime. Reading and writing test the same range through
 * inWireRange(), so a moment that was read can be written again, though without its fraction of a
 * second.
 */
#include "models/Date.h"

#include <QDate>
#include <QTimeZone>

#include <cmath>

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), after H. Hinnant.
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    // Rounds down for negative years too: -1 gives era -1, where plain division would give 0 and
    // leave yoe negative.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468
    // gives 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

bool isLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    // The month must be 1 to 12, since it indexes the table unchecked.
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// The wire form's range, written and read alike: 0001-01-01T00:00:00Z up to the end of 9999,
// the four-digit years of the Gregorian calendar (which has no year 0).
constexpr double earliestWireSecond = -62135596800.0;
constexpr double endOfWireRange = 253402300800.0;

bool inWireRange(double unixSeconds)
{
    // Rounding down first keeps the last second whole: 253402300799.9 is still in range.
    const double whole = std::floor(unixSeconds);
    return std::isfinite(whole) && whole >= earliestWireSecond && whole < endOfWireRange;
}

class Scanner
{
public:
    explicit Scanner(QStringView text)
        : m_text(text)
    {}

    // Takes exactly `count` ASCII digits. On failure neither the position nor `out` changes.
    bool digits(int count, int* out)
    {
        if (m_pos + count > m_text.size())
            return false;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[m_pos + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c - u'0');
        }
        m_pos += count;
        *out = value;
        return true;
    }

    // Moves on only at a match, so a caller can try one character after another, as the offset's
    // sign does.
    bool literal(char16_t c)
    {
        if (m_pos < m_text.size() && m_text[m_pos].unicode() == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool peekDigit() const
    {
        return m_pos < m_text.size() && m_text[m_pos].unicode() >= u'0'
               && m_text[m_pos].unicode() <= u'9';
    }

    bool atEnd() const { return m_pos == m_text.size(); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

Date Date::fromDateTime(const QDateTime& dateTime)
{
    return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

bool Date::isFinite() const
{
    return std::isfinite(m_seconds);
}

QDateTime Date::toDateTime() const
{
    const double ms = std::round(unixSeconds() * 1000.0);
    // QDateTime spans roughly ±292 million years; refuse anything a cast could not hold.
    if (!std::isfinite(ms) || std::fabs(ms) > 8.0e15)
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), QTimeZone::utc());
}

Date Date::wholeSecond() const
{
    // Rounds towards the past, also before 1970: -0.5 becomes -1.
    return fromUnixSeconds(std::floor(unixSeconds()));
}

QString Date::toWireText() const
{
    // Outside the range the text is empty, so a caller has to check for that.
    if (!inWireRange(unixSeconds()))
        return {};
    const double whole = std::floor(unixSeconds());
    const QDateTime dt =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(whole), QTimeZone::utc());
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

std::optional<Date> Date::fromWireText(QStringView text)
{
    Scanner s(text);
    int year = 0, month = 0, day = 0;
    if (!s.digits(4, &year) || !s.literal(u'-') || !s.digits(2, &month) || !s.literal(u'-')
        || !s.digits(2, &day))
        return std::nullopt;
    // The month is tested before daysInMonth() uses it. 2024-02-29 passes and 2023-02-29 does not.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    const double dayStart = static_cast<double>(daysFromCivil(year, month, day)) * 86400.0;
    // A date alone means midnight UTC.
    if (s.atEnd())
        return inWireRange(dayStart) ? std::optional(fromUnixSeconds(dayStart)) : std::nullopt;

    int hour = 0, minute = 0, second = 0;
    if (!s.literal(u'T') || !s.digits(2, &hour) || !s.literal(u':') || !s.digits(2, &minute)
        || !s.literal(u':') || !s.digits(2, &second))
        return std::nullopt;
    // A leap second written as 23:59:60 is refused.
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    double fraction = 0.0;
    if (s.literal(u'.')) {
        if (!s.peekDigit())
            return std::nullopt;
        double scale = 0.1;
        int digit = 0;
        // Takes any number of digits, each worth a tenth of the one before: ".25" adds 0.2 and
        // 0.05.
        while (s.peekDigit()) {
            s.digits(1, &digit);
            fraction += digit * scale;
            scale /= 10.0;
        }
    }

    int offsetSeconds = 0;
    if (!s.literal(u'Z')) {
        int sign = 0;
        if (s.literal(u'+'))
            sign = 1;
        else if (s.literal(u'-'))
            sign = -1;
        else
            return std::nullopt;
        int oh = 0, om = 0;
        if (!s.digits(2, &oh) || !s.literal(u':') || !s.digits(2, &om) || oh > 23 || om > 59)
            return std::nullopt;
        // The sign covers hours and minutes alike: -05:30 gives -19800.
        offsetSeconds = sign * (oh * 3600 + om * 60);
    }
    if (!s.atEnd())
        return std::nullopt;

    // The offset is how far local time runs ahead of UTC, so it is taken away: 12:00:00+02:00 is
    // 10:00:00Z.
    const double seconds = dayStart + hour * 3600.0 + minute * 60.0 + second - offsetSeconds;
    // Only what can be written back: year 0, or an offset that carries the moment past either
    // end, could not be.
    if (!inWireRange(seconds + fraction))
        return std::nullopt;
    return fromUnixSeconds(seconds + fraction);
}
