#include "assistant/WrenPhrases.h"

#include "assistant/TextFolding.h"
#include "assistant/WrenCalendar.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace WrenService {

namespace {

// Lower-case English weekday names with the calendar's numbers (Sunday 1).
constexpr std::array<std::pair<QStringView, int>, 7> weekdays{{
    {u"sunday", 1},
    {u"monday", 2},
    {u"tuesday", 3},
    {u"wednesday", 4},
    {u"thursday", 5},
    {u"friday", 6},
    {u"saturday", 7},
}};

// ICU's \d and \s are Unicode-aware and our patterns must read the same.
constexpr auto patternOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// A whole number of ASCII digits, as the groups of the time patterns must be.
std::optional<int> wholeNumber(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The next occurrence of a month and day from today: this year, else the first later year in
// which the day exists (29 February waits for a leap year).
std::optional<Date> nextOccurrence(int month, int day, const WrenCalendar& calendar)
{
    const QDate today = calendar.today();
    for (int year = today.year(); year <= today.year() + 8; ++year) {
        const QDate candidate(year, month, day);
        if (candidate.isValid() && candidate >= today)
            return calendar.startOfDay(candidate);
    }
    return std::nullopt;
}

// The English month words the backend's offline reader writes as the user did ("5 sept",
// "March 3rd"), whatever the user's locale: both must read the same words.
std::optional<std::pair<int, int>> readEnglishDayAndMonth(const QString& text)
{
    static const QString months =
        u"(jan|january|feb|february|mar|march|apr|april|may|jun|june|jul|july|aug|august|sep|"
        u"sept|september|oct|october|nov|november|dec|december)"_s;
    static const QRegularExpression dayFirst(
        u"\\A([0-9]{1,2})(?:st|nd|rd|th)? "_s + months + u"\\z"_s, patternOptions);
    static const QRegularExpression monthFirst(
        u"\\A"_s + months + u" ([0-9]{1,2})(?:st|nd|rd|th)?\\z"_s, patternOptions);
    int dayGroup = 1;
    int monthGroup = 2;
    QRegularExpressionMatch m = dayFirst.match(text);
    if (!m.hasMatch()) {
        m = monthFirst.match(text);
        std::swap(dayGroup, monthGroup);
    }
    if (!m.hasMatch())
        return std::nullopt;
    const QString month = m.captured(monthGroup).left(3).toLower();
    static constexpr std::array<QStringView, 12> prefixes{u"jan", u"feb", u"mar", u"apr",
                                                          u"may", u"jun", u"jul", u"aug",
                                                          u"sep", u"oct", u"nov", u"dec"};
    const auto found = std::find(prefixes.begin(), prefixes.end(), month);
    if (found == prefixes.end())
        return std::nullopt;
    return std::pair{static_cast<int>(found - prefixes.begin()) + 1,
                     m.capturedView(dayGroup).toInt()};
}

// A day and month in the user's locale, else in the offline reader's English words. Qt fills a
// missing year with 1900, which has no 29 February, so a leap year is supplied and then ignored.
std::optional<std::pair<int, int>> readDayAndMonth(const QString& text, const QLocale& locale)
{
    static constexpr std::array<QStringView, 6> formats{u"d MMMM", u"d MMM", u"MMMM d",
                                                        u"MMM d",  u"d/M",   u"M/d"};
    for (const QStringView format : formats) {
        const QDate read = locale.toDate(text + u" 2000", format + u" yyyy");
        if (read.isValid())
            return std::pair{read.month(), read.day()};
    }
    return readEnglishDayAndMonth(text);
}

// A term of a number of days, in every wording the offline reader passes on ("net 7", "net14",
// "20 days", "due in 1 day", "within 45 days") and a bare count: absent for any other text.
// Counts run to four digits.
std::optional<int> dayTermCount(const QString& normalised)
{
    static const std::array<QRegularExpression, 3> wordings{
        QRegularExpression(u"\\A([0-9]{1,4})(?: days?)?\\z"_s),
        QRegularExpression(u"\\A(?:due in|due|in|within) ([0-9]{1,4}) days?\\z"_s),
        QRegularExpression(u"\\Anet ?([0-9]{1,4})\\z"_s),
    };
    for (const QRegularExpression& wording : wordings) {
        const QRegularExpressionMatch m = wording.match(normalised);
        if (m.hasMatch())
            return m.capturedView(1).toInt();
    }
    return std::nullopt;
}

// An internet date-time: full date, "T", full time with seconds, "Z" or an offset, no
// fraction of a second.
std::optional<Date> readInternetDateTime(const QString& text)
{
    static const QRegularExpression shape(
        u"\\A[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(?:Z|[+-][0-9]{2}:[0-9]{2})\\z"_s);
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    return Date::fromWireText(text);
}

// A year written with two digits, in the hundred years that begin 80 years before today.
int expandTwoDigitYear(int twoDigits, const QDate& today)
{
    const int startYear = today.year() - 80;
    int year = (startYear / 100) * 100 + twoDigits;
    if (year < startYear)
        year += 100;
    return year;
}

// The specific-date formats, tried in order, in the fixed English (POSIX) reading.
std::optional<QDate> readSpecificDate(const QString& text, const QDate& today)
{
    struct Numeric
    {
        QRegularExpression pattern;
        int year, month, day;
        bool twoDigitYear;
    };
    static const std::array<Numeric, 4> numeric{{
        {QRegularExpression(u"\\A([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})\\z"_s), 1, 2, 3, false},
        {QRegularExpression(u"\\A([0-9]{4})/([0-9]{1,2})/([0-9]{1,2})\\z"_s), 1, 2, 3, false},
        {QRegularExpression(u"\\A([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})\\z"_s), 3, 2, 1, false},
        {QRegularExpression(u"\\A([0-9]{1,2})/([0-9]{1,2})/([0-9]{2})\\z"_s), 3, 2, 1, true},
    }};
    for (const Numeric& format : numeric) {
        const QRegularExpressionMatch m = format.pattern.match(text);
        if (!m.hasMatch())
            continue;
        int year = m.capturedView(format.year).toInt();
        if (format.twoDigitYear)
            year = expandTwoDigitYear(year, today);
        const QDate date(year, m.capturedView(format.month).toInt(),
                         m.capturedView(format.day).toInt());
        if (date.isValid())
            return date;
    }

    static constexpr std::array<QStringView, 6> named{u"d MMM yyyy",  u"d MMMM yyyy",
                                                      u"MMM d yyyy",  u"MMMM d yyyy",
                                                      u"MMM d, yyyy", u"MMMM d, yyyy"};
    for (const QStringView format : named) {
        const QDate date = QLocale::c().toDate(text, format.toString());
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

} // namespace

std::optional<Date> parseDate(const std::optional<QString>& text, const WrenCalendar& calendar)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QString lower = text->toLower();
    const QDate today = calendar.today();

    if (lower == u"today")
        return calendar.startOfDay(today);
    if (lower == u"tomorrow")
        return calendar.startOfDay(today.addDays(1));
    if (lower.contains(u"next week"))
        return calendar.startOfDay(today.addDays(7));
    for (const auto& [name, target] : weekdays) {
        if (!lower.contains(name))
            continue;
        const int difference = target - WrenCalendar::weekdayNumber(today);
        return calendar.startOfDay(today.addDays(difference > 0 ? difference : difference + 7));
    }
    if (const auto dayAndMonth = readDayAndMonth(*text, calendar.locale()))
        return nextOccurrence(dayAndMonth->first, dayAndMonth->second, calendar);
    return std::nullopt;
}

std::optional<Date> parseTime(const std::optional<QString>& text, const WrenCalendar& calendar)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QString trimmed = TextFolding::trimSpacesAndTabs(text->toLower());

    static const std::array<QRegularExpression, 3> patterns{
        QRegularExpression(u"(\\d{1,2}):(\\d{2})\\s*(am|pm)"_s, patternOptions),
        QRegularExpression(u"(\\d{1,2})\\s*(am|pm)"_s, patternOptions),
        QRegularExpression(u"(\\d{1,2}):(\\d{2})"_s, patternOptions),
    };
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const QRegularExpressionMatch m = patterns[i].match(trimmed);
        if (!m.hasMatch())
            continue;
        const std::optional<int> readHour = wholeNumber(m.capturedView(1));
        if (!readHour)
            continue;
        int hour = *readHour;
        const int minute = i == 1 ? 0 : wholeNumber(m.capturedView(2)).value_or(0);
        if (i < 2) {
            // The whole text decides between morning and afternoon.
            if (trimmed.contains(u"pm")) {
                if (hour < 12)
                    hour += 12;
            } else if (hour == 12) {
                hour = 0;
            }
        }
        return calendar.dateAt(calendar.today(), hour, minute);
    }
    return std::nullopt;
}

std::optional<InvoiceDueInstruction> parseInvoiceDueInstruction(const std::optional<QString>& text,
                                                                const WrenCalendar& calendar)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = TextFolding::trimWhitespaceAndNewlines(*text);
    if (trimmed.isEmpty())
        return std::nullopt;

    const QString normalised =
        TextFolding::collapseWhitespace(trimmed.toLower().replace(u'-', u' '));
    static constexpr std::array<QStringView, 7> onReceiptPhrases{
        u"on receipt", u"due on receipt", u"upon receipt",   u"due upon receipt",
        u"receipt",    u"immediately",    u"due immediately"};
    if (std::find(onReceiptPhrases.begin(), onReceiptPhrases.end(), normalised)
        != onReceiptPhrases.end())
        return InvoiceDueInstruction::onReceipt();
    if (const std::optional<int> days = dayTermCount(normalised)) {
        if (*days == 15)
            return InvoiceDueInstruction::days15();
        if (*days == 30)
            return InvoiceDueInstruction::days30();
        if (*days == 60)
            return InvoiceDueInstruction::days60();
        // Any other count is due that many days from now, as custom terms.
        if (const std::optional<Date> due = calendar.addingDays(calendar.now(), *days))
            return InvoiceDueInstruction::specificDate(*due);
        return std::nullopt;
    }

    if (const std::optional<Date> day = parseDueDate(trimmed, calendar))
        return InvoiceDueInstruction::specificDate(*day);
    return std::nullopt;
}

std::optional<Date> parseDueDate(const std::optional<QString>& text, const WrenCalendar& calendar)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = TextFolding::trimWhitespaceAndNewlines(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString lower = trimmed.toLower();
    QString candidate = trimmed;
    for (const QStringView prefix : {u"due date ", u"due ", u"by ", u"on "}) {
        if (lower.startsWith(prefix)) {
            candidate =
                TextFolding::trimWhitespaceAndNewlines(QStringView(trimmed).mid(prefix.size()));
            break;
        }
    }

    if (candidate.contains(u'T')) {
        if (const auto instant = readInternetDateTime(candidate))
            return *instant;
    }
    if (const auto day = readSpecificDate(candidate, calendar.today()))
        return calendar.startOfDay(*day);
    return parseDate(candidate, calendar);
}

} // namespace WrenService
