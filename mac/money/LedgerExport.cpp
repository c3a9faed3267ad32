#include "money/LedgerExport.h"

#include "money/MacMoneyRange.h"
#include "stores/UKTax.h"

#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

MoneyStatementSource::~MoneyStatementSource() = default;
FixedStatementSource::~FixedStatementSource() = default;

int FixedStatementSource::pendingCount() const
{
    int count = 0;
    for (const MoneyStatementLine& line : m_lines)
        count += line.status == MoneyStatementLine::Status::pending ? 1 : 0;
    return count;
}

void FixedStatementSource::setLines(const QList<MoneyStatementLine>& lines)
{
    m_lines = lines;
    Q_EMIT linesChanged();
}

void FixedStatementSource::setLoaded(bool loaded)
{
    m_loaded = loaded;
    Q_EMIT linesChanged();
}

namespace {

// The C library's "%.2f": it keeps the sign of a negative zero, as an expense of 0 is written.
QString amountText(double value)
{
    char buffer[400];
    const int n = std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return QString::fromLatin1(buffer, std::clamp(n, 0, int(sizeof buffer) - 1));
}

struct CsvRow
{
    Date date;
    QString text;
};

} // namespace

QList<MoneyStatementLine> LedgerExport::statementIncome(const QList<MoneyStatementLine>& lines)
{
    QList<MoneyStatementLine> income;
    for (const MoneyStatementLine& line : lines) {
        if (line.status != MoneyStatementLine::Status::reconciled || !line.incomeKind
            || line.paysInvoice)
            continue;
        if (*line.incomeKind == u"turnover"_s || *line.incomeKind == u"other_business_income"_s)
            income.append(line);
    }
    return income;
}

QString LedgerExport::escaped(const QString& field)
{
    QString text = field;
    if (!text.isEmpty()) {
        const QChar first = text.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t'
            || first == u'\r')
            text.prepend(u'\'');
    }
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n')) {
        text.replace(u"\""_s, u"\"\""_s);
        return u'"' + text + u'"';
    }
    return text;
}

QString LedgerExport::ledgerCSV(const Ledger& entries,
                                const QList<MoneyStatementLine>& bankTransactions,
                                const QTimeZone& zone)
{
    // Rows come sorted by date, so a day's text is made once and reused.
    DayLookup days(zone);
    QDate lastDay;
    QString lastText;
    const auto day = [&](Date date) -> QString {
        const QDate d = days.dayOf(date);
        if (d != lastDay || lastText.isEmpty()) {
            lastDay = d;
            lastText = d.toString(u"yyyy-MM-dd");
        }
        return lastText;
    };
    QList<CsvRow> rows;
    rows.reserve(entries.size());
    for (const LedgerEntry& entry : entries) {
        const Expense* expense = entry.expense();
        const std::optional<HMRCBox> box = entry.hmrcBox();
        const bool business = expense ? expense->isBusinessExpense : true;
        const double signedAmount = entry.isIncome ? entry.amount : -entry.amount;
        const QString text = day(entry.date) + u',' + (entry.isIncome ? u"income"_s : u"expense"_s)
                             + u',' + escaped(entry.title()) + u','
                             + escaped(entry.subtitle().value_or(QString())) + u','
                             + escaped(entry.categoryLabel().value_or(u"Invoice"_s)) + u','
                             + escaped(box ? rawValue(*box) : u"Turnover"_s) + u','
                             + (business ? u"yes"_s : u"no"_s) + u',' + amountText(signedAmount);
        rows.append({entry.date, text});
    }
    for (const MoneyStatementLine& line : statementIncome(bankTransactions)) {
        const QString hmrc = line.incomeKind == u"other_business_income"_s
                                 ? u"Other business income"_s
                                 : u"Turnover"_s;
        const QString text = day(line.date) + u",income,"_s
                             + escaped(line.merchant.value_or(line.descriptionText)) + u','
                             + escaped(line.descriptionText) + u",Bank statement,"_s + hmrc
                             + u",yes,"_s + amountText(line.amount);
        rows.append({line.date, text});
    }
    LedgerOrder::sortForLedgerCsv(rows, [](const CsvRow& row) { return row.date; });
    QStringList lines;
    lines.reserve(rows.size() + 1);
    lines.append(u"date,type,description,detail,category,hmrc_box,business,amount"_s);
    for (const CsvRow& row : std::as_const(rows))
        lines.append(row.text);
    return lines.join(u'\n');
}

QString LedgerExport::quarterSummaryCSV(const Ledger& entries,
                                        const QList<MoneyStatementLine>& bankTransactions,
                                        int taxYearStart)
{
    const QList<UKTaxQuarter> quarters = UKTaxQuarter::quarters(taxYearStart);
    const QList<MoneyStatementLine> income = statementIncome(bankTransactions);
    QStringList header{u"quarter"_s, u"period"_s, u"income"_s};
    for (const HMRCBox box : allCases<HMRCBox>())
        header.append(escaped(rawValue(box)));
    header.append(u"total_expenses"_s);
    header.append(u"profit"_s);
    QStringList lines{header.join(u',')};
    for (const UKTaxQuarter& quarter : quarters) {
        const Date from = quarter.start;
        const Date to = quarter.endExclusive();
        const auto inWindow = [&](Date d) {
            return d >= from && d < to;
        };
        double quarterIncome = 0.0;
        std::array<double, 10> boxes{};
        for (const LedgerEntry& entry : entries) {
            if (!inWindow(entry.date))
                continue;
            if (entry.isIncome) {
                quarterIncome += entry.amount;
                continue;
            }
            if (!entry.isBusinessExpense())
                continue;
            if (const std::optional<HMRCBox> box = entry.hmrcBox())
                boxes.at(std::size_t(*box)) += entry.amount;
        }
        for (const MoneyStatementLine& line : income) {
            if (inWindow(line.date) && std::isfinite(line.amount))
                quarterIncome += line.amount;
        }
        double total = 0.0;
        QStringList row{u"Q"_s + QString::number(quarter.index), quarter.rangeLabel(),
                        amountText(quarterIncome)};
        for (const double sum : boxes) {
            row.append(amountText(sum));
            total += sum;
        }
        row.append(amountText(total));
        row.append(amountText(quarterIncome - total));
        lines.append(row.join(u','));
    }
    return lines.join(u'\n');
}

QString LedgerExport::transactionsFileName()
{
    return u"workloom-transactions.csv"_s;
}

QString LedgerExport::quartersFileName(int taxYearStart)
{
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
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
