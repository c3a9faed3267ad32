/*
 * Holds the state of the Money section and works out its figures from the stores and, when there
 * is one, the bank statement source. Store signals and setters drop the cached results they affect
 * and emit changed(); views then read again, and the const getters rebuild what is absent. The
 * chart series, the ledger row table and the filtered rows are cached here, while totals and the
 * ledger itself come from m_figures. Any new input to a cached result therefore needs a matching
 * reset before changed() is emitted.
 */
#include "money/MoneyModel.h"

#include "models/NumberFormat.h"
#include "money/MoneyFormat.h"
#include "money/MoneyText.h"
#include "stores/ClientStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "ui/MacNavRouter.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// These texts are both the names compared with m_moneyView and the labels shown, so changing one
// changes what setMoneyView must be given.
const QString overviewTab = u"Overview"_s;
const QString transactionsTab = u"Transactions"_s;
const QString reconcileTab = u"Reconcile"_s;
const QString taxTab = u"Tax"_s;

constexpr double maxGoal = MoneyFormat::maxGoal;

} // namespace

// The tax year starts as the clock's current one and afterwards moves only through
// setTaxYearStart, even if a new tax year begins meanwhile.
MoneyModel::MoneyModel(const MoneyStores& stores, MoneyStatementSource* bank, QObject* parent)
    : QObject(parent)
    , m_stores(stores)
    , m_invoiceActions(stores.invoices, stores.audit, stores.settings, stores.router, stores.clock)
    , m_bank(bank)
    , m_figures(stores.invoices, stores.expenses)
    , m_taxYearStart(UKTaxQuarter::taxYearStart(stores.clock.now()))
{
    connect(&m_figures, &MoneyFiguresCache::figuresChanged, this, &MoneyModel::storesChanged);
    // Clients and repeating templates feed none of the cached results, so their signals only
    // announce a change. Settings go through storesChanged because the row table is built with the
    // currency symbol.
    connect(&stores.clients, &ClientStore::clientsChanged, this, &MoneyModel::changed);
    connect(&stores.settings, &SettingsStore::settingsChanged, this, &MoneyModel::storesChanged);
    connect(&stores.recurring, &RecurringInvoiceStore::templatesChanged, this,
            &MoneyModel::changed);
    connect(&stores.router, &MacNavRouter::pendingInvoiceIdChanged, this,
            &MoneyModel::consumePendingInvoice);
    if (m_bank) {
        // The lines booked as income are ledger rows: every figure and export counts them
        // from the one ledger.
        m_figures.setStatementLines(m_bank->statementLines(), m_bank->isLoaded());
        // This handler resets no cache itself; the series and rows are dropped when m_figures
        // reports figuresChanged.
        connect(m_bank, &MoneyStatementSource::linesChanged, this, [this] {
            m_figures.setStatementLines(m_bank->statementLines(), m_bank->isLoaded());
            Q_EMIT changed();
        });
        // One line's action: the figures are counted again only where that line is, or was,
        // income of its own; the pending count in the tab's label follows either way.
        connect(m_bank, &MoneyStatementSource::lineChanged, this, [this](const QUuid& id) {
            // A line that can no longer be found may have been counted before, so its absence also
            // leads to a recount.
            const std::optional<MoneyStatementLine> line = m_bank->statementLine(id);
            if (!line || m_figures.mayCount(*line))
                m_figures.setStatementLines(m_bank->statementLines(), m_bank->isLoaded());
            Q_EMIT changed();
        });
    }
}

MoneyModel::~MoneyModel() = default;

void MoneyModel::setCalendar(const MoneyCalendar& calendar)
{
    // The calendar goes into both the chart series and the row table, so all the caches are
    // dropped with it.
    m_calendar = calendar;
    storesChanged();
}

void MoneyModel::storesChanged()
{
    // The resets come before the signal, because a view may read the getters while changed() is
    // being emitted. Nothing is rebuilt until it is read. References returned earlier by
    // cashFlowSeries() and ledgerRows() are no longer valid after this.
    m_series.reset();
    m_rowTable.reset();
    m_rows.reset();
    Q_EMIT changed();
}

QStringList MoneyModel::tabs()
{
    return {overviewTab, transactionsTab, reconcileTab, taxTab};
}

QString MoneyModel::shownTab() const
{
    // An unknown name is kept in m_moneyView as given; only the answer here falls back to the
    // Overview.
    if (m_moneyView == transactionsTab || m_moneyView == reconcileTab || m_moneyView == taxTab)
        return m_moneyView;
    return overviewTab;
}

void MoneyModel::setMoneyView(const QString& tab)
{
    // Setting the name already held does nothing at all, so it does not request the statement
    // lines either.
    if (m_moneyView == tab)
        return;
    m_moneyView = tab;
    // Every tab's figures count the statement lines booked as income; fetch them when a tab
    // first shows.
    loadStatementLines();
    Q_EMIT changed();
}

QString MoneyModel::tabLabel(const QString& tab) const
{
    // Three pending lines give "Reconcile · 3"; with none pending, or no bank, the plain name is
    // shown.
    if (tab == reconcileTab && m_bank && m_bank->pendingCount() > 0)
        return tab + u" \u00B7 "_s + QString::number(m_bank->pendingCount());
    return tab;
}

std::optional<QString> MoneyModel::repeatingLabel() const
{
    const qsizetype count = m_stores.recurring.templates().size();
    if (count < 1)
        return std::nullopt;
    return u"Repeating \u00B7 "_s + QString::number(count);
}

QString MoneyModel::currencySymbol() const
{
    return m_stores.settings.currencySymbol();
}

QString MoneyModel::formatAmount(double value) const
{
    return MoneyFormat::formatAmount(value, currencySymbol());
}

QString MoneyModel::formatShort(double value) const
{
    return MoneyFormat::formatShort(value, currencySymbol());
}

QString MoneyModel::formatFigure(double value) const
{
    return MoneyFormat::formatFigure(value, currencySymbol());
}

void MoneyModel::setCashFlowRange(MacMoneyRange range)
{
    if (m_range == range)
        return;
    m_range = range;
    // Only the series depends on the range, so the ledger rows are kept.
    m_series.reset();
    Q_EMIT changed();
}

const MacCashFlowSeries& MoneyModel::cashFlowSeries() const
{
    // Built on the first read after a reset, with the clock's time at that moment. Statement
    // income is passed in separately because it is in neither the invoice nor the expense store.
    if (!m_series)
        m_series = MacCashFlowSeriesBuilder::build(
            m_stores.invoices.invoices(), m_stores.expenses.expenses(), m_range,
            m_stores.clock.now(), m_calendar, ledgerEntries().statementIncome());
    return *m_series;
}

void MoneyModel::setStatusFilter(std::optional<Invoice::InvoiceStatus> filter)
{
    if (m_statusFilter == filter)
        return;
    m_statusFilter = filter;
    Q_EMIT changed();
}

QList<Invoice> MoneyModel::filteredInvoices() const
{
    QList<Invoice> shown;
    for (const Invoice& invoice : m_stores.invoices.invoices()) {
        if (!m_statusFilter || invoice.status == *m_statusFilter)
            shown.append(invoice);
    }
    // Larger date keys come first; invoices with equal keys keep their store order, so the list
    // does not shuffle between reads.
    std::stable_sort(shown.begin(), shown.end(), [](const Invoice& a, const Invoice& b) {
        return LedgerOrder::sortKey(a.date) > LedgerOrder::sortKey(b.date);
    });
    return shown;
}

QString MoneyModel::invoiceRowName(const Invoice& invoice) const
{
    std::optional<QString> due;
    // A paid invoice is read without its due day.
    if (invoice.dueDate && invoice.status != Invoice::InvoiceStatus::paid) {
        // The stored instant is turned into a day in the calendar's zone: 23:30 UTC on 30 June is
        // already 1 July in a zone one hour ahead.
        const QDate day = invoice.dueDate->toDateTime().toTimeZone(m_calendar.zone).date();
        due = m_calendar.locale.toString(day, u"d MMM yyyy"_s);
    }
    return MoneyText::invoiceRowName(invoice.invoiceNumber, invoice.clientName,
                                     formatAmount(invoice.amount()), rawValue(invoice.status), due);
}

QDate MoneyModel::today() const
{
    return CalendarDays::dayOf(m_stores.clock.now(), m_calendar.zone);
}

QString MoneyModel::dayText(QDate day) const
{
    return CalendarDays::dayMonthText(day, today(), m_calendar.locale);
}

QString MoneyModel::invoicesEmptyText() const
{
    return m_stores.invoices.invoices().isEmpty() ? u"No invoices yet \u2014 create your first"_s
                                                  : u"No results for this filter"_s;
}

double MoneyModel::annualGoal() const
{
    return m_stores.settings.annualGoal();
}

double MoneyModel::received() const
{
    return m_figures.figures().totalIncome();
}

double MoneyModel::goalRatio() const
{
    const double goal = annualGoal();
    // The negated test also catches a NaN goal. 15,000 received towards 60,000 gives 0.25, and a
    // quotient that overflows counts as 0.
    if (!(goal > 0.0))
        return 0.0;
    const double ratio = received() / goal;
    return std::isfinite(ratio) ? ratio : 0.0;
}

qint64 MoneyModel::goalPercent() const
{
    // Cut rather than rounded, so 99.9% reads as 99 and 100 appears only once the goal is reached.
    // The clamp keeps the cast within qint64.
    const double percent = std::trunc(goalRatio() * 100.0);
    return static_cast<qint64>(std::clamp(percent, -maxGoal, maxGoal));
}

void MoneyModel::beginGoalEdit()
{
    // The editor starts from a whole number without symbol or separators: a stored 60000.75 is
    // offered as "60000". Clamping comes before the cast, which would be undefined for a huge
    // value.
    const double goal = std::clamp(std::trunc(annualGoal()), -maxGoal, maxGoal);
    m_goalText = QString::number(static_cast<qint64>(goal));
    m_editingGoal = true;
    m_goalRefused = false;
    Q_EMIT changed();
}

std::optional<QString> MoneyModel::goalError() const
{
    if (!m_editingGoal || !m_goalRefused)
        return std::nullopt;
    return u"Type an amount, like 60,000"_s;
}

void MoneyModel::setGoalText(const QString& text)
{
    m_goalText = text;
    // Typing again answers the refusal.
    if (std::exchange(m_goalRefused, false))
        Q_EMIT changed();
}

void MoneyModel::saveGoal()
{
    if (!m_editingGoal)
        return;
    const std::optional<double> value = MoneyFormat::readGoal(m_goalText, currencySymbol());
    // The tests run left to right, so the settings are written only with a readable amount above 0
    // and up to maxGoal, that limit included. A false answer from setAnnualGoal is treated as a
    // refusal too, which keeps the editor and its text.
    if (!value || !(*value > 0.0) || *value > maxGoal || !m_stores.settings.setAnnualGoal(*value)) {
        m_goalRefused = true;
        Q_EMIT changed();
        return;
    }
    m_editingGoal = false;
    m_goalRefused = false;
    Q_EMIT changed();
}

void MoneyModel::cancelGoalEdit()
{
    if (!m_editingGoal)
        return;
    m_editingGoal = false;
    m_goalRefused = false;
    Q_EMIT changed();
}

QList<TopClient> MoneyModel::topClients() const
{
    // The period is taken from the chart's own buckets, so the list follows the chosen range.
    // Without buckets there is no period, and first() and last() must not be called.
    const MacCashFlowSeries& series = cashFlowSeries();
    QList<TopClient> list;
    if (series.buckets.isEmpty())
        return list;
    const QHash<QUuid, double> totals = m_figures.figures().receivedByClient(
        series.buckets.first().start, series.buckets.last().end);
    // Walking the stored clients leaves out totals whose client id is not in the store.
    for (const Client& client : m_stores.clients.clients()) {
        const double total = totals.value(client.id, 0.0);
        if (total > 0.0)
            list.append(TopClient{client, total});
    }
    // Sorted before the cut to five, so the largest totals survive; clients with equal totals keep
    // their store order.
    std::stable_sort(list.begin(), list.end(),
                     [](const TopClient& a, const TopClient& b) { return a.total > b.total; });
    if (list.size() > 5)
        list.resize(5);
    return list;
}

const Ledger& MoneyModel::ledgerEntries() const
{
    return m_figures.figures().ledger();
}

void MoneyModel::setLedgerType(const QString& type)
{
    if (m_ledgerType == type)
        return;
    m_ledgerType = type;
    // Filters choose among rows already prepared, so the row table stays and just the selection is
    // made again.
    m_rows.reset();
    Q_EMIT changed();
}

void MoneyModel::setLedgerCategory(std::optional<Expense::ExpenseCategory> category)
{
    if (m_ledgerCategory == category)
        return;
    m_ledgerCategory = category;
    m_rows.reset();
    Q_EMIT changed();
}

void MoneyModel::setLedgerSearch(const QString& search)
{
    if (m_ledgerSearch == search)
        return;
    m_ledgerSearch = search;
    m_rows.reset();
    Q_EMIT changed();
}

bool MoneyModel::passesTypeAndCategory(const LedgerEntry& entry) const
{
    if (m_ledgerType == u"Income"_s) {
        if (!entry.isIncome)
            return false;
    } else if (m_ledgerType == u"Expenses"_s) {
        if (entry.isIncome)
            return false;
    } else if (m_ledgerType != u"All"_s) {
        // A type other than "All", "Income" or "Expenses" matches no entry.
        return false;
    }
    if (m_ledgerCategory) {
        const Expense* expense = entry.expense();
        // With a category chosen, an entry that has no expense behind it is left out.
        if (!expense || expense->category != *m_ledgerCategory)
            return false;
    }
    return true;
}

// Tests a single entry against all the filters, with the search matching either title or subtitle.
// rebuildLedgerRows does not call this but searches through the row table, so a change to what the
// search covers concerns both places.
bool MoneyModel::passesLedgerFilters(const LedgerEntry& entry) const
{
    if (!passesTypeAndCategory(entry))
        return false;
    if (m_ledgerSearch.isEmpty())
        return true;
    if (entry.title().contains(m_ledgerSearch, Qt::CaseInsensitive))
        return true;
    return entry.subtitle().value_or(QString()).contains(m_ledgerSearch, Qt::CaseInsensitive);
}

// Fills the mutable caches in two stages: the row table for the whole ledger, then the rows that
// pass the filters. After a filter change only the second stage runs.
void MoneyModel::rebuildLedgerRows() const
{
    if (!m_rowTable)
        m_rowTable = std::make_shared<const LedgerRowTable>(ledgerEntries(), m_calendar,
                                                            currencySymbol(), today());
    const LedgerRowTable& table = *m_rowTable;
    // With no filter active the table's full slot list is used, without testing entries one by
    // one.
    if (m_ledgerType == u"All"_s && !m_ledgerCategory && m_ledgerSearch.isEmpty()) {
        m_rows = LedgerRows(m_rowTable, table.allSlots());
        return;
    }
    // The search picks from the rows' prepared keys; the type and category from the entries.
    const Ledger& ledger = table.ledger();
    // Holds positions in the ledger, in ascending order when there is no search; slotsOf turns
    // them into what LedgerRows shows.
    std::vector<qint32> shown;
    if (m_ledgerSearch.isEmpty()) {
        for (qsizetype i = 0; i < ledger.size(); ++i) {
            if (passesTypeAndCategory(ledger.at(i)))
                shown.push_back(qint32(i));
        }
    } else {
        const std::vector<qint32>& found = table.matching(m_ledgerSearch);
        shown.reserve(found.size());
        for (const qint32 i : found) {
            if (passesTypeAndCategory(ledger.at(i)))
                shown.push_back(i);
        }
    }
    m_rows = LedgerRows(m_rowTable, table.slotsOf(shown));
}

const LedgerRows& MoneyModel::ledgerRows() const
{
    // Both caches are checked, as the rows are a selection from the table. The returned reference
    // lasts until the next reset.
    if (!m_rows || !m_rowTable)
        rebuildLedgerRows();
    return *m_rows;
}

std::optional<QString> MoneyModel::ledgerEmptyText() const
{
    // An empty ledger and a filter that hides everything need different advice, so the ledger
    // itself is looked at only once no rows are shown.
    if (!ledgerRows().isEmpty())
        return std::nullopt;
    if (ledgerEntries().isEmpty())
        return u"This fills itself \u2014 paid invoices land here as money in, expenses you add "
               u"as money out"_s;
    return u"Nothing matches \u2014 clear a filter"_s;
}

void MoneyModel::setTaxYearStart(int year)
{
    if (m_taxYearStart == year)
        return;
    m_taxYearStart = year;
    Q_EMIT changed();
}

QList<int> MoneyModel::taxYearChips() const
{
    // Read from the clock on each call, so the chips can move on to a new tax year while the
    // selected year stays put.
    const int current = UKTaxQuarter::taxYearStart(m_stores.clock.now());
    return {current, current - 1};
}

PeriodFigures MoneyModel::figures(Date from, Date to) const
{
    // The end is widened to the start of the following day in the tax calendar's zone, so the last
    // day counts in full: an end at 10:00 on 5 April becomes midnight at the start of 6 April.
    const QDate lastDay = to.toDateTime().toTimeZone(UKTaxQuarter::calendarTimeZone()).date();
    const QDateTime after = lastDay.addDays(1).startOfDay(UKTaxQuarter::calendarTimeZone());
    // If that midnight cannot be formed, the exact end given is used instead.
    const Date upper = after.isValid() ? Date::fromDateTime(after) : to;
    return m_figures.figures().period(from, upper);
}

PeriodFigures MoneyModel::yearFigures() const
{
    const TaxYearFigures year = m_figures.figures().taxYear(m_taxYearStart);
    return year.year;
}

PeriodFigures MoneyModel::quarterFigures(const UKTaxQuarter& quarter) const
{
    const TaxYearFigures year = m_figures.figures().taxYear(m_taxYearStart);
    // Only the quarter's index is used; the year is the selected one, so pass a quarter of that
    // year. Indexes 1 to 4 map to slots 0 to 3, and the clamp keeps any other index inside the
    // array, so 0 reads the first quarter.
    return year.quarterFigures.at(std::size_t(std::clamp(quarter.index, 1, 4) - 1));
}

QList<HMRCBoxTotal> MoneyModel::expensesByBox() const
{
    const TaxYearFigures year = m_figures.figures().taxYear(m_taxYearStart);
    QList<HMRCBoxTotal> boxes;
    // Goes through all the boxes, so one without expenses is still listed, with whatever total the
    // year gives it.
    for (const HMRCBox box : allCases<HMRCBox>())
        boxes.append(HMRCBoxTotal{box, year.boxTotal(box)});
    return boxes;
}

UKTaxEstimator::Estimate MoneyModel::estimate() const
{
    return UKTaxEstimator::estimate(yearFigures().profit());
}

bool MoneyModel::statementIncomeMissing() const
{
    // Without a bank source nothing is awaited, so this is false and the exports carry no warning.
    return m_bank && !m_bank->isLoaded();
}

void MoneyModel::loadStatementLines()
{
    // Asks only while the lines are not loaded; the results arrive later through the source's
    // signals.
    if (m_bank && !m_bank->isLoaded())
        m_bank->requestLoad();
}

QString MoneyModel::transactionsCsv() const
{
    return LedgerExport::ledgerCSV(ledgerEntries(), m_calendar.zone);
}

QString MoneyModel::quartersCsv() const
{
    // The whole ledger is handed over with the selected year, and the flag lets the export say
    // that statement income is not in it yet.
    return LedgerExport::quarterSummaryCSV(ledgerEntries(), m_taxYearStart,
                                           statementIncomeMissing());
}

TaxSummaryPDFView MoneyModel::taxSummary() const
{
    TaxSummaryPDFView view;
    view.businessName = m_stores.settings.businessName();
    // The display name stands in when no business name is set.
    if (view.businessName.isEmpty())
        view.businessName = m_stores.settings.displayName();
    view.taxYearLabel = UKTaxQuarter::taxYearLabel(m_taxYearStart);
    view.currency = currencySymbol();
    // The quarters come from the selected year, which is the year quarterFigures reads.
    for (const UKTaxQuarter& quarter : UKTaxQuarter::quarters(m_taxYearStart)) {
        const PeriodFigures f = quarterFigures(quarter);
        view.quarters.append(TaxSummaryPDFView::QuarterLine{u"Q"_s + QString::number(quarter.index),
                                                            quarter.rangeLabel(today()), f.income,
                                                            f.expenses, f.profit()});
    }
    const PeriodFigures year = yearFigures();
    view.yearIncome = year.income;
    view.yearExpenses = year.expenses;
    view.yearProfit = year.profit();
    // Estimated from the same year figures as the profit above, so the tax and the profit on the
    // page belong together.
    const UKTaxEstimator::Estimate e = UKTaxEstimator::estimate(year.profit());
    view.estimatedIncomeTax = e.incomeTax;
    view.estimatedNICs = e.class4NICs;
    if (statementIncomeMissing())
        view.warning = LedgerExport::statementIncomeMissingNote();
    return view;
}

std::optional<MoneyStatementLine> MoneyModel::paymentLineOf(const Invoice& invoice) const
{
    // None can mean either no bank source or no line paying this invoice; callers treat both as an
    // untied invoice.
    return m_bank ? m_bank->paymentOf(invoice.id) : std::nullopt;
}

std::optional<ConfirmRequest> MoneyModel::deleteQuestion(const Invoice& invoice) const
{
    const std::optional<MoneyStatementLine> line = paymentLineOf(invoice);
    if (!line)
        return std::nullopt;
    const QDate day = line->date.toDateTime().toTimeZone(m_calendar.zone).date();
    ConfirmRequest request;
    // A whole amount such as 250 is given no decimals, while 250.5 is given two.
    const bool whole = line->amount == std::trunc(line->amount);
    const QString amount = currencySymbol()
                           + NumberFormat::formatDecimal(line->amount, m_calendar.locale,
                                                         whole ? 0 : 2, whole ? 0 : 2, true);
    request.title =
        MoneyText::tiedInvoiceDeleteQuestion(amount, dayText(day), invoice.invoiceNumber);
    request.confirmLabel = MoneyText::deleteKeepingPayment();
    request.cancelLabel = u"Cancel"_s;
    request.destructive = true;
    return request;
}

// Books the tied payment first and deletes afterwards, because the payment is counted through the
// invoice. The invoice is taken by value since the coroutine can outlive the caller's object while
// it waits. An invoice without a tied line is deleted without waiting.
QCoro::Task<> MoneyModel::deleteInvoiceKeepingPayment(Invoice invoice)
{
    QPointer<MoneyModel> self(this);
    // Looked up again here instead of relying on the earlier question, as the tie may have changed
    // while the user was deciding.
    const std::optional<MoneyStatementLine> line = paymentLineOf(invoice);
    if (line && m_bank) {
        QPointer<MoneyStatementSource> bank = m_bank;
        const bool kept = co_await bank->keepAsOtherIncome(line->id);
        // The model may have been destroyed during the wait, so this check must come before any
        // member is used or signal emitted.
        if (!self)
            co_return;
        if (!kept) {
            // Deleted without its payment booked, the money would leave the books.
            Q_EMIT deleteFailed(MoneyText::deleteKeepingPaymentFailed());
            co_return;
        }
    }
    m_invoiceActions.deleteInvoice(invoice);
}

void MoneyModel::openComposer(QStringView kind)
{
    m_stores.router.openComposer(kind);
}

void MoneyModel::consumePendingInvoice()
{
    // Runs when the router's pending id changes and can also be called directly; if no invoice is
    // found, nothing is emitted.
    if (const std::optional<Invoice> found = m_invoiceActions.takePendingInvoice())
        Q_EMIT invoiceRequested(*found);
}

std::optional<Invoice> MoneyModel::invoice(const QUuid& id) const
{
    return m_stores.invoices.invoice(id);
}

std::optional<Expense> MoneyModel::expense(const QUuid& id) const
{
    return m_stores.expenses.expense(id);
}
