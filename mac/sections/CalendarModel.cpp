/*
 * Groups events, open tasks and unpaid invoices by calendar day and tracks which day and view are
 * in focus. Each store's change signal rebuilds that store's index and then emits
 * contentChanged(); moves of the focus emit stateChanged() instead. The day queries read the
 * indexes, while storedEvent() goes back to the store. Links to other sections, and dates arriving
 * from them, pass through the router.
 */
#include "sections/CalendarModel.h"

#include "sections/SectionsText.h"
#include "stores/CalendarDays.h"
#include "stores/CalendarEventStore.h"
#include "stores/InvoiceStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// The stores, router and clock are held by reference and must outlive the model. m_anchor is
// initialised by today(), which reads m_clock and m_zone, so those two must stay declared before
// it. The last call picks up a date that was left waiting before the model existed.
CalendarModel::CalendarModel(CalendarEventStore& events, TaskStore& tasks, InvoiceStore& invoices,
                             MacNavRouter& router, const Clock& clock, const QLocale& locale,
                             const QTimeZone& zone, QObject* parent)
    : QObject(parent)
    , m_eventStore(events)
    , m_taskStore(tasks)
    , m_invoiceStore(invoices)
    , m_router(router)
    , m_clock(clock)
    , m_locale(locale)
    , m_zone(zone)
    , m_anchor(today())
{
    connect(&m_eventStore, &CalendarEventStore::eventsChanged, this, [this] {
        indexEvents();
        Q_EMIT contentChanged();
    });
    connect(&m_taskStore, &TaskStore::tasksChanged, this, [this] {
        indexTasks();
        Q_EMIT contentChanged();
    });
    connect(&m_invoiceStore, &InvoiceStore::invoicesChanged, this, [this] {
        indexInvoices();
        Q_EMIT contentChanged();
    });
    connect(&m_router, &MacNavRouter::pendingDateChanged, this, &CalendarModel::consumePendingDate);
    indexEvents();
    indexTasks();
    indexInvoices();
    consumePendingDate();
}

CalendarModel::~CalendarModel() = default;

// Rebuilds the whole index, so an event that was moved or deleted leaves nothing behind on its old
// day.
void CalendarModel::indexEvents()
{
    m_eventsByDay.clear();
    // Years of events: the zone's offsets are looked up once a span, not once an event.
    ZoneDays days(m_zone);
    for (const CalendarEventItem& event : m_eventStore.events()) {
        const QDate day = days.dayOf(event.date);
        if (day.isValid())
            m_eventsByDay[day].append(event);
    }
    for (QList<CalendarEventItem>& day : m_eventsByDay) {
        // The stable sort keeps events with equal times in store order, so they do not swap places
        // between rebuilds.
        std::stable_sort(day.begin(), day.end(),
                         [](const CalendarEventItem& a, const CalendarEventItem& b) {
                             return a.time.value_or(a.date) < b.time.value_or(b.date);
                         });
    }
}

// Completed tasks and those without a due date are left out, so they count towards no day.
void CalendarModel::indexTasks()
{
    m_tasksByDay.clear();
    ZoneDays days(m_zone);
    for (const FreelanceTask& task : m_taskStore.tasks()) {
        if (task.isCompleted || !task.dueDate)
            continue;
        const QDate day = days.dayOf(*task.dueDate);
        if (day.isValid())
            m_tasksByDay[day].append(task);
    }
}

void CalendarModel::indexInvoices()
{
    m_invoicesByDay.clear();
    ZoneDays days(m_zone);
    for (const Invoice& invoice : m_invoiceStore.invoices()) {
        if (invoice.status == Invoice::InvoiceStatus::paid || !invoice.dueDate)
            continue;
        const QDate day = days.dayOf(*invoice.dueDate);
        if (day.isValid())
            m_invoicesByDay[day].append(invoice);
    }
}

void CalendarModel::setView(CalendarView view)
{
    if (view == m_view)
        return;
    m_view = view;
    Q_EMIT stateChanged();
}

// Invalid days are refused here and in openDay(), so the anchor stays a valid date for the week
// and month sums.
void CalendarModel::setAnchor(QDate day)
{
    if (!day.isValid() || day == m_anchor)
        return;
    m_anchor = day;
    Q_EMIT stateChanged();
}

// Sets both fields before one signal; going through setAnchor() and setView() could emit twice and
// show a state halfway between.
void CalendarModel::openDay(QDate day)
{
    if (!day.isValid())
        return;
    const bool changed = day != m_anchor || m_view != CalendarView::week;
    m_anchor = day;
    m_view = CalendarView::week;
    if (changed)
        Q_EMIT stateChanged();
}

void CalendarModel::shift(int steps)
{
    // A month step starts from the current anchor, so a shortened day is not restored: 31 January
    // goes to 28 February (29 in a leap year), and the next step to that same day in March. 7LL
    // makes the product 64-bit, so a large step count cannot overflow int.
    const QDate next =
        m_view == CalendarView::week ? m_anchor.addDays(7LL * steps) : m_anchor.addMonths(steps);
    setAnchor(next);
}

void CalendarModel::goToToday()
{
    setAnchor(today());
}

void CalendarModel::consumePendingDate()
{
    const std::optional<Date> pending = m_router.pendingDate();
    if (!pending)
        return;
    // Cleared before the day opens, so the date is used once, and a change signal caused by the
    // clearing finds nothing to take.
    m_router.setPendingDate(std::nullopt);
    openDay(CalendarDays::dayOf(*pending, m_zone));
}

QDate CalendarModel::today() const
{
    return CalendarDays::dayOf(m_clock.now(), m_zone);
}

QString CalendarModel::headerTitle() const
{
    return SectionsText::formatDay(m_anchor, u"MMMM yyyy"_s, m_locale);
}

// Steps back from the anchor to the locale's first weekday. For a Wednesday (3), a Monday start
// (1) gives 2 days back and a Sunday start (7) gives (3 - 7 + 7) % 7 = 3. Days outside QDate's
// range are dropped, so the list can be shorter than seven.
QList<QDate> CalendarModel::weekDays() const
{
    const int first = int(m_locale.firstDayOfWeek());
    const int back = (m_anchor.dayOfWeek() - first + 7) % 7;
    const QDate start = m_anchor.addDays(-back);
    QList<QDate> days;
    for (int i = 0; i < 7; ++i) {
        const QDate day = start.addDays(i);
        if (day.isValid())
            days.append(day);
    }
    return days;
}

// Pads the month to full rows with days of its neighbours, marked as not in the month. A 30-day
// month starting on a Wednesday has 2 leading days, making 32 cells, and 3 trailing ones bring it
// to 35. Rows start on Monday whatever the locale, unlike weekDays().
QList<MonthDay> CalendarModel::monthDays() const
{
    const QDate first(m_anchor.year(), m_anchor.month(), 1);
    if (!first.isValid())
        return {};
    const int lead = first.dayOfWeek() - 1; // Monday first
    QList<MonthDay> days;
    for (int i = 0; i < lead; ++i) {
        const QDate day = first.addDays(i - lead);
        if (day.isValid())
            days.append({day, false});
    }
    for (int i = 0; i < first.daysInMonth(); ++i)
        days.append({first.addDays(i), true});
    qsizetype count = days.size();
    while (count % 7 != 0) {
        // The cell's position less the leading days is its offset from the 1st: in that example
        // cell 32 is offset 30, the first day of the next month.
        const QDate day = first.addDays(count - lead);
        if (!day.isValid())
            break;
        days.append({day, false});
        ++count;
    }
    return days;
}

// The anchor is listed even with nothing on it, so the focused day does not vanish from the week.
QList<QDate> CalendarModel::listedDays() const
{
    QList<QDate> days;
    for (const QDate& day : weekDays()) {
        if (day == m_anchor || itemCount(day) > 0)
            days.append(day);
    }
    return days;
}

int CalendarModel::itemCount(QDate day) const
{
    return int(m_eventsByDay.value(day).size() + m_tasksByDay.value(day).size()
               + m_invoicesByDay.value(day).size());
}

// Counts events only; tasks and invoices due that day do not show in the cell.
MonthCellContent CalendarModel::monthCell(QDate day) const
{
    const auto found = m_eventsByDay.constFind(day);
    if (found == m_eventsByDay.constEnd())
        return {};
    MonthCellContent cell;
    const QList<CalendarEventItem>& events = *found;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, events.size()); ++i)
        cell.titles.append(events.at(i).title);
    if (events.size() >= 3)
        cell.overflow = SectionsText::moreEvents(int(events.size()));
    return cell;
}

QString CalendarModel::dayTitle(QDate day) const
{
    // Read once, so all the comparisons below use the same day even if midnight passes meanwhile.
    const QDate now = today();
    if (day == now)
        return u"Today"_s;
    if (day == now.addDays(1))
        return u"Tomorrow"_s;
    return SectionsText::formatDay(day, u"EEEE"_s, m_locale) + u' '
           + CalendarDays::dayMonthText(day, now, m_locale);
}

QString CalendarModel::weekdayShort(QDate day) const
{
    return SectionsText::formatDay(day, u"EEE"_s, m_locale);
}

QString CalendarModel::timeLabel(const CalendarEventItem& event) const
{
    if (!event.time)
        return SectionsText::allDay();
    return SectionsText::formatDate(*event.time, u"HH:mm"_s, m_locale, m_zone);
}

void CalendarModel::openNewEvent()
{
    m_router.openComposer(MacComposer::event);
}

// The id is set before the section is requested, so it is already waiting when the router's
// listeners react; openInvoice() keeps the same order.
void CalendarModel::openTask(const QUuid& id)
{
    m_router.setPendingTaskId(id);
    m_router.setRequestedSection(MacSection::tasks.toString());
}

void CalendarModel::openInvoice(const QUuid& id)
{
    m_router.setPendingInvoiceId(id);
    m_router.setRequestedSection(MacSection::money.toString());
}

void CalendarModel::openClient(const std::optional<QUuid>& clientId)
{
    m_router.openClient(clientId);
}

// Searches the store rather than the day index, so it returns the event as it stands now, not a
// copy a caller may have kept.
std::optional<CalendarEventItem> CalendarModel::storedEvent(const QUuid& id) const
{
    for (const CalendarEventItem& event : m_eventStore.events()) {
        if (event.id == id)
            return event;
    }
    return std::nullopt;
}

// An id no longer in the store is ignored. The index is not touched here; it follows when the
// store emits eventsChanged.
void CalendarModel::deleteEvent(const QUuid& id)
{
    if (const std::optional<CalendarEventItem> stored = storedEvent(id))
        m_eventStore.deleteEvent(*stored);
}
