#pragma once

#include "stores/MacLedger.h"
#include "stores/UKTax.h"

#include <QList>
#include <QObject>

#include <array>
#include <map>

class ExpenseStore;
class InvoiceStore;

// Money in and business money out over one period.
struct PeriodFigures
{
    double income = 0.0;
    double expenses = 0.0;

    double profit() const { return income - expenses; }
    bool operator==(const PeriodFigures&) const = default;
};

// One tax year's figures: the year, its four quarters, the HMRC box totals of its business
// expenses (indexed by HMRCBox) and the estimate on the year's profit.
struct TaxYearFigures
{
    int taxYearStart = 0;
    QList<UKTaxQuarter> quarters;
    PeriodFigures year;
    std::array<PeriodFigures, 4> quarterFigures{};
    std::array<double, 10> boxTotals{};
    UKTaxEstimator::Estimate estimate;

    double boxTotal(HMRCBox box) const { return boxTotals.at(static_cast<std::size_t>(box)); }
};

// The ledger and every tax year's figures, made in one pass over the invoices, expenses and
// statement lines: the one source of every money figure a screen or an export shows. Each
// period adds its entries in ledger order, so its sums equal a per-period loop over the
// ledger. A row whose date is not a number falls in no tax year.
class MoneyFigures
{
public:
    static MoneyFigures compute(const QList<Invoice>& invoices, const QList<Expense>& expenses,
                                const QList<MoneyStatementLine>& statementLines = {});

    const Ledger& ledger() const { return m_ledger; }
    // Every income row's amount, whatever its date: paid invoices and statement income.
    double totalIncome() const { return m_totalIncome; }
    // The tax years holding at least one ledger row, earliest first.
    QList<int> taxYears() const;
    // A year without rows has its quarters, zero figures and the estimate on nothing.
    TaxYearFigures taxYear(int taxYearStarting) const;

private:
    Ledger m_ledger;
    double m_totalIncome = 0.0;
    std::map<int, TaxYearFigures> m_years;
};

// The money figures of the invoice and expense stores and the statement lines given, computed
// on the first read after a change and kept until the next one.
class MoneyFiguresCache final : public QObject
{
    Q_OBJECT

public:
    MoneyFiguresCache(const InvoiceStore& invoices, const ExpenseStore& expenses,
                      QObject* parent = nullptr);

    const MoneyFigures& figures() const;
    // The bank statement's lines; only a change in those that count as income (isOwnIncome)
    // changes the figures.
    void setStatementLines(const QList<MoneyStatementLine>& lines);
    // Whether a change of this line (as it now is) may change the figures: it counts as income
    // now, or did before.
    bool mayCount(const MoneyStatementLine& line) const;

Q_SIGNALS:
    // The stores changed; the next read computes afresh.
    void figuresChanged();

private:
    void invalidate();

    const InvoiceStore& m_invoices;
    const ExpenseStore& m_expenses;
    QList<MoneyStatementLine> m_statementIncome;
    mutable std::optional<MoneyFigures> m_figures;
};
