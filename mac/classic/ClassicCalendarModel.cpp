/*
 * Turns the event, task and invoice stores into what a month grid, a day view and a list of the
 * coming week show. It keeps no copy of the records: each query walks the stores afresh, and their
 * change signals are passed on as changed(). Two dates steer it, the selected day and the anchor,
 * of which only month and year matter to the grid. They move separately, so methods that change
 * both set the anchor before selectDay(), whose signals let listeners read the two at once.
 * Moments become days and hours in one time zone, held here.
 */
#include "classic/ClassicCalendarModel.h"

#include "stores/CalendarDays.h"
#include "stores/CalendarEventStore.h"
#include "stores/InvoiceStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

ClassicCalendarModel::ClassicCalendarModel(CalendarEventStore& events, TaskStore& tasks,
                                           InvoiceStore& invoices, MacNavRouter& router,
                                           const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_events(events)
    , m_tasks(tasks)
    , m_invoices(invoices)
    , m_router(router)
    , m_clock(clock)
    , m_zone(QTimeZone::systemTimeZone())
{
    // Set in the body because today() needs both the clock and the zone in place.
    m_selected = today();
    m_anchor = m_selected;
    connect(&m_events, &CalendarEventStore::eventsChanged, this, &ClassicCalendarModel::changed);
    connect(&m_tasks, &TaskStore::tasksChanged, this, &ClassicCalendarModel::changed);
    connect(&m_invoices, &InvoiceStore::invoicesChanged, this, &ClassicCalendarModel::changed);
    // Reacts only to dates set from now on; one already pending waits until consumePendingDate()
    // is called.
    connect(&m_router, &MacNavRouter::pendingDateChanged, this,
            &ClassicCalendarModel::consumePendingDate);
}

ClassicCalendarModel::~ClassicCalendarModel() = default;

void ClassicCalendarModel::setTimeZone(const QTimeZone& zone)
{
    m_zone = zone;
    // A plain date has no zone, so the old selection cannot be converted, and both dates start
    // again from today in the new zone.
    m_selected = today();
    m_anchor = m_selected;
    Q_EMIT selectedDayChanged();
    Q_EMIT changed();
}

// The zone decides the day: 23:30 UTC on 10 March is already 11 March at UTC+2.
QDate ClassicCalendarModel::dayOf(Date date) const
{
    return date.toDateTime().toTimeZone(m_zone).date();
}

// The first moment that exists on that day, which is later than midnight where a clock change
// skips midnight.
Date ClassicCalendarModel::startOf(QDate day) const
{
    return Date::fromDateTime(day.startOfDay(m_zone));
}

QDate ClassicCalendarModel::today() const
{
    return dayOf(m_clock.now());
}

// Leaves the anchor alone, so picking a day from a neighbouring month does not turn the grid. An
// invalid or already selected day sends no signal, which is why callers that moved the anchor emit
// changed() themselves.
void ClassicCalendarModel::selectDay(QDate day)
{
    if (!day.isValid() || day == m_selected)
        return;
    m_selected = day;
    Q_EMIT selectedDayChanged();
    Q_EMIT changed();
}

void ClassicCalendarModel::shiftMonth(int months)
{
    // Qt shortens the day where the month is too short, so 31 January plus one month is the last
    // day of February. The selected day stays as it was.
    const QDate next = m_anchor.addMonths(months);
    if (!next.isValid())
        return;
    m_anchor = next;
    Q_EMIT changed();
}

void ClassicCalendarModel::shiftDay(int days)
{
    const QDate next = m_selected.addDays(days);
    if (!next.isValid())
        return;
    // Only the month number is compared: a grid turned to the same month of another year stays.
    if (next.month() != m_anchor.month())
        m_anchor = next;
    selectDay(next);
    Q_EMIT changed();
}

void ClassicCalendarModel::goToday()
{
    m_anchor = today();
    selectDay(today());
    // Needed even when today was already selected, as the grid may have been turned to another
    // month.
    Q_EMIT changed();
}

void ClassicCalendarModel::consumePendingDate()
{
    const std::optional<Date> pending = m_router.pendingDate();
    if (!pending)
        return;
    // Cleared before the date is used, so each request is followed once and a nested call caused
    // by the clearing returns at the check above. The local copy keeps the date.
    m_router.setPendingDate(std::nullopt);
    const QDate day = dayOf(*pending);
    m_anchor = day;
    selectDay(day);
    Q_EMIT changed();
}

// March 2025 starts on a Saturday: 6 leading cells and 31 days make 37, so the grid takes 42
// cells, from 23 February to 5 April. It never has fewer than 35, even for a 28-day February that
// starts on a Sunday. An invalid anchor gives an empty list.
QList<QDate> ClassicCalendarModel::calendarDays(QDate anchor)
{
    const QDate first(anchor.year(), anchor.month(), 1);
    if (!first.isValid())
        return {};
    const int leading = first.dayOfWeek() % 7; // Sunday 0 … Saturday 6
    const int days = first.daysInMonth();
    const int cells = leading + days <= 35 ? 35 : 42;
    QList<QDate> list;
    list.reserve(cells);
    for (int i = 0; i < cells; ++i)
        list.append(first.addDays(i - leading));
    return list;
}

QList<QDate> ClassicCalendarModel::calendarDays() const
{
    return calendarDays(m_anchor);
}

// At most one dot of each kind, in the order event, task, invoice, however many records fall on
// the day. Completed tasks and paid invoices give none.
QList<ClassicCalendarModel::Dot> ClassicCalendarModel::dots(QDate day) const
{
    QList<Dot> list;
    const auto anyEvent =
        std::any_of(m_events.events().cbegin(), m_events.events().cend(),
                    [&](const CalendarEventItem& e) { return sameDay(e.date, day); });
    if (anyEvent)
        list.append(Dot::event);
    for (const FreelanceTask& task : m_tasks.tasks()) {
        if (!task.isCompleted && task.dueDate && sameDay(*task.dueDate, day)) {
            list.append(Dot::task);
            break;
        }
    }
    for (const Invoice& invoice : m_invoices.invoices()) {
        if (invoice.status != Invoice::InvoiceStatus::paid && invoice.dueDate
            && sameDay(*invoice.dueDate, day)) {
            list.append(Dot::invoice);
            break;
        }
    }
    return list;
}

QString ClassicCalendarModel::monthTitle() const
{
    return m_locale.toString(m_anchor, u"MMMM yyyy"_s);
}

QList<ClassicCalendarModel::UpcomingItem> ClassicCalendarModel::upcomingItems() const
{
    const QDate first = today();
    const Date start = startOf(first);
    // The end is outside the range: on 10 March it covers the 10th to the 16th. Counting calendar
    // days rather than hours keeps this right in a week with a clock change. Starting at midnight
    // keeps in what was due earlier today, while older overdue items stay out.
    const Date end = startOf(first.addDays(7));
    const auto inside = [&](Date date) {
        return start <= date && date < end;
    };
    // Within the week ahead the weekday is written before the day, which may be next year's.
    const auto day = [this, first](Date date) -> QString {
        const QDate d = dayOf(date);
        return m_locale.toString(d, u"ddd"_s) + u' '
               + CalendarDays::dayMonthText(d, first, m_locale);
    };
    QList<UpcomingItem> items;
    for (const CalendarEventItem& event : m_events.events()) {
        if (!inside(event.date))
            continue;
        // A timed event shows its time alone, without the day; the other items name the day.
        const QString subtitle = event.time ? timeText(*event.time) : day(event.date);
        items.append({event.id, event.title, subtitle, Dot::event, event.date});
    }
    for (const FreelanceTask& task : m_tasks.tasks()) {
        if (!task.isCompleted && task.dueDate && inside(*task.dueDate))
            items.append({task.id, task.title, day(*task.dueDate), Dot::task, *task.dueDate});
    }
    for (const Invoice& invoice : m_invoices.invoices()) {
        if (invoice.status != Invoice::InvoiceStatus::paid && invoice.dueDate
            && inside(*invoice.dueDate))
            items.append({invoice.id, invoice.clientName, u"Invoice due "_s + day(*invoice.dueDate),
                          Dot::invoice, *invoice.dueDate});
    }
    // Items with equal dates keep the order they were added in: events, then tasks, then invoices.
    // Events sort by their date field, not by the separate time.
    std::stable_sort(items.begin(), items.end(),
                     [](const UpcomingItem& a, const UpcomingItem& b) { return a.date < b.date; });
    return items;
}

QString ClassicCalendarModel::dayTitle() const
{
    const QDate now = today();
    if (m_selected == now)
        return u"Today"_s;
    if (m_selected == now.addDays(-1))
        return u"Yesterday"_s;
    if (m_selected == now.addDays(1))
        return u"Tomorrow"_s;
    return m_locale.toString(m_selected, u"dddd"_s);
}

QString ClassicCalendarModel::dateLine() const
{
    return m_locale.toString(m_selected, u"d MMMM yyyy"_s);
}

// Holds only tasks due on the selected day itself, in store order; those overdue from earlier days
// are not carried over.
QList<FreelanceTask> ClassicCalendarModel::tasksDue() const
{
    QList<FreelanceTask> list;
    for (const FreelanceTask& task : m_tasks.tasks()) {
        if (task.dueDate && !task.isCompleted && sameDay(*task.dueDate, m_selected))
            list.append(task);
    }
    return list;
}

QList<Invoice> ClassicCalendarModel::invoicesDue() const
{
    QList<Invoice> list;
    for (const Invoice& invoice : m_invoices.invoices()) {
        if (invoice.dueDate && invoice.status != Invoice::InvoiceStatus::paid
            && sameDay(*invoice.dueDate, m_selected))
            list.append(invoice);
    }
    return list;
}

// Together with eventsForHour() this splits the day's events: one without a time is found here,
// one with a time under its hour.
QList<CalendarEventItem> ClassicCalendarModel::untimedEvents() const
{
    QList<CalendarEventItem> list;
    for (const CalendarEventItem& event : m_events.events()) {
        if (!event.time && sameDay(event.date, m_selected))
            list.append(event);
    }
    return list;
}

// The date field decides the day, and from the time only the hour and minute are read, so the day
// stored inside the time has no effect.
QList<CalendarEventItem> ClassicCalendarModel::eventsForHour(int hour) const
{
    QList<CalendarEventItem> list;
    for (const CalendarEventItem& event : m_events.events()) {
        if (event.time && sameDay(event.date, m_selected)
            && event.time->toDateTime().toTimeZone(m_zone).time().hour() == hour)
            list.append(event);
    }
    std::stable_sort(list.begin(), list.end(),
                     [this](const CalendarEventItem& a, const CalendarEventItem& b) {
                         // Comparing minutes is enough, since all events here share one hour:
                         // 14:05 comes before 14:40, and equal minutes keep store order.
                         return a.time->toDateTime().toTimeZone(m_zone).time().minute()
                                < b.time->toDateTime().toTimeZone(m_zone).time().minute();
                     });
    return list;
}

// Expects 0 to 23. Midnight and noon are handled apart, since the plain rule would give 0am and
// 0pm; 13 becomes 1pm.
QString ClassicCalendarModel::hourLabel(int hour)
{
    if (hour == 0)
        return u"12am"_s;
    if (hour < 12)
        return QString::number(hour) + u"am"_s;
    if (hour == 12)
        return u"12pm"_s;
    return QString::number(hour - 12) + u"pm"_s;
}

int ClassicCalendarModel::currentHour() const
{
    return m_clock.now().toDateTime().toTimeZone(m_zone).time().hour();
}

bool ClassicCalendarModel::isCurrentHour(int hour) const
{
    return m_selected == today() && currentHour() == hour;
}

// One hour before the current one, but not before firstHour: at 15:20 it is 14 unless firstHour is
// later, and just after midnight the -1 is raised to firstHour.
int ClassicCalendarModel::targetHour() const
{
    return std::max(currentHour() - 1, firstHour);
}

QString ClassicCalendarModel::timeText(Date time) const
{
    return m_locale.toString(time.toDateTime().toTimeZone(m_zone).time(), QLocale::ShortFormat);
}

// Only passes the wish on with the selected day; nothing is stored until addEvent() is called.
// Without an hour, the receiver gets an empty one.
void ClassicCalendarModel::requestNewEvent(std::optional<int> hour)
{
    Q_EMIT newEventRequested(selectedDate(), hour);
}

void ClassicCalendarModel::addEvent(const CalendarEventItem& event)
{
    m_events.addEvent(event);
}

void ClassicCalendarModel::deleteEvent(const QUuid& id)
{
    for (const CalendarEventItem& event : m_events.events()) {
        if (event.id == id) {
            m_events.deleteEvent(event);
            // Leaves at once, because the deletion may change the list this loop is walking. An
            // unknown id does nothing.
            return;
        }
    }
}

void ClassicCalendarModel::openClient(const std::optional<QUuid>& clientId)
{
    m_router.openClient(clientId);
}
