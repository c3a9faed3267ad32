// The statement's dates: the patterns banks print, read into the start of the day.
#include "stores/StatementCSVParts.h"

#include <QDate>
#include <QDateTime>

namespace StatementCSV {

using namespace detail;

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Reads the text left to right; each step fails without moving when the text does not fit.
class Scanner
{
public:
    explicit Scanner(QStringView text)
        : m_text(text)
    {}

    bool atEnd() const { return m_pos == m_text.size(); }

    // Between min and max digits, as many as there are.
    bool number(int min, int max, int* out, int* count = nullptr)
    {
        int n = 0;
        int value = 0;
        while (n < max && m_pos + n < m_text.size() && isDigit(m_text[m_pos + n])) {
            value = value * 10 + (m_text[m_pos + n].unicode() - u'0');
            ++n;
        }
        if (n < min)
            return false;
        m_pos += n;
        *out = value;
        if (count)
            *count = n;
        return true;
    }

    bool literal(char16_t c)
    {
        if (m_pos < m_text.size() && m_text[m_pos].unicode() == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool spaces()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos].unicode() == u' ')
            ++m_pos;
        return m_pos > start;
    }

    QStringView letters()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos].isLetter())
            ++m_pos;
        return m_text.sliced(start, m_pos - start);
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// English month abbreviations, as en_GB statements print them; September also as "Sept".
int monthFromAbbreviation(QStringView word)
{
    static constexpr QStringView months[] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                             u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    if (word.compare(u"sept", Qt::CaseInsensitive) == 0)
        return 9;
    if (word.size() != 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        if (word.compare(months[i], Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

int fullYear(int twoDigits, const Context& context)
{
    const int start = context.twoDigitYearStart;
    const int startTwoDigits = ((start % 100) + 100) % 100;
    return start + ((twoDigits - startTwoDigits + 100) % 100);
}

std::optional<Date> dayStart(int year, int month, int day, const Context& context, DayCache* cache)
{
    // The fields as read, before any check: a day and a month have two digits at most, so an
    // impossible date (33/01, or month 25) never shares its key with a real one.
    const int key = (year * 100 + month) * 100 + day;
    if (cache) {
        if (const DayCache::Day* found = cache->find(key)) {
            cache->lastIso = found->start ? &found->iso : nullptr;
            return found->start;
        }
    }
    std::optional<Date> result;
    const QDate date(year, month, day);
    if (date.isValid() && date.year() == year && date.month() == month && date.day() == day) {
        const QDateTime start = date.startOfDay(context.zone);
        if (start.isValid())
            result = Date::fromDateTime(start);
    }
    if (cache) {
        const DayCache::Day& added =
            cache->add({key, result, result ? isoDay(*result, context.zone) : QString()});
        cache->lastIso = result ? &added.iso : nullptr;
    }
    return result;
}

// day sep month sep year: the patterns dd/MM/yyyy, d/M/yyyy and dd/MM/yy for '/', and
// dd-MM-yyyy and dd.MM.yyyy for the others.
std::optional<Date> dayMonthYear(QStringView text, char16_t separator, bool twoDigitYear,
                                 const Context& context, DayCache* cache)
{
    Scanner s(text);
    int day = 0, month = 0, year = 0, yearDigits = 0;
    if (!s.number(1, 2, &day) || !s.literal(separator) || !s.number(1, 2, &month)
        || !s.literal(separator) || !s.number(2, 4, &year, &yearDigits) || !s.atEnd())
        return std::nullopt;
    if (yearDigits == 2) {
        if (!twoDigitYear)
            return std::nullopt;
        year = fullYear(year, context);
    } else if (yearDigits != 4) {
        return std::nullopt;
    }
    return dayStart(year, month, day, context, cache);
}

std::optional<Date> yearMonthDay(QStringView text, const Context& context, DayCache* cache)
{
    Scanner s(text);
    int year = 0, month = 0, day = 0;
    if (!s.number(4, 4, &year) || !s.literal(u'-') || !s.number(1, 2, &month) || !s.literal(u'-')
        || !s.number(1, 2, &day) || !s.atEnd())
        return std::nullopt;
    return dayStart(year, month, day, context, cache);
}

// d MMM yyyy and dd MMM yyyy.
std::optional<Date> dayMonthNameYear(QStringView text, const Context& context, DayCache* cache)
{
    Scanner s(text);
    int day = 0, year = 0;
    if (!s.number(1, 2, &day) || !s.spaces())
        return std::nullopt;
    const int month = monthFromAbbreviation(s.letters());
    if (month == 0 || !s.spaces() || !s.number(4, 4, &year) || !s.atEnd())
        return std::nullopt;
    return dayStart(year, month, day, context, cache);
}

// An internet date-time to the second with Z or an offset; no fraction.
std::optional<Date> internetDateTime(QStringView text)
{
    Scanner s(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!s.number(4, 4, &year) || !s.literal(u'-') || !s.number(2, 2, &month) || !s.literal(u'-')
        || !s.number(2, 2, &day) || !(s.literal(u'T') || s.literal(u't')) || !s.number(2, 2, &hour)
        || !s.literal(u':') || !s.number(2, 2, &minute) || !s.literal(u':')
        || !s.number(2, 2, &second))
        return std::nullopt;
    int offsetSeconds = 0;
    if (!(s.literal(u'Z') || s.literal(u'z'))) {
        int sign = 0;
        if (s.literal(u'+'))
            sign = 1;
        else if (s.literal(u'-'))
            sign = -1;
        int oh = 0, om = 0;
        if (sign == 0 || !s.number(2, 2, &oh) || !s.literal(u':') || !s.number(2, 2, &om) || oh > 23
            || om > 59)
            return std::nullopt;
        offsetSeconds = sign * (oh * 3600 + om * 60);
    }
    if (!s.atEnd() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid() || date.month() != month || date.day() != day)
        return std::nullopt;
    const QDateTime moment(date, QTime(hour, minute, second), QTimeZone(offsetSeconds));
    if (!moment.isValid())
        return std::nullopt;
    return Date::fromDateTime(moment);
}

} // namespace

namespace detail {

std::optional<Date> readDate(QStringView cell, const Context& context, DayCache* cache)
{
    if (cache)
        cache->lastIso = nullptr;
    const QStringView text = cell.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The patterns in their order: dd/MM/yyyy, d/M/yyyy, dd/MM/yy, dd-MM-yyyy, yyyy-MM-dd,
    // dd.MM.yyyy, d MMM yyyy, dd MMM yyyy. Field widths are read loosely, so the first three
    // are one reading with a two- or four-digit year.
    if (auto d = dayMonthYear(text, u'/', true, context, cache))
        return d;
    if (auto d = dayMonthYear(text, u'-', false, context, cache))
        return d;
    if (auto d = yearMonthDay(text, context, cache))
        return d;
    if (auto d = dayMonthYear(text, u'.', false, context, cache))
        return d;
    if (auto d = dayMonthNameYear(text, context, cache))
        return d;
    return internetDateTime(text);
}

QString isoDay(Date date, const QTimeZone& zone)
{
    // The ISO day whatever the user's locale, so the same file always gives the same keys.
    const QDate day = date.toDateTime().toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

} // namespace detail

Context Context::forYear(int currentYear)
{
    Context context;
    context.twoDigitYearStart = currentYear - 80;
    return context;
}

Context Context::current()
{
    return forYear(QDate::currentDate().year());
}

std::optional<Date> parseDate(QStringView cell, const Context& context)
{
    return readDate(cell, context, nullptr);
}

} // namespace StatementCSV
