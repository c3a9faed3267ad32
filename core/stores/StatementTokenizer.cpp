// The statement's rows and cells: quotes, doubled quotes and line ends, read one row at a time.
#include "stores/StatementCSVParts.h"

#include <utility>

namespace StatementCSV {

namespace detail {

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

} // namespace detail

using namespace detail;

QList<QStringList> tokenize(QStringView text)
{
    QList<QStringList> rows;
    RowReader reader(text);
    Cells row;
    while (reader.next(row))
        rows.append(toStringList(row));
    return rows;
}

} // namespace StatementCSV
