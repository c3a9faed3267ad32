/*
 * Turns the records, money figures, current time and time zone it is given into the captions,
 * tones, short lists and sums of a dashboard. The functions keep no state between calls, so the
 * same input gives the same result. Questions about days are settled in the given zone, through
 * DayBounds where a whole list is walked and through dayOf() for single dates. Income comes from
 * MoneyFigures, while clientPulses() also reads invoices, tasks and events directly to rank
 * clients by what needs attention first. Lists that are cut short are put in order before the cut.
 */
#include "dashboard/DashboardCore.h"

#include "dashboard/DashboardText.h"
#include "models/NumberFormat.h"
#include "stores/CalendarDays.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace Dashboard {

namespace {

bool isStatus(const Invoice& invoice, Invoice::InvoiceStatus status)
{
    return invoice.status == status;
}

// Qt returns the first moment that exists on that day, which is later than 00:00 where the clocks
// jump forward at midnight.
Date startOfDay(QDate day, const QTimeZone& zone)
{
    return Date::fromDateTime(day.startOfDay(zone));
}

// Today and the next two days as moments. A date falls in a day exactly when it lies between
// that day's start and the next day's, so each record is compared with these moments instead
// of being converted into the time zone (a conversion costs far more than the comparison).
struct DayBounds
{
    QDate today;
    Date todayStart;
    Date tomorrowStart;
    Date dayAfterStart;

    // Members are initialised in the order they are declared, so today must stay first: the other
    // three are worked out from it. Days are added to the calendar date and not as 86400 seconds,
    // so a day of 23 or 25 hours still ends at the right moment.
    DayBounds(Date now, const QTimeZone& zone)
        : today(dayOf(now, zone))
        , todayStart(startOfDay(today, zone))
        , tomorrowStart(startOfDay(today.addDays(1), zone))
        , dayAfterStart(startOfDay(today.addDays(2), zone))
    {}
    // The end is excluded, so a moment exactly at tomorrowStart belongs to tomorrow and to no
    // other day.
    bool isToday(Date d) const { return todayStart <= d && d < tomorrowStart; }
    bool isTomorrow(Date d) const { return tomorrowStart <= d && d < dayAfterStart; }
    bool isBeforeToday(Date d) const { return d < todayStart; }
};

// Only the day counts: a task due earlier today is not overdue yet, and one without a due date
// never is.
bool overdueBy(const FreelanceTask& task, const DayBounds& days)
{
    return !task.isCompleted && task.dueDate && days.isBeforeToday(*task.dueDate);
}

// A completed task without a completion time is not counted, since its day is unknown.
bool completedOn(const FreelanceTask& task, const DayBounds& days)
{
    return task.isCompleted && task.completedAt && days.isToday(*task.completedAt);
}

int completedTodayCount(const QList<FreelanceTask>& tasks, const DayBounds& days)
{
    return int(std::count_if(tasks.begin(), tasks.end(),
                             [&](const FreelanceTask& t) { return completedOn(t, days); }));
}

// An event without a time is ordered by its date moment.
Date eventStart(const CalendarEventItem& event)
{
    return event.time.value_or(event.date);
}

} // namespace

QString formatShort(double amount, const QString& symbol)
{
    return NumberFormat::shortMoney(amount, symbol);
}

// For example, 1200 pence divides by 100 and prints as 12, while 1250 leaves 50 and prints as
// 12.50. An amount that is not a whole number of pence also gets two decimals.
QString formatAmount(double amount, const QString& symbol)
{
    // A sum of pence held in doubles lands a hair off the pound: whole is judged at the penny.
    if (const std::optional<qint64> pence = NumberFormat::wholeNumber(amount * 100.0);
        pence && *pence % 100 == 0)
        return symbol + QString::number(*pence / 100);
    return symbol + QString::asprintf("%.2f", amount);
}

QString greeting(Date now, const QTimeZone& zone)
{
    // The hour is read in the given zone. 11:59 is still morning, 12:00 is afternoon and 18:00 is
    // evening; the hours after midnight count as morning.
    const int hour = now.toDateTime().toTimeZone(zone).time().hour();
    if (hour < 12)
        return DashboardText::goodMorning();
    if (hour < 18)
        return DashboardText::goodAfternoon();
    return DashboardText::goodEvening();
}

QDate dayOf(Date date, const QTimeZone& zone)
{
    return date.toDateTime().toTimeZone(zone).date();
}

QList<FreelanceTask> activeTasks(const QList<FreelanceTask>& tasks)
{
    QList<FreelanceTask> active;
    for (const FreelanceTask& task : tasks) {
        if (!task.isCompleted)
            active.append(task);
    }
    return active;
}

// The same rule as overdueBy(), but with a zone conversion on each call. It suits a single task; a
// walk over a list should build DayBounds once.
bool isOverdueTask(const FreelanceTask& task, QDate today, const QTimeZone& zone)
{
    return !task.isCompleted && task.dueDate && dayOf(*task.dueDate, zone) < today;
}

int overdueTaskCount(const Inputs& in)
{
    const DayBounds days(in.now, in.zone);
    return int(std::count_if(in.tasks.begin(), in.tasks.end(),
                             [&](const FreelanceTask& t) { return overdueBy(t, days); }));
}

double incomeThisTaxYear(const MoneyFigures& money, Date now)
{
    return money.taxYearOf(now).year.income;
}

double incomeThisMonth(const MoneyFigures& money, Date now, const QTimeZone& zone)
{
    return monthIncome(money, now, zone, 0);
}

// Red needs both kinds at once: five overdue invoices with no overdue task are still amber.
Tone healthTone(int overdueInvoices, int overdueTasks)
{
    if (overdueInvoices > 0 && overdueTasks > 0)
        return Tone::red;
    if (overdueInvoices > 0 || overdueTasks > 0)
        return Tone::amber;
    return Tone::accent;
}

QString healthDetail(int overdueInvoices, int overdueTasks, StreakCounts streak)
{
    if (overdueInvoices != 0 || overdueTasks != 0) {
        QStringList phrases;
        if (overdueInvoices > 0)
            phrases << DashboardText::plural(overdueInvoices, u"overdue invoice"_s);
        if (overdueTasks > 0)
            phrases << DashboardText::plural(overdueTasks, u"overdue task"_s);
        QString text = phrases.join(u", "_s) + u". Click to sort it."_s;
        // Runs are mentioned from 2 upwards, so the fixed word "days" never stands beside a 1.
        if (streak.longest >= 2)
            text += u" Longest green run: "_s + QString::number(streak.longest) + u" days."_s;
        return text;
    }
    QString text = DashboardText::allClear();
    if (streak.current >= 2) {
        // A current run of 4 against a longest of 9 reads as 4 days with a record of 9. Once the
        // two are equal, the run is called the longest yet.
        if (streak.current < streak.longest)
            text += u" Green for "_s + QString::number(streak.current) + u" days. Record: "_s
                    + QString::number(streak.longest) + u'.';
        else
            text += u" Green for "_s + QString::number(streak.current)
                    + u" days, your longest run yet."_s;
    }
    return text;
}

// Gives at most five tasks: the four open ones due soonest, then one completed today if there is
// any. Overdue tasks come first, because their dates are the earliest.
QList<FreelanceTask> todayTasks(const Inputs& in)
{
    // Sorted by pointer and copied only for the four kept.
    QList<const FreelanceTask*> open;
    for (const FreelanceTask& task : in.tasks) {
        if (!task.isCompleted)
            open.append(&task);
    }
    // Dated tasks go before undated ones. Two undated tasks must compare as equal, which gives
    // false both ways and lets the stable sort keep their store order.
    std::stable_sort(open.begin(), open.end(), [](const FreelanceTask* a, const FreelanceTask* b) {
        if (!a->dueDate || !b->dueDate)
            return a->dueDate.has_value() && !b->dueDate.has_value();
        return *a->dueDate < *b->dueDate;
    });
    QList<FreelanceTask> active;
    for (qsizetype i = 0; i < std::min<qsizetype>(open.size(), 4); ++i)
        active.append(*open.at(i));
    const DayBounds days(in.now, in.zone);
    for (const FreelanceTask& task : in.tasks) {
        if (completedOn(task, days)) {
            active.append(task);
            // One is enough: the first in store order, not the one completed last.
            break;
        }
    }
    return active;
}

QList<StudioDocument> recentDocs(const QList<StudioDocument>& documents)
{
    // The three latest by place rather than by copying and sorting years of documents; equal
    // times keep the store's order.
    std::vector<qsizetype> order(size_t(documents.size()));
    for (qsizetype i = 0; i < documents.size(); ++i)
        order[size_t(i)] = i;
    // With fewer than three documents the sort range has to end at the list's own size, or it
    // would run past the end of order.
    const auto shown = std::min<qsizetype>(3, documents.size());
    std::partial_sort(order.begin(), order.begin() + shown, order.end(),
                      [&documents](qsizetype a, qsizetype b) {
                          const Date& left = documents.at(a).updatedAt;
                          const Date& right = documents.at(b).updatedAt;
                          // partial_sort is not stable, so the position is compared when neither
                          // time is later.
                          return left > right || (!(right > left) && a < b);
                      });
    QList<StudioDocument> recent;
    recent.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i)
        recent.append(documents.at(order[size_t(i)]));
    return recent;
}

// The order of the tests matters: a completed task reads as done even when its date has passed. On
// a Wednesday, due dates from Friday to Tuesday show a weekday; the next Wednesday shows its date,
// since the weekday alone would look like today.
Caption dueMeta(const FreelanceTask& task, Date now, const QTimeZone& zone, const QLocale& locale)
{
    if (task.isCompleted)
        return {u"done"_s, Tone::text3};
    if (!task.dueDate)
        return {QString(), Tone::text3};
    const QDate today = dayOf(now, zone);
    const QDate due = dayOf(*task.dueDate, zone);
    // A date that is not valid in the zone gets an empty caption instead of being compared and
    // perhaps called late.
    if (!due.isValid() || !today.isValid())
        return {QString(), Tone::text3};
    if (due < today)
        return {QString::number(std::max<qint64>(1, due.daysTo(today))) + u"d late"_s, Tone::red};
    if (due == today)
        return {u"today"_s, Tone::amber};
    if (due == today.addDays(1))
        return {u"tomorrow"_s, Tone::text3};
    // A weekday only within the coming week; further off, the date, with its year outside this one.
    if (due < today.addDays(7))
        return {locale.toString(due, u"ddd"_s), Tone::text3};
    return {CalendarDays::dayMonthText(due, today, locale), Tone::text3};
}

// Keeps the text before the first space: "North Road Bakery" becomes "North". A name that starts
// with a space gives an empty string.
std::optional<QString> shortClient(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    return name->section(u' ', 0, 0);
}

// Uses the largest unit that fits and rounds down, so 10 days read as "1 wk. ago" and 7200 seconds
// ahead as "in 2 hr.". Months count 30 days and years 365, so 364 days are "12 mo. ago". An age
// that is not finite gives an empty string.
QString relativeAge(Date then, Date now)
{
    const double seconds = now.secondsSince(then);
    if (!std::isfinite(seconds))
        return QString();
    const bool future = seconds < 0;
    const double s = std::abs(seconds);
    struct Unit
    {
        double size;
        const char16_t* one;
        const char16_t* many;
    };
    // Must stay ordered from largest to smallest, because the loop stops at the first unit that
    // fits.
    static constexpr Unit units[] = {
        {365.0 * 86400, u"yr.", u"yr."}, {30.0 * 86400, u"mo.", u"mo."},
        {7.0 * 86400, u"wk.", u"wk."},   {86400, u"day", u"days"},
        {3600, u"hr.", u"hr."},          {60, u"min.", u"min."},
    };
    QString amount = u"0 sec."_s;
    for (const Unit& unit : units) {
        if (s >= unit.size) {
            const double n = std::floor(s / unit.size);
            amount = QString::number(n, 'f', 0) + u' '
                     + QString::fromUtf16(n == 1 ? unit.one : unit.many);
            break;
        }
    }
    // Reached with the starting text only below one minute: 45.5 seconds become 45, and less than
    // one second stays at 0.
    if (amount == u"0 sec."_s && s >= 1)
        amount = QString::number(std::floor(s), 'f', 0) + u" sec."_s;
    return future ? u"in "_s + amount : amount + u" ago"_s;
}

// Adds at most one line per subject, in a fixed order: overdue invoice, overdue task, money
// outstanding, work done today. The fallback at the end means the list is never empty.
QList<Caption> insights(const Inputs& in)
{
    QList<Caption> list;
    const DayBounds days(in.now, in.zone);
    for (const Invoice& invoice : in.invoices) {
        if (isStatus(invoice, Invoice::InvoiceStatus::overdue)) {
            list.append(
                {u"Invoice for "_s + invoice.clientName + u" is overdue. Want me to chase it?"_s,
                 Tone::amber});
            break;
        }
    }
    // Both walk the tasks in store order, which is the order of the open tasks among them.
    const auto overdue = std::find_if(in.tasks.begin(), in.tasks.end(),
                                      [&](const FreelanceTask& t) { return overdueBy(t, days); });
    if (overdue != in.tasks.end())
        list.append({u'"' + overdue->title + u"\" is overdue."_s, Tone::amber});
    const auto firstOpen = std::find_if(in.tasks.begin(), in.tasks.end(),
                                        [](const FreelanceTask& t) { return !t.isCompleted; });
    const OwedFigures& pending = in.money.unpaid();
    if (pending.amount > 0) {
        list.append({formatShort(pending.amount, in.currency) + u" outstanding across "_s
                         + DashboardText::plural(pending.count, u"invoice"_s) + u'.',
                     Tone::amber});
    }
    const int done = completedTodayCount(in.tasks, days);
    // The client named is that of the first open task in store order, while the count covers the
    // tasks completed today for all clients. If that first task has no client name, the line is
    // left out.
    if (done > 0 && firstOpen != in.tasks.end() && firstOpen->clientName) {
        list.append({u"Busy with "_s + *firstOpen->clientName + u". "_s
                         + DashboardText::plural(done, u"thing"_s) + u" crossed off today."_s,
                     Tone::accent});
    }
    // Events are gathered and sorted only when nothing else was found.
    if (list.isEmpty()) {
        const QList<CalendarEventItem> coming = upcomingEvents(in);
        list.append({u"All clear. "_s
                         + (coming.isEmpty() ? u"nothing urgent today"_s
                                             : u"next up: "_s + coming.first().title),
                     Tone::accent});
    }
    return list;
}

// Counts from the start of today and not from now, so an event from earlier today is still listed.
QList<CalendarEventItem> upcomingEvents(const Inputs& in)
{
    const Date start = startOfDay(dayOf(in.now, in.zone), in.zone);
    QList<CalendarEventItem> coming;
    for (const CalendarEventItem& event : in.events) {
        if (event.date >= start)
            coming.append(event);
    }
    std::stable_sort(coming.begin(), coming.end(),
                     [](const CalendarEventItem& a, const CalendarEventItem& b) {
                         return eventStart(a) < eventStart(b);
                     });
    // Cut after sorting, since the first five in store order need not be the five earliest.
    if (coming.size() > 5)
        coming.resize(5);
    return coming;
}

// Wraps in both directions, so a caller can keep counting up or down. With three captions, index 7
// gives 1, and index -1 gives (-1 + 3) % 3 = 2, the last one. The empty list is handled first
// because n would be zero in the remainder.
Caption insightAt(const QList<Caption>& list, int index)
{
    if (list.isEmpty())
        return {};
    const qsizetype n = list.size();
    return list.at(((qsizetype(index) % n) + n) % n);
}

double monthIncome(const MoneyFigures& money, Date now, const QTimeZone& zone, int monthsBack)
{
    // Converted to the zone first, because near midnight the month there can differ from the month
    // in UTC. From 31 March one month back, Qt stops at the last day of February; only the year
    // and month are used below, so the changed day does not matter.
    const QDateTime moment = now.toDateTime().toTimeZone(zone).addMonths(-monthsBack);
    if (!moment.isValid())
        return 0;
    const QDate first(moment.date().year(), moment.date().month(), 1);
    const QDateTime s = first.startOfDay(zone);
    // The end is the start of the following month, so the length of the month never has to be
    // known, and December runs on into January.
    const QDateTime e = first.addMonths(1).startOfDay(zone);
    if (!s.isValid() || !e.isValid())
        return 0;
    return money.period(Date::fromDateTime(s), Date::fromDateTime(e)).income;
}

// Twelve values from oldest to newest, the last being the current month. A month whose bounds are
// not valid gives 0, so the positions do not shift.
QList<double> monthlyIncome(const MoneyFigures& money, Date now, const QTimeZone& zone)
{
    QList<double> months;
    months.reserve(12);
    for (int back = 11; back >= 0; --back)
        months.append(monthIncome(money, now, zone, back));
    return months;
}

// Compares the current month so far with the whole of last month, so a lower figure is shown as
// both sums in a quiet tone and not as a loss. With 500 now and 300 before, the change is 200 and
// gets the accent tone. Invoices awaiting payment are looked at only when neither month has income
// above zero.
Verdict moneyVerdict(const MoneyFigures& money, Date now, const QTimeZone& zone,
                     const QString& symbol)
{
    const double thisMonth = incomeThisMonth(money, now, zone);
    const double lastMonth = monthIncome(money, now, zone, 1);
    if (thisMonth > 0 || lastMonth > 0) {
        const double change = thisMonth - lastMonth;
        if (change > 0)
            return {u"+"_s + formatShort(change, symbol) + u" vs last month"_s, u"arrow.up.right"_s,
                    Tone::accent};
        if (change < 0)
            return {formatShort(thisMonth, symbol) + u" in so far, "_s
                        + formatShort(lastMonth, symbol) + u" last month"_s,
                    u"arrow.forward"_s, Tone::text3};
        return {u"Level with last month"_s, u"arrow.forward"_s, Tone::text3};
    }
    const int awaiting = money.awaiting().count;
    if (awaiting > 0)
        return {DashboardText::plural(awaiting, u"invoice"_s) + u" awaiting payment"_s, u"clock"_s,
                Tone::amber};
    return {u"No money in motion yet this month"_s, u"moon.zzz"_s, Tone::text3};
}

QString pendingLabel(const MoneyFigures& money)
{
    return u"pending · "_s + DashboardText::plural(money.unpaid().count, u"invoice"_s);
}

QString overdueLabel(const MoneyFigures& money)
{
    return u"overdue · "_s + DashboardText::plural(money.overdue().count, u"invoice"_s);
}

namespace {

// One client's records, each list in the order of its collection.
struct ClientRecords
{
    // These point into the lists of Inputs, so those lists must not change while the records are
    // in use.
    QList<const Invoice*> invoices;
    QList<const FreelanceTask*> openTasks;
    QList<const CalendarEventItem*> comingEvents;
};

// The checks run from most to least urgent and the first match returns, so a client with a draft
// and a meeting today gets 2 and the draft is not mentioned. A new check has to be placed where
// its urgency number belongs.
ClientPulse pulseOf(const Client& client, const ClientRecords& records, const Inputs& in,
                    const DayBounds& days, double received)
{
    ClientPulse pulse;
    pulse.client = client;
    pulse.paidTotal = received;
    double sent = 0;
    for (const Invoice* invoice : records.invoices) {
        if (isStatus(*invoice, Invoice::InvoiceStatus::sent))
            sent += invoice->amount();
    }
    // Set before the checks, because each of them may return the finished pulse.
    pulse.paidLabel = formatShort(pulse.paidTotal, in.currency);

    // Fills the shared pulse and returns a copy, so that each case below is a single return.
    auto set = [&](int urgency, const QString& status, Tone tone) {
        pulse.urgency = urgency;
        pulse.status = status;
        pulse.color = tone;
        return pulse;
    };
    // Shows the first overdue invoice in store order and its amount alone, unlike the sent
    // invoices, which are added together.
    for (const Invoice* invoice : records.invoices) {
        if (isStatus(*invoice, Invoice::InvoiceStatus::overdue))
            return set(0, u"Invoice overdue · "_s + formatShort(invoice->amount(), in.currency),
                       Tone::red);
    }
    for (const FreelanceTask* task : records.openTasks) {
        if (task->dueDate && days.isBeforeToday(*task->dueDate))
            return set(1, u"Task overdue · "_s + task->title, Tone::red);
    }
    for (const CalendarEventItem* event : records.comingEvents) {
        if (days.isToday(event->date)) {
            QString status = u"Meeting today"_s;
            if (event->time)
                status +=
                    u" · "_s + event->time->toDateTime().toTimeZone(in.zone).toString(u"HH:mm"_s);
            return set(2, status, Tone::accent);
        }
    }
    for (const FreelanceTask* task : records.openTasks) {
        if (task->dueDate && days.isToday(*task->dueDate))
            return set(3, u"Due today · "_s + task->title, Tone::amber);
    }
    for (const CalendarEventItem* event : records.comingEvents) {
        if (days.isTomorrow(event->date))
            return set(4, u"Meeting tomorrow · "_s + event->title, Tone::text2);
    }
    // Sent invoices that add up to zero do not count as awaiting, and the search goes on to
    // drafts.
    if (sent > 0)
        return set(5, u"Awaiting "_s + formatShort(sent, in.currency), Tone::blue);
    for (const Invoice* invoice : records.invoices) {
        if (isStatus(*invoice, Invoice::InvoiceStatus::draft))
            return set(6, u"Draft to send · "_s + formatShort(invoice->amount(), in.currency),
                       Tone::text3);
    }
    return set(7, u"All quiet"_s, Tone::text3);
}

} // namespace

QList<ClientPulse> clientPulses(const Inputs& in)
{
    const DayBounds days(in.now, in.zone);
    // Every record is filed under its client once, so each client reads only its own.
    QHash<QUuid, ClientRecords> byClient;
    byClient.reserve(in.clients.size());
    for (const Invoice& invoice : in.invoices) {
        if (invoice.clientId)
            byClient[*invoice.clientId].invoices.append(&invoice);
    }
    for (const FreelanceTask& task : in.tasks) {
        // pulseOf() does not check for completion again, so completed tasks have to be left out
        // here.
        if (!task.isCompleted && task.clientId)
            byClient[*task.clientId].openTasks.append(&task);
    }
    for (const CalendarEventItem& event : in.events) {
        // Past events are dropped here; those from earlier today stay and can still give "Meeting
        // today".
        if (event.clientId && event.date >= days.todayStart)
            byClient[*event.clientId].comingEvents.append(&event);
    }
    // Shared by the clients without any filed records. They still get a pulse, which reads "All
    // quiet" with their received total.
    const ClientRecords none;
    const QHash<QUuid, double> received = in.money.receivedByClient();
    QList<ClientPulse> pulses;
    pulses.reserve(in.clients.size());
    for (const Client& client : in.clients) {
        const auto it = byClient.constFind(client.id);
        pulses.append(pulseOf(client, it == byClient.constEnd() ? none : *it, in, days,
                              received.value(client.id, 0.0)));
    }
    // Equal urgency puts the higher paid total first, and equal totals keep store order. Pulses of
    // urgency 3 with 200, 3 with 900 and 1 with 0 come out as 1, then 900, then 200.
    std::stable_sort(pulses.begin(), pulses.end(), [](const ClientPulse& a, const ClientPulse& b) {
        if (a.urgency != b.urgency)
            return a.urgency < b.urgency;
        return a.paidTotal > b.paidTotal;
    });
    // Every client has to be rated before the cut, as an urgent one may stand anywhere in the
    // store.
    if (pulses.size() > 4)
        pulses.resize(4);
    return pulses;
}

} // namespace Dashboard
