/*
 * Gathers the stores, the money figures and the clock into one snapshot and turns it into the
 * texts, counts and lists the home view draws. Store, figure and account signals all lead to
 * refresh(), which rebuilds the whole DashboardFigures struct, swaps it in, arms the next clock
 * boundary and then emits changed(). The arithmetic sits in the Dashboard functions; this class
 * decides when they run and on what input. A view reads figures() after changed(), so it meets one
 * complete set and never a half-updated one.
 */
#include "dashboard/DashboardModel.h"

#include "models/Clock.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyFigures.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/ClockBoundary.h"

#include <algorithm>

using namespace Dashboard;

// The boundary callback takes the earliest of three moments: at 10:00 that is noon, at 13:00 it is
// 18:00, and at 19:00 it is midnight. It reads m_zone, which is declared before m_boundary and so
// is already initialised when the boundary is built.
DashboardModel::DashboardModel(TaskStore& tasks, InvoiceStore& invoices, ClientStore& clients,
                               CalendarEventStore& events, DocumentStore& documents,
                               SettingsStore& settings, const MoneyFiguresCache& money,
                               const Clock& clock, StreakUpdate streak, QObject* parent)
    : QObject(parent)
    , m_tasks(tasks)
    , m_invoices(invoices)
    , m_clients(clients)
    , m_events(events)
    , m_documents(documents)
    , m_settings(settings)
    , m_money(money)
    , m_clock(clock)
    , m_streak(std::move(streak))
    , m_boundary(new ClockBoundary(
          clock,
          [this](Date now) {
              // Midnight moves "today" and what is overdue; noon and six change the greeting.
              return std::min({ClockBoundary::nextMidnight(now, m_zone),
                               ClockBoundary::nextTimeOfDay(now, m_zone, QTime(12, 0)),
                               ClockBoundary::nextTimeOfDay(now, m_zone, QTime(18, 0))},
                              [](Date a, Date b) { return a < b; });
          },
          [this] { refresh(); }, this))
{
    connect(&tasks, &TaskStore::tasksChanged, this, &DashboardModel::refresh);
    // The figures follow the invoices, the expenses and the statement lines.
    connect(&money, &MoneyFiguresCache::figuresChanged, this, &DashboardModel::refresh);
    connect(&clients, &ClientStore::clientsChanged, this, &DashboardModel::refresh);
    connect(&events, &CalendarEventStore::eventsChanged, this, &DashboardModel::refresh);
    connect(&documents, &DocumentStore::documentsChanged, this, &DashboardModel::refresh);
    connect(&settings, &SettingsStore::settingsChanged, this, &DashboardModel::refresh);
    // An account switch replaces every list; the figures follow at once.
    connect(&tasks, &TaskStore::userIdChanged, this, &DashboardModel::refresh);
    connect(&invoices, &InvoiceStore::userIdChanged, this, &DashboardModel::refresh);
    connect(&clients, &ClientStore::userIdChanged, this, &DashboardModel::refresh);
    // Needs m_boundary, since refresh() arms it. Nobody can be connected to changed() yet, so a
    // view has to read figures() once by itself after construction.
    refresh();
}

DashboardModel::~DashboardModel() = default;

// The zone decides which day "today" is and when midnight falls, so the figures are recomputed and
// the boundary is armed again under the new zone.
void DashboardModel::setTimeZone(const QTimeZone& zone)
{
    m_zone = zone;
    refresh();
}

Caption DashboardModel::insightAt(int index) const
{
    return Dashboard::insightAt(m_figures.insights, index);
}

// Changes no figure here: the new state comes back through the store's tasksChanged signal, which
// runs refresh().
void DashboardModel::toggleComplete(const FreelanceTask& task)
{
    m_tasks.toggleComplete(task);
}

void DashboardModel::refresh()
{
    const Inputs in{m_tasks.tasks(),
                    m_invoices.invoices(),
                    m_money.figures(),
                    m_clients.clients(),
                    m_events.events(),
                    m_documents.documents(),
                    m_settings.currencySymbol(),
                    m_clock.now(),
                    m_zone,
                    QLocale()};
    // Filled as a local and moved into m_figures at the end, so figures() keeps returning the
    // previous complete set during the computation.
    DashboardFigures f;
    f.currency = in.currency;
    f.today = dayOf(in.now, in.zone);
    f.greeting = greeting(in.now, in.zone);
    f.overdueInvoices = in.money.overdue().count;
    f.overdueTasks = overdueTaskCount(in);
    f.healthTone = healthTone(f.overdueInvoices, f.overdueTasks);
    // Green needs both counts at zero: one overdue invoice with no overdue task already gives
    // false.
    const bool green = f.overdueInvoices == 0 && f.overdueTasks == 0;
    // Calling an empty std::function throws, so a model built without a streak call uses zero
    // counts instead.
    const StreakCounts streak = m_streak ? m_streak(green) : StreakCounts{};
    f.healthDetail = healthDetail(f.overdueInvoices, f.overdueTasks, streak);
    // Read once and formatted twice below: compact for the top bar, exact for the Money card.
    const double pending = in.money.unpaid().amount;
    f.revenue = formatShort(incomeThisTaxYear(in.money, in.now), in.currency);
    f.pending = formatShort(pending, in.currency);
    f.activeTaskCount = int(std::count_if(in.tasks.begin(), in.tasks.end(),
                                          [](const FreelanceTask& t) { return !t.isCompleted; }));
    f.overdueTotal = in.money.overdue().amount;
    f.overdueShort = formatShort(f.overdueTotal, in.currency);
    f.clientCount = int(in.clients.size());

    f.todayTasks = todayTasks(in);
    // todayMeta gets one entry per task in the same order, because the view pairs the two lists by
    // index. docAges follows recentDocs in the same way.
    for (const FreelanceTask& task : f.todayTasks)
        f.todayMeta.append(dueMeta(task, in.now, in.zone, in.locale));
    f.recentDocs = recentDocs(in.documents);
    for (const StudioDocument& document : f.recentDocs)
        f.docAges.append(relativeAge(document.updatedAt, in.now));

    f.insights = insights(in);

    f.moneyThisMonth = formatShort(incomeThisMonth(in.money, in.now, in.zone), in.currency);
    f.moneyPending = formatAmount(pending, in.currency);
    f.pendingLabel = Dashboard::pendingLabel(in.money);
    f.moneyOverdue = formatAmount(f.overdueTotal, in.currency);
    f.overdueLabel = Dashboard::overdueLabel(in.money);
    f.verdict = moneyVerdict(in.money, in.now, in.zone, in.currency);
    f.monthlyIncome = Dashboard::monthlyIncome(in.money, in.now, in.zone);
    f.statementIncomeMissing = m_money.statementIncomeMissing();

    f.pulses = clientPulses(in);
    m_figures = std::move(f);
    // Armed on every refresh, so when a boundary fires and calls refresh(), the following one gets
    // set. The signal comes last, once the new figures are in place.
    m_boundary->arm();
    emit changed();
}
