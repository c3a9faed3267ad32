/*
 * Turns the stores' present contents into the texts, rows and alerts a dashboard draws, keeping no
 * result between calls. The change signals of the stores and of the money figures are all relayed
 * as `changed`, after which a listener reads everything again. Times come from the clock passed in
 * and become calendar days through `dayOf` in the model's own zone. The row builders stop at
 * `shownRows` entries and give each row a closure that files a request with the router.
 */
#include "classic/ClassicDashboardModel.h"

#include "classic/ClassicText.h"
#include "dashboard/DashboardCore.h"
#include "stores/CalendarDays.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyFigures.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using Status = Invoice::InvoiceStatus;

namespace {

// A whole number written from the double, so a huge amount never meets an integer cast.
QString wholeText(double value)
{
    // Truncation comes first because formatting with no decimals would round: 999.9 must give
    // "999", not "1000".
    const double whole = std::trunc(value);
    // An amount such as -0.4 truncates to negative zero, which would print as "-0"; it compares
    // equal to 0 and is replaced by plain zero.
    return QString::number(whole == 0 ? 0.0 : whole, 'f', 0);
}

// Earliest first, a missing date last; stable, so equal keys keep store order.
template <typename T>
void sortByDue(QList<T>& list)
{
    // With a date missing, a goes first only if it alone has one. Two undated items thus count as
    // equal: undated A, dated B, undated C become B, A, C.
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) {
        if (!a.dueDate || !b.dueDate)
            return a.dueDate.has_value() && !b.dueDate.has_value();
        return *a.dueDate < *b.dueDate;
    });
}

// An amount that is not a number, or too large for any real ledger, has no figure to show.
bool representable(double amount)
{
    return std::isfinite(amount) && std::abs(std::trunc(amount)) < 9223372036854775808.0;
}

// Strips spaces and tabs only; line breaks stay. The second loop stops at `start`, so a text of
// nothing but blanks gives an empty string.
QString trimmedOfBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

ClassicDashboardModel::ClassicDashboardModel(TaskStore& tasks, InvoiceStore& invoices,
                                             ClientStore& clients, DocumentStore& documents,
                                             SettingsStore& settings, MacNavRouter& router,
                                             const MoneyFiguresCache& money, const Clock& clock,
                                             QObject* parent)
    : QObject(parent)
    , m_tasks(tasks)
    , m_invoices(invoices)
    , m_clients(clients)
    , m_documents(documents)
    , m_settings(settings)
    , m_router(router)
    , m_money(money)
    , m_clock(clock)
{
    connect(&m_tasks, &TaskStore::tasksChanged, this, &ClassicDashboardModel::changed);
    connect(&m_invoices, &InvoiceStore::invoicesChanged, this, &ClassicDashboardModel::changed);
    connect(&money, &MoneyFiguresCache::figuresChanged, this, &ClassicDashboardModel::changed);
    connect(&m_clients, &ClientStore::clientsChanged, this, &ClassicDashboardModel::changed);
    connect(&m_documents, &DocumentStore::documentsChanged, this, &ClassicDashboardModel::changed);
    connect(&m_settings, &SettingsStore::settingsChanged, this, &ClassicDashboardModel::changed);
}

ClassicDashboardModel::~ClassicDashboardModel() = default;

// The zone is applied before the time of day is dropped: 23:30 UTC on 4 May is already 5 May in a
// zone one hour ahead.
QDate ClassicDashboardModel::dayOf(Date date) const
{
    return date.toDateTime().toTimeZone(m_zone).date();
}

QString ClassicDashboardModel::dayText(QDate day) const
{
    return CalendarDays::dayMonthText(day, dayOf(m_clock.now()), m_locale);
}

QString ClassicDashboardModel::greeting() const
{
    return Dashboard::greeting(m_clock.now(), m_zone);
}

QString ClassicDashboardModel::subtitle() const
{
    const QDate today = dayOf(m_clock.now());
    const QList<FreelanceTask>& tasks = m_tasks.tasks();
    const int doneToday =
        int(std::count_if(tasks.begin(), tasks.end(), [&](const FreelanceTask& t) {
            return t.isCompleted && t.completedAt && dayOf(*t.completedAt) == today;
        }));
    // The client is that of the first active task in the store's order, not of the earliest due. A
    // missing name and an empty one both mean no client.
    const QList<FreelanceTask> active = m_tasks.activeTasks();
    const QString client =
        active.isEmpty() ? QString() : active.first().clientName.value_or(QString());
    if (doneToday == 0)
        return client.isEmpty() ? ClassicText::readyForTheDay() : ClassicText::workingWith(client);
    return client.isEmpty() ? ClassicText::crossedOffToday(doneToday)
                            : ClassicText::busyWith(client, doneToday);
}

// The order is fixed as revenue, pending, tasks, clients, and a reader that fills its cards by
// position depends on it.
QList<DashKPIValue> ClassicDashboardModel::figures() const
{
    const QString symbol = m_settings.currencySymbol();
    return {
        {ClassicText::revenueFigure(),
         compactMoney(Dashboard::incomeThisMonth(m_money.figures(), m_clock.now(), m_zone),
                      symbol)},
        {ClassicText::pendingFigure(), compactMoney(m_money.figures().unpaid().amount, symbol)},
        {ClassicText::tasksFigure(), QString::number(m_tasks.activeTasks().size())},
        {ClassicText::clientsFigure(), QString::number(m_clients.clients().size())},
    };
}

QList<DashRow> ClassicDashboardModel::taskRows() const
{
    QList<FreelanceTask> active = m_tasks.activeTasks();
    // Sorting comes before the cut to `shownRows`, so the rows are the earliest due of all active
    // tasks and not just the first three stored.
    sortByDue(active);
    const QDate today = dayOf(m_clock.now());
    QList<DashRow> rows;
    for (const FreelanceTask& task : active.first(std::min<qsizetype>(shownRows, active.size()))) {
        QString detail;
        if (!task.dueDate) {
            detail = task.project.value_or(QString());
        } else {
            // Calendar days are compared, not instants, so a task due at 09:00 still reads as due
            // today at 17:00. A past day shows its date.
            const QDate due = dayOf(*task.dueDate);
            if (due == today)
                detail = ClassicText::dueToday();
            else if (due == today.addDays(1))
                detail = ClassicText::dueTomorrow();
            else
                detail = ClassicText::dueOn(dayText(due));
        }
        // The closure holds the router's address and the task's id by value, since the row
        // outlives this local list. The router must still be alive when it is clicked.
        MacNavRouter* router = &m_router;
        const QUuid id = task.id;
        rows.append({QUuid::createUuid(), task.title, detail, [router, id] {
                         // The id is filed before the section, so whatever reacts to the section
                         // request can already find the item to open.
                         router->setPendingTaskId(id);
                         router->setRequestedSection(ClassicText::tasksSection());
                     }});
    }
    return rows;
}

QList<DashRow> ClassicDashboardModel::studioRows() const
{
    QList<StudioDocument> documents = m_documents.documents();
    std::stable_sort(
        documents.begin(), documents.end(),
        [](const StudioDocument& a, const StudioDocument& b) { return a.updatedAt > b.updatedAt; });
    const Date now = m_clock.now();
    QList<DashRow> rows;
    for (const StudioDocument& document :
         documents.first(std::min<qsizetype>(shownRows, documents.size()))) {
        MacNavRouter* router = &m_router;
        const QUuid id = document.id;
        rows.append({QUuid::createUuid(), document.title,
                     ClassicText::editedAgo(Dashboard::relativeAge(document.updatedAt, now)),
                     [router, id] {
                         router->setPendingDocumentId(id);
                         router->setRequestedSection(ClassicText::studioSection());
                     }});
    }
    return rows;
}

QList<DashRow> ClassicDashboardModel::moneyRows() const
{
    QList<Invoice> unpaid;
    for (const Invoice& invoice : m_invoices.invoices()) {
        // Whatever is not paid is listed. The blue alert below is narrower and adds up sent
        // invoices only.
        if (invoice.status != Status::paid)
            unpaid.append(invoice);
    }
    sortByDue(unpaid);
    const QString symbol = m_settings.currencySymbol();
    QList<DashRow> rows;
    for (const Invoice& invoice : unpaid.first(std::min<qsizetype>(shownRows, unpaid.size()))) {
        // The space is for the due date that may follow. With none, "£250 " is left with a loose
        // end, which `trimmedOfBlanks` takes off below.
        QString detail = wholeMoney(invoice.amount(), symbol) + u' ';
        if (invoice.dueDate)
            detail += ClassicText::invoiceDueOn(dayText(dayOf(*invoice.dueDate)));
        MacNavRouter* router = &m_router;
        const QUuid id = invoice.id;
        rows.append(
            {QUuid::createUuid(), invoice.clientName, trimmedOfBlanks(detail), [router, id] {
                 router->setPendingInvoiceId(id);
                 router->setRequestedSection(ClassicText::moneySection());
             }});
    }
    return rows;
}

QList<DashRow> ClassicDashboardModel::clientRows() const
{
    const QList<Client>& clients = m_clients.clients();
    QList<DashRow> rows;
    for (const Client& client : clients.first(std::min<qsizetype>(shownRows, clients.size()))) {
        const QList<FreelanceTask>& tasks = m_tasks.tasks();
        const qsizetype open =
            std::count_if(tasks.begin(), tasks.end(), [&](const FreelanceTask& t) {
                return !t.isCompleted && t.clientId == client.id;
            });
        const QList<Invoice>& invoices = m_invoices.invoices();
        const qsizetype billed =
            std::count_if(invoices.begin(), invoices.end(),
                          [&](const Invoice& i) { return i.clientId == client.id; });
        // Zero counts are left out, so the separator appears only between two real parts and a
        // client with neither gets an empty detail.
        QStringList parts;
        if (open > 0)
            parts << ClassicText::openTaskCount(open);
        if (billed > 0)
            parts << ClassicText::invoiceCount(billed);
        MacNavRouter* router = &m_router;
        const QUuid id = client.id;
        rows.append({QUuid::createUuid(), client.name, parts.join(u" · "_s), [router, id] {
                         router->openClient(id);
                     }});
    }
    return rows;
}

QList<DashAlert> ClassicDashboardModel::alerts() const
{
    return alerts(&m_tasks, &m_invoices, &m_clients, m_settings.currencySymbol(), m_clock.now(),
                  m_zone);
}

QList<DashAlert> ClassicDashboardModel::alerts(const TaskStore* tasks, const InvoiceStore* invoices,
                                               const ClientStore* clients,
                                               const QString& currencySymbol, Date now,
                                               const QTimeZone& zone)
{
    using Tone = DashAlert::Tone;
    QList<DashAlert> list;
    if (tasks) {
        QList<FreelanceTask> overdue;
        for (const FreelanceTask& task : tasks->tasks()) {
            // Overdue goes by the instant, unlike the day texts of `taskRows`: a task due at 09:00
            // counts from just after 09:00 that day.
            if (!task.isCompleted && task.dueDate && *task.dueDate < now)
                overdue.append(task);
        }
        if (overdue.size() == 1)
            list.append({ClassicText::taskOverdue(overdue.first().title), Tone::red});
        else if (overdue.size() > 1)
            list.append({ClassicText::tasksOverdue(overdue.size()), Tone::red});

        // Seven calendar days on in the user's zone; where that cannot be formed, now itself.
        const QDateTime later = now.toDateTime().toTimeZone(zone).addDays(7);
        const Date limit = later.isValid() ? Date::fromDateTime(later) : now;
        const QList<FreelanceTask> active = tasks->activeTasks();
        const qsizetype soon =
            std::count_if(active.begin(), active.end(),
                          [&](const FreelanceTask& t) { return t.dueDate && *t.dueDate <= limit; });
        if (soon > 1)
            list.append({ClassicText::tasksDueSoon(soon), Tone::yellow});
    }
    if (invoices) {
        QList<Invoice> overdue;
        double outstanding = 0.0;
        qsizetype sent = 0;
        for (const Invoice& invoice : invoices->invoices()) {
            // The stored status decides, not the due date, so an invoice still marked sent stays
            // in the outstanding sum even after its date has passed.
            if (invoice.status == Status::overdue)
                overdue.append(invoice);
            if (invoice.status == Status::sent) {
                ++sent;
                // An amount that is not a number spoils the whole sum, and `compactMoney` then
                // writes its no-figure text.
                outstanding += invoice.amount();
            }
        }
        if (overdue.size() == 1)
            list.append({ClassicText::invoiceOverdue(overdue.first().clientName), Tone::orange});
        else if (overdue.size() > 1)
            list.append({ClassicText::invoicesOverdue(overdue.size()), Tone::orange});
        if (sent > 0)
            list.append(
                {ClassicText::outstandingAcross(compactMoney(outstanding, currencySymbol), sent),
                 Tone::blue});
    }
    // Even a count of zero is reported, so the all-clear below is reached only when no client
    // store was given.
    if (clients)
        list.append({ClassicText::activeClients(clients->clients().size()), Tone::softGreen});
    if (list.isEmpty())
        list.append({ClassicText::allCaughtUp(), Tone::green});
    return list;
}

QString ClassicDashboardModel::compactMoney(double amount, const QString& symbol)
{
    // Tested first, because an infinite amount would otherwise pass the next comparison and print
    // as text with a k.
    if (!representable(amount))
        return symbol + ClassicText::noFigure();
    // The thousands are cut, not rounded: 1999 gives "£1k". Negative amounts do not reach this
    // branch, so -2500 is written in full as "£-2500".
    if (amount >= 1000)
        return symbol + wholeText(amount / 1000) + u'k';
    return symbol + wholeText(amount);
}

QString ClassicDashboardModel::wholeMoney(double amount, const QString& symbol)
{
    if (!representable(amount))
        return symbol + ClassicText::noFigure();
    return symbol + wholeText(amount);
}
