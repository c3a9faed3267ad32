/*
 * Tests the classic calendar at two levels: ClassicCalendarModel by direct calls, then
 * MacCalendarScreen and MacNewEventSheet by clicks and key presses. Tests put events, tasks and
 * invoices into the fixture's stores and read them back through the model. The screens sit on that
 * same model, so a day selected on it decides what a click on an hour row means. Fixture and model
 * are rebuilt around every test, with the clock, time zone and locale fixed so that day borders
 * and date texts do not depend on the machine.
 */
#include "../sections/SectionsTestData.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "TestMain.h"
#include "classic/ClassicCalendarModel.h"
#include "classic/MacCalendarScreen.h"
#include "classic/MacNewEventSheet.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/InvoiceStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace SectionsTestData;
using Dot = ClassicCalendarModel::Dot;
using S = Invoice::InvoiceStatus;

// The classic calendar over real stores, on the fixture's Tuesday 10 March 2026, 10:00 London.
class TestClassicCalendar : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Built on the stores, router and clock of f, so it is reset before f.
    std::unique_ptr<ClassicCalendarModel> model;
    // Lives as long as the test object, unlike f and model, so init() clears it to keep one test's
    // answers and recorded dialogs out of the next.
    ScriptedDialogService dialogs;

    // The three accessors look the store up in the current f on each call, so no reference is left
    // over from the fixture of an earlier test.
    CalendarEventStore& events() { return f->store<CalendarEventStore>(); }
    TaskStore& tasks() { return f->store<TaskStore>(); }
    InvoiceStore& invoices() { return f->store<InvoiceStore>(); }

    // Sent by default, a status that still counts as due. The tests pass draft or paid to see
    // which others do: draft is listed as upcoming, paid is not.
    Invoice dueInvoice(const QString& client, Date due, S status = S::sent)
    {
        Invoice i = invoice(std::nullopt, 100, status);
        i.clientName = client;
        i.dueDate = due;
        return i;
    }

    // Puts the images beside the test program. The folder is made on demand because saving a
    // QImage does not create missing folders; mkpath() is content if it already exists.
    static QString shotPath(const QString& name)
    {
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        QDir().mkpath(folder);
        return QDir(folder).filePath(name + u".png"_s);
    }

private slots:
    void init()
    {
        f = std::make_unique<SectionFixture>();
        model = std::make_unique<ClassicCalendarModel>(events(), tasks(), invoices(), f->router(),
                                                       f->clock());
        // The stores hold moments, and the zone decides which day each falls on. Read in a zone
        // west of London, midnight on 17 March would still be the 16th and would slip into the
        // upcoming week.
        model->setTimeZone(london());
        model->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        dialogs.clear();
    }
    void cleanup()
    {
        model.reset();
        f.reset();
    }

    void monthGrid_data()
    {
        // The anchor can be any day of the month, hence the 14th, the 31st and the 1st. The grid
        // runs in whole weeks from a Sunday. May 2026 starts on a Friday: 5 leading days plus 31
        // make 36, which needs six weeks, or 42 cells, from 26 April to 6 June. February 2026
        // would fit 28 cells exactly, yet 35 are expected, so the grid runs on to 7 March.
        QTest::addColumn<QDate>("anchor");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QDate>("first");
        QTest::newRow("February 2026 starts on a Sunday")
            << QDate(2026, 2, 14) << 35 << QDate(2026, 2, 1);
        QTest::newRow("May 2026 needs six weeks") << QDate(2026, 5, 31) << 42 << QDate(2026, 4, 26);
        QTest::newRow("August 2026 starts on a Saturday")
            << QDate(2026, 8, 1) << 42 << QDate(2026, 7, 26);
    }
    void monthGrid()
    {
        QFETCH(QDate, anchor);
        QFETCH(int, cells);
        QFETCH(QDate, first);
        const QList<QDate> days = ClassicCalendarModel::calendarDays(anchor);
        QCOMPARE(days.size(), cells);
        QCOMPARE(days.first(), first);
        QCOMPARE(days.last(), first.addDays(cells - 1));
    }

    // Puts one of each kind on the same day, then finishes the task and pays the invoice; only the
    // event's dot may remain, as events have no finished state here.
    void dotsInOrder()
    {
        const Date day = at(2026, 3, 12, 9);
        events().addEvent(calendarEvent(u"Call"_s, day));
        FreelanceTask open = task(u"Open"_s, day);
        tasks().addTask(open);
        QVERIFY(invoices().addInvoice(dueInvoice(u"Harbour"_s, day)));
        QCOMPARE(model->dots(QDate(2026, 3, 12)),
                 (QList<Dot>{Dot::event, Dot::task, Dot::invoice}));
        tasks().toggleComplete(tasks().tasks().first());
        // This is a copy, so the new status reaches the store, and with it the dots, only through
        // updateInvoice().
        Invoice paid = invoices().invoices().first();
        paid.status = S::paid;
        invoices().updateInvoice(paid);
        QCOMPARE(model->dots(QDate(2026, 3, 12)), (QList<Dot>{Dot::event}));
    }

    // The window is seven calendar days with today as the first, so 10 to 16 March. It opens at
    // midnight and not at the current time: the 08:00 event is listed although the clock says
    // 10:00. At the far end 23:00 on the 16th is in and 00:00 on the 17th is out.
    void upcomingWindowAndOrder()
    {
        events().addEvent(calendarEvent(u"Earlier today"_s, at(2026, 3, 10, 8)));
        events().addEvent(calendarEvent(u"Yesterday"_s, at(2026, 3, 9, 8)));
        tasks().addTask(task(u"Late on day six"_s, at(2026, 3, 16, 23)));
        tasks().addTask(task(u"Day seven"_s, at(2026, 3, 17, 0)));
        QVERIFY(invoices().addInvoice(dueInvoice(u"Harbour"_s, at(2026, 3, 11), S::draft)));
        QVERIFY(invoices().addInvoice(dueInvoice(u"Paid Co"_s, at(2026, 3, 11), S::paid)));
        // Added last and timed at 14:30, but its date is the same moment as the Harbour invoice's
        // due date, so its kind puts it first.
        events().addEvent(calendarEvent(u"Timed"_s, at(2026, 3, 11), at(2026, 3, 11, 14, 30)));
        const QList<ClassicCalendarModel::UpcomingItem> items = model->upcomingItems();
        QStringList titles;
        for (const auto& item : items)
            titles << item.title;
        // At one moment events come before tasks and tasks before invoices.
        QCOMPARE(titles,
                 (QStringList{u"Earlier today"_s, u"Timed"_s, u"Harbour"_s, u"Late on day six"_s}));
        // An event without a time shows its day, one with a time shows just the time, and an
        // invoice shows its due day after a label.
        QCOMPARE(items.at(0).subtitle, u"Tue 10 Mar"_s);
        QCOMPARE(items.at(1).subtitle, u"14:30"_s);
        QCOMPARE(items.at(2).subtitle, u"Invoice due Wed 11 Mar"_s);
    }

    // One long walk in which each step starts from the day and month the step before left behind,
    // so the order of the blocks matters.
    void dayHeaderAndStepping()
    {
        QCOMPARE(model->dayTitle(), u"Today"_s);
        QVERIFY(!model->showsTodayButton());
        model->shiftDay(-1);
        QCOMPARE(model->dayTitle(), u"Yesterday"_s);
        QVERIFY(model->showsTodayButton());
        model->shiftDay(-1);
        // Two days back has no name of its own, so the title falls back to the weekday and the
        // date line says which Sunday it is.
        QCOMPARE(model->dayTitle(), u"Sunday"_s);
        QCOMPARE(model->dateLine(), u"8 March 2026"_s);
        // From the first of a month, back a day turns the grid to the previous month.
        model->selectDay(QDate(2026, 3, 1));
        model->shiftDay(-1);
        QCOMPARE(model->selectedDay(), QDate(2026, 2, 28));
        QCOMPARE(model->monthAnchor().month(), 2);
        // The grid turned to next year's March stays when a March day is stepped.
        model->goToday();
        model->shiftMonth(12);
        model->shiftDay(1);
        QCOMPARE(model->monthAnchor().year(), 2027);
        // 31 January plus a month is the end of February, and then March.
        model->selectDay(QDate(2026, 1, 31));
        model->shiftDay(0);
        model->consumePendingDate();
        f->router().setPendingDate(at(2026, 1, 31, 15, 30));
        // The model listens to the router: by the time setPendingDate() returns, the date has been
        // taken, its day selected and the router's value cleared, so it cannot be applied twice.
        QCOMPARE(f->router().pendingDate(), std::nullopt);
        QCOMPARE(model->selectedDay(), QDate(2026, 1, 31));
        model->shiftMonth(1);
        QCOMPARE(model->monthAnchor(), QDate(2026, 2, 28));
        // Steps on from the shortened 28 February, so just the month is compared and not the day.
        model->shiftMonth(1);
        QCOMPARE(model->monthAnchor().month(), 3);
    }

    void hourRows_data()
    {
        // The rows cover the turns of the 12-hour clock: hours 0 and 12 both read 12, with am and
        // pm telling them apart, and 21 becomes 21 - 12 = 9pm.
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("label");
        QTest::newRow("midnight") << 0 << u"12am"_s;
        QTest::newRow("morning") << 6 << u"6am"_s;
        QTest::newRow("noon") << 12 << u"12pm"_s;
        QTest::newRow("evening") << 21 << u"9pm"_s;
    }
    void hourRows()
    {
        QFETCH(int, hour);
        QFETCH(QString, label);
        QCOMPARE(ClassicCalendarModel::hourLabel(hour), label);
    }

    void eventsForAnHour()
    {
        const Date day = at(2026, 3, 10, 0);
        // Stored out of order on purpose: 9:45 goes in before 9:05, so the row for hour 9 must
        // sort by time and not by insertion.
        events().addEvent(calendarEvent(u"Quarter to"_s, day, at(2026, 3, 10, 9, 45)));
        events().addEvent(calendarEvent(u"Five past"_s, day, at(2026, 3, 10, 9, 5)));
        events().addEvent(calendarEvent(u"Early"_s, day, at(2026, 3, 10, 5, 30)));
        // Without a time it belongs to no hour row and turns up in untimedEvents() instead.
        events().addEvent(calendarEvent(u"Untimed"_s, day));
        const QList<CalendarEventItem> nine = model->eventsForHour(9);
        QCOMPARE(nine.size(), 2);
        QCOMPARE(nine.first().title, u"Five past"_s);
        QVERIFY(model->eventsForHour(5).size() == 1);
        QCOMPARE(model->untimedEvents().size(), 1);
        // The hour before the clock's: 10 - 1 = 9. The 5:30 event does not pull it earlier.
        QCOMPARE(model->targetHour(), 9);
        QVERIFY(model->isCurrentHour(10));
        // The same hour on another day is not current, so the selected day counts as well as the
        // clock.
        model->shiftDay(-1);
        QVERIFY(!model->isCurrentHour(10));
    }

    void newEventForm_data()
    {
        // Spaces and tabs are cut from both ends but a line break is kept, unlike
        // QString::trimmed(), which would remove it too. A title can be used as soon as anything
        // is left after the cut.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("spaces only") << u"   "_s << QString();
        QTest::newRow("word in spaces") << u"  Call \t"_s << u"Call"_s;
        QTest::newRow("line break stays") << u"Call\n"_s << u"Call\n"_s;
    }
    void newEventForm()
    {
        QFETCH(QString, title);
        QFETCH(QString, trimmed);
        QCOMPARE(NewEventForm::trimmedTitle(title), trimmed);
        QCOMPARE(NewEventForm::canCreate(title), !trimmed.isEmpty());
    }

    // A click on a free part of the 3pm row opens the sheet at 15:00 for the selected day;
    // creating stores the event and moves nothing.
    void hourRowOpensTheSheet()
    {
        MacCalendarScreen screen(*model, f->store<ClientStore>(), dialogs);
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Chosen after the screen is up, so the visible rows have to follow the model. It also
        // differs from the clock's 10 March, so a sheet that offered today would fail the checks
        // below.
        model->selectDay(QDate(2026, 3, 14));
        auto* row = findWidget<QWidget>(&screen, u"hour-15"_s);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 30, 30));
        QTRY_VERIFY(screen.newEventSheet());
        MacNewEventSheet* sheet = screen.newEventSheet();
        // The title is still empty, so nothing can be created yet; the text typed next carries
        // outer spaces to show that the stored title is trimmed.
        QVERIFY(!findWidget<QAbstractButton>(sheet, u"createEventButton"_s)->isEnabled());
        QTest::keyClicks(findWidget<QLineEdit>(sheet, u"titleLineEdit"_s), u"  Catch-up "_s);
        QVERIFY(findWidget<QAbstractButton>(sheet, u"createEventButton"_s)->isEnabled());
        QTest::mouseClick(findWidget<QAbstractButton>(sheet, u"createEventButton"_s),
                          Qt::LeftButton);
        // Read straight after the click with no waiting, so the event has to be in the store by
        // the time the button's handler returns.
        QCOMPARE(events().events().size(), 1);
        const CalendarEventItem made = events().events().first();
        QCOMPARE(made.title, u"Catch-up"_s);
        // The time is a full moment holding the day as well as the hour, so it must land on 14
        // March and not on the clock's day.
        QCOMPARE(made.time, std::optional<Date>(at(2026, 3, 14, 15, 0)));
        QCOMPARE(model->dayOf(made.date), QDate(2026, 3, 14));
        // Notes left blank are stored as no value and not as an empty string.
        QCOMPARE(made.notes, std::nullopt);
        QCOMPARE(model->selectedDay(), QDate(2026, 3, 14));
        // The new event stands in its row.
        QTRY_VERIFY(row->findChild<QWidget*>(u"eventBlock"_s));
    }

    void allDaySwitchDropsTheTime()
    {
        // The empty second argument is the hour. With none given the switch starts off and event()
        // reports no time, while a click on an hour row fills it in.
        MacNewEventSheet sheet(at(2026, 3, 14, 0), std::nullopt, f->store<ClientStore>(),
                               f->clock(), london());
        auto* sw = findWidget<QAbstractButton>(&sheet, u"timeSwitch"_s);
        QVERIFY(!sw->isChecked());
        QTest::keyClicks(findWidget<QLineEdit>(&sheet, u"titleLineEdit"_s), u"Offsite"_s);
        QCOMPARE(sheet.event().time, std::nullopt);
        sw->click();
        // Without an hour the clock's (10:00) is offered on the prefilled day.
        QCOMPARE(sheet.event().time, std::optional<Date>(at(2026, 3, 14, 10, 0)));
    }

    // Asks three times: by key and refused, by menu and refused, by key and agreed. The event may
    // leave the store only after the last.
    void deletingAnEventAsksFirst()
    {
        events().addEvent(calendarEvent(u"Dentist"_s, at(2026, 3, 10, 0), at(2026, 3, 10, 11, 0)));
        MacCalendarScreen screen(*model, f->store<ClientStore>(), dialogs);
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* block = findWidget<QWidget>(&screen, u"eventBlock"_s);
        QVERIFY(block);
        // The answer has to be scripted before the key press, and it is set again ahead of each
        // later question.
        dialogs.setNextConfirmation(false);
        block->setFocus();
        QTest::keyClick(block, Qt::Key_Delete);
        QTRY_VERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->confirm.title, u"Delete \"Dentist\"?"_s);
        QCOMPARE(events().events().size(), 1);
        // The event's secondary-click menu is a list laid in the window; its Delete asks too.
        const QPoint at(block->width() / 2, block->height() / 2);
        // QTest's right click does not bring a context menu event with it, so one is sent by hand,
        // with the spot in the block's own and in screen coordinates.
        QContextMenuEvent press(QContextMenuEvent::Mouse, at, block->mapToGlobal(at));
        QCoreApplication::sendEvent(block, &press);
        auto* list = screen.findChild<QListWidget*>(u"menuLayerList"_s);
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->window(), &screen);
        // A QMenu would be a top-level window of its own; none may be visible beside the list.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QMenu*>(top) || !top->isVisible());
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), u"Delete Event"_s);
        // The first question is still recorded, so last() would be set even if the menu asked
        // nothing. Counting shows that a second dialog really came up.
        const qsizetype asked = dialogs.shown().size();
        dialogs.setNextConfirmation(false);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(dialogs.shown().size(), asked + 1);
        QCOMPARE(events().events().size(), 1);
        QTRY_VERIFY(!screen.findChild<QWidget*>(u"menuLayer"_s));
        dialogs.setNextConfirmation(true);
        // Both refusals left the event and its block in place, so the same pointer still serves
        // here.
        QTest::keyClick(block, Qt::Key_Delete);
        QTRY_COMPARE(events().events().size(), 0);
    }

    void opensAtTheHourBeforeNow()
    {
        MacCalendarScreen screen(*model, f->store<ClientStore>(), dialogs);
        // At this height there is enough of the day below 9am for that row to reach the top. In a
        // taller window the scrolling may stop sooner, which screenshots() allows for.
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(screen.topHour(), 9);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light, minimum") << u"light"_s << QSize(1100, 750);
        QTest::newRow("dark, minimum") << u"dark"_s << QSize(1100, 750);
        QTest::newRow("light, large") << u"light"_s << QSize(1600, 1000);
        QTest::newRow("dark, large") << u"dark"_s << QSize(1600, 1000);
    }
    void screenshots()
    {
        QFETCH(QString, appearance);
        QFETCH(QSize, size);
        // Set on the shared appearance before the screen is built, so all its widgets start out in
        // this look.
        MacAppearance::shared().setAppearanceRaw(appearance);
        const Date day = at(2026, 3, 10, 0);
        CalendarEventItem standup =
            calendarEvent(u"Design review with Northwind"_s, day, at(2026, 3, 10, 10, 30));
        // A random id that no stored client has; the event carries the client's name itself.
        standup.clientId = QUuid::createUuid();
        standup.clientName = u"Northwind"_s;
        events().addEvent(standup);
        events().addEvent(calendarEvent(u"Lunch"_s, day, at(2026, 3, 10, 12, 15)));
        events().addEvent(calendarEvent(u"Workshop"_s, at(2026, 3, 12, 0), at(2026, 3, 12, 9)));
        // Together with the events and the invoice this gives the 10th all three kinds of dot, the
        // 12th an event alone and the 13th a task alone.
        tasks().addTask(task(u"Send the proofs to Jo"_s, at(2026, 3, 10, 17)));
        tasks().addTask(task(u"Quarterly VAT figures"_s, at(2026, 3, 13, 9)));
        QVERIFY(invoices().addInvoice(dueInvoice(u"Harbour & Fir"_s, at(2026, 3, 10, 12))));
        MacCalendarScreen screen(*model, f->store<ClientStore>(), dialogs);
        screen.resize(size);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The 9am row goes to the top, as far as the day's height lets it.
        QScrollBar* bar = screen.dayScrollArea()->verticalScrollBar();
        // In the large window the bar can reach its end before 9am gets to the top. The value must
        // also be above 0, since a bar with no range has value and maximum both 0 and would pass
        // without having scrolled.
        QTRY_VERIFY(screen.topHour() == 9 || (bar->value() > 0 && bar->value() == bar->maximum()));
        const QImage shot = screen.grab().toImage();
        shot.save(shotPath(
            u"classic-calendar-%1-%2x%3"_s.arg(appearance).arg(size.width()).arg(size.height())));
        // Looks at every fifth pixel each way, 220 by 150 points for a 1100 by 750 image. More
        // than 20 different colours means the screen was drawn and is not a plain fill.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 5)
            for (int x = 0; x < shot.width(); x += 5)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 20);
        // The same width is expected at both window sizes, so the month panel must not grow with
        // the window.
        QCOMPARE(findWidget<QWidget>(&screen, u"monthPanel"_s)->width(), 248);
        QCOMPARE(findWidget<QLabel>(&screen, u"monthTitleLabel"_s)->text(), u"March 2026"_s);

        // The sheet from the plus button, offering the clock's hour.
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"newEventButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY(screen.newEventSheet());
        QVERIFY(QTest::qWaitForWindowExposed(screen.newEventSheet()));
        screen.newEventSheet()->grab().toImage().save(
            shotPath(u"classic-new-event-"_s + appearance));
        screen.newEventSheet()->close();
        // The shared appearance outlives the screen and the fixture, so it is put back for
        // whatever runs next.
        MacAppearance::shared().setAppearanceRaw(u"system"_s);
    }
};

WORKLOOM_TEST_MAIN(TestClassicCalendar)
#include "tst_classiccalendar.moc"
