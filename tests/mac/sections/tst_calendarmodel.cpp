/*
 * Drives a CalendarModel and the MacCalendarV2 widget over it through day layout, item counts,
 * stepping, router jumps, keyboard walks and deletion. The fixture's clock puts today on Tuesday
 * 10 March 2026. A test usually fills the stores, calls make() for the model and, where widgets
 * matter, showSection() after that. The model is shared by test and widget, so a change made on
 * one side is checked on the other. Widget tests wait for the window before sending keys or
 * clicks, then read the outcome from the model or the accessibility tree.
 */
#include "TestMain.h"

#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "SectionsTestData.h"
#include "sections/CalendarModel.h"
#include "sections/MacCalendarV2.h"
#include "sections/SectionsText.h"
#include "stores/CalendarEventStore.h"
#include "stores/InvoiceStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"

#include <QAccessible>
#include <QMenu>
#include <QRandomGenerator>
#include <QScrollArea>

using namespace Qt::StringLiterals;
using namespace SectionsTestData;
using S = Invoice::InvoiceStatus;

// The calendar's days, what falls on them, stepping and the router's pending date.
class TestCalendarModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Members are destroyed last to first, so the section goes before the dialogs and the model it
    // was built on, and those before the fixture. Keep this order of declaration.
    std::unique_ptr<CalendarModel> model;
    std::unique_ptr<ScriptedDialogService> dialogs;
    std::unique_ptr<MacCalendarV2> section;

    // The section in a window of its own.
    MacCalendarV2& showSection(Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        // The model is dereferenced on the next line, so make() has to run before this method.
        dialogs = std::make_unique<ScriptedDialogService>();
        section = std::make_unique<MacCalendarV2>(*model, *dialogs);
        // Set before show(), so the first layout on screen already has this direction.
        section->setLayoutDirection(direction);
        section->resize(1100, 750);
        section->show();
        return *section;
    }

    // The locale decides the strip's first weekday and the header's language, while the zone stays
    // London, so the day an item falls on does not change with the locale.
    CalendarModel& make(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedKingdom))
    {
        model = std::make_unique<CalendarModel>(f->store<CalendarEventStore>(),
                                                f->store<TaskStore>(), f->store<InvoiceStore>(),
                                                f->router(), f->clock(), locale, london());
        return *model;
    }

private slots:
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so no row
    // sees records or router requests left by another.
    void init() { f = std::make_unique<SectionFixture>(); }
    void cleanup()
    {
        // Users go before what they use: the section refers to the model and the dialogs, and the
        // model to the fixture's stores, router and clock.
        section.reset();
        dialogs.reset();
        model.reset();
        f.reset();
    }

    void startsOnTodaysWeek()
    {
        make();
        QCOMPARE(model->anchor(), QDate(2026, 3, 10));
        QCOMPARE(model->view(), CalendarView::week);
        QCOMPARE(model->headerTitle(), u"March 2026"_s);
        QCOMPARE(model->dayTitle(QDate(2026, 3, 10)), u"Today"_s);
        QCOMPARE(model->dayTitle(QDate(2026, 3, 11)), u"Tomorrow"_s);
        // Past tomorrow the title falls back to weekday and date.
        QCOMPARE(model->dayTitle(QDate(2026, 3, 12)), u"Thursday 12 Mar"_s);
        // An empty week lists only the anchor's day.
        QCOMPARE(model->listedDays(), QList<QDate>{QDate(2026, 3, 10)});
    }

    void weekByLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDate>("anchor");
        QTest::addColumn<QDate>("first");
        const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        // 10 March is a Tuesday: a Monday-first week reaches back one day to the 9th, a
        // Sunday-first week two days to the 8th.
        QTest::newRow("GB Tuesday") << gb << QDate(2026, 3, 10) << QDate(2026, 3, 9);
        QTest::newRow("US Tuesday") << us << QDate(2026, 3, 10) << QDate(2026, 3, 8);
        // Sunday is the edge case. It closes the British week, so the 15th belongs to the week
        // from the 9th, but it opens the American one, so there it is its own first day.
        QTest::newRow("GB Sunday") << gb << QDate(2026, 3, 15) << QDate(2026, 3, 9);
        QTest::newRow("US Sunday") << us << QDate(2026, 3, 15) << QDate(2026, 3, 15);
        // 1 April is a Wednesday, so its week opens on Monday 30 March. The header must still say
        // April.
        QTest::newRow("GB across months") << gb << QDate(2026, 4, 1) << QDate(2026, 3, 30);
    }

    void weekByLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDate, anchor);
        QFETCH(QDate, first);
        make(locale);
        model->setAnchor(anchor);
        const QList<QDate> days = model->weekDays();
        QCOMPARE(days.size(), 7);
        QCOMPARE(days.first(), first);
        QCOMPARE(days.last(), first.addDays(6));
        QVERIFY(days.contains(anchor));
        // The header keeps the anchor's month.
        QCOMPARE(model->headerTitle(), locale.toString(anchor, u"MMMM yyyy"_s));
        // The grid is Monday first whatever the locale.
        model->setView(CalendarView::month);
        // With the US locale this differs from the strip checked above, which opens on a Sunday.
        QCOMPARE(model->monthDays().first().date.dayOfWeek(), int(Qt::Monday));
    }

    // The cell count is the lead plus the month's length, rounded up to whole weeks. March 2026
    // has 6 + 31 = 37, so 42 cells; April has 2 + 30 = 32, so 35; February 2027 fits exactly in 28
    // with no lead at all.
    void monthGrid_data()
    {
        QTest::addColumn<QDate>("anchor");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("lead");
        QTest::addColumn<QDate>("first");
        QTest::newRow("Feb 2027 starts Monday")
            << QDate(2027, 2, 14) << 28 << 0 << QDate(2027, 2, 1);
        QTest::newRow("Mar 2026 starts Sunday")
            << QDate(2026, 3, 10) << 42 << 6 << QDate(2026, 2, 23);
        QTest::newRow("Apr 2026 starts Wednesday")
            << QDate(2026, 4, 30) << 35 << 2 << QDate(2026, 3, 30);
        QTest::newRow("leap Feb 2028 starts Tuesday")
            << QDate(2028, 2, 29) << 35 << 1 << QDate(2028, 1, 31);
    }

    void monthGrid()
    {
        QFETCH(QDate, anchor);
        QFETCH(int, cells);
        QFETCH(int, lead);
        QFETCH(QDate, first);
        // A Sunday-first locale, to show that the lead is counted from Monday all the same.
        make(QLocale(QLocale::English, QLocale::UnitedStates));
        model->setAnchor(anchor);
        const QList<MonthDay> days = model->monthDays();
        QCOMPARE(days.size(), cells);
        QCOMPARE(days.first().date, first);
        for (int i = 0; i < cells; ++i) {
            QCOMPARE(days.at(i).date, first.addDays(i));
            // Days before and after the month are both outside it, so this covers the tail of the
            // grid as well as its lead.
            QCOMPARE(days.at(i).inMonth, days.at(i).date.month() == anchor.month());
        }
        // For March 2026 the lead is the six cells from 23 to 28 February.
        QCOMPARE(int(std::count_if(days.begin(), days.begin() + lead,
                                   [](const MonthDay& d) { return !d.inMonth; })),
                 lead);
    }

    // Each step starts from the anchor the last one left, so a clamped day is not restored: 31
    // January gives 28 February, then 28 March and not the 31st. December to January needs no
    // clamp and keeps the 31st.
    void stepping_data()
    {
        QTest::addColumn<bool>("month");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QList<QDate>>("forward");
        QTest::newRow("month clamps then keeps")
            << true << QDate(2026, 1, 31)
            << QList<QDate>{QDate(2026, 2, 28), QDate(2026, 3, 28), QDate(2026, 4, 28)};
        QTest::newRow("leap year")
            << true << QDate(2028, 1, 31) << QList<QDate>{QDate(2028, 2, 29), QDate(2028, 3, 29)};
        QTest::newRow("year end") << true << QDate(2026, 12, 31)
                                  << QList<QDate>{QDate(2027, 1, 31)};
        QTest::newRow("weeks") << false << QDate(2026, 3, 10)
                               << QList<QDate>{QDate(2026, 3, 17), QDate(2026, 3, 24),
                                               QDate(2026, 3, 31)};
    }

    void stepping()
    {
        QFETCH(bool, month);
        QFETCH(QDate, from);
        QFETCH(QList<QDate>, forward);
        make();
        // The view sets the size of a step, a month or seven days, so it is chosen before shift()
        // is called.
        model->setView(month ? CalendarView::month : CalendarView::week);
        model->setAnchor(from);
        for (const QDate& expected : forward) {
            model->shift(1);
            QCOMPARE(model->anchor(), expected);
        }
        // Going to today moves the anchor but must leave the view alone.
        model->goToToday();
        QCOMPARE(model->anchor(), QDate(2026, 3, 10));
        QCOMPARE(model->view(), month ? CalendarView::month : CalendarView::week);
        if (!month) {
            model->shift(-1);
            QCOMPARE(model->anchor(), QDate(2026, 3, 3));
        }
    }

    // Checks which records count as items of a day: unpaid invoices and open tasks do, paid
    // invoices and completed tasks do not. It also checks how one day's events are ordered.
    void dueRulesAndOrder()
    {
        const QUuid client = QUuid::createUuid();
        Invoice draft = invoice(client, 10, S::draft);
        draft.dueDate = at(2026, 3, 12);
        Invoice paid = invoice(client, 10, S::paid);
        paid.dueDate = at(2026, 3, 12);
        Invoice overdue = invoice(client, 10, S::overdue);
        // Half an hour before midnight in London. One zone further east this is already the 14th,
        // so the count on the 13th shows that the day is read in the model's zone.
        overdue.dueDate = at(2026, 3, 13, 23, 30);
        Invoice paidOnly = invoice(client, 10, S::paid);
        paidOnly.dueDate = at(2026, 3, 14);
        QVERIFY(f->store<InvoiceStore>().addInvoice(paidOnly));
        QVERIFY(f->store<InvoiceStore>().addInvoice(overdue));
        QVERIFY(f->store<InvoiceStore>().addInvoice(paid));
        QVERIFY(f->store<InvoiceStore>().addInvoice(draft));
        f->store<TaskStore>().setTasks({task(u"Open"_s, at(2026, 3, 12)),
                                        task(u"Done"_s, at(2026, 3, 12), {}, true),
                                        task(u"Done only"_s, at(2026, 3, 15), {}, true)});
        // On the same day as the other events and also untimed, so it tests the order between two
        // untimed events.
        CalendarEventItem weekly = calendarEvent(u"Weekly"_s, at(2026, 3, 11, 0, 0));
        weekly.recurrence = CalendarEventItem::RecurrenceType::weekly;
        f->store<CalendarEventStore>().setEvents(
            {calendarEvent(u"Late"_s, at(2026, 3, 11), at(2026, 3, 11, 16, 0)),
             calendarEvent(u"All day"_s, at(2026, 3, 11, 0, 0)), weekly,
             calendarEvent(u"Early"_s, at(2026, 3, 11), at(2026, 3, 11, 9, 5))});
        make();
        QCOMPARE(model->itemCount(QDate(2026, 3, 12)), 2); // draft and open task
        // The paid invoice is due this day too, so the first one being the draft shows that the
        // paid one was left out.
        QCOMPARE(model->invoicesDue(QDate(2026, 3, 12)).first().status, S::draft);
        QCOMPARE(model->itemCount(QDate(2026, 3, 13)), 1);
        QCOMPARE(model->itemCount(QDate(2026, 3, 14)), 0);
        QCOMPARE(model->itemCount(QDate(2026, 3, 15)), 0);
        // Recurrence is not expanded.
        QCOMPARE(model->itemCount(QDate(2026, 3, 18)), 0);
        QStringList order;
        for (const CalendarEventItem& e : model->events(QDate(2026, 3, 11)))
            order.append(e.title);
        // Untimed events come first and keep the order they were stored in; timed ones follow by
        // the clock. "Late" at 16:00 was stored first and still comes last.
        QCOMPARE(order, (QStringList{u"All day"_s, u"Weekly"_s, u"Early"_s, u"Late"_s}));
        QCOMPARE(model->timeLabel(model->events(QDate(2026, 3, 11)).first()), u"all day"_s);
        QCOMPARE(model->timeLabel(model->events(QDate(2026, 3, 11)).at(2)), u"09:05"_s);
        // The 10th is listed though empty, because it is the anchor. The 14th and 15th hold just a
        // paid invoice and a completed task, so they count as empty and stay out.
        QCOMPARE(model->listedDays(), (QList<QDate>{QDate(2026, 3, 10), QDate(2026, 3, 11),
                                                    QDate(2026, 3, 12), QDate(2026, 3, 13)}));
        // A store change shows at once.
        f->store<InvoiceStore>().markAsPaid(draft, f->clock().now());
        // Two items become one: the invoice has dropped out and the open task remains. The model
        // was not rebuilt, so it must not be holding on to an old count.
        QCOMPARE(model->itemCount(QDate(2026, 3, 12)), 1);
    }

    // A cell names two events at most and counts the others: three events leave one over, seven
    // leave five. With exactly two the overflow stays empty instead of reading "+0 more".
    void monthCell_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("overflow");
        QTest::newRow("none") << 0 << QStringList{} << QString();
        QTest::newRow("two: both, no count") << 2 << QStringList{u"E0"_s, u"E1"_s} << QString();
        QTest::newRow("three: two and one more")
            << 3 << QStringList{u"E0"_s, u"E1"_s} << u"+1 more"_s;
        QTest::newRow("seven: two and five more")
            << 7 << QStringList{u"E0"_s, u"E1"_s} << u"+5 more"_s;
    }

    void monthCell()
    {
        QFETCH(int, count);
        QFETCH(QStringList, titles);
        QFETCH(QString, overflow);
        // Event i is at hour 8 + i, so of seven events E0 is at 08:00 and E6 at 14:00, and E6 is
        // stored first.
        QList<CalendarEventItem> events;
        // Stored latest first: the cell follows the day's time order, not the store's.
        for (int i = count - 1; i >= 0; --i)
            events.append(calendarEvent(u"E%1"_s.arg(i), at(2026, 3, 18), at(2026, 3, 18, 8 + i)));
        // Another day's event never reaches the cell.
        events.append(calendarEvent(u"Elsewhere"_s, at(2026, 3, 19), at(2026, 3, 19, 7)));
        f->store<CalendarEventStore>().setEvents(events);
        make();
        const MonthCellContent cell = model->monthCell(QDate(2026, 3, 18));
        QCOMPARE(cell.titles, titles);
        QCOMPARE(cell.overflow, overflow);
    }

    void overflowCaption_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("caption");
        QTest::newRow("three") << 3 << u"+1 more"_s;
        QTest::newRow("seven") << 7 << u"+5 more"_s;
    }

    void overflowCaption()
    {
        QFETCH(int, count);
        QFETCH(QString, caption);
        // The argument is the day's whole count, not what is left over. The two shown titles are
        // taken off inside, so 3 gives "+1 more"; a caller that subtracted first would be two
        // short.
        QCOMPARE(SectionsText::moreEvents(count), caption);
    }

    // A date may be waiting before the model exists or arrive while it is alive. Both ways must
    // move the anchor and use the request up, so that the same jump is not made twice.
    void pendingDate()
    {
        f->router().setPendingDate(at(2026, 5, 2, 18, 0));
        make();
        // Waiting when the section comes on screen.
        QCOMPARE(model->anchor(), QDate(2026, 5, 2));
        QVERIFY(!f->router().pendingDate());
        model->setView(CalendarView::month);
        // London is on summer time in July, so 00:30 on the 20th is 23:30 on the 19th in UTC.
        // Taking the day in UTC would land one day early.
        f->router().setPendingDate(at(2026, 7, 20, 0, 30));
        QCOMPARE(model->anchor(), QDate(2026, 7, 20));
        // The jump also leaves the month view, which was set just before, and shows the day's
        // week.
        QCOMPARE(model->view(), CalendarView::week);
        QVERIFY(!f->router().pendingDate());
    }

    // The month grid's height must follow its number of week rows, and the scroll area must fit
    // whichever view is showing, not the taller of the two.
    void gridHeightFollowsWeeks()
    {
        // A busy week: its list runs past the window.
        QList<CalendarEventItem> busy;
        for (int i = 0; i < 30; ++i)
            busy.append(calendarEvent(u"Call %1"_s.arg(i), at(2026, 3, 10), at(2026, 3, 10, 8)));
        f->store<CalendarEventStore>().setEvents(busy);
        make();
        MacCalendarV2& view = showSection();
        // Sizes are compared below, and they are settled only after the window has been laid out
        // on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        MonthGridWidget* grid = view.monthGrid();
        QVERIFY(grid->cellHeight() >= MonthGridWidget::cellMinHeight);
        model->setView(CalendarView::month);
        // March 2026 has six grid rows, February 2027 four; stepping on from there, five.
        auto heightFor = [&](int rows) {
            // Gaps lie between rows, so six rows have five of them. The top of cell 0 adds
            // whatever space is kept above the first row.
            return grid->cellRect(0).top() + rows * grid->cellHeight()
                   + (rows - 1) * MonthGridWidget::gap;
        };
        // Relayout may finish in a later turn of the event loop, so heights are polled instead of
        // read once.
        QTRY_COMPARE(grid->height(), heightFor(6));
        // The month leaves no room to scroll for the hidden week list.
        auto* scroll = findWidget<QScrollArea>(&view, u"calendarScrollArea"_s);
        QTRY_COMPARE(scroll->widget()->height(), scroll->viewport()->height());
        model->setView(CalendarView::week);
        // Back in the week view the thirty calls need more than the viewport again, which shows
        // that the equal heights before were not simply a short list.
        QTRY_VERIFY(scroll->widget()->height() > scroll->viewport()->height());
        model->setView(CalendarView::month);
        // From six rows to four without leaving the month view: the grid has to shrink as well as
        // grow.
        model->setAnchor(QDate(2027, 2, 10));
        QTRY_COMPARE(grid->height(), heightFor(4));
        model->shift(1);
        QCOMPARE(model->anchor(), QDate(2027, 3, 10));
        // March 2027 opens on a Monday like February, but its 31 days need five rows, or 35 cells,
        // so the last index is 34.
        QTRY_COMPARE(grid->height(), heightFor(5));
        // The last cell lies inside the grid.
        QVERIFY(grid->rect().contains(grid->cellRect(34)));
    }

    void jumpsThroughRouter()
    {
        make();
        // Without a client there is nowhere to go, so no section may be requested.
        model->openClient(std::nullopt);
        QVERIFY(!f->router().requestedSection());
        // No stored record has this id. The model has to pass it on as it is, which also lets one
        // id serve for both the client and the invoice.
        const QUuid id = QUuid::createUuid();
        model->openClient(id);
        QCOMPARE(f->router().pendingClientId(), id);
        QCOMPARE(f->router().requestedSection(), u"Clients"_s);
        model->openInvoice(id);
        QCOMPARE(f->router().pendingInvoiceId(), id);
        QCOMPARE(f->router().requestedSection(), u"Money"_s);
        model->openNewEvent();
        QCOMPARE(f->router().requestedComposer(), u"Event"_s);
    }

    // Seeded walks over the week strip and the month grid by the keys: every cell is a button
    // named for its day, the reader's focus follows the keys, and Space or Return picks the
    // day the keys reached as a click on it does. The oracle lays out the days itself.
    void daysAreNamedAndWalkedByKeys_data()
    {
        QTest::addColumn<quint32>("seed");
        // The seed is the row's name, so a failing walk can be run again by itself.
        for (quint32 seed = 1; seed <= 24; ++seed)
            QTest::newRow(qPrintable(u"seed %1"_s.arg(seed))) << seed;
    }

    void daysAreNamedAndWalkedByKeys()
    {
        QFETCH(quint32, seed);
        // A fixed seed repeats the same draws. They are taken in sequence, so adding or moving one
        // changes the scenario of the seeds after that point.
        QRandomGenerator random(seed);
        const QDate today(2026, 3, 10);
        // Offsets run from 0 to 499, so anchors lie between 1 November 2025 and 15 March 2027.
        // That takes in days outside the current year, whose spoken names carry the year.
        const QDate anchor = QDate(2025, 11, 1).addDays(random.bounded(500));
        const bool month = random.bounded(2) == 1;
        // A few events round the anchor, some days with three or more.
        QHash<QDate, QStringList> titles;
        QList<CalendarEventItem> events;
        for (int i = random.bounded(12); i > 0; --i) {
            // The upper bound is exclusive, so days lie within twenty either side of the anchor.
            // Some fall outside the cells shown and must not appear in them.
            const QDate day = anchor.addDays(random.bounded(-20, 21));
            const QString title = u"Event %1 \"%2\""_s.arg(i).arg(seed);
            // Midday events, so the order of a day's events is the order they were made in.
            events.append(calendarEvent(title, at(day.year(), day.month(), day.day()),
                                        at(day.year(), day.month(), day.day(), 9, i)));
            titles[day].append(title);
        }
        f->store<CalendarEventStore>().setEvents(events);
        make();
        MacCalendarV2& view = showSection();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        model->setAnchor(anchor);
        model->setView(month ? CalendarView::month : CalendarView::week);
        // The cast gives both branches the common type QWidget, so the rest of the test runs
        // unchanged on either view.
        QWidget* cells = month ? static_cast<QWidget*>(view.monthGrid()) : view.weekStrip();
        QTRY_VERIFY(cells->isVisible());

        // The days shown: a British week round the anchor, or the weeks from the Monday on or
        // before the first of the month to the Sunday on or after its last day.
        QDate first = anchor.addDays(1 - anchor.dayOfWeek());
        QDate last = first.addDays(6);
        if (month) {
            const QDate one(anchor.year(), anchor.month(), 1);
            // For March 2026 the 1st is a Sunday, so the grid goes back six days to 23 February.
            // The 31st is a Tuesday, so it runs five days on to 5 April: 42 days in all.
            first = one.addDays(1 - one.dayOfWeek());
            const QDate end = one.addDays(one.daysInMonth() - 1);
            last = end.addDays(7 - end.dayOfWeek());
        }
        const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
        auto spoken = [&](QDate day) {
            return gb.toString(day, day.year() == today.year() ? u"dddd d MMMM"_s
                                                               : u"dddd d MMMM yyyy"_s);
        };

        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(cells);
        QVERIFY(grid);
        QCOMPARE(grid->text(QAccessible::Name), model->headerTitle());
        // daysTo() counts the steps between two days, so one is added to include both ends: 6 + 1
        // for a week.
        QCOMPARE(grid->childCount(), int(first.daysTo(last) + 1));
        // Child i must be the day i days after the first. The focus check and the press action
        // further down turn days into indexes and back by this rule.
        for (int i = 0; i < grid->childCount(); ++i) {
            const QDate day = first.addDays(i);
            QAccessibleInterface* cell = grid->child(i);
            QVERIFY(cell);
            QCOMPARE(cell->role(), QAccessible::Button);
            QCOMPARE(cell->parent(), grid);
            // Parent and index have to lead back to the same cell, or a screen reader would lose
            // its place when moving between cells.
            QCOMPARE(grid->indexOfChild(cell), i);
            const QString name = cell->text(QAccessible::Name);
            // Just the start is compared, since what the day holds is spoken after the date.
            QVERIFY2(name.startsWith(spoken(day)), qPrintable(name));
            // The week strip says how many items the day holds, the month grid the first two
            // events' titles and how many more.
            const QStringList onDay = titles.value(day);
            if (!month) {
                // One item alone takes the singular; an empty day is spoken as ", 0 items".
                QVERIFY2(name.endsWith(onDay.size() == 1 ? u", 1 item"_s
                                                         : u", %1 items"_s.arg(onDay.size())),
                         qPrintable(name));
            } else {
                for (qsizetype t = 0; t < std::min<qsizetype>(2, onDay.size()); ++t)
                    QVERIFY2(name.contains(onDay.at(t)), qPrintable(name));
                if (onDay.size() > 2)
                    QVERIFY2(name.endsWith(u"+%1 more"_s.arg(onDay.size() - 2)), qPrintable(name));
                else
                    QVERIFY2(!name.contains(u" more"_s), qPrintable(name));
            }
            const QRect onScreen = cell->rect();
            QVERIFY(grid->rect().contains(onScreen));
            // The centre of a cell must hit that same cell, so neighbours may not overlap there
            // and the rectangles must match the hit test.
            QCOMPARE(grid->childAt(onScreen.center().x(), onScreen.center().y()), cell);
        }

        cells->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(cells->hasFocus());
        // The oracle's copy of where the keys should be. On gaining focus they stand on the
        // anchor.
        QDate keys = anchor;
        // Gives an invalid date when no cell has focus, which can match no expected day, so lost
        // focus fails the comparison.
        auto focusedDay = [&]() -> QDate {
            QAccessibleInterface* focused = grid->focusChild();
            if (!focused || !focused->state().focused)
                return {};
            return first.addDays(grid->indexOfChild(focused));
        };
        QCOMPARE(focusedDay(), keys);
        const Qt::Key moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,
                                 Qt::Key_Down, Qt::Key_Home,  Qt::Key_End};
        // Pairs with moves by index. Home and End have a step of 0 because their target is set
        // outright below.
        const int steps[] = {-1, 1, -7, 7, 0, 0};
        // Between 4 and 29 key presses.
        for (int n = random.bounded(4, 30); n > 0; --n) {
            const int k = random.bounded(6);
            QDate next = keys.addDays(steps[k]);
            if (moves[k] == Qt::Key_Home)
                next = first;
            if (moves[k] == Qt::Key_End)
                next = last;
            // A day outside the cells shown leaves the keys where they are.
            if (next >= first && next <= last)
                keys = next;
            QTest::keyClick(cells, moves[k]);
            QCOMPARE(focusedDay(), keys);
            // Walking moves just the keys; the chosen day stays until one is picked.
            QCOMPARE(model->anchor(), anchor);
        }

        // Picked by a key or by the cell's press action, as the seed says.
        if (random.bounded(2) == 1) {
            QTest::keyClick(cells, random.bounded(2) == 1 ? Qt::Key_Space : Qt::Key_Return);
        } else {
            // The oracle's day as a child index, from the same first day as the cells.
            QAccessibleInterface* cell = grid->child(int(first.daysTo(keys)));
            QVERIFY(cell->actionInterface());
            cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        // Whichever way the day was picked, and from either view, the outcome is the same: it
        // becomes the anchor and the week view shows.
        QCOMPARE(model->anchor(), keys);
        QCOMPARE(model->view(), CalendarView::week);
        // A day opened from the month leaves the keys on it in the week strip.
        QTRY_VERIFY(view.weekStrip()->hasFocus());
        QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(view.weekStrip());
        QAccessibleInterface* focused = strip->focusChild();
        QVERIFY(focused);
        // Compared by name and not by index, because after a pick in the month the strip's first
        // day is not the grid's first day.
        QVERIFY(focused->text(QAccessible::Name).startsWith(spoken(keys)));
        // The checked state marks the anchor's day, so focus and choice must now meet on one cell.
        QVERIFY(focused->state().checked);
    }

    // The strip's keys go to the day picked, however it was picked: a click on the strip, or
    // the keys opening a day from the month, whether the strip's keys had left that day or not.
    void stripKeysGoToThePickedDay_data()
    {
        // The column rights is the number of Right presses in the month grid, from the anchor on
        // the 10th: three reach the 13th. The click row does not use it. The column first is the
        // day in the strip's cell 0, needed to turn a day into an index.
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("rights");
        QTest::addColumn<QDate>("picked");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDate>("first");
        const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QDate monday(2026, 3, 9);
        QTest::newRow("click") << u"click"_s << 3 << QDate(2026, 3, 13) << gb << monday;
        QTest::newRow("opened from the month")
            << u"month"_s << 3 << QDate(2026, 3, 13) << gb << monday;
        // Picking the day that is already the anchor changes no date, yet the strip's keys, left
        // on the 11th, must still return to the 10th.
        QTest::newRow("anchor opened from the month")
            << u"month"_s << 0 << QDate(2026, 3, 10) << gb << monday;
        // The strip's week starts on Sunday, the month's rows on Monday.
        QTest::newRow("opened from the month, Sunday first")
            << u"month"_s << 3 << QDate(2026, 3, 13) << us << QDate(2026, 3, 8);
    }

    void stripKeysGoToThePickedDay()
    {
        QFETCH(QString, way);
        QFETCH(int, rights);
        QFETCH(QDate, picked);
        QFETCH(QLocale, locale);
        QFETCH(QDate, first);
        make(locale);
        MacCalendarV2& view = showSection();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        WeekStripWidget* strip = view.weekStrip();
        QAccessibleInterface* week = QAccessible::queryAccessibleInterface(strip);
        const auto stripKeys = [&]() -> QDate {
            QAccessibleInterface* focused = week->focusChild();
            return focused ? first.addDays(week->indexOfChild(focused)) : QDate();
        };
        strip->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(strip->hasFocus());
        // Moves the strip's keys off the anchor on purpose, so that a later match with the picked
        // day cannot be a leftover position.
        QTest::keyClick(strip, Qt::Key_Right);
        QCOMPARE(stripKeys(), QDate(2026, 3, 11));
        if (way == u"click"_s) {
            // The 13th is cell 4 of a week that opens on Monday the 9th.
            QTest::mouseClick(strip, Qt::LeftButton, {},
                              strip->cellRect(int(first.daysTo(picked))).center());
        } else {
            model->setView(CalendarView::month);
            MonthGridWidget* grid = view.monthGrid();
            QTRY_VERIFY(grid->isVisible());
            grid->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(grid->hasFocus());
            for (int i = 0; i < rights; ++i)
                QTest::keyClick(grid, Qt::Key_Right);
            QTest::keyClick(grid, Qt::Key_Return);
            QCOMPARE(model->view(), CalendarView::week);
        }
        QCOMPARE(model->anchor(), picked);
        QTRY_VERIFY(strip->hasFocus());
        QCOMPARE(stripKeys(), picked);
        QVERIFY(week->focusChild()->state().checked);
        // One more step shows that the keys really continue from the picked day, and that walking
        // on does not pick another.
        QTest::keyClick(strip, Qt::Key_Right);
        QCOMPARE(stripKeys(), picked.addDays(1));
        QCOMPARE(model->anchor(), picked);
    }

    // In a right-to-left layout the strip is still drawn Monday on the left: Right goes right.
    void stripArrowsGoTheWayItIsDrawn()
    {
        make();
        MacCalendarV2& view = showSection(Qt::RightToLeft);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        WeekStripWidget* strip = view.weekStrip();
        strip->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(strip->hasFocus());
        QAccessibleInterface* week = QAccessible::queryAccessibleInterface(strip);
        // Positions on screen are compared instead of dates, because the point is the direction
        // the user sees.
        const QRect before = week->focusChild()->rect();
        QTest::keyClick(strip, Qt::Key_Right);
        const QRect after = week->focusChild()->rect();
        QVERIFY2(after.left() > before.left(),
                 qPrintable(week->focusChild()->text(QAccessible::Name)));
        // The arrow moved the focus alone, not the chosen day.
        QCOMPARE(model->anchor(), QDate(2026, 3, 10));
    }

    // Follows an event from the month to its row in the week, then through a refused and an
    // accepted deletion.
    void monthCellOpensWeekAndDeleteAsks()
    {
        // The quotes in the title must reach the question unchanged, inside the quotes the dialog
        // adds.
        const CalendarEventItem meeting =
            calendarEvent(u"Board \"Q1\""_s, at(2026, 3, 22), at(2026, 3, 22, 9, 0));
        f->store<CalendarEventStore>().setEvents({meeting});
        make();
        MacCalendarV2& view = showSection();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        model->setView(CalendarView::month);
        QTRY_VERIFY(view.monthGrid()->isVisible());
        // Cell 0 is Monday 23 Feb, faded; clicking it opens that week.
        QTest::mouseClick(view.monthGrid(), Qt::LeftButton, {},
                          view.monthGrid()->cellRect(0).center());
        // A day from the month before can be picked like any other, and the header then turns to
        // February.
        QCOMPARE(model->anchor(), QDate(2026, 2, 23));
        QCOMPARE(model->view(), CalendarView::week);
        QCOMPARE(model->headerTitle(), u"February 2026"_s);

        // The view is already the week here, so moving the anchor is enough to bring up the
        // event's row.
        model->setAnchor(QDate(2026, 3, 22));
        QTRY_VERIFY(findWidget<QWidget>(&view, u"eventRow"_s));
        // The row's context menu holds the one item that asks.
        dialogs->setNextConfirmation(false);
        QWidget* row = findWidget<QWidget>(&view, u"eventRow"_s);
        // Raises the signal directly in place of a right click. The menu is then looked up as a
        // child of the row.
        Q_EMIT row->customContextMenuRequested(QPoint(10, 10));
        QMenu* menu = row->findChild<QMenu*>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QAction* remove = menu->actions().first();
        QCOMPARE(remove->text(), u"Delete Event"_s);
        QVERIFY(!remove->icon().isNull());
        remove->trigger();
        menu->close();
        // The scripted answer was set before the trigger, as the question is asked as a result of
        // it.
        QTRY_COMPARE(dialogs->shown().size(), 1);
        QCOMPARE(dialogs->last()->confirm.title, u"Delete \"Board \"Q1\"\"?"_s);
        QCOMPARE(dialogs->last()->confirm.confirmLabel, u"Delete"_s);
        // The refusal must leave the event stored.
        QCOMPARE(f->store<CalendarEventStore>().events().size(), 1);
        dialogs->setNextConfirmation(true);
        // Asks by id without the menu, this time with a yes waiting.
        view.requestDeleteEvent(meeting.id);
        QTRY_VERIFY(f->store<CalendarEventStore>().events().isEmpty());
        // The view has to follow the store: with its last event gone, the week says that nothing
        // is scheduled.
        QTRY_VERIFY(findWidget<QWidget>(&view, u"nothingScheduledLabel"_s));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file.
WORKLOOM_TEST_MAIN(TestCalendarModel)
#include "tst_calendarmodel.moc"
