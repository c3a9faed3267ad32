/*
 * Turns the ledger into CSV text and saves bytes to disk, and keeps an in-memory source of bank
 * statement lines with their ties to invoices. For the transactions CSV, earliestFirst() gives the
 * row order, and each row is then written into a CsvText buffer that copies plain fields and
 * common amounts directly and falls back to escaped() and amountText() for the rest. The quarter
 * summary adds up the same entries per tax quarter with amountText() alone. Both fast paths must
 * give the same characters as their fallbacks, or the format would change from row to row.
 */
#include "money/LedgerExport.h"

#include "money/MacMoneyRange.h"
#include "stores/UKTax.h"

#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

MoneyStatementSource::~MoneyStatementSource() = default;

// A linear scan; the first line with the id wins and the caller gets a copy.
std::optional<MoneyStatementLine> MoneyStatementSource::statementLine(const QUuid& id) const
{
    for (const MoneyStatementLine& line : statementLines()) {
        if (line.id == id)
            return line;
    }
    return std::nullopt;
}
FixedStatementSource::~FixedStatementSource() = default;

int FixedStatementSource::pendingCount() const
{
    // Counted afresh on each call, so the methods that change a line's status have no running
    // total to keep in step.
    int count = 0;
    for (const MoneyStatementLine& line : m_lines)
        count += line.status == MoneyStatementLine::Status::pending ? 1 : 0;
    return count;
}

void FixedStatementSource::setLines(const QList<MoneyStatementLine>& lines)
{
    m_lines = lines;
    // A line that pays no invoice any more is tied to none.
    for (const MoneyStatementLine& line : m_lines) {
        if (!line.paysInvoice)
            m_ties.remove(line.id);
    }
    // Sent once the ties are pruned, so a listener that calls paymentOf() finds lines and ties
    // that agree.
    Q_EMIT linesChanged();
}

std::optional<MoneyStatementLine> FixedStatementSource::paymentOf(const QUuid& invoiceId) const
{
    // The ties are keyed by line, so the invoice is found by walking the lines; a tie whose line
    // is not in m_lines is never reached.
    for (const MoneyStatementLine& line : m_lines) {
        if (m_ties.value(line.id) == invoiceId)
            return line;
    }
    return std::nullopt;
}

// The tie and the line's own fields change together, because setLines() drops the tie of a line
// whose paysInvoice is false. An unknown lineId changes nothing, though the signal is still sent.
void FixedStatementSource::tie(const QUuid& lineId, const QUuid& invoiceId)
{
    for (MoneyStatementLine& line : m_lines) {
        if (line.id != lineId)
            continue;
        m_ties.insert(lineId, invoiceId);
        line.paysInvoice = true;
        line.status = MoneyStatementLine::Status::reconciled;
        line.incomeKind = u"turnover"_s;
    }
    Q_EMIT linesChanged();
}

// The id is taken by value, so the coroutine's frame holds its own copy. An unknown id gives false
// and no signal.
QCoro::Task<bool> FixedStatementSource::keepAsOtherIncome(QUuid lineId)
{
    for (MoneyStatementLine& line : m_lines) {
        if (line.id != lineId)
            continue;
        line.paysInvoice = false;
        m_ties.remove(lineId);
        line.status = MoneyStatementLine::Status::reconciled;
        // ledgerCSV() compares with this exact string to label the row; a line of another kind is
        // written as Turnover.
        line.incomeKind = u"other_business_income"_s;
        // The line is not touched after the signal, so a listener may replace the list through
        // setLines() without leaving a stale reference in use here.
        Q_EMIT linesChanged();
        co_return true;
    }
    co_return false;
}

void FixedStatementSource::setLoaded(bool loaded)
{
    m_loaded = loaded;
    // Shares the lines' signal, so listeners need no second connection; it is sent even when the
    // value stays the same.
    Q_EMIT linesChanged();
}

namespace {

// The C library's "%.2f": it keeps the sign of a negative zero, as an expense of 0 is written.
QString amountText(double value)
{
    // The largest double has 309 digits before the point; with a sign, the point and two decimals
    // that is 313 characters, so a number is not cut short.
    char buffer[400];
    const int n = std::snprintf(buffer, sizeof buffer, "%.2f", value);
    // A negative result from snprintf, its sign of failure, becomes an empty text instead of a
    // negative length.
    return QString::fromLatin1(buffer, std::clamp(n, 0, int(sizeof buffer) - 1));
}

// The CSV's characters written straight into one string, which grows as it fills.
class CsvText
{
public:
    // The buffer starts uninitialised: only the part from m_begin to m_at holds text, and take()
    // cuts off the rest. The floor of 256 gives room() a size to double even when nothing is
    // expected.
    explicit CsvText(qsizetype expected)
        : m_text(std::max<qsizetype>(expected, 256), Qt::Uninitialized)
        , m_begin(reinterpret_cast<char16_t*>(m_text.data()))
        , m_end(m_begin + m_text.size())
        , m_at(m_begin)
    {}

    void append(QStringView text)
    {
        // The text must not be a view of this buffer, since room() may move the buffer before the
        // copy.
        char16_t* const out = room(text.size());
        std::copy_n(text.utf16(), text.size(), out);
        m_at = out + text.size();
    }

    // A text field as escaped() writes it; most need nothing done and are checked as they
    // are copied.
    void appendField(QStringView field)
    {
        const qsizetype n = field.size();
        char16_t* const out = room(n);
        const char16_t* const in = field.utf16();
        unsigned special = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = in[i];
            out[i] = u;
            // Collected with bitwise or and tested once after the loop, so copying does not branch
            // on each character.
            special |= unsigned(u == u',') | unsigned(u == u'"') | unsigned(u == u'\n')
                       | unsigned(u == u'\r');
        }
        if (n > 0) {
            const char16_t first = in[0];
            special |= unsigned(first == u'=' || first == u'+' || first == u'-' || first == u'@'
                                || first == u'\t' || first == u'\r');
        }
        if (!special) {
            m_at = out + n;
            return;
        }
        // m_at has not moved, so the escaped form overwrites the plain copy made above.
        append(LedgerExport::escaped(field.toString()));
    }

    // The amount as amountText() writes it. When the value is well clear of a half cent, the
    // nearest whole number of cents is the rounding "%.2f" makes of the exact value.
    void appendAmount(double value)
    {
        const double cents = value * 100.0;
        const double whole = std::round(cents);
        // Below 1e12 the product is off by less than 0.01 cent, well inside the 0.25 margin. A
        // value of 0.125 gives 12.5 cents, 0.5 away from the nearest whole, and goes to
        // amountText(). The comparisons are negated so that NaN, which fails both, goes there too.
        if (!(std::fabs(value) < 1.0e12) || !(std::fabs(cents - whole) < 0.25)) {
            append(amountText(value));
            return;
        }
        auto n = static_cast<unsigned long long>(std::fabs(whole));
        char16_t digits[24];
        int count = 0;
        // Digits come out lowest first, and at least three are made so that there is one before
        // the point: 5 cents becomes 5, 0, 0 and is written 0.05.
        do {
            digits[count++] = char16_t(u'0' + n % 10);
            n /= 10;
        } while (n > 0 || count < 3);
        // Two more than the digits: the point and a possible minus.
        char16_t* out = room(count + 2);
        // The sign bit and not a test below zero: a zero expense arrives from ledgerCSV() as -0.0
        // and must read -0.00, as amountText() writes it.
        if (std::signbit(value))
            *out++ = u'-';
        while (count > 2)
            *out++ = digits[--count];
        *out++ = u'.';
        *out++ = digits[1];
        *out++ = digits[0];
        m_at = out;
    }

    // Callable only on an rvalue, because it gives the buffer away and leaves the pointers
    // meaningless.
    QString take() &&
    {
        m_text.truncate(m_at - m_begin);
        return std::move(m_text);
    }

private:
    char16_t* room(qsizetype n)
    {
        if (m_end - m_at < n) {
            // The position is kept as an offset, since resize() may move the text; all three
            // pointers are then set again. Doubling keeps the total copying in proportion to the
            // final length.
            const qsizetype used = m_at - m_begin;
            m_text.resize(std::max(m_text.size() * 2, used + n));
            m_begin = reinterpret_cast<char16_t*>(m_text.data());
            m_end = m_begin + m_text.size();
            m_at = m_begin + used;
        }
        return m_at;
    }

    QString m_text;
    char16_t* m_begin;
    char16_t* m_end;
    char16_t* m_at;
};

// "yyyy-MM-dd" as QDate::toString writes it, put together for the years it pads to four.
QString dayText(QDate day)
{
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    day.getDate(&year, &month, &dayOfMonth);
    // Other years are left to QDate, and an invalid date gives an empty text.
    if (!day.isValid() || year < 1 || year > 9999)
        return day.toString(u"yyyy-MM-dd");
    QString text(10, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto put = [&out](int value, int digits) {
        // Filled from the right, so short numbers get leading zeros: put(7, 2) writes 07.
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[i] = char16_t(u'0' + value % 10);
        out += digits;
    };
    put(year, 4);
    *out++ = u'-';
    put(month, 2);
    *out++ = u'-';
    put(dayOfMonth, 2);
    return text;
}

// The positions of the ledger's rows earliest first, equal dates in ledger order. The ledger
// is newest first with equal dates in that order, so its runs of equal dates are taken from
// the last; a ledger in any other order is sorted.
std::vector<qsizetype> earliestFirst(const Ledger& entries)
{
    const auto key = [&](qsizetype i) {
        return LedgerOrder::sortKey(entries.at(i).date);
    };
    const qsizetype n = entries.size();
    std::vector<qsizetype> order;
    order.reserve(std::size_t(n));
    bool newestFirst = true;
    // Equal neighbours still count as newest first; the first rise in date ends the check.
    for (qsizetype i = 1; i < n && newestFirst; ++i)
        newestFirst = !(key(i) > key(i - 1));
    if (!newestFirst) {
        for (qsizetype i = 0; i < n; ++i)
            order.push_back(i);
        // The sort must be stable, or rows with equal dates would lose their ledger order.
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return key(a) < key(b); });
        return order;
    }
    // With keys 5, 5, 3, 1, 1 the runs are taken as positions 3 and 4, then 2, then 0 and 1.
    // Reversing the whole list instead would turn each run around.
    for (qsizetype end = n; end > 0;) {
        qsizetype start = end - 1;
        while (start > 0 && key(start - 1) == key(end - 1))
            --start;
        for (qsizetype i = start; i < end; ++i)
            order.push_back(i);
        end = start;
    }
    return order;
}

} // namespace

QList<MoneyStatementLine> LedgerExport::statementIncome(const QList<MoneyStatementLine>& lines)
{
    QList<MoneyStatementLine> income;
    for (const MoneyStatementLine& line : lines) {
        if (line.isOwnIncome())
            income.append(line);
    }
    return income;
}

QString LedgerExport::escaped(const QString& field)
{
    // The apostrophe goes in before the quoting, so it ends up inside the quotes: =A1,B2 is
    // written as "'=A1,B2".
    QString text = field;
    if (!text.isEmpty()) {
        const QChar first = text.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t'
            || first == u'\r')
            text.prepend(u'\'');
    }
    // A carriage return alone ends a row for spreadsheets and Python's csv as a line feed does.
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n')
        || text.contains(u'\r')) {
        // Inner quotes are doubled before the outer pair is added, or the outer pair would be
        // doubled as well.
        text.replace(u"\""_s, u"\"\""_s);
        return u'"' + text + u'"';
    }
    return text;
}

QString LedgerExport::ledgerCSV(const Ledger& entries, const QTimeZone& zone)
{
    // Rows go out earliest first, so a day's text is made once and reused.
    DayLookup days(zone);
    QDate lastDay;
    QString lastText;
    const auto day = [&](Date date) -> const QString& {
        const QDate d = days.dayOf(date);
        // The empty test covers the first call, when an invalid day would equal the still null
        // lastDay.
        if (d != lastDay || lastText.isEmpty()) {
            lastDay = d;
            lastText = dayText(d);
        }
        return lastText;
    };
    // The few category and box texts, escaped once.
    std::array<QString, EnumTraits<Expense::ExpenseCategory>::cases.size()> categories;
    // Each text sits at its enum value's number, which is how writeEntry looks it up.
    for (const Expense::ExpenseCategory category : allCases<Expense::ExpenseCategory>())
        categories.at(std::size_t(category)) = escaped(rawValue(category));
    std::array<QString, EnumTraits<HMRCBox>::cases.size()> boxes;
    for (const HMRCBox box : allCases<HMRCBox>())
        boxes.at(std::size_t(box)) = escaped(rawValue(box));

    // About 96 characters a row, header included, is only a starting size; the buffer grows when
    // rows run longer.
    CsvText csv(96 * (entries.size() + 1));
    // Every row has to fill these eight columns in this order. writeLine and the branches of
    // writeEntry place their commas by hand, so a new column means a change in each of them.
    csv.append(u"date,type,description,detail,category,hmrc_box,business,amount");
    const auto writeLine = [&](const MoneyStatementLine& line) {
        csv.append(u"\n");
        csv.append(day(line.date));
        csv.append(u",income,");
        // Without a merchant the description fills both text columns.
        csv.appendField(line.merchant.value_or(line.descriptionText));
        csv.append(u",");
        csv.appendField(line.descriptionText);
        csv.append(u",Bank statement,");
        csv.append(line.incomeKind == u"other_business_income"_s
                       ? QStringView(u"Other business income")
                       : QStringView(u"Turnover"));
        csv.append(u",yes,");
        csv.appendAmount(line.amount);
    };
    const auto writeEntry = [&](const LedgerEntry& entry) {
        // A statement line is written from its own date and amount, not the entry's, and is done
        // here.
        if (const MoneyStatementLine* line = entry.statementLine()) {
            writeLine(*line);
            return;
        }
        csv.append(u"\n");
        csv.append(day(entry.date));
        csv.append(entry.isIncome ? QStringView(u",income,") : QStringView(u",expense,"));
        if (const Invoice* invoice = entry.invoice()) {
            csv.appendField(invoice->clientName);
            csv.append(u",");
            // Only the first line item is shown; an invoice without items leaves the column empty.
            if (!invoice->lineItems.isEmpty())
                csv.appendField(invoice->lineItems.first().description);
            csv.append(u",Invoice,Turnover,yes,");
        } else if (const Expense* expense = entry.expense()) {
            csv.appendField(expense->title);
            csv.append(u",");
            if (expense->notes)
                csv.appendField(*expense->notes);
            csv.append(u",");
            csv.append(categories.at(std::size_t(expense->category)));
            csv.append(u",");
            csv.append(boxes.at(std::size_t(*entry.hmrcBox())));
            csv.append(expense->isBusinessExpense ? QStringView(u",yes,") : QStringView(u",no,"));
        } else {
            csv.append(u",,Invoice,Turnover,yes,");
        }
        // The type decides the sign: an expense entry of 12.50 is written as -12.50.
        csv.appendAmount(entry.isIncome ? entry.amount : -entry.amount);
    };
    // The records' texts lie apart in memory: a row's record, and then its texts, are asked
    // for some rows before they are written.
    const auto prefetchRecord = [](const LedgerEntry& entry) {
        const char* record = entry.invoice() ? reinterpret_cast<const char*>(entry.invoice())
                                             : reinterpret_cast<const char*>(entry.expense());
        // A statement line has neither record, so nothing is asked for.
        if (record) {
            __builtin_prefetch(record);
            // A prefetch is a hint and does not fault, so reaching 64 bytes on needs no check of
            // the record's size.
            __builtin_prefetch(record + 64);
        }
    };
    const auto prefetchTexts = [](const LedgerEntry& entry) {
        if (const Invoice* invoice = entry.invoice()) {
            __builtin_prefetch(invoice->clientName.constData());
            __builtin_prefetch(invoice->lineItems.constData());
        } else if (const Expense* expense = entry.expense()) {
            __builtin_prefetch(expense->title.constData());
            if (expense->notes)
                __builtin_prefetch(expense->notes->constData());
        }
    };
    const auto prefetchLine = [](const LedgerEntry& entry) {
        const Invoice* invoice = entry.invoice();
        if (invoice && !invoice->lineItems.isEmpty())
            __builtin_prefetch(invoice->lineItems.first().description.constData());
    };

    // The ledger's rows, earliest first; rows with equal dates keep the ledger's order.
    const std::vector<qsizetype> order = earliestFirst(entries);
    // The stages run 12, 6 and 3 rows ahead, because each one reads what the stage before asked
    // for: the record, then its text pointers, then the first line item.
    constexpr std::size_t ahead = 12;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k + ahead < order.size())
            prefetchRecord(entries.at(order[k + ahead]));
        if (k + ahead / 2 < order.size())
            prefetchTexts(entries.at(order[k + ahead / 2]));
        if (k + ahead / 4 < order.size())
            prefetchLine(entries.at(order[k + ahead / 4]));
        writeEntry(entries.at(order[k]));
    }
    return std::move(csv).take();
}

QString LedgerExport::statementIncomeMissingNote()
{
    return u"Bank statement income could not be read \u2014 these figures leave it out"_s;
}

QString LedgerExport::quarterSummaryCSV(const Ledger& entries, int taxYearStart,
                                        bool statementIncomeMissing)
{
    const QList<UKTaxQuarter> quarters = UKTaxQuarter::quarters(taxYearStart);
    QStringList header{u"quarter"_s, u"period"_s, u"income"_s};
    for (const HMRCBox box : allCases<HMRCBox>())
        header.append(escaped(rawValue(box)));
    header.append(u"total_expenses"_s);
    header.append(u"profit"_s);
    QStringList lines{header.join(u',')};
    for (const UKTaxQuarter& quarter : quarters) {
        const Date from = quarter.start;
        const Date to = quarter.endExclusive();
        // The end is exclusive, so an entry exactly on a boundary counts in the later quarter
        // only.
        const auto inWindow = [&](Date d) {
            return d >= from && d < to;
        };
        double quarterIncome = 0.0;
        // The header has one column per HMRCBox case, so these ten sums must match the number of
        // cases, or figures would stand under the wrong heading.
        std::array<double, 10> boxes{};
        // The whole ledger is read for each quarter, so its order does not matter here.
        for (const LedgerEntry& entry : entries) {
            if (!inWindow(entry.date))
                continue;
            if (entry.isIncome) {
                quarterIncome += entry.amount;
                continue;
            }
            // Private expenses, and expenses without a box, enter neither the box columns nor the
            // total and so do not lower the profit.
            if (!entry.isBusinessExpense())
                continue;
            if (const std::optional<HMRCBox> box = entry.hmrcBox())
                boxes.at(std::size_t(*box)) += entry.amount;
        }
        double total = 0.0;
        // The file's period column keeps one form whenever it is written: the tax year names it.
        QStringList row{u"Q"_s + QString::number(quarter.index), quarter.rangeLabel(QDate()),
                        amountText(quarterIncome)};
        for (const double sum : boxes) {
            row.append(amountText(sum));
            total += sum;
        }
        row.append(amountText(total));
        // Taken from the unrounded sums and rounded only when written.
        row.append(amountText(quarterIncome - total));
        lines.append(row.join(u','));
    }
    // This row has two cells and not the full set of columns.
    if (statementIncomeMissing)
        lines.append(u"note,"_s + escaped(statementIncomeMissingNote()));
    return lines.join(u'\n');
}

QString LedgerExport::transactionsFileName()
{
    return u"workloom-transactions.csv"_s;
}

QString LedgerExport::quartersFileName(int taxYearStart)
{
    // The label's slash would be read as a folder separator in a path.
    return u"workloom-quarters-"_s + UKTaxQuarter::taxYearLabel(taxYearStart).replace(u'/', u'-')
           + u".csv"_s;
}

QString LedgerExport::taxSummaryFileName(int taxYearStart)
{
    return u"workloom-tax-summary-"_s + UKTaxQuarter::taxYearLabel(taxYearStart).replace(u'/', u'-')
           + u".pdf"_s;
}

bool LedgerExport::writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as failure; cancelling keeps the partial file from replacing the one at
    // path.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // Only here does the new content take the place of the old file, so commit's result is the
    // answer.
    return file.commit();
}
