#include "stores/StatementCSV.h"

#include "stores/StatementCSVParts.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace StatementCSV {

using namespace detail;

namespace {

struct Columns
{
    qsizetype date = -1;
    qsizetype description = -1;
    qsizetype merchant = -1;
    // The cell a blank description falls back to: the first that names anyone, the account or a
    // category included, as it always was, so files read before give the same keys.
    qsizetype standIn = -1;
    qsizetype amount = -1;
    qsizetype moneyIn = -1;
    qsizetype moneyOut = -1;
    // NatWest's layout (a "Value" beside an "Account Number") marks its text cells with a
    // leading apostrophe, as spreadsheets do.
    bool apostropheMarksText = false;
};

std::optional<Columns> headerColumns(const QStringList& header)
{
    QStringList cells;
    cells.reserve(header.size());
    for (const QString& cell : header)
        cells << cell.trimmed().toLower();
    auto find = [&cells](std::initializer_list<QStringView> synonyms,
                         std::initializer_list<QStringView> skipped = {}) -> qsizetype {
        auto isSkipped = [skipped](const QString& cell) {
            return std::any_of(skipped.begin(), skipped.end(),
                               [&cell](QStringView word) { return cell.contains(word); });
        };
        for (QStringView synonym : synonyms) {
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (cells.at(i).contains(synonym) && !isSkipped(cells.at(i)))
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
    const std::initializer_list<QStringView> merchantWords = {u"merchant", u"counterparty",
                                                              u"counter party", u"name"};
    c.standIn = find(merchantWords);
    // "Account Name" holds the account holder and "Category name" the bank's category: neither
    // is the other side of the line.
    c.merchant = find(merchantWords, {u"account", u"category"});
    c.moneyOut = find({u"money out", u"paid out", u"debit amount", u"debit", u"withdrawal"});
    c.moneyIn = find({u"money in", u"paid in", u"credit amount", u"credit", u"deposit"});
    c.apostropheMarksText = cells.contains(u"value"_s) && cells.contains(u"account number"_s);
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
    if (c.description < 0 && c.standIn < 0)
        return std::nullopt;
    if (c.description < 0) {
        // The naming cell is the description; it is the merchant too unless it names the
        // account or a category.
        c.description = c.standIn;
    } else {
        if (c.description == c.standIn)
            c.standIn = -1;
        if (c.description == c.merchant)
            c.merchant = -1;
    }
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

// A text cell's apostrophe mark dropped, for the line's texts only: the key is made from the
// cell as the bank wrote it, so lines read before keep theirs.
void dropTextMark(QString& text)
{
    if (text.startsWith(u'\'') && text.size() > 1)
        text = text.sliced(1).trimmed();
}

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
    std::optional<QString> description = ownedCell(row, columns.description);
    if (!description)
        description =
            columns.standIn == columns.merchant ? line.merchant : ownedCell(row, columns.standIn);
    line.description = std::move(description).value_or(u"Transaction"_s);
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

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0x7f)
            return false;
    }
    return true;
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
        if (columns && columns->apostropheMarksText) {
            dropTextMark(line->description);
            if (line->merchant)
                dropTextMark(*line->merchant);
        }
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
