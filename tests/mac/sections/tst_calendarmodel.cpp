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

#include <QMenu>
#include <QScrollArea>

using namespace Qt::StringLiterals;
using namespace SectionsTestData;
using S = Invoice::InvoiceStatus;

// The calendar's days, what falls on them, stepping and the router's pending date.
class TestCalendarModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    std::unique_ptr<CalendarModel> model;

    CalendarModel& make(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedKingdom))
    {
        model = std::make_unique<CalendarModel>(f->store<CalendarEventStore>(),
                                                f->store<TaskStore>(), f->store<InvoiceStore>(),
                                                f->router(), f->clock(), locale, london());
        return *model;
    }

private slots:
    void init() { f = std::make_unique<SectionFixture>(); }
    void cleanup()
    {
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
        QTest::newRow("GB Tuesday") << gb << QDate(2026, 3, 10) << QDate(2026, 3, 9);
        QTest::newRow("US Tuesday") << us << QDate(2026, 3, 10) << QDate(2026, 3, 8);
        QTest::newRow("GB Sunday") << gb << QDate(2026, 3, 15) << QDate(2026, 3, 9);
        QTest::newRow("US Sunday") << us << QDate(2026, 3, 15) << QDate(2026, 3, 15);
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
        QCOMPARE(model->monthDays().first().date.dayOfWeek(), int(Qt::Monday));
    }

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
        make(QLocale(QLocale::English, QLocale::UnitedStates));
        model->setAnchor(anchor);
        const QList<MonthDay> days = model->monthDays();
        QCOMPARE(days.size(), cells);
        QCOMPARE(days.first().date, first);
        for (int i = 0; i < cells; ++i) {
            QCOMPARE(days.at(i).date, first.addDays(i));
            QCOMPARE(days.at(i).inMonth, days.at(i).date.month() == anchor.month());
        }
        QCOMPARE(int(std::count_if(days.begin(), days.begin() + lead,
                                   [](const MonthDay& d) { return !d.inMonth; })),
                 lead);
    }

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
        model->setView(month ? CalendarView::month : CalendarView::week);
        model->setAnchor(from);
        for (const QDate& expected : forward) {
            model->shift(1);
            QCOMPARE(model->anchor(), expected);
        }
        model->goToToday();
        QCOMPARE(model->anchor(), QDate(2026, 3, 10));
        QCOMPARE(model->view(), month ? CalendarView::month : CalendarView::week);
        if (!month) {
            model->shift(-1);
            QCOMPARE(model->anchor(), QDate(2026, 3, 3));
        }
    }

    void dueRulesAndOrder()
    {
        const QUuid client = QUuid::createUuid();
        Invoice draft = invoice(client, 10, S::draft);
        draft.dueDate = at(2026, 3, 12);
        Invoice paid = invoice(client, 10, S::paid);
        paid.dueDate = at(2026, 3, 12);
        Invoice overdue = invoice(client, 10, S::overdue);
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
        CalendarEventItem weekly = calendarEvent(u"Weekly"_s, at(2026, 3, 11, 0, 0));
        weekly.recurrence = CalendarEventItem::RecurrenceType::weekly;
        f->store<CalendarEventStore>().setEvents(
            {calendarEvent(u"Late"_s, at(2026, 3, 11), at(2026, 3, 11, 16, 0)),
             calendarEvent(u"All day"_s, at(2026, 3, 11, 0, 0)), weekly,
             calendarEvent(u"Early"_s, at(2026, 3, 11), at(2026, 3, 11, 9, 5))});
        make();
        QCOMPARE(model->itemCount(QDate(2026, 3, 12)), 2); // draft and open task
        QCOMPARE(model->invoicesDue(QDate(2026, 3, 12)).first().status, S::draft);
        QCOMPARE(model->itemCount(QDate(2026, 3, 13)), 1);
        QCOMPARE(model->itemCount(QDate(2026, 3, 14)), 0);
        QCOMPARE(model->itemCount(QDate(2026, 3, 15)), 0);
        // Recurrence is not expanded.
        QCOMPARE(model->itemCount(QDate(2026, 3, 18)), 0);
        QStringList order;
        for (const CalendarEventItem& e : model->events(QDate(2026, 3, 11)))
            order.append(e.title);
        QCOMPARE(order, (QStringList{u"All day"_s, u"Weekly"_s, u"Early"_s, u"Late"_s}));
        QCOMPARE(model->timeLabel(model->events(QDate(2026, 3, 11)).first()), u"all day"_s);
        QCOMPARE(model->timeLabel(model->events(QDate(2026, 3, 11)).at(2)), u"09:05"_s);
        QCOMPARE(model->listedDays(), (QList<QDate>{QDate(2026, 3, 10), QDate(2026, 3, 11),
                                                    QDate(2026, 3, 12), QDate(2026, 3, 13)}));
        // A store change shows at once.
        f->store<InvoiceStore>().markAsPaid(draft, f->clock().now());
        QCOMPARE(model->itemCount(QDate(2026, 3, 12)), 1);
    }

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
        QCOMPARE(SectionsText::moreEvents(count), caption);
    }

    void pendingDate()
    {
        f->router().setPendingDate(at(2026, 5, 2, 18, 0));
        make();
        // Waiting when the section comes on screen.
        QCOMPARE(model->anchor(), QDate(2026, 5, 2));
        QVERIFY(!f->router().pendingDate());
        model->setView(CalendarView::month);
        f->router().setPendingDate(at(2026, 7, 20, 0, 30));
        QCOMPARE(model->anchor(), QDate(2026, 7, 20));
        QCOMPARE(model->view(), CalendarView::week);
        QVERIFY(!f->router().pendingDate());
    }

    void gridHeightFollowsWeeks()
    {
        // A busy week: its list runs past the window.
        QList<CalendarEventItem> busy;
        for (int i = 0; i < 30; ++i)
            busy.append(calendarEvent(u"Call %1"_s.arg(i), at(2026, 3, 10), at(2026, 3, 10, 8)));
        f->store<CalendarEventStore>().setEvents(busy);
        make();
        ScriptedDialogService dialogs;
        MacCalendarV2 view(*model, dialogs);
        view.resize(1100, 750);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        MonthGridWidget* grid = view.monthGrid();
        QVERIFY(grid->cellHeight() >= MonthGridWidget::cellMinHeight);
        model->setView(CalendarView::month);
        // March 2026 has six grid rows, February 2027 four; stepping on from there, five.
        auto heightFor = [&](int rows) {
            return grid->cellRect(0).top() + rows * grid->cellHeight()
                   + (rows - 1) * MonthGridWidget::gap;
        };
        QTRY_COMPARE(grid->height(), heightFor(6));
        // The month leaves no room to scroll for the hidden week list.
        auto* scroll = findWidget<QScrollArea>(&view, u"calendarScrollArea"_s);
        QTRY_COMPARE(scroll->widget()->height(), scroll->viewport()->height());
        model->setView(CalendarView::week);
        QTRY_VERIFY(scroll->widget()->height() > scroll->viewport()->height());
        model->setView(CalendarView::month);
        model->setAnchor(QDate(2027, 2, 10));
        QTRY_COMPARE(grid->height(), heightFor(4));
        model->shift(1);
        QCOMPARE(model->anchor(), QDate(2027, 3, 10));
        QTRY_COMPARE(grid->height(), heightFor(5));
        // The last cell lies inside the grid.
        QVERIFY(grid->rect().contains(grid->cellRect(34)));
    }

    void jumpsThroughRouter()
    {
        make();
        model->openClient(std::nullopt);
        QVERIFY(!f->router().requestedSection());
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

    void monthCellOpensWeekAndDeleteAsks()
    {
        const CalendarEventItem meeting =
            calendarEvent(u"Board \"Q1\""_s, at(2026, 3, 22), at(2026, 3, 22, 9, 0));
        f->store<CalendarEventStore>().setEvents({meeting});
        make();
        ScriptedDialogService dialogs;
        MacCalendarV2 view(*model, dialogs);
        view.resize(1100, 750);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        model->setView(CalendarView::month);
        QTRY_VERIFY(view.monthGrid()->isVisible());
        // Cell 0 is Monday 23 Feb, faded; clicking it opens that week.
        QTest::mouseClick(view.monthGrid(), Qt::LeftButton, {},
                          view.monthGrid()->cellRect(0).center());
        QCOMPARE(model->anchor(), QDate(2026, 2, 23));
        QCOMPARE(model->view(), CalendarView::week);
        QCOMPARE(model->headerTitle(), u"February 2026"_s);

        model->setAnchor(QDate(2026, 3, 22));
        QTRY_VERIFY(findWidget<QWidget>(&view, u"eventRow"_s));
        // The row's context menu holds the one item that asks.
        dialogs.setNextConfirmation(false);
        QWidget* row = findWidget<QWidget>(&view, u"eventRow"_s);
        Q_EMIT row->customContextMenuRequested(QPoint(10, 10));
        QMenu* menu = row->findChild<QMenu*>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QAction* remove = menu->actions().first();
        QCOMPARE(remove->text(), u"Delete Event"_s);
        QVERIFY(!remove->icon().isNull());
        remove->trigger();
        menu->close();
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.last()->confirm.title, u"Delete \"Board \"Q1\"\"?"_s);
        QCOMPARE(dialogs.last()->confirm.confirmLabel, u"Delete"_s);
        QCOMPARE(f->store<CalendarEventStore>().events().size(), 1);
        dialogs.setNextConfirmation(true);
        view.requestDeleteEvent(meeting.id);
        QTRY_VERIFY(f->store<CalendarEventStore>().events().isEmpty());
        QTRY_VERIFY(findWidget<QWidget>(&view, u"nothingScheduledLabel"_s));
    }
};

WORKLOOM_TEST_MAIN(TestCalendarModel)
#include "tst_calendarmodel.moc"
