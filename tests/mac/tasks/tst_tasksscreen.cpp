/*
 * Drives the tasks screen with synthetic mouse and key events and checks the result on both sides:
 * what the list, calendar and edit sheet show, and what the model, store and router hold
 * afterwards. A test seeds the fixture's stores, builds the screen over them, then acts through
 * widgets found by object name. The order of the seeded tasks is shared knowledge, since tests
 * address them by position. Two further groups stand apart: one compares strip painting with a
 * plain rounded rectangle, the other saves images of the screen for viewing.
 */
#include "TestMain.h"

#include "ScreenAudit.h"
#include "ScriptedDialogService.h"
#include "TasksTestSupport.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "tasks/CompletionSound.h"
#include "tasks/MacEditTaskSheet.h"
#include "tasks/MacTasksV2.h"
#include "tasks/TaskList.h"
#include "tasks/TasksCalendarView.h"
#include "tasks/TasksModel.h"
#include "ui/ListWidgetsV2.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"
#include "ui/OverlayScrollBar.h"
#include "ui/PaintEffects.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace TasksTest;

namespace {

// Counts plays in an integer held outside the object, because the screen takes ownership of its
// sound and the test has no other way to ask how often it was played.
class CountingSound final : public CompletionSound
{
public:
    explicit CountingSound(int& plays)
        : m_plays(plays)
    {}
    void playPop() override { ++m_plays; }

private:
    // Refers to the test object's own counter, which outlives the screens that are local to the
    // test functions.
    int& m_plays;
};

} // namespace

class TestTasksScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // One object serves the whole run, so init clears it before the next test uses it.
    ScriptedDialogService dialogs;
    int plays = 0;

    // Builds the screen over the fixture's stores, so the caller must seed first if the screen is
    // to find tasks when it shows. The result is a local of the test function and so is destroyed
    // before cleanup frees the fixture it works on.
    std::unique_ptr<MacTasksV2> makeScreen()
    {
        auto screen = std::make_unique<MacTasksV2>(tasks(*f), f->store<ClientStore>(),
                                                   f->store<ProjectStore>(), f->router(),
                                                   f->clock(), dialogs);
        // Zone and locale are pinned so that day boundaries and date texts come out the same
        // whatever the machine is set to.
        screen->model().setZone(london());
        screen->model().setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // Swapped in before any click, so the first completed task is already counted.
        screen->setCompletionSound(std::make_unique<CountingSound>(plays));
        screen->resize(1100, 750);
        screen->show();
        return screen;
    }

    // Gives a point x pixels from the row's left edge, at half its height. visualRect answers in
    // viewport coordinates, so the click must go to view->viewport(), not to the view. In these
    // tests 17 lands on the toggle and 120 on the body of the row.
    static QPoint pointIn(QListView* view, int row, qreal x)
    {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        return QPoint(int(rect.left() + x), rect.center().y());
    }

    // Stores seven tasks, one for each kind of due date: two days ago, today, tomorrow, in 4 and
    // in 12 days, none, and one already done. Tests rely on the order passed to setTasks: first()
    // is the late invoice, at(1) today's review and at(2) the call to the printer.
    void seed()
    {
        Client acme;
        acme.id = QUuid::createUuid();
        acme.name = u"Acme Studio"_s;
        QVERIFY(f->store<ClientStore>().addClient(acme));
        FreelanceTask late = task(u"Send the March invoice"_s, at(-2));
        late.clientId = acme.id;
        late.clientName = acme.name;
        FreelanceTask today = task(u"Review brand guidelines"_s, at(0, QTime(16, 0)));
        today.project = u"Rebrand"_s;
        FreelanceTask tomorrow = task(u"Call the printer"_s, at(1));
        FreelanceTask week = task(u"Draft proposal for Northwind"_s, at(4));
        FreelanceTask later = task(u"Quarterly tax estimate"_s, at(12));
        FreelanceTask undated = task(u"Update portfolio"_s);
        // Done since yesterday at 17:00, so the Done group starts with one task and yesterday has
        // nothing open.
        FreelanceTask done = task(u"Book train"_s, at(-1), true, at(-1, QTime(17, 0)));
        tasks(*f).setTasks({late, today, tomorrow, week, later, undated, done});
    }

    // Saves a picture of the widget in a screenshots folder beside the test program. Nothing is
    // compared with it; the check fails just when the file can't be written.
    static void keep(QWidget* widget, const QString& name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(folder);
        QVERIFY(widget->grab().toImage().save(QDir(folder).filePath(name + u".png"_s)));
    }

private slots:
    // Qt Test runs this before each test function and again for each data row, so stores, filters
    // and the play count don't carry over from one row to the next.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        dialogs.clear();
        plays = 0;
    }
    void cleanup() { f.reset(); }

    // Completes, filters and deletes on one screen, each step starting from the list the last one
    // left, so the steps can't be reordered without changing the counts.
    void rowsDriveTheStore()
    {
        seed();
        auto screen = makeScreen();
        QListView* view = findWidget<QListView>(screen.get(), u"taskListView"_s);
        QVERIFY(view);
        TaskListModel& list = screen->listModel();
        // Group headings take rows of their own: row 0 is the heading and the first task sits at
        // row 1.
        QCOMPARE(list.index(0).data(TaskListModel::GroupRole).toString(), u"Overdue"_s);
        QCOMPARE(list.index(1).data(TaskListModel::TitleRole).toString(),
                 u"Send the March invoice"_s);

        // The toggle completes the task, plays once and the Done count goes up.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointIn(view, 1, 17));
        QCOMPARE(plays, 1);
        QVERIFY(tasks(*f).tasks().first().isCompleted);
        // The last row is the heading of the Done group. Its count is 2: the train booking that
        // was seeded as done and the invoice just completed.
        const int doneRow = list.rowCount() - 1;
        QCOMPARE(list.index(doneRow).data(TaskListModel::GroupRole).toString(), u"Done"_s);
        QCOMPARE(list.recordAt(doneRow).count, 2);

        // Clicking the project pill narrows the list without touching the chip.
        const int todayTask = list.rowOf(tasks(*f).tasks().at(1).id);
        // Asks the same geometry class for the pill's place, so the click follows the layout
        // instead of a fixed offset.
        const TaskRowGeometry g =
            TaskRowGeometry::of(list.recordAt(todayTask), view->visualRect(list.index(todayTask)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, g.projectPill.center().toPoint());
        QCOMPARE(screen->model().projectFilter(), std::optional(u"Rebrand"_s));
        QCOMPARE(screen->model().chip(), u"All"_s);
        // Two rows are one heading and the single task in the Rebrand project.
        QCOMPARE(list.rowCount(), 2);

        // The trash removes at once.
        const TaskRowGeometry g2 =
            TaskRowGeometry::of(list.recordAt(1), view->visualRect(list.index(1)));
        // Row 1 is now the Rebrand task, whose geometry had to be worked out afresh after the list
        // narrowed. Removing it leaves 7 - 1 = 6 tasks in the store but none under the project
        // filter, hence the text about clearing a filter.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, g2.trash.center().toPoint());
        QCOMPARE(tasks(*f).tasks().size(), 6);
        auto* empty = findWidget<QLabel>(screen.get(), u"emptyStateLabel"_s);
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(empty->text(), u"Nothing matches \u2014 clear a filter"_s);
    }

    // Types in capitals to show that case is ignored: PRINTER finds "Call the printer", which
    // gives two rows, a heading and the task.
    void searchReachesTheModel()
    {
        seed();
        auto screen = makeScreen();
        auto* search = findWidget<SearchFieldV2>(screen.get(), u"taskSearchField"_s);
        QTest::keyClicks(search->lineEdit(), u"PRINTER"_s);
        QCOMPARE(screen->model().search(), u"PRINTER"_s);
        QCOMPARE(screen->listModel().rowCount(), 2);
    }

    // Follows an edit the whole way round: a click on the row opens the sheet, saving writes the
    // new title to the store, and the list shows it in the same row.
    void rowOpensTheSheetAndSaves()
    {
        seed();
        auto screen = makeScreen();
        QListView* view = screen->listView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointIn(view, 1, 120));
        QTRY_VERIFY(screen->sheet() && screen->sheet()->isVisible());
        auto* title = findWidget<QLineEdit>(screen->sheet(), u"titleLineEdit"_s);
        title->setText(u"Send the April invoice"_s);
        QTest::mouseClick(findWidget<QAbstractButton>(screen->sheet(), u"saveButton"_s),
                          Qt::LeftButton);
        QCOMPARE(tasks(*f).tasks().first().title, u"Send the April invoice"_s);
        QCOMPARE(screen->listModel().index(1).data(TaskListModel::TitleRole).toString(),
                 u"Send the April invoice"_s);
    }

    // The id is left with the router before the screen exists. Showing the screen opens that
    // task's sheet and takes the id away, so the same request isn't answered twice.
    void pendingTaskOpensOnShow()
    {
        seed();
        const QUuid id = tasks(*f).tasks().at(2).id;
        f->router().setPendingTaskId(id);
        auto screen = makeScreen();
        QTRY_VERIFY(screen->sheet());
        QCOMPARE(f->router().pendingTaskId(), std::nullopt);
        QCOMPARE(findWidget<QLineEdit>(screen->sheet(), u"titleLineEdit"_s)->text(),
                 u"Call the printer"_s);
    }

    // A click on a day narrows the list and leaves the typing in the search field, where it
    // goes on.
    void dayClickedWhileSearchingKeepsTheTyping()
    {
        seed();
        auto screen = makeScreen();
        // Keyboard focus is given to widgets of an active window, so without this wait the focus
        // checks below could fail for reasons outside the screen.
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        QLineEdit* search =
            findWidget<SearchFieldV2>(screen.get(), u"taskSearchField"_s)->lineEdit();
        QTest::mouseClick(search, Qt::LeftButton);
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), u"PRI"_s);
        auto* days = findWidget<TaskDaysWidget>(screen.get(), u"calendarDaysWidget"_s);
        const QDate tomorrow = fixtureToday().addDays(1);
        QTest::mouseClick(days, Qt::LeftButton, {}, days->cellRect(tomorrow).center().toPoint());
        QVERIFY(screen->model().dateFilterActive());
        QCOMPARE(screen->model().selectedDate(), tomorrow);
        // Sent to whichever widget has the focus, not to the search field by name. Had the
        // calendar taken the focus on the click, the field would still read PRI.
        QTest::keyClicks(QApplication::focusWidget(), u"NTER"_s);
        QCOMPARE(search->text(), u"PRINTER"_s);
        QCOMPARE(screen->model().search(), u"PRINTER"_s);
        // Both filters hold together, and the printer task passes each: it is due tomorrow and
        // matches the text.
        QCOMPARE(screen->listModel().rowCount(), 2);
    }

    // Follows the day filter on and off again. The button that lifts it is visible while a day is
    // picked and hidden once the filter is gone.
    void calendarClicks()
    {
        seed();
        auto screen = makeScreen();
        auto* days = findWidget<TaskDaysWidget>(screen.get(), u"calendarDaysWidget"_s);
        QVERIFY(days);
        const QDate tomorrow = fixtureToday().addDays(1);
        QTest::mouseClick(days, Qt::LeftButton, {}, days->cellRect(tomorrow).center().toPoint());
        QVERIFY(screen->model().dateFilterActive());
        QCOMPARE(screen->listModel().rowCount(), 2);
        auto* showAll = findWidget<QAbstractButton>(screen.get(), u"showAllButton"_s);
        QVERIFY(showAll->isVisible());
        QTest::mouseClick(showAll, Qt::LeftButton);
        QVERIFY(!screen->model().dateFilterActive());
        QVERIFY(!showAll->isVisible());
    }

    // The days take the keys as they take clicks: the arrows walk a day across or a week up
    // and down among the cells shown, Space or Return picks, and each cell is a button a
    // screen reader names by its day.
    void calendarDaysByKeys_data()
    {
        QTest::addColumn<bool>("month");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QDate>("picked");
        const QDate today = fixtureToday();
        // The cursor starts on today. The strip runs from three days back to ten days ahead, 14
        // cells, which is what the rows on its edges rest on.
        QTest::newRow("strip, right twice")
            << false << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Space} << today.addDays(2);
        QTest::newRow("strip, stops at its first day")
            << false << QList<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Left,
                                   Qt::Key_Left, Qt::Key_Left, Qt::Key_Return}
            << today.addDays(-3);
        // The second Down would reach 14 days ahead, past the last cell at 10, so the cursor stays
        // at 7.
        QTest::newRow("strip, a week down, not two")
            << false << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter} << today.addDays(7);
        QTest::newRow("strip, end")
            << false << QList<int>{Qt::Key_End, Qt::Key_Space} << today.addDays(10);
        // From 10 March one Up gives the 3rd. A second would give 24 February, which is outside
        // the month, so it changes nothing.
        QTest::newRow("month, a week up, not into February")
            << true << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Space} << QDate(2026, 3, 3);
        QTest::newRow("month, home")
            << true << QList<int>{Qt::Key_Home, Qt::Key_Return} << QDate(2026, 3, 1);
        // End goes to the 31st and Left back to the 30th.
        QTest::newRow("month, end then back")
            << true << QList<int>{Qt::Key_End, Qt::Key_Left, Qt::Key_Space} << QDate(2026, 3, 30);
    }

    void calendarDaysByKeys()
    {
        QFETCH(bool, month);
        QFETCH(QList<int>, keys);
        QFETCH(QDate, picked);
        seed();
        auto screen = makeScreen();
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        if (month)
            screen->model().setCalendarMode(CalendarMode::month);
        auto* days = findWidget<TaskDaysWidget>(screen.get(), u"calendarDaysWidget"_s);
        QVERIFY(days);
        days->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(days->hasFocus());
        for (int key : std::as_const(keys))
            QTest::keyClick(days, Qt::Key(key));
        // The last key of each row is the one that picks; the keys before it just move the cursor.
        QVERIFY(screen->model().dateFilterActive());
        QCOMPARE(screen->model().selectedDate(), picked);

        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(days);
        // In month mode the children are the days of the month itself, 31 for March, and in strip
        // mode the 14 days shown.
        const int cells = month ? QDate(2026, 3, 1).daysInMonth() : 14;
        QCOMPARE(grid->childCount(), cells);
        QAccessibleInterface* focused = grid->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->role(), QAccessible::Button);
        QVERIFY(focused->state().focused);
        // Checked marks the picked day and focused the cursor, and after a pick by key both are on
        // the same cell.
        QVERIFY(focused->state().checked);
        const QString name = focused->text(QAccessible::Name);
        QVERIFY2(name.startsWith(QLocale(QLocale::English, QLocale::UnitedKingdom)
                                     .toString(picked, u"dddd d MMMM"_s)),
                 qPrintable(name));
        // Days with open tasks due say so; the seed has them today, tomorrow and in 4 and 12
        // days, and two days ago.
        const QList<int> busy = {-2, 0, 1, 4, 12};
        // Compares two truth values, so a suffix on a free day fails as surely as a missing one.
        // Yesterday isn't in the list because its task is done.
        QCOMPARE(name.endsWith(u", open tasks due"_s),
                 busy.contains(int(fixtureToday().daysTo(picked))));
    }

    // Strips paint what one rounded rectangle paints, pixel for pixel, at
    // whole and part-pixel places, with and without an outline, at one and two pixels a point.
    void stripsPaintTheSameCell_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPointF>("translation");
        QTest::newRow("1x") << 1.0 << QPointF(0, 0);
        QTest::newRow("1x, moved") << 1.0 << QPointF(7, 13);
        QTest::newRow("1x, part pixels") << 1.0 << QPointF(0.25, 0.5);
        QTest::newRow("2x") << 2.0 << QPointF(3, 5);
    }

    // Paints each shape twice on equal white images, first with Qt's own rounded rectangle as the
    // reference and then in strips, and asks for identical images with no tolerance.
    void stripsPaintTheSameCell()
    {
        QFETCH(qreal, ratio);
        QFETCH(QPointF, translation);
        for (int k = 0; k < 24; ++k) {
            // Position and size drift with k so that edges fall on many different pixel fractions.
            // The last cell, k = 23, is 36 by 89 and ends near 98 points down, which still fits
            // the 120-point image after the largest shift of 13.
            const QRectF cell(3.5 + k * 0.37, 2.5 + k * 0.29, 34 + k % 7, 20 + k * 3);
            QImage images[2];
            for (int pass = 0; pass < 2; ++pass) {
                // The pixel size grows with the ratio, so the image covers 120 points a side at
                // both densities.
                images[pass] = QImage(QSize(120, 120) * ratio, QImage::Format_ARGB32_Premultiplied);
                images[pass].setDevicePixelRatio(ratio);
                images[pass].fill(Qt::white);
                QPainter p(&images[pass]);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(translation);
                // Even k has no outline; odd k alternates between half a point and one point. The
                // colours are translucent, so a seam painted twice would come out darker and show
                // up in the comparison.
                p.setPen(k % 2 ? QPen(QColor(0, 0, 255, 80), k % 4 == 1 ? 0.5 : 1)
                               : QPen(Qt::NoPen));
                p.setBrush(QColor(10, 20, 30, 10 + k * 8));
                // Day cells and plates, and capsules rounded by half their height.
                const qreal radius = k % 3 == 0 ? cell.height() / 2 : 8;
                if (pass == 0)
                    p.drawRoundedRect(cell, radius, radius);
                else
                    PaintEffects::roundedRectInStrips(p, cell, radius, radius);
            }
            QVERIFY2(images[0] == images[1], qPrintable(u"cell %1"_s.arg(k)));
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Takes four images for each colour scheme, changing one screen between them, so each block
    // has to undo the state that would spoil the next.
    void screenshots()
    {
        QFETCH(bool, dark);
        seed();
        auto screen = makeScreen();
        screen->setMinimumSize(1100, 750);
        ThemeV2::setSchemeOverride(screen.get(), dark ? ColorScheme::dark : ColorScheme::light);
        // Unfolds the Done group so that its finished task is in the picture too.
        screen->model().toggleDoneExpanded();
        const QString suffix = dark ? u"dark"_s : u"light"_s;
        keep(screen.get(), u"tasks-week-"_s + suffix);
        screen->model().setCalendarMode(CalendarMode::month);
        screen->model().pickDay(fixtureToday().addDays(1));
        keep(screen.get(), u"tasks-month-"_s + suffix);

        // A long list at the smallest window scrolls under the app's own bar, not the
        // platform's.
        screen->model().setCalendarMode(CalendarMode::week);
        // Lifts the day picked for the month image. The tasks added below are due 5 to 18 days
        // ahead and wouldn't be listed under tomorrow's filter.
        screen->model().showAll();
        QList<FreelanceTask> many = tasks(*f).tasks();
        for (int i = 0; i < 14; ++i)
            many << task(u"Follow up on proposal %1"_s.arg(i + 1), at(5 + i));
        tasks(*f).setTasks(many);
        QListView* list = findWidget<QListView>(screen.get(), u"taskListView"_s);
        QScrollBar* position = list->verticalScrollBar();
        // The scroll range is worked out when the list is laid out again after the change, so wait
        // for it before going to the middle.
        QTRY_VERIFY(position->maximum() > 0);
        position->setValue(position->maximum() / 2);
        QVERIFY(OverlayScrollBar::of(list)->isVisible());
        // Joined into one string so that a failure prints the bars that were found.
        QCOMPARE(platformScrollBars(screen.get()).join(u"; "_s), QString());
        // Delivers events still waiting in the queue, so the picture shows the list in its new
        // position.
        QCoreApplication::sendPostedEvents();
        keep(screen.get(), u"tasks-scrolled-"_s + suffix);

        // Built directly instead of by clicking a row. The first task is the one with a client, so
        // the sheet has more than a title to show.
        auto* sheet =
            new MacEditTaskSheet(tasks(*f).tasks().first(), f->store<ClientStore>(),
                                 f->store<ProjectStore>(), dialogs, f->clock(), screen.get());
        ThemeV2::setSchemeOverride(sheet, dark ? ColorScheme::dark : ColorScheme::light);
        sheet->open();
        QTRY_VERIFY(sheet->isVisible());
        keep(sheet, u"edit-task-sheet-"_s + suffix);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
WORKLOOM_TEST_MAIN(TestTasksScreen)
#include "tst_tasksscreen.moc"
