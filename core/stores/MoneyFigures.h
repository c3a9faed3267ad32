#pragma once

#include "stores/MacLedger.h"
#include "stores/UKTax.h"

#include <QHash>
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

// What invoices not yet paid add up to, and how many they are: one set for both.
struct OwedFigures
{
    double amount = 0.0;
    int count = 0;
    bool operator==(const OwedFigures&) const = default;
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
    // The tax year holding that moment ("year to date" on every screen).
    TaxYearFigures taxYearOf(Date moment) const;

    // Money in and business money out dated in [from, to).
    PeriodFigures period(Date from, Date to) const;
    // Income through each client's invoices dated in [from, to) (by the day the money came).
    QHash<QUuid, double> receivedByClient(Date from, Date to) const;
    QHash<QUuid, double> receivedByClient() const;

    // Invoices not paid: every one (drafts, sent and overdue), the ones sent and awaiting
    // payment (sent and overdue), and the overdue ones alone.
    const OwedFigures& unpaid() const { return m_unpaid; }
    const OwedFigures& awaiting() const { return m_awaiting; }
    const OwedFigures& overdue() const { return m_overdue; }

private:
    Ledger m_ledger;
    double m_totalIncome = 0.0;
    OwedFigures m_unpaid;
    OwedFigures m_awaiting;
    OwedFigures m_overdue;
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
    // changes the figures. `complete` is false while the lines could not all be read: the
    // figures then lack statement income, and every screen says so.
    void setStatementLines(const QList<MoneyStatementLine>& lines, bool complete = true);
    bool statementIncomeMissing() const { return m_statementIncomeMissing; }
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
    bool m_statementIncomeMissing = false;
    mutable std::optional<MoneyFigures> m_figures;
};
