#pragma once

#include "models/Clock.h"
#include "models/MoneyRecords.h"
#include "models/WorkRecords.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTimeZone>

#include <optional>

class CalendarEventStore;
class InvoiceStore;
class MacNavRouter;
class TaskStore;

enum class CalendarView
{
    week,
    month
};

struct MonthDay
{
    QDate date;
    bool inMonth = false;
    bool operator==(const MonthDay&) const = default;
};

// What a month cell shows: the first two event titles of its day and, from three events on,
// the count of the rest ("+1 more").
struct MonthCellContent
{
    QStringList titles;
    QString overflow;
    bool operator==(const MonthCellContent&) const = default;
};

// The Calendar section without widgets: the focused day and view, the week and month days,
// and what falls on each day. Days are calendar dates in the user's zone; the records of each
// day are indexed when a store changes, so painting a month reads the index only.
class CalendarModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarModel)

public:
    CalendarModel(CalendarEventStore& events, TaskStore& tasks, InvoiceStore& invoices,
                  MacNavRouter& router, const Clock& clock, const QLocale& locale = QLocale(),
                  const QTimeZone& zone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);
    ~CalendarModel() override;

    CalendarView view() const { return m_view; }
    void setView(CalendarView view);
    QDate anchor() const { return m_anchor; }
    void setAnchor(QDate day);
    // A month cell: that day, in the Week view.
    void openDay(QDate day);
    // One week or one month on (negative: back); a month step keeps the day of the month
    // where the target month has it, else its last day.
    void shift(int steps);
    void goToToday();
    // Takes a waiting date from the router: the Week view on that day.
    void consumePendingDate();

    QDate today() const;
    const QLocale& locale() const { return m_locale; }
    QString headerTitle() const;
    QList<QDate> weekDays() const;
    QList<MonthDay> monthDays() const;
    // The days of the week list: those with something on them, and the anchor's.
    QList<QDate> listedDays() const;

    // A day's events by time (or date for an all-day one), ties in store order.
    QList<CalendarEventItem> events(QDate day) const { return m_eventsByDay.value(day); }
    // Open tasks due that day, in store order.
    QList<FreelanceTask> tasksDue(QDate day) const { return m_tasksByDay.value(day); }
    // Invoices due that day that are not paid (drafts count), in store order.
    QList<Invoice> invoicesDue(QDate day) const { return m_invoicesByDay.value(day); }
    int itemCount(QDate day) const;
    MonthCellContent monthCell(QDate day) const;

    QString dayTitle(QDate day) const;
    QString weekdayShort(QDate day) const;
    QString timeLabel(const CalendarEventItem& event) const;

    void openNewEvent();
    void openTask(const QUuid& id);
    void openInvoice(const QUuid& id);
    void openClient(const std::optional<QUuid>& clientId);
    std::optional<CalendarEventItem> storedEvent(const QUuid& id) const;
    void deleteEvent(const QUuid& id);

Q_SIGNALS:
    // The view or the focused day changed.
    void stateChanged();
    // What falls on the days changed.
    void contentChanged();

private:
    void indexEvents();
    void indexTasks();
    void indexInvoices();

    CalendarEventStore& m_eventStore;
    TaskStore& m_taskStore;
    InvoiceStore& m_invoiceStore;
    MacNavRouter& m_router;
    const Clock& m_clock;
    QLocale m_locale;
    QTimeZone m_zone;
    CalendarView m_view = CalendarView::week;
    QDate m_anchor;
    QHash<QDate, QList<CalendarEventItem>> m_eventsByDay;
    QHash<QDate, QList<FreelanceTask>> m_tasksByDay;
    QHash<QDate, QList<Invoice>> m_invoicesByDay;
};
