#pragma once

// The statement reader's own pieces that its files share: the row reader, the day cache and the
// per-cell helpers the parse calls for every line. Only the reader's sources include this.

#include "stores/StatementCSV.h"

#include <QHash>
#include <QStringList>
#include <QVarLengthArray>

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace StatementCSV::detail {

inline bool isLineBreak(QChar c)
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
inline QString owned(QStringView cell)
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

// A row stays when one cell holds more than white space; a line break inside a quoted cell
// counts as content.
inline bool isBlankRow(const Cells& row)
{
    for (QStringView cell : row.cells) {
        for (QChar c : cell) {
            if (!c.isSpace() || isLineBreak(c))
                return false;
        }
    }
    return true;
}

QStringList toStringList(const Cells& row);
Cells viewsOf(const QStringList& row);
qsizetype lineBreaks(QStringView text);

// The ISO day of the instant in the zone, as line keys write it.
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

// The cell read as a date, or nothing; with a cache, the cache's lastIso names the day's ISO text.
std::optional<Date> readDate(QStringView cell, const Context& context, DayCache* cache);

// The amount as "%.2f" writes it. to_chars rounds the exact value too, but slowly; when the
// value is well clear of a half cent the nearest whole number of cents is that same rounding.
qsizetype amountText(double amount, char (&buffer)[64]);

} // namespace StatementCSV::detail
