#include "stores/StatementCSV.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace StatementCSV {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// A row stays when one cell holds more than white space; a line break inside a quoted cell
// counts as content.
bool isBlankRow(const QStringList& row)
{
    for (const QString& cell : row) {
        for (QChar c : cell) {
            if (!c.isSpace() || isLineBreak(c))
                return false;
        }
    }
    return true;
}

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

// Time-zone work is most of a line's cost, and a statement has few distinct days: one parse
// remembers each day's start and each start's ISO text.
struct DayCache
{
    QHash<int, std::optional<Date>> starts;
    QHash<double, QString> isoDays;
};

std::optional<Date> dayStart(int year, int month, int day, const Context& context, DayCache* cache)
{
    const int key = (year * 16 + month) * 32 + day;
    if (cache) {
        const auto found = cache->starts.constFind(key);
        if (found != cache->starts.constEnd())
            return *found;
    }
    std::optional<Date> result;
    const QDate date(year, month, day);
    if (date.isValid() && date.year() == year && date.month() == month && date.day() == day) {
        const QDateTime start = date.startOfDay(context.zone);
        if (start.isValid())
            result = Date::fromDateTime(start);
    }
    if (cache)
        cache->starts.insert(key, result);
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

std::optional<Date> readDate(QStringView cell, const Context& context, DayCache* cache)
{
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

struct Columns
{
    qsizetype date = -1;
    qsizetype description = -1;
    qsizetype merchant = -1;
    qsizetype amount = -1;
    qsizetype moneyIn = -1;
    qsizetype moneyOut = -1;
};

std::optional<Columns> headerColumns(const QStringList& header)
{
    QStringList cells;
    cells.reserve(header.size());
    for (const QString& cell : header)
        cells << cell.trimmed().toLower();
    auto find = [&cells](std::initializer_list<QStringView> synonyms) -> qsizetype {
        for (QStringView synonym : synonyms) {
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (cells.at(i).contains(synonym))
                    return i;
            }
        }
        return -1;
    };
    Columns c;
    c.date = find({u"transaction date", u"date"});
    if (c.date < 0)
        return std::nullopt;
    c.description = find({u"description", u"narrative", u"reference", u"details", u"memo"});
    c.merchant = find({u"merchant", u"counterparty", u"counter party", u"name"});
    c.moneyOut = find({u"money out", u"paid out", u"debit amount", u"debit", u"withdrawal"});
    c.moneyIn = find({u"money in", u"paid in", u"credit amount", u"credit", u"deposit"});
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString& cell = cells.at(i);
        if (cell.contains(u"balance") || cell.contains(u"local"))
            continue;
        if (cell == u"amount" || cell == u"value" || cell.startsWith(u"amount")) {
            c.amount = i;
            break;
        }
    }
    if (c.amount < 0 && (c.moneyIn < 0 || c.moneyOut < 0))
        return std::nullopt;
    if (c.description < 0 && c.merchant < 0)
        return std::nullopt;
    if (c.description < 0)
        c.description = c.merchant;
    else if (c.description == c.merchant)
        c.merchant = -1;
    return c;
}

std::optional<QString> trimmedCell(const QStringList& row, qsizetype position)
{
    if (position < 0 || position >= row.size())
        return std::nullopt;
    QString cell = row.at(position).trimmed();
    if (cell.isEmpty())
        return std::nullopt;
    return cell;
}

struct Line
{
    Date date;
    QString description;
    std::optional<QString> merchant;
    double amount = 0.0;
};

std::optional<Line> lineUnderHeader(const QStringList& row, const Columns& columns,
                                    const Context& context, DayCache& cache)
{
    const std::optional<QString> dateCell = trimmedCell(row, columns.date);
    if (!dateCell)
        return std::nullopt;
    const std::optional<Date> date = readDate(*dateCell, context, &cache);
    if (!date)
        return std::nullopt;
    auto amountAt = [&row](qsizetype position) -> std::optional<double> {
        const std::optional<QString> cell = trimmedCell(row, position);
        return cell ? parseAmount(*cell) : std::nullopt;
    };
    double amount = 0.0;
    if (const std::optional<double> single = amountAt(columns.amount)) {
        amount = *single;
    } else {
        const std::optional<double> in = amountAt(columns.moneyIn);
        const std::optional<double> out = amountAt(columns.moneyOut);
        if (!in && !out)
            return std::nullopt;
        // A money-out cell is money out whether or not the bank prints a minus sign.
        amount = in.value_or(0.0) - std::fabs(out.value_or(0.0));
    }
    if (amount == 0.0 || !std::isfinite(amount) || std::fabs(amount) > largestAmount)
        return std::nullopt;
    Line line;
    line.date = *date;
    line.amount = amount;
    line.merchant = trimmedCell(row, columns.merchant);
    line.description =
        trimmedCell(row, columns.description).value_or(line.merchant.value_or(u"Transaction"_s));
    return line;
}

std::optional<Line> lineByPosition(const QStringList& row, const Context& context, DayCache& cache)
{
    if (row.size() < 3)
        return std::nullopt;
    const std::optional<Date> date = readDate(row.at(0), context, &cache);
    if (!date)
        return std::nullopt;
    const std::optional<double> amount = parseAmount(row.at(2));
    if (!amount || *amount == 0.0)
        return std::nullopt;
    return Line{*date, row.at(1), std::nullopt, *amount};
}

} // namespace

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

QList<QStringList> tokenize(QStringView text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool inQuotes = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!inQuotes && c != u'"' && c != u',' && c != u'\n' && c != u'\r') {
            // A run of plain characters goes in at once.
            qsizetype end = i + 1;
            while (end < n) {
                const char16_t u = text[end].unicode();
                if (u == u'"' || u == u',' || u == u'\n' || u == u'\r')
                    break;
                ++end;
            }
            field.append(text.sliced(i, end - i));
            i = end - 1;
            continue;
        }
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        switch (c.unicode()) {
        case u'"':
            inQuotes = true;
            break;
        case u',':
            row.append(field);
            field.clear();
            break;
        case u'\n':
            row.append(field);
            field.clear();
            rows.append(row);
            row.clear();
            break;
        case u'\r':
            // Part of a CRLF line end, or a stray one: dropped either way.
            break;
        default:
            field.append(c);
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

std::optional<Date> parseDate(QStringView cell, const Context& context)
{
    return readDate(cell, context, nullptr);
}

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
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'£' || u == u',' || u == u' ')
            continue;
        if (u > 0x7f)
            return std::nullopt;
        ascii.push_back(char(u));
    }
    if (!isDecimalNumber(ascii))
        return std::nullopt;
    const char* first = ascii.data();
    if (*first == '+')
        ++first; // from_chars takes no plus sign
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value)
        || std::fabs(value) > largestAmount)
        return std::nullopt;
    return negate ? -value : value;
}

namespace {

QString isoDay(Date date, const QTimeZone& zone)
{
    // The ISO day whatever the user's locale, so the same file always gives the same keys.
    const QDate day = date.toDateTime().toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString keyWithDay(const QString& day, QStringView description, double amount)
{
    QString key;
    key.reserve(16 + description.size() + 16);
    key += u"csv|"_s;
    key += day;
    key += u'|';
    QString words;
    words.reserve(description.size());
    for (QStringView word : description.split(u' ', Qt::SkipEmptyParts)) {
        if (!words.isEmpty())
            words += u' ';
        words += word;
    }
    key += std::move(words).toLower();
    key += u'|';
    // As "%.2f" writes it, without printf's cost: to_chars rounds the same exact value.
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed, 2);
    key += QLatin1StringView(buffer, written.ec == std::errc() ? written.ptr - buffer : 0);
    return key;
}

} // namespace

QString keyFor(Date date, QStringView description, double amount, const QTimeZone& zone)
{
    return keyWithDay(isoDay(date, zone), description, amount);
}

Result parse(QStringView text, const Context& context)
{
    if (text.startsWith(QChar(0xfeff)))
        text = text.sliced(1);
    QList<QStringList> rows = tokenize(text);
    rows.removeIf(isBlankRow);
    if (rows.isEmpty())
        return Result{{}, emptyFileError.toString()};

    std::optional<Columns> columns;
    qsizetype headerAt = -1;
    for (qsizetype i = 0; i < std::min<qsizetype>(8, rows.size()); ++i) {
        columns = headerColumns(rows.at(i));
        if (columns) {
            headerAt = i;
            break;
        }
    }
    DayCache cache;
    QList<Line> lines;
    lines.reserve(rows.size());
    for (qsizetype i = headerAt + 1; i < rows.size(); ++i) {
        std::optional<Line> line = columns ? lineUnderHeader(rows.at(i), *columns, context, cache)
                                           : lineByPosition(rows.at(i), context, cache);
        if (line)
            lines.append(std::move(*line));
    }
    if (lines.isEmpty())
        return Result{{}, unreadableError.toString()};

    Result result;
    result.rows.reserve(lines.size());
    QHash<QString, int> seen;
    seen.reserve(lines.size());
    for (Line& line : lines) {
        auto day = cache.isoDays.find(line.date.secondsSinceReference());
        if (day == cache.isoDays.end())
            day = cache.isoDays.insert(line.date.secondsSinceReference(),
                                       isoDay(line.date, context.zone));
        QString key = keyWithDay(*day, line.description, line.amount);
        const int count = ++seen[key];
        if (count > 1)
            key += u'#' + QString::number(count);
        result.rows.append(Row{std::move(key), line.date, std::move(line.description),
                               std::move(line.merchant), line.amount});
    }
    return result;
}

} // namespace StatementCSV
