/*
 * Answers the classic money screen's questions from the shared stores, keeping only the search,
 * status filter, period and calendar as its own view state. Figures are worked out afresh on each
 * call, so listeners simply read again whenever changed() fires. Received, spent and top clients
 * all start from the series for the chosen period, while the goal is measured against this year
 * whatever that period is. Changes to invoices go through the invoice actions, and a pending
 * invoice comes back as invoiceRequested().
 */
#include "classic/ClassicFinanceModel.h"

#include "classic/ClassicText.h"
#include "money/MoneyFormat.h"
#include "stores/CalendarDays.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyFigures.h"
#include "stores/SettingsStore.h"
#include "ui/MacNavRouter.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// Stores is a struct of references, so every object in it must outlive this model.
ClassicFinanceModel::ClassicFinanceModel(const Stores& stores, QObject* parent)
    : QObject(parent)
    , m_stores(stores)
    , m_invoiceActions(stores.invoices, stores.audit, stores.settings, stores.router, stores.clock)
{
    // Several sources feed the one changed() signal, which doesn't say what moved, so a listener
    // has to re-read everything it shows.
    connect(&m_stores.invoices, &InvoiceStore::invoicesChanged, this,
            &ClassicFinanceModel::changed);
    connect(&m_stores.money, &MoneyFiguresCache::figuresChanged, this,
            &ClassicFinanceModel::changed);
    connect(&m_stores.settings, &SettingsStore::settingsChanged, this,
            &ClassicFinanceModel::changed);
    // This reacts only to later changes; an id already pending at construction needs a direct call
    // to consumePendingInvoice().
    connect(&m_stores.router, &MacNavRouter::pendingInvoiceIdChanged, this,
            &ClassicFinanceModel::consumePendingInvoice);
}

ClassicFinanceModel::~ClassicFinanceModel() = default;

void ClassicFinanceModel::setCalendar(const MoneyCalendar& calendar)
{
    // Unlike the other setters, this one doesn't compare first, so setting an equal calendar still
    // emits changed().
    m_calendar = calendar;
    Q_EMIT changed();
}

QString ClassicFinanceModel::dueText(const Invoice& invoice) const
{
    if (!invoice.dueDate)
        return QString();
    return CalendarDays::dayMonthText(*invoice.dueDate, m_stores.clock.now(), m_calendar.zone,
                                      m_calendar.locale);
}

QString ClassicFinanceModel::currencySymbol() const
{
    return m_stores.settings.currencySymbol();
}

void ClassicFinanceModel::setSearchText(const QString& text)
{
    // Equal text stops here, so a listener that writes the text back on changed() doesn't start a
    // loop.
    if (text == m_search)
        return;
    m_search = text;
    Q_EMIT changed();
}

void ClassicFinanceModel::setStatusFilter(std::optional<Invoice::InvoiceStatus> filter)
{
    if (filter == m_statusFilter)
        return;
    m_statusFilter = filter;
    Q_EMIT changed();
}

void ClassicFinanceModel::toggleStatusFilter(Invoice::InvoiceStatus status)
{
    // An empty filter never equals a status, so the first click selects it and a second click on
    // the same chip clears it.
    setStatusFilter(m_statusFilter == status ? std::nullopt : std::optional(status));
}

QList<Invoice> ClassicFinanceModel::filteredInvoices() const
{
    QList<Invoice> shown;
    for (const Invoice& invoice : m_stores.invoices.invoices()) {
        // A missing project counts as empty text, which can't contain a non-empty search. The
        // search isn't trimmed, so a trailing space must match too.
        const bool found =
            m_search.isEmpty() || invoice.clientName.contains(m_search, Qt::CaseInsensitive)
            || invoice.project.value_or(QString()).contains(m_search, Qt::CaseInsensitive);
        if (found && (!m_statusFilter || invoice.status == *m_statusFilter))
            shown.append(invoice);
    }
    return shown;
}

qsizetype ClassicFinanceModel::invoiceCount() const
{
    return m_stores.invoices.invoices().size();
}

void ClassicFinanceModel::setMoneyRange(MacMoneyRange range)
{
    if (range == m_range)
        return;
    m_range = range;
    Q_EMIT changed();
}

MacCashFlowSeries ClassicFinanceModel::cashFlowSeries() const
{
    const Ledger& ledger = m_stores.money.figures().ledger();
    return MacCashFlowSeriesBuilder::build(ledger.invoices(), ledger.expenses(), m_range,
                                           m_stores.clock.now(), m_calendar,
                                           ledger.statementIncome());
}

MacCashFlowSeries ClassicFinanceModel::thisYearCashFlow() const
{
    const Ledger& ledger = m_stores.money.figures().ledger();
    // The range is fixed rather than m_range, so changing the period leaves goal progress alone.
    return MacCashFlowSeriesBuilder::build(ledger.invoices(), ledger.expenses(),
                                           MacMoneyRange::thisYear, m_stores.clock.now(),
                                           m_calendar, ledger.statementIncome());
}

bool ClassicFinanceModel::statementIncomeMissing() const
{
    return m_stores.money.statementIncomeMissing();
}

double ClassicFinanceModel::received() const
{
    return CashFlowChart::totalReceived(cashFlowSeries());
}

double ClassicFinanceModel::spent() const
{
    return CashFlowChart::totalSpent(cashFlowSeries());
}

double ClassicFinanceModel::outstandingTotal() const
{
    // The awaiting figure takes no range, so it stays the same when the period changes.
    return m_stores.money.figures().awaiting().amount;
}

QString ClassicFinanceModel::outstandingSummary() const
{
    return ClassicText::outstandingSummary(m_stores.money.figures().awaiting().count);
}

QList<ClassicFinanceModel::TopClient> ClassicFinanceModel::topClients() const
{
    const MacCashFlowSeries series = cashFlowSeries();
    QList<TopClient> totals;
    // first() and last() below need at least one bucket.
    if (series.buckets.isEmpty())
        return totals;
    // The window is half open: an entry dated exactly on the last bucket's end is left out.
    const Date from = series.buckets.first().start;
    const Date to = series.buckets.last().end;
    // The ledger's invoice rows, dated by the day the money came.
    for (const LedgerEntry& entry : m_stores.money.figures().ledger()) {
        // Ledger rows without an invoice give null here and don't count towards a client.
        const Invoice* paid = entry.invoice();
        if (!paid || entry.date < from || entry.date >= to)
            continue;
        const Invoice& invoice = *paid;
        // By the name on the invoice, exactly as written.
        auto found = std::find_if(totals.begin(), totals.end(),
                                  [&](const TopClient& c) { return c.name == invoice.clientName; });
        if (found == totals.end())
            totals.append({invoice.clientName, invoice.amount()});
        else
            found->total += invoice.amount();
    }
    // The stable sort keeps clients with equal totals in the order the ledger first named them.
    // Cutting the list has to wait until after it, or a large client met late would be lost.
    std::stable_sort(totals.begin(), totals.end(),
                     [](const TopClient& a, const TopClient& b) { return a.total > b.total; });
    if (totals.size() > shownTopClients)
        totals.resize(shownTopClients);
    return totals;
}

double ClassicFinanceModel::barFraction(double total, double scale)
{
    // A top total of zero or less, or a sum that overflowed, would give no sensible width.
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(total))
        return 0.0;
    // A total of 50 against a scale of 200 gives 0.25; a negative total gives 0.
    return std::clamp(total / scale, 0.0, 1.0);
}

double ClassicFinanceModel::annualGoal() const
{
    return m_stores.settings.annualGoal();
}

double ClassicFinanceModel::thisYearReceived() const
{
    return CashFlowChart::totalReceived(thisYearCashFlow());
}

double ClassicFinanceModel::goalProgress() const
{
    const double goal = annualGoal();
    // The negated test also catches NaN, which a plain goal <= 0.0 would let through to the
    // division.
    if (!(goal > 0.0))
        return 0.0;
    const double ratio = thisYearReceived() / goal;
    // Only the top is capped, so a negative ratio passes through to goalPercent().
    return std::isfinite(ratio) ? std::min(ratio, 1.0) : 0.0;
}

int ClassicFinanceModel::goalPercent() const
{
    // Truncation keeps an unmet goal below 100: progress of 0.998 shows 99. The lower bound keeps
    // the value within what an int can hold.
    return int(std::clamp(std::trunc(goalProgress() * 100.0), -1e9, 100.0));
}

QString ClassicFinanceModel::goalEditText() const
{
    // Clamping comes before the integer cast, and the fraction is dropped: 12.75 is offered as 12.
    const double goal =
        std::clamp(std::trunc(annualGoal()), -MoneyFormat::maxGoal, MoneyFormat::maxGoal);
    return QString::number(static_cast<qint64>(goal));
}

bool ClassicFinanceModel::saveGoal(const QString& text)
{
    // The store is written last in this chain, so text that doesn't parse, or a value out of
    // range, leaves the old goal in place.
    const std::optional<double> value = MoneyFormat::readGoal(text, currencySymbol());
    if (!value || !(*value > 0.0) || *value > MoneyFormat::maxGoal
        || !m_stores.settings.setAnnualGoal(*value))
        return false;
    Q_EMIT changed();
    return true;
}

QString ClassicFinanceModel::formatted(double amount) const
{
    return CashFlowChart::formatted(amount, currencySymbol(), m_calendar.locale);
}

void ClassicFinanceModel::consumePendingInvoice()
{
    if (const std::optional<Invoice> found = m_invoiceActions.takePendingInvoice())
        Q_EMIT invoiceRequested(*found);
}
