#pragma once

#include "models/Clock.h"
#include "models/MoneyRecords.h"
#include "models/WorkRecords.h"

#include <QDate>
#include <QLocale>
#include <QObject>
#include <QTimeZone>

#include <optional>

class CalendarEventStore;
class InvoiceStore;
class MacNavRouter;
class TaskStore;

// The classic calendar without widgets: the selected day and the month shown, the month
// grid with its dots, the week's upcoming list, the day's all-day strip and hour rows, and
// the changes the screen makes. Days are the user's own calendar days in their time zone.
class ClassicCalendarModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassicCalendarModel)

public:
    enum class Dot
    {
        event,
        task,
        invoice,
    };

    struct UpcomingItem
    {
        QUuid id;
        QString title;
        QString subtitle;
        Dot kind = Dot::event;
        Date date;
    };

    static constexpr int firstHour = 6;
    static constexpr int lastHour = 21;
    static constexpr int shownUpcoming = 6;
    static constexpr int shownTaskPills = 5;
    static constexpr int shownInvoicePills = 3;

    ClassicCalendarModel(CalendarEventStore& events, TaskStore& tasks, InvoiceStore& invoices,
                         MacNavRouter& router, const Clock& clock, QObject* parent = nullptr);
    ~ClassicCalendarModel() override;

    void setTimeZone(const QTimeZone& zone);
    void setLocale(const QLocale& locale) { m_locale = locale; }
    const QLocale& locale() const { return m_locale; }
    const QTimeZone& zone() const { return m_zone; }
    const Clock& clock() const { return m_clock; }

    QDate today() const;
    QDate selectedDay() const { return m_selected; }
    QDate monthAnchor() const { return m_anchor; }
    Date selectedDate() const { return startOf(m_selected); }
    Date startOf(QDate day) const;
    QDate dayOf(Date date) const;

    void selectDay(QDate day);
    void shiftMonth(int months);
    void shiftDay(int days);
    void goToday();
    void consumePendingDate();

    // The month grid: five or six whole weeks, Sunday first, neighbouring months included.
    QList<QDate> calendarDays() const;
    static QList<QDate> calendarDays(QDate anchor);
    QList<Dot> dots(QDate day) const;
    bool inShownMonth(QDate day) const { return day.month() == m_anchor.month(); }
    QString monthTitle() const;

    QList<UpcomingItem> upcomingItems() const;

    QString dayTitle() const;
    QString dateLine() const;
    bool showsTodayButton() const { return m_selected != today(); }

    QList<FreelanceTask> tasksDue() const;
    QList<Invoice> invoicesDue() const;
    // Events without a time have no hour row; the strip shows them first.
    QList<CalendarEventItem> untimedEvents() const;
    QList<CalendarEventItem> eventsForHour(int hour) const;
    static QString hourLabel(int hour);
    bool isCurrentHour(int hour) const;
    // The hour row to scroll to the top: the one before the clock's, from 6am.
    int targetHour() const;
    QString timeText(Date time) const;
    int currentHour() const;

    void requestNewEvent(std::optional<int> hour);
    void addEvent(const CalendarEventItem& event);
    void deleteEvent(const QUuid& id);
    void openClient(const std::optional<QUuid>& clientId);

Q_SIGNALS:
    // Records or the day shown changed; views redraw.
    void changed();
    void selectedDayChanged();
    void newEventRequested(Date day, std::optional<int> hour);

private:
    bool sameDay(Date date, QDate day) const { return dayOf(date) == day; }

    CalendarEventStore& m_events;
    TaskStore& m_tasks;
    InvoiceStore& m_invoices;
    MacNavRouter& m_router;
    const Clock& m_clock;
    QTimeZone m_zone;
    QLocale m_locale;
    QDate m_selected;
    QDate m_anchor;
};
