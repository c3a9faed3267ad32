/*
 * Runs a ClassicTasksModel over the fixture's stores, router and clock, first on its own and then
 * under a MacTasksScreen. Tasks go in through the stores and are read back as the model's groups,
 * filtered lists and labels, or as the screen's rows, badge and menus. Choices made on the screen
 * pass through the model, which narrows the list, while completing, deleting and saving change the
 * task store. Fixture and model are rebuilt before each test. Test slots with a _data partner run
 * once for each row named there.
 */
#include "../sections/SectionsTestData.h"
#include "ScriptedDialogService.h"
#include "SectionFixture.h"
#include "TestMain.h"
#include "classic/ClassicTasksModel.h"
#include "classic/MacTasksScreen.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"
#include "tasks/MacEditTaskSheet.h"
#include "ui/MacNavRouter.h"
#include "ui/MacThemeV2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace SectionsTestData;
using Model = ClassicTasksModel;
using Section = ClassicTasksModel::TaskSection;
using Filter = ClassicTasksModel::MacTaskFilter;

// QTest columns hold their values through Qt's meta-type system, and grouping_data uses both of
// these types as columns.
Q_DECLARE_METATYPE(std::optional<Date>)
Q_DECLARE_METATYPE(ClassicTasksModel::TaskSection)

// The classic tasks screen over real stores, on the fixture's Tuesday 10 March 2026, 10:00
// London.
class TestClassicTasks : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;
    // Declared after f, so that it is destroyed before f if it is still set when the test object
    // goes.
    std::unique_ptr<Model> model;
    // Lives as long as the test object, so init has to clear it before a test can read shown() as
    // its own record.
    ScriptedDialogService dialogs;

    TaskStore& tasks() { return f->store<TaskStore>(); }
    ClientStore& clients() { return f->store<ClientStore>(); }
    ProjectStore& projects() { return f->store<ProjectStore>(); }

    // The returned copy carries the task's id, by which screenRows later recognises a row.
    FreelanceTask add(const QString& title, std::optional<Date> due)
    {
        FreelanceTask t = task(title, due);
        tasks().addTask(t);
        return t;
    }
    QStringList titles(const QList<FreelanceTask>& list)
    {
        QStringList out;
        for (const FreelanceTask& t : list)
            out.append(t.title);
        return out;
    }
    // Reads the tasks from the row widgets and not from the model, so a match shows that the
    // screen itself has caught up with a change.
    QStringList rowTitles(const MacTasksScreen& screen)
    {
        QStringList out;
        for (const MacTaskRow* row : screen.rows())
            out.append(row->task().title);
        return out;
    }
    // Can be called again to change the locale, as grid does. The new model is built before the
    // assignment drops the old one, so for a moment two models share the same stores and router.
    void makeModel(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedKingdom))
    {
        model = std::make_unique<Model>(tasks(), clients(), projects(), f->router(), f->clock());
        model->setTimeZone(london());
        model->setLocale(locale);
    }
    static QString shotPath(const QString& name)
    {
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        // mkpath also succeeds when the folder is already there, so each screenshot can ask for
        // its path this way.
        QDir().mkpath(folder);
        return QDir(folder).filePath(name + u".png"_s);
    }

private slots:
    // QTest calls this before each test and each data row, so tasks and filters from one row can't
    // reach the next.
    void init()
    {
        f = std::make_unique<SectionFixture>();
        // The store has a time zone of its own besides the model's, and both must be London for
        // the day boundaries to agree.
        tasks().setTimeZone(london());
        makeModel();
        dialogs.clear();
    }
    void cleanup()
    {
        // The model was built on the fixture's stores, router and clock, so it has to go before
        // them.
        model.reset();
        f.reset();
    }

    // Sections go by calendar days in London and not by hours elapsed. Seen from 10 March 10:00,
    // 16 March 23:00 is 6 days 13 hours ahead and falls in thisWeek, while 17 March 00:00, one
    // hour later, is already later. In the same way 08:00 today has passed but isn't overdue.
    void grouping_data()
    {
        QTest::addColumn<std::optional<Date>>("due");
        QTest::addColumn<Section>("section");
        QTest::newRow("23:59 yesterday is overdue")
            << std::optional(at(2026, 3, 9, 23, 59)) << Section::overdue;
        QTest::newRow("00:00 today is today")
            << std::optional(at(2026, 3, 10, 0)) << Section::today;
        QTest::newRow("earlier today stays today")
            << std::optional(at(2026, 3, 10, 8)) << Section::today;
        QTest::newRow("tomorrow") << std::optional(at(2026, 3, 11, 9)) << Section::tomorrow;
        QTest::newRow("two days ahead") << std::optional(at(2026, 3, 12, 9)) << Section::thisWeek;
        QTest::newRow("six days ahead") << std::optional(at(2026, 3, 16, 23)) << Section::thisWeek;
        QTest::newRow("seven days ahead is later")
            << std::optional(at(2026, 3, 17, 0)) << Section::later;
        QTest::newRow("no due date") << std::optional<Date>() << Section::noDate;
    }
    void grouping()
    {
        QFETCH(std::optional<Date>, due);
        QFETCH(Section, section);
        add(u"One"_s, due);
        const QList<Model::Group> groups = model->groupedTasks();
        // One task gives one group, so sections without tasks are left out instead of coming back
        // empty.
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().section, section);
    }

    void sectionsKeepOrder()
    {
        // addTask puts each new task first, so the store's order is the reverse of adding.
        add(u"later"_s, at(2026, 3, 30));
        add(u"nodate"_s, std::nullopt);
        add(u"today b"_s, at(2026, 3, 10, 8));
        add(u"today a"_s, at(2026, 3, 10, 18));
        add(u"overdue"_s, at(2026, 3, 1));
        // Due today but completed, so it would turn up in the today group if completed tasks
        // weren't dropped.
        FreelanceTask done = task(u"done today"_s, at(2026, 3, 10), {}, true);
        tasks().addTask(done);
        const QList<Model::Group> groups = model->groupedTasks();
        QList<Section> sections;
        for (const Model::Group& g : groups)
            sections.append(g.section);
        // Nothing is due tomorrow or in the rest of the week, so those sections are missing and
        // index 1 is today.
        QCOMPARE(sections, (QList<Section>{Section::overdue, Section::today, Section::later,
                                           Section::noDate}));
        // Store order inside a section, not due order; the completed task is never listed.
        QCOMPARE(titles(groups.at(1).tasks), (QStringList{u"today a"_s, u"today b"_s}));
        // Six tasks were added; the flat list leaves out the completed one as the groups do.
        QCOMPARE(model->filteredTasks().size(), 5);
    }

    void quickFilters_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QStringList>("shown");
        // The expected list is the reverse of the order in which quickFilters adds the tasks,
        // since addTask puts each new one first.
        QTest::newRow("all") << Filter::all
                             << QStringList{u"none"_s, u"next"_s, u"today"_s, u"past"_s};
        QTest::newRow("today") << Filter::today << QStringList{u"today"_s};
        QTest::newRow("overdue") << Filter::overdue << QStringList{u"past"_s};
    }
    void quickFilters()
    {
        QFETCH(Filter, filter);
        QFETCH(QStringList, shown);
        // These two tasks are one minute apart across midnight: 23:59 on the 9th must count as
        // overdue alone, and 00:00 on the 10th as today alone.
        add(u"past"_s, at(2026, 3, 9, 23, 59));
        add(u"today"_s, at(2026, 3, 10, 0));
        add(u"next"_s, at(2026, 3, 11));
        add(u"none"_s, std::nullopt);
        model->chooseFilter(filter);
        QCOMPARE(titles(model->filteredTasks()), shown);
        // The text written for a filter has to read back as the same filter, so the two functions
        // must change together.
        QCOMPARE(Model::filterFromText(Model::filterText(filter)), filter);
    }

    void projectAndClientFilters()
    {
        // The store refuses a second "Acme" on adding, so the twin is renamed into one.
        Client other = client(u"Birch"_s);
        Client twin = client(u"Acme 2"_s);
        Client first = client(u"Acme"_s);
        QVERIFY(clients().addClient(other));
        QVERIFY(clients().addClient(twin));
        QVERIFY(clients().addClient(first));
        twin.name = u"Acme"_s;
        clients().updateClient(twin);
        // By character code B is 66, S is 83 and s is 115, so the sorted options come out as
        // Brand, Site, site.
        for (const QString& name : {u"site"_s, u"Brand"_s, u"Site"_s})
            projects().addProject(Project{QUuid::createUuid(), name, {}});
        FreelanceTask a = task(u"first"_s, std::nullopt, first.id);
        a.project = u"Site"_s;
        FreelanceTask b = task(u"twin"_s, std::nullopt, twin.id);
        b.project = u"site"_s;
        FreelanceTask c = task(u"bare"_s, std::nullopt);
        tasks().setTasks({a, b, c});

        // Plain case-sensitive sorting, duplicates kept.
        QCOMPARE(model->projectOptions(), (QStringList{u"Brand"_s, u"Site"_s, u"site"_s}));
        QCOMPARE(model->clientOptions(), (QStringList{u"Acme"_s, u"Acme"_s, u"Birch"_s}));

        model->setProjectFilter(u"Site"_s);
        // Projects are matched with case, so the task filed under "site" is left out.
        QCOMPARE(titles(model->filteredTasks()), QStringList{u"first"_s});
        QCOMPARE(model->projectLabel(), u"Site"_s);
        model->setProjectFilter(std::nullopt);
        QCOMPARE(model->projectLabel(), u"Project"_s);

        // Either "Acme" entry filters by the first Acme of the store.
        model->chooseClientByName(u"Acme"_s);
        // Options are plain names, so a choice has to be resolved to an id. Though first was added
        // last, the name finds it and not twin.
        QCOMPARE(model->clientFilter(), std::optional(first.id));
        QCOMPARE(titles(model->filteredTasks()), QStringList{u"first"_s});
        QCOMPARE(model->clientLabel(), u"Acme"_s);

        // A client that went keeps filtering by its id under the plain label.
        clients().deleteClient(first);
        QCOMPARE(model->clientLabel(), u"Client"_s);
        QVERIFY(model->clientFilter());
        // The task still carries the deleted client's id, and the filter compares ids, so the
        // match holds without the client.
        QCOMPARE(titles(model->filteredTasks()), QStringList{u"first"_s});
        // The project filter was cleared earlier, so with the client filter gone too all three
        // tasks are back.
        model->chooseClientByName(std::nullopt);
        QCOMPARE(model->filteredTasks().size(), 3);
    }

    // The chosen day and the quick filter are separate pieces of state. chooseDay switches the day
    // on and leaves the quick filter as it was, showAll switches the day off and so brings the
    // quick filter back, and chooseFilter sets the quick filter and switches the day off.
    void dateFilter()
    {
        add(u"none"_s, std::nullopt);
        add(u"friday"_s, at(2026, 3, 13, 9));
        add(u"past"_s, at(2026, 3, 8, 9));
        model->chooseFilter(Filter::overdue);
        model->chooseDay(at(2026, 3, 13, 10));
        // The chosen day wins over the highlighted quick filter.
        QVERIFY(model->dateFilterActive());
        QCOMPARE(model->selectedFilter(), Filter::overdue);
        QCOMPARE(titles(model->filteredTasks()), QStringList{u"friday"_s});
        // Sections still count from the clock's today and not from the chosen day: 13 March is
        // three days after the 10th.
        QCOMPARE(model->groupedTasks().first().section, Section::thisWeek);
        // A second click keeps the filter on.
        model->chooseDay(at(2026, 3, 13, 10));
        QVERIFY(model->dateFilterActive());
        model->showAll();
        QVERIFY(!model->dateFilterActive());
        // Switching the day filter off keeps the date itself, which the calendar goes on using.
        QCOMPARE(model->selectedDate(), at(2026, 3, 13, 10));
        // showAll lifts the day filter alone. Overdue is still selected, so "friday" and "none"
        // stay hidden.
        QCOMPARE(titles(model->filteredTasks()), QStringList{u"past"_s});
        // The day is chosen at 00:00 and the task is due at 09:00, so the match is by calendar day
        // and not by instant.
        model->chooseDay(at(2026, 3, 8, 0));
        QCOMPARE(model->groupedTasks().first().section, Section::overdue);
        // Overdue was selected all along; choosing it again must still switch the day off.
        model->chooseFilter(Filter::overdue);
        QVERIFY(!model->dateFilterActive());
    }

    // The strip runs from three days before today to eleven days after it, 15 in all, each at the
    // clock's present time of day. From 10 March that is the 7th to the 21st, with today at index
    // 3.
    void strip()
    {
        const QList<Date> days = model->weekDates();
        QCOMPARE(days.size(), 15);
        QCOMPARE(days.first(), at(2026, 3, 7, 10));
        QCOMPARE(days.at(3), at(2026, 3, 10, 10));
        // Across the clocks going forward on 29 March the time of day stays.
        QCOMPARE(days.last(), at(2026, 3, 21, 10));
        // The strip now begins on 24 March, so index 5 is the 29th. From 10:00 on the 28th to
        // 10:00 on the 29th is 23 hours; stepping by 24 would give 11:00.
        f->clock().set(at(2026, 3, 27, 10));
        QCOMPARE(model->weekDates().at(5), at(2026, 3, 29, 10));
        QCOMPARE(model->weekDates().at(6), at(2026, 3, 30, 10));
    }

    void dots()
    {
        FreelanceTask done = task(u"done"_s, at(2026, 3, 12), {}, true);
        tasks().addTask(done);
        FreelanceTask open = task(u"open"_s, at(2026, 3, 13));
        open.project = u"Hidden"_s;
        tasks().addTask(open);
        // A completed task leaves no mark on its day.
        QVERIFY(!model->hasOpenTasks(QDate(2026, 3, 12)));
        // The open task belongs to "Hidden", so this filter takes it off the list, but
        // hasOpenTasks looks past the filters and still reports its day.
        model->setProjectFilter(u"Other"_s);
        QVERIFY(model->hasOpenTasks(QDate(2026, 3, 13)));
        QVERIFY(!model->hasOpenTasks(QDate(2026, 3, 14)));
    }

    // Positions are the leading blanks plus the days of the month, rounded up to whole weeks.
    // April 2026 has 3 + 30 = 33, which makes 35; August has 5 + 31 = 36, which makes 42; February
    // has 0 + 28 and needs no rounding.
    void grid_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<int>("positions");
        QTest::addColumn<QString>("headers");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
        QTest::newRow("Sunday first, April 2026 starts on a Wednesday")
            << us << QDate(2026, 4, 10) << 3 << 35 << u"SMTWTFS"_s;
        QTest::newRow("Sunday first, February 2026 fills four rows")
            << us << QDate(2026, 2, 10) << 0 << 28 << u"SMTWTFS"_s;
        QTest::newRow("Monday first, June 2026 starts without blanks")
            << gb << QDate(2026, 6, 30) << 0 << 35 << u"MTWTFSS"_s;
        QTest::newRow("Monday first, August 2026 needs six rows")
            << gb << QDate(2026, 8, 1) << 5 << 42 << u"MTWTFSS"_s;
    }
    void grid()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDate, day);
        QFETCH(int, blanks);
        QFETCH(int, positions);
        QFETCH(QString, headers);
        // The locale decides which weekday comes first, so the model from init is replaced by one
        // with the row's locale.
        makeModel(locale);
        // The grid shows the month of the selected date, so choosing any day in the month is
        // enough to bring it up.
        model->chooseDay(Date::fromDateTime(day.startOfDay(london())));
        const QList<QDate> cells = model->monthDays();
        QCOMPARE(cells.size(), positions);
        int leading = 0;
        // Blank cells are invalid dates. Counting them up to the first valid one gives the column
        // of the 1st.
        while (!cells.at(leading).isValid())
            ++leading;
        QCOMPARE(leading, blanks);
        QCOMPARE(cells.at(leading), QDate(day.year(), day.month(), 1));
        QCOMPARE(model->weekdayHeaders().join(QString()), headers);
    }

    // A day that the target month lacks is cut back to its last day, so the 31st becomes 28
    // February in either direction. A day that exists there is kept.
    void monthStep_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("step");
        QTest::addColumn<QDate>("to");
        QTest::newRow("back from 31 March") << QDate(2026, 3, 31) << -1 << QDate(2026, 2, 28);
        QTest::newRow("on from 31 January") << QDate(2026, 1, 31) << 1 << QDate(2026, 2, 28);
        QTest::newRow("on from 10 March") << QDate(2026, 3, 10) << 1 << QDate(2026, 4, 10);
    }
    void monthStep()
    {
        QFETCH(QDate, from);
        QFETCH(int, step);
        QFETCH(QDate, to);
        // The time 15:30 has to survive the step, also from 10 March to 10 April, where the clocks
        // change in between.
        model->chooseDay(Date::fromDateTime(QDateTime(from, QTime(15, 30), london())));
        // chooseDay has just switched the day filter on. It goes off here so that the last check
        // can show that stepping doesn't switch it on again.
        model->showAll();
        model->stepMonth(step);
        QCOMPARE(model->selectedDate(), Date::fromDateTime(QDateTime(to, QTime(15, 30), london())));
        QVERIFY(!model->dateFilterActive());
    }

    // Today, Tomorrow and Yesterday go by calendar day, so 11 March 23:59, nearly 33 hours ahead,
    // is still Tomorrow. After that a weekday name is used while fewer than seven whole days
    // remain: from 15:00 on the 10th, 17 March 10:00 is 6 days 19 hours off and reads Tue, but
    // 18:00 is 7 days 3 hours off and reads 17 Mar.
    void dueLabels_data()
    {
        QTest::addColumn<Date>("due");
        QTest::addColumn<QString>("label");
        // The clock reads 15:00 on Tuesday 10 March.
        QTest::newRow("today, early") << at(2026, 3, 10, 0) << u"Today"_s;
        QTest::newRow("tomorrow, late") << at(2026, 3, 11, 23, 59) << u"Tomorrow"_s;
        QTest::newRow("yesterday") << at(2026, 3, 9, 8) << u"Yesterday"_s;
        QTest::newRow("three days ahead") << at(2026, 3, 13, 10) << u"Fri"_s;
        QTest::newRow("seven days ahead, six whole") << at(2026, 3, 17, 10) << u"Tue"_s;
        QTest::newRow("seven days ahead, seven whole") << at(2026, 3, 17, 18) << u"17 Mar"_s;
        QTest::newRow("two days back") << at(2026, 3, 8, 18) << u"8 Mar"_s;
        // A day of another year is written with its year.
        QTest::newRow("last year") << at(2025, 3, 8, 18) << u"8 Mar 2025"_s;
        QTest::newRow("next year") << at(2027, 3, 17, 18) << u"17 Mar 2027"_s;
    }
    void dueLabels()
    {
        QFETCH(Date, due);
        QFETCH(QString, label);
        // The clock moves after the model was built, so the label has to be worked out from the
        // time at the call.
        f->clock().set(at(2026, 3, 10, 15));
        QCOMPARE(model->dueLabel(due), label);
    }

    // A value that is absent and one that is present but empty are treated differently. An empty
    // project shows no pill yet still holds the description back, an empty client name gives a
    // pill without text, and an empty description is dropped.
    void rowDetail_data()
    {
        QTest::addColumn<std::optional<QString>>("project");
        QTest::addColumn<std::optional<QString>>("clientName");
        QTest::addColumn<std::optional<QString>>("description");
        QTest::addColumn<QStringList>("shown");
        const std::optional<QString> none;
        QTest::newRow("project and client")
            << std::optional(u"Site"_s) << std::optional(u"Acme"_s) << std::optional(u"notes"_s)
            << QStringList{u"project:Site"_s, u"client:Acme"_s};
        QTest::newRow("client only")
            << none << std::optional(u"Acme"_s) << none << QStringList{u"client:Acme"_s};
        QTest::newRow("description only")
            << none << none << std::optional(u"notes"_s) << QStringList{u"description:notes"_s};
        QTest::newRow("empty description")
            << none << none << std::optional(QString()) << QStringList{};
        QTest::newRow("empty project hides the description")
            << std::optional(QString()) << none << std::optional(u"notes"_s) << QStringList{};
        QTest::newRow("empty client name gives an empty pill")
            << none << std::optional(QString()) << none << QStringList{u"client:"_s};
    }
    void rowDetail()
    {
        QFETCH(std::optional<QString>, project);
        QFETCH(std::optional<QString>, clientName);
        QFETCH(std::optional<QString>, description);
        QFETCH(QStringList, shown);
        FreelanceTask t = task(u"t"_s, std::nullopt);
        t.project = project;
        t.clientName = clientName;
        t.description = description;
        const Model::Detail d = Model::detail(t);
        // The prefixes record which field each text came from, so a client name put in the project
        // pill would fail the comparison.
        QStringList got;
        if (d.projectPill)
            got.append(u"project:"_s + *d.projectPill);
        if (d.clientPill)
            got.append(u"client:"_s + *d.clientPill);
        if (d.description)
            got.append(u"description:"_s + *d.description);
        QCOMPARE(got, shown);
    }

    // A time of exactly 00:00 counts as no time, just like a missing one. Otherwise the hour and
    // minute of dueTime are used and its date is ignored: 2 January 09:30 gives 09:30 for a task
    // due on 12 March.
    void dueTimes()
    {
        FreelanceTask t = task(u"t"_s, at(2026, 3, 12));
        QVERIFY(!model->dueTimeLabel(t));
        t.dueTime = at(2026, 3, 12, 0, 0);
        QVERIFY(!model->dueTimeLabel(t));
        t.dueTime = at(2026, 1, 2, 9, 30);
        QCOMPARE(model->dueTimeLabel(t), std::optional(u"09:30"_s));
    }

    // The model takes the id from the router and clears it at once, then emits editRequested if
    // the task store has such a task. An unknown id is cleared as well but opens nothing, so it
    // can't stay behind as a pending request.
    void pendingTask()
    {
        FreelanceTask done = task(u"done"_s, at(2026, 3, 1), {}, true);
        tasks().addTask(done);
        QList<FreelanceTask> opened;
        connect(model.get(), &Model::editRequested, this,
                [&opened](const FreelanceTask& t) { opened.append(t); });
        f->router().setPendingTaskId(QUuid::createUuid());
        QVERIFY(!f->router().pendingTaskId());
        QCOMPARE(opened.size(), 0);
        // A completed task still opens, though it is not listed.
        f->router().setPendingTaskId(done.id);
        QVERIFY(!f->router().pendingTaskId());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().id, done.id);
    }

    void screenCalendar()
    {
        add(u"friday"_s, at(2026, 3, 13, 9));
        add(u"someday"_s, std::nullopt);
        // The screen is local to the test, so it is destroyed before cleanup drops the model
        // beneath it.
        MacTasksScreen screen(*model, clients(), projects(), dialogs);
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* showAll = findWidget<QAbstractButton>(&screen, u"showAllButton"_s);
        QVERIFY(!showAll->isVisible());
        // Day buttons are named by ISO date, so a test can pick a day without knowing its place in
        // the strip.
        auto* today = findWidget<QAbstractButton>(&screen, u"stripDay-2026-03-10"_s);
        QVERIFY(today->isVisible());
        // "someday" comes first in the store, but the rows follow the sections and noDate comes
        // after thisWeek.
        QCOMPARE(rowTitles(screen), (QStringList{u"friday"_s, u"someday"_s}));

        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"stripDay-2026-03-13"_s),
                          Qt::LeftButton);
        // QTRY_ checks run the event loop until the condition holds or time runs out, which leaves
        // room for work the screen does later.
        QTRY_VERIFY(showAll->isVisible());
        QCOMPARE(rowTitles(screen), QStringList{u"friday"_s});
        // The badge counts the tasks that pass the filter and not those in the store.
        QCOMPARE(findWidget<QLabel>(&screen, u"taskCountBadge"_s)->text(), u"1"_s);
        QTest::mouseClick(showAll, Qt::LeftButton);
        QTRY_VERIFY(!showAll->isVisible());
        QCOMPARE(rowTitles(screen).size(), 2);

        // Month mode: no day is chosen until one is clicked.
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"modeMonth"_s), Qt::LeftButton);
        QTRY_VERIFY(findWidget<QWidget>(&screen, u"monthGrid"_s)->isVisible());
        QCOMPARE(findWidget<QLabel>(&screen, u"monthTitleLabel"_s)->text(), u"March 2026"_s);
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"nextMonthButton"_s),
                          Qt::LeftButton);
        QCOMPARE(findWidget<QLabel>(&screen, u"monthTitleLabel"_s)->text(), u"April 2026"_s);
        // No task is due on 2 April, so choosing the day empties the list and brings up the empty
        // state.
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"gridDay-2026-04-02"_s),
                          Qt::LeftButton);
        QTRY_COMPARE(findWidget<QWidget>(&screen, u"tasksEmptyState"_s)->isVisible(), true);
        QCOMPARE(findWidget<QLabel>(&screen, u"emptyTitle"_s)->text(), u"All clear"_s);
        QCOMPARE(findWidget<QLabel>(&screen, u"taskCountBadge"_s)->text(), u"0"_s);
        // Any pill turns the chosen day off.
        QTest::mouseClick(findWidget<QAbstractButton>(&screen, u"filterAll"_s), Qt::LeftButton);
        QTRY_COMPARE(rowTitles(screen).size(), 2);
    }

    void screenRows()
    {
        FreelanceTask late = add(u"late"_s, at(2026, 3, 2, 9));
        add(u"late too"_s, at(2026, 3, 3, 9));
        FreelanceTask soon = add(u"soon"_s, at(2026, 3, 12, 9));
        MacTasksScreen screen(*model, clients(), projects(), dialogs);
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // One indented hairline between the two overdue rows, none in a card of one.
        QWidget* overdue = findWidget<QWidget>(&screen, u"sectionOverdue"_s);
        QCOMPARE(overdue->findChildren<QWidget*>(u"rowHairline"_s).size(), 1);
        QCOMPARE(findWidget<QWidget>(&screen, u"sectionThisWeek"_s)
                     ->findChildren<QWidget*>(u"rowHairline"_s)
                     .size(),
                 0);
        QCOMPARE(findWidget<QLabel>(overdue, u"sectionTitle"_s)->text(), u"OVERDUE"_s);

        // New tasks go first, so "late too" stands above "late" in the overdue card, and index 1
        // is the older of the two.
        MacTaskRow* row = screen.rows().at(1);
        QCOMPARE(row->task().id, late.id);
        QVERIFY(row->isOverdue());
        QCOMPARE(findWidget<QLabel>(row, u"dueLabel"_s)->text(), u"2 Mar"_s);
        QMenu* menu = row->makeMenu(&screen);
        QStringList items;
        for (QAction* action : menu->actions())
            items.append(action->isSeparator() ? u"-"_s : action->text());
        QCOMPARE(items, (QStringList{u"Edit Task"_s, u"Mark Complete"_s, u"-"_s, u"Delete"_s}));
        delete menu;

        // The circle only toggles: the task leaves the list and the count drops.
        QTest::mouseClick(row->completionButton(), Qt::LeftButton);
        // Rows are asked for again after each change from here on, since a task that leaves the
        // list takes its row with it.
        QTRY_COMPARE(screen.rows().size(), 2);
        QVERIFY(!screen.editSheet());
        QCOMPARE(findWidget<QLabel>(&screen, u"taskCountBadge"_s)->text(), u"2"_s);
        // Completing marks the task and keeps it in the store, where "late" is last because it was
        // added first.
        QVERIFY(tasks().tasks().last().isCompleted);

        // The delete button shows on hover and deletes at once.
        MacTaskRow* soonRow = screen.rows().last();
        QCOMPARE(soonRow->task().id, soon.id);
        // The hover and click below need a row that is really on show.
        QTRY_VERIFY(soonRow->isVisible());
        QVERIFY(!soonRow->deleteButton()->isVisible());
        // The enter event is made by hand, so the test doesn't depend on where the real pointer
        // is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), soonRow->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(soonRow, &enter);
        QVERIFY(soonRow->deleteButton()->isVisible());
        QTest::mouseClick(soonRow->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(screen.rows().size(), 1);
        // The completed "late" and the open "late too" are left; deleting took away "soon" alone.
        QCOMPARE(tasks().tasks().size(), 2);
        // No dialog was asked for, so the deletion went through without a confirmation.
        QVERIFY(dialogs.shown().isEmpty());

        // A click on the row opens the editor; saving goes through the store.
        MacTaskRow* last = screen.rows().first();
        // Half the width across and 6 pixels down is meant to hit the row itself, clear of its
        // circle and delete button.
        QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(last->width() / 2, 6));
        QTRY_VERIFY(screen.editSheet());
        FreelanceTask edited = screen.editSheet()->editedTask();
        edited.title = u"late, renamed"_s;
        // Emitting the sheet's signal stands in for filling in its fields and pressing save, so
        // this covers the path from the screen to the store.
        Q_EMIT screen.editSheet()->saveRequested(edited);
        QTRY_COMPARE(rowTitles(screen), QStringList{u"late, renamed"_s});
        screen.editSheet()->close();
    }

    void screenDropdowns()
    {
        for (const QString& name : {u"Site"_s, u"Brand"_s, u"R&D"_s})
            projects().addProject(Project{QUuid::createUuid(), name, {}});
        FreelanceTask site = task(u"site work"_s, std::nullopt);
        site.project = u"Site"_s;
        tasks().addTask(site);
        FreelanceTask research = task(u"research"_s, std::nullopt);
        research.project = u"R&D"_s;
        tasks().addTask(research);
        // Has no project, so it must disappear as soon as any project is chosen.
        add(u"loose"_s, std::nullopt);
        MacTasksScreen screen(*model, clients(), projects(), dialogs);
        screen.resize(1100, 750);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The new-task button names this desktop's shortcut.
        QCOMPARE(findWidget<QAbstractButton>(&screen, u"newTaskButton"_s)->toolTip(),
                 u"New task  Ctrl+N"_s);
        auto* dropdown = findWidget<QAbstractButton>(&screen, u"projectDropdown"_s);
        QCOMPARE(dropdown->text(), u"Project"_s);
        QTest::mouseClick(dropdown, Qt::LeftButton);
        QMenu* menu = nullptr;
        // The assignment sits inside the condition, so each retry searches again until the menu
        // exists.
        QTRY_VERIFY((menu = dropdown->findChild<QMenu*>(u"projectDropdownMenu"_s)));
        QStringList entries;
        for (QAction* action : menu->actions())
            entries.append(action->isSeparator() ? u"-"_s : action->text());
        // A name's "&" is shown as itself, in the menu and on the button, and makes no mnemonic.
        QCOMPARE(entries,
                 (QStringList{u"All Projects"_s, u"-"_s, u"Brand"_s, u"R&&D"_s, u"Site"_s}));
        // The drop-down lies in the window under its button, not in a popup window of its own.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QMenu*>(top) || !top->isVisible());
        auto* list = screen.findChild<QListWidget*>(u"menuLayerList"_s);
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->window(), &screen);
        // Compares the top of the list's container with a point 4 pixels below the button, both in
        // the screen's coordinates.
        QCOMPARE(list->parentWidget()->mapTo(&screen, QPoint()).y(),
                 dropdown->mapTo(&screen, QPoint(0, dropdown->height() + 4)).y());
        // The list leaves out the menu's separator and shows the name with a single "&", so it has
        // four entries where the menu has five.
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown.append(list->item(i)->text());
        QCOMPARE(shown, (QStringList{u"All Projects"_s, u"Brand"_s, u"R&D"_s, u"Site"_s}));
        // A guarded pointer turns null when the menu is deleted, which the plain pointer couldn't
        // show.
        QPointer<QMenu> chosen = menu;
        // The separator counts as an action: All Projects is 0, the separator 1, Brand 2, R&D 3
        // and Site 4.
        menu->actions().at(4)->trigger();
        // Choosing closes the list, and the menu goes with it.
        QTRY_VERIFY(!screen.findChild<QWidget*>(u"menuLayer"_s));
        QTRY_VERIFY(!chosen);
        QTRY_COMPARE(dropdown->text(), u"Site"_s);
        QCOMPARE(rowTitles(screen), QStringList{u"site work"_s});
        QCOMPARE(findWidget<QLabel>(&screen, u"taskCountBadge"_s)->text(), u"1"_s);
        QTest::mouseClick(dropdown, Qt::LeftButton);
        QTRY_VERIFY((menu = dropdown->findChild<QMenu*>(u"projectDropdownMenu"_s)));
        chosen = menu;
        menu->actions().at(3)->trigger();
        QTRY_VERIFY(!screen.findChild<QWidget*>(u"menuLayer"_s));
        QTRY_VERIFY(!chosen);
        // The button's own text holds "R&&D", so the comparison needs the text with the escaping
        // undone.
        QTRY_COMPARE(ThemeV2::plainButtonText(dropdown), u"R&D"_s);
        QCOMPARE(dropdown->accessibleName(), u"R&D"_s);
        // Qt makes a shortcut from a single "&" in a button's text, so an unescaped "R&D" would
        // have claimed Alt+D.
        QVERIFY(dropdown->shortcut().isEmpty());
        QCOMPARE(rowTitles(screen), QStringList{u"research"_s});

        // The keys: Space opens it, the arrows move, Return chooses, Escape closes; the focus
        // comes back to the button each time.
        screen.activateWindow();
        // focusWidget gives a widget of the active window, so the focus checks below need this one
        // to be active.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        dropdown->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dropdown, Qt::Key_Space);
        QTRY_VERIFY((list = screen.findChild<QListWidget*>(u"menuLayerList"_s)));
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!screen.findChild<QWidget*>(u"menuLayer"_s));
        QCOMPARE(QApplication::focusWidget(), dropdown);
        // Escape closes the list without a choice, so the earlier project stays.
        QCOMPARE(ThemeV2::plainButtonText(dropdown), u"R&D"_s);
        QTest::keyClick(dropdown, Qt::Key_Space);
        QTRY_VERIFY((list = screen.findChild<QListWidget*>(u"menuLayerList"_s)));
        // Site is the last of the four entries, and three presses are enough to reach it even from
        // the top.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentItem()->text(), u"Site"_s);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!screen.findChild<QWidget*>(u"menuLayer"_s));
        QCOMPARE(QApplication::focusWidget(), dropdown);
        QTRY_COMPARE(dropdown->text(), u"Site"_s);
        QCOMPARE(rowTitles(screen), QStringList{u"site work"_s});
    }

    // A row's secondary-click menu is a list laid in the window, not a popup window: the keys
    // choose in it.
    void rowMenuLiesInTheWindow()
    {
        add(u"late"_s, at(2026, 3, 2));
        MacTasksScreen screen(*model, clients(), projects(), dialogs);
        screen.resize(1100, 750);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        MacTaskRow* row = screen.rows().first();
        // From here on "at" is this point and hides the date helper of the same name that was used
        // above.
        const QPoint at(row->width() / 2, row->height() / 2);
        QContextMenuEvent press(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
        // sendEvent delivers before it returns, so the list must be there at once and the checks
        // below don't wait.
        QCoreApplication::sendEvent(row, &press);
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QMenu*>(top) || !top->isVisible());
        auto* list = screen.findChild<QListWidget*>(u"menuLayerList"_s);
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->window(), &screen);
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries.append(list->item(i)->text());
        QCOMPARE(entries, (QStringList{u"Edit Task"_s, u"Mark Complete"_s, u"Delete"_s}));
        QCOMPARE(QApplication::focusWidget(), list);
        // The list opens on its first entry, so one press down reaches Mark Complete.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(tasks().tasks().first().isCompleted);
        QTRY_VERIFY(!screen.findChild<QWidget*>(u"menuLayer"_s));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("month");
        // Gives six rows: for light and dark alike, the two sizes in strip mode and one month view
        // at the smaller size.
        for (const QString& appearance : {u"light"_s, u"dark"_s}) {
            for (const QSize& size : {QSize(1100, 750), QSize(1600, 1000)})
                QTest::addRow("%s-%dx%d", qPrintable(appearance), size.width(), size.height())
                    << appearance << size << false;
            QTest::addRow("%s-month", qPrintable(appearance))
                << appearance << QSize(1100, 750) << true;
        }
    }
    void screenshots()
    {
        QFETCH(QString, appearance);
        QFETCH(QSize, size);
        QFETCH(bool, month);
        MacAppearance::shared().setAppearanceRaw(appearance);
        FreelanceTask a = task(u"Send the proofs to Jo"_s, at(2026, 3, 9, 17));
        a.project = u"Rebrand"_s;
        a.clientName = u"Northwind"_s;
        // Has neither project nor client, so its description is shown, and its dueTime adds the
        // label 09:30.
        FreelanceTask b = task(u"Quarterly VAT figures"_s, at(2026, 3, 10, 9));
        b.dueTime = at(2026, 3, 10, 9, 30);
        b.description = u"Pull the bank export first"_s;
        FreelanceTask c = task(u"Call Harbour & Fir about the brief"_s, at(2026, 3, 11, 9));
        c.clientName = u"Harbour & Fir"_s;
        FreelanceTask d = task(u"Draft the workshop agenda"_s, at(2026, 3, 13, 9));
        FreelanceTask e = task(u"Renew the domain"_s, at(2026, 3, 24, 9));
        FreelanceTask g = task(u"Tidy the portfolio"_s, std::nullopt);
        // The six due dates put one task in each of the six sections, so every section heading is
        // in the picture.
        tasks().setTasks({a, b, c, d, e, g});
        MacTasksScreen screen(*model, clients(), projects(), dialogs);
        // The mode is set after the screen is built, so the screen has to follow the model's
        // change.
        if (month)
            model->setCalendarMode(Model::CalendarMode::month);
        screen.resize(size);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const QImage shot = screen.grab().toImage();
        // Gives names such as classic-tasks-light-1100x750.png, with -month before the extension
        // for the month view.
        shot.save(shotPath(u"classic-tasks-%1-%2x%3%4"_s.arg(appearance)
                               .arg(size.width())
                               .arg(size.height())
                               .arg(month ? u"-month"_s : QString())));
        // Takes every fifth pixel both ways, 220 by 150 samples for an image of 1100 by 750. More
        // than 20 different colours tells a drawn screen from a blank one without a reference
        // image.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 5)
            for (int x = 0; x < shot.width(); x += 5)
                colours.insert(shot.pixel(x, y));
        QVERIFY(colours.size() > 20);
        // Neither the window size nor the month grid may change which tasks have rows.
        QCOMPARE(screen.rows().size(), 6);
        // One of the three signs is enough, so a row scrolled out of sight with an empty visible
        // region still passes.
        for (MacTaskRow* row : screen.rows())
            QVERIFY(row->isVisible() || !row->visibleRegion().isEmpty() || row->y() > 0);
        // The appearance is kept in a shared object and not in the model, so it has to be put back
        // by hand.
        MacAppearance::shared().setAppearanceRaw(u"system"_s);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code is included
// after it.
WORKLOOM_TEST_MAIN(TestClassicTasks)
#include "tst_classictasks.moc"
