#include "stores/StatementCSV.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// One row's cells: views into the text where a cell is one stretch of it, else into strings
// built for the row (doubled quotes, text around quotes, a stray carriage return).
struct Cells
{
    QVarLengthArray<QStringView, 16> cells;
    // Moving a QString keeps its characters where they are, so the views stay valid.
    std::vector<QString> built;

    qsizetype size() const { return cells.size(); }
    QStringView at(qsizetype i) const { return cells[i]; }
    void clear()
    {
        cells.clear();
        built.clear();
    }
};

// Empty cells read as null strings, as the cell-by-cell reader always gave them.
QString owned(QStringView cell)
{
    return cell.isEmpty() ? QString() : cell.toString();
}

// Splits the text into rows one at a time, with the rules tokenize() documents.
class RowReader
{
public:
    explicit RowReader(QStringView text)
        : m_text(text)
    {}

    // The next row, blank ones included; false after the last.
    bool next(Cells& row);

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

bool RowReader::next(Cells& row)
{
    row.clear();
    const char16_t* const data = m_text.utf16();
    const qsizetype n = m_text.size();
    // The cell being read: nothing yet, one stretch [start, end) of the text, or built.
    qsizetype start = -1;
    qsizetype end = -1;
    bool isBuilt = false;
    QString buffer;
    auto add = [&](qsizetype from, qsizetype to) {
        if (from == to)
            return;
        if (isBuilt) {
            buffer.append(QStringView(data + from, to - from));
        } else if (start < 0) {
            start = from;
            end = to;
        } else if (end == from) {
            end = to;
        } else {
            buffer.reserve(end - start + to - from);
            buffer.append(QStringView(data + start, end - start));
            buffer.append(QStringView(data + from, to - from));
            isBuilt = true;
        }
    };
    auto endCell = [&] {
        if (isBuilt) {
            row.built.push_back(std::move(buffer));
            row.cells.append(QStringView(row.built.back()));
            buffer = QString();
            isBuilt = false;
        } else {
            row.cells.append(start < 0 ? QStringView() : QStringView(data + start, end - start));
        }
        start = -1;
    };
    bool inQuotes = false;
    qsizetype i = m_pos;
    while (i < n) {
        if (inQuotes) {
            qsizetype quote = i;
            while (quote < n && data[quote] != u'"')
                ++quote;
            add(i, quote);
            if (quote + 1 < n && data[quote + 1] == u'"') {
                add(quote, quote + 1);
                i = quote + 2;
            } else {
                inQuotes = false;
                i = quote + 1;
            }
            continue;
        }
        switch (data[i]) {
        case u'"':
            inQuotes = true;
            ++i;
            break;
        case u',':
            endCell();
            ++i;
            break;
        case u'\n':
            endCell();
            m_pos = i + 1;
            return true;
        case u'\r':
            // Part of a CRLF line end, or a stray one: dropped either way.
            ++i;
            break;
        default: {
            // A run of plain characters goes in at once.
            qsizetype runEnd = i + 1;
            while (runEnd < n) {
                // Letters and digits lie above every character that ends a run.
                const char16_t u = data[runEnd];
                if (u <= u',' && (u == u'"' || u == u',' || u == u'\n' || u == u'\r'))
                    break;
                ++runEnd;
            }
            add(i, runEnd);
            i = runEnd;
        }
        }
    }
    m_pos = n;
    if (start < 0 && !isBuilt && row.cells.isEmpty())
        return false;
    endCell();
    return true;
}

qsizetype lineBreaks(QStringView text)
{
    qsizetype count = 0;
    for (const QChar c : text)
        count += c.unicode() == u'\n' ? 1 : 0;
    return count;
}

// A row stays when one cell holds more than white space; a line break inside a quoted cell
// counts as content.
bool isBlankRow(const Cells& row)
{
    for (QStringView cell : row.cells) {
        for (QChar c : cell) {
            if (!c.isSpace() || isLineBreak(c))
                return false;
        }
    }
    return true;
}

QStringList toStringList(const Cells& row)
{
    QStringList cells;
    cells.reserve(row.size());
    for (QStringView cell : row.cells)
        cells.append(owned(cell));
    return cells;
}

Cells viewsOf(const QStringList& row)
{
    Cells cells;
    for (const QString& cell : row)
        cells.cells.append(QStringView(cell));
    return cells;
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

QString isoDay(Date date, const QTimeZone& zone);

// Time-zone work is most of a line's cost, and a statement has few distinct days: one parse
// remembers each day's start with its ISO text, and the ISO text of other instants.
class DayCache
{
public:
    struct Day
    {
        int key = 0;
        std::optional<Date> start;
        QString iso;
    };

    // The day with that key, or null when it is not known yet.
    const Day* find(int key)
    {
        for (std::size_t at = slotOf(key);; at = (at + 1) & (m_slots.size() - 1)) {
            const qint32 day = m_slots[at];
            if (day < 0)
                return nullptr;
            if (m_days[std::size_t(day)].key == key)
                return &m_days[std::size_t(day)];
        }
    }

    const Day& add(Day day)
    {
        if ((m_days.size() + 1) * 2 > m_slots.size())
            grow();
        m_days.push_back(std::move(day));
        place(qint32(m_days.size() - 1));
        return m_days.back();
    }

    // The ISO day of the date read last, when it was a day's start; null otherwise.
    const QString* lastIso = nullptr;

    const QString& isoOf(Date date, const QTimeZone& zone)
    {
        auto day = m_isoDays.find(date.secondsSinceReference());
        if (day == m_isoDays.end())
            day = m_isoDays.insert(date.secondsSinceReference(), isoDay(date, zone));
        return *day;
    }

private:
    std::size_t slotOf(int key) const
    {
        return std::size_t((quint32(key) * 0x9E3779B9u) >> 8) & (m_slots.size() - 1);
    }
    void place(qint32 day)
    {
        std::size_t at = slotOf(m_days[std::size_t(day)].key);
        while (m_slots[at] >= 0)
            at = (at + 1) & (m_slots.size() - 1);
        m_slots[at] = day;
    }
    void grow()
    {
        m_slots.assign(m_slots.size() * 2, -1);
        for (qint32 day = 0; day < qint32(m_days.size()); ++day)
            place(day);
    }

    // Days in the order found; a deque keeps each where it is, so lastIso stays good.
    std::deque<Day> m_days;
    std::vector<qint32> m_slots = std::vector<qint32>(1024, -1);
    QHash<double, QString> m_isoDays;
};

std::optional<Date> dayStart(int year, int month, int day, const Context& context, DayCache* cache)
{
    const int key = (year * 16 + month) * 32 + day;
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

// The cell trimmed; empty where the row has no such cell.
QStringView trimmedCell(const Cells& row, qsizetype position)
{
    if (position < 0 || position >= row.size())
        return {};
    return row.at(position).trimmed();
}

std::optional<QString> ownedCell(const Cells& row, qsizetype position)
{
    const QStringView cell = trimmedCell(row, position);
    if (cell.isEmpty())
        return std::nullopt;
    return cell.toString();
}

// Counterparties repeat down a statement: each is made once and shared by its lines, while
// repeats come often enough to pay for looking.
class SharedTexts
{
public:
    QString get(QStringView text)
    {
        if (!m_sharing)
            return text.toString();
        const std::u16string_view key(text.utf16(), size_t(text.size()));
        if (const auto found = m_texts.find(key); found != m_texts.end()) {
            ++m_repeats;
            return found->second;
        }
        // Past a few hundred, texts that mostly come once are made as they come.
        if (m_texts.size() >= 256 && m_repeats < m_texts.size()) {
            m_sharing = false;
            m_texts.clear();
            return text.toString();
        }
        const QString made = text.toString();
        // The key looks into the stored copy's characters, which it shares with `made`.
        m_texts.emplace(std::u16string_view(reinterpret_cast<const char16_t*>(made.constData()),
                                            size_t(made.size())),
                        made);
        return made;
    }

private:
    std::unordered_map<std::u16string_view, QString> m_texts;
    size_t m_repeats = 0;
    bool m_sharing = true;
};

// A statement line before its key is made.
using Line = Row;

std::optional<Line> lineUnderHeader(const Cells& row, const Columns& columns,
                                    const Context& context, DayCache& cache, SharedTexts& merchants)
{
    const QStringView dateCell = trimmedCell(row, columns.date);
    if (dateCell.isEmpty())
        return std::nullopt;
    const std::optional<Date> date = readDate(dateCell, context, &cache);
    if (!date)
        return std::nullopt;
    auto amountAt = [&row](qsizetype position) -> std::optional<double> {
        const QStringView cell = trimmedCell(row, position);
        return cell.isEmpty() ? std::nullopt : parseAmount(cell);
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
    if (const QStringView merchant = trimmedCell(row, columns.merchant); !merchant.isEmpty())
        line.merchant = merchants.get(merchant);
    line.description =
        ownedCell(row, columns.description).value_or(line.merchant.value_or(u"Transaction"_s));
    return line;
}

std::optional<Line> lineByPosition(const Cells& row, const Context& context, DayCache& cache)
{
    if (row.size() < 3)
        return std::nullopt;
    const std::optional<Date> date = readDate(row.at(0), context, &cache);
    if (!date)
        return std::nullopt;
    const std::optional<double> amount = parseAmount(row.at(2));
    if (!amount || *amount == 0.0)
        return std::nullopt;
    return Line{{}, *date, owned(row.at(1)), std::nullopt, *amount};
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
    RowReader reader(text);
    Cells row;
    while (reader.next(row))
        rows.append(toStringList(row));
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

namespace {

QString isoDay(Date date, const QTimeZone& zone)
{
    // The ISO day whatever the user's locale, so the same file always gives the same keys.
    const QDate day = date.toDateTime().toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0x7f)
            return false;
    }
    return true;
}

// The amount as "%.2f" writes it. to_chars rounds the exact value too, but slowly; when the
// value is well clear of a half cent the nearest whole number of cents is that same rounding.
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

QString keyWithDay(const QString& day, QStringView description, double amount)
{
    char amountBuffer[64];
    const qsizetype amountLength = amountText(amount, amountBuffer);
    if (isAscii(description)) {
        // Most descriptions: the key written in one go, words joined by one space and lowered.
        QString key(4 + day.size() + 1 + description.size() + 1 + amountLength, Qt::Uninitialized);
        char16_t* const begin = reinterpret_cast<char16_t*>(key.data());
        char16_t* out = begin;
        for (const char c : {'c', 's', 'v', '|'})
            *out++ = char16_t(c);
        out = std::copy_n(day.utf16(), day.size(), out);
        *out++ = u'|';
        const char16_t* const wordsStart = out;
        bool space = false;
        for (const QChar c : description) {
            const char16_t u = c.unicode();
            if (u == u' ') {
                space = out != wordsStart;
                continue;
            }
            if (space) {
                *out++ = u' ';
                space = false;
            }
            *out++ = u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
        }
        *out++ = u'|';
        out = std::copy_n(amountBuffer, amountLength, out);
        key.truncate(out - begin);
        return key;
    }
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
    key += QLatin1StringView(amountBuffer, amountLength);
    return key;
}

// Counts the copies of each key so far. A flat table of small slots that keep half of each
// key's hash, so a probe compares strings only where that matches; the keys stay in the lines.
class KeyCounter
{
public:
    KeyCounter(const QList<Row>& lines)
        : m_lines(lines)
    {
        size_t size = 16;
        while (size < size_t(lines.size()) * 2)
            size *= 2;
        m_slots.resize(size);
        m_mask = size - 1;
    }

    // 1 for a key's first copy, 2 for its second, and so on. The first copy must stay unchanged
    // while counting goes on.
    int add(qsizetype line, size_t hash)
    {
        const auto high = quint32(quint64(hash) >> 32);
        const QString& key = m_lines.at(line).key;
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.line < 0) {
                slot = Slot{high, qint32(line), 1};
                return 1;
            }
            if (slot.hash == high && m_lines.at(slot.line).key == key)
                return ++slot.count;
        }
    }

    void prefetch([[maybe_unused]] size_t hash) const
    {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(&m_slots[hash & m_mask]);
#endif
    }

private:
    struct Slot
    {
        quint32 hash = 0;
        qint32 line = -1;
        qint32 count = 0;
    };
    const QList<Row>& m_lines;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

} // namespace

QString keyFor(Date date, QStringView description, double amount, const QTimeZone& zone)
{
    return keyWithDay(isoDay(date, zone), description, amount);
}

Result parse(QStringView text, const Context& context)
{
    if (text.startsWith(QChar(0xfeff)))
        text = text.sliced(1);
    // Rows are read one at a time; only the first few are kept whole, to look for the header.
    RowReader reader(text);
    Cells row;
    QList<QStringList> head;
    std::optional<Columns> columns;
    while (head.size() < 8 && reader.next(row)) {
        if (isBlankRow(row))
            continue;
        head.append(toStringList(row));
        columns = headerColumns(head.constLast());
        if (columns)
            break;
    }
    if (head.isEmpty())
        return Result{{}, emptyFileError.toString()};

    DayCache cache;
    SharedTexts merchants;
    QList<Line> lines;
    // One line per line break at most; the cap keeps a file of empty lines from reserving much.
    const qsizetype most = std::min(lineBreaks(text) + 1, text.size() / 24 + 1);
    lines.reserve(most);
    std::vector<size_t> hashes;
    hashes.reserve(size_t(most));
    // Each line's key is made as the line is read, from its day's ISO text.
    auto read = [&](const Cells& cells) {
        std::optional<Line> line = columns
                                       ? lineUnderHeader(cells, *columns, context, cache, merchants)
                                       : lineByPosition(cells, context, cache);
        if (!line)
            return;
        const QString& day = cache.lastIso ? *cache.lastIso : cache.isoOf(line->date, context.zone);
        line->key = keyWithDay(day, line->description, line->amount);
        hashes.push_back(qHash(line->key));
        lines.append(std::move(*line));
    };
    if (!columns) {
        for (const QStringList& kept : std::as_const(head))
            read(viewsOf(kept));
    }
    while (reader.next(row)) {
        if (!isBlankRow(row))
            read(row);
    }
    if (lines.isEmpty())
        return Result{{}, unreadableError.toString()};

    // The table is far larger than the caches: with every hash known, each slot is asked for a
    // few lines before it is needed.
    KeyCounter seen(lines);
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < hashes.size(); ++i) {
        if (i + ahead < hashes.size())
            seen.prefetch(hashes[i + ahead]);
        const int count = seen.add(qsizetype(i), hashes[i]);
        if (count > 1)
            lines[qsizetype(i)].key += u'#' + QString::number(count);
    }
    return Result{std::move(lines), std::nullopt};
}

} // namespace StatementCSV
