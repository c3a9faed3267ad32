#pragma once

#include "money/MoneyStatementSource.h"
#include "stores/MacLedger.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// The bookkeeping exports: the transactions CSV, the quarters of one tax year as CSV and the
// one-page tax summary PDF. The texts are pure; writing goes through writeAtomically().
namespace LedgerExport {

// The lines that are income of their own (MoneyStatementLine::isOwnIncome), in input order.
QList<MoneyStatementLine> statementIncome(const QList<MoneyStatementLine>& lines);

// A text field as written: quoted when it holds a comma, a double quote, a line feed or a
// carriage return; a field a spreadsheet would run as a formula (=, +, -, @, tab or carriage
// return first) gets a leading apostrophe so it opens as text.
QString escaped(const QString& field);

// Every ledger row, the statement income among them, earliest first, dated in `zone`.
QString ledgerCSV(const Ledger& entries, const QTimeZone& zone = QTimeZone::systemTimeZone());
// One row per quarter of the tax year starting in taxYearStart. While the statement lines
// could not be read, a last row says that the income leaves their income out.
QString quarterSummaryCSV(const Ledger& entries, int taxYearStart,
                          bool statementIncomeMissing = false);
// What an export that files figures says while statement income is missing.
QString statementIncomeMissingNote();

QString transactionsFileName();
// "workloom-quarters-2026-27.csv", "workloom-tax-summary-2026-27.pdf".
QString quartersFileName(int taxYearStart);
QString taxSummaryFileName(int taxYearStart);

// Through a temporary file renamed into place: false on failure, the file at path unchanged.
bool writeAtomically(const QString& path, const QByteArray& bytes);

} // namespace LedgerExport

// The printable summary of one tax year; it shows the values it is given.
struct TaxSummaryPDFView
{
    struct QuarterLine
    {
        QString label;
        QString range;
        double income = 0.0;
        double expenses = 0.0;
        double profit = 0.0;
    };

    static constexpr double pageWidth = 595.0;
    static constexpr double pageHeight = 842.0;

    QString businessName;
    QString taxYearLabel;
    QString currency;
    QList<QuarterLine> quarters;
    double yearIncome = 0.0;
    double yearExpenses = 0.0;
    double yearProfit = 0.0;
    double estimatedIncomeTax = 0.0;
    double estimatedNICs = 0.0;
    // Said under the header when the figures are not whole (statement income missing).
    std::optional<QString> warning;

    // "£-120.00".
    QString amountText(double value) const;
    // Paints the page in page points from (0, 0).
    void paint(class QPainter& painter, const QColor& accent) const;
    // The one-page PDF, or nothing when no PDF could be made.
    std::optional<QByteArray> pdfData(const QColor& accent) const;
};
