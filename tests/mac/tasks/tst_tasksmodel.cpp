/*
 * Checks how tasks are grouped, captioned, filtered, marked on the calendar and turned into list
 * rows, all on a set clock and in London time. Tests of the model generally fill the store, build
 * a model with makeModel(), then change the model, store, clock or router and read the result. The
 * day arithmetic, captions and locale texts are tested directly, without a model. Each model is
 * local to its test, so it is gone before cleanup() frees the stores, router and clock it was
 * given.
 */
#include "TestMain.h"

#include "TasksTestSupport.h"
#include "stores/CalendarDays.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "tasks/TaskDays.h"
#include "tasks/TaskList.h"
#include "tasks/TasksModel.h"
#include "ui/MacNavRouter.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using namespace TasksTest;

class TestTasksModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SectionFixture> f;

    // Zone and locale are fixed here, so day boundaries and texts such as "17 Mar" do not depend
    // on the machine's settings. tasks() puts the store on the same zone.
    std::unique_ptr<TasksModel> makeModel()
    {
        auto model = std::make_unique<TasksModel>(
            tasks(*f), f->store<ClientStore>(), f->store<ProjectStore>(), f->router(), f->clock());
        model->setZone(london());
        model->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        return model;
    }

    // An empty result means the task is in no group, which is what the rows for old or undated
    // completed tasks expect.
    static QString groupOf(const TasksModel& model, const QUuid& id)
    {
        for (const TaskGroup& group : model.groupedTasks()) {
            for (const FreelanceTask& t : group.tasks) {
                if (t.id == id)
                    return group.name;
            }
        }
        return {};
    }

    // Titles keep the model's order, so callers can check sorting with it. A group that is empty
    // and one that does not exist both give an empty list.
    static QStringList titlesIn(const TasksModel& model, const QString& name)
    {
        QStringList titles;
        for (const TaskGroup& group : model.groupedTasks()) {
            if (group.name == name) {
                for (const FreelanceTask& t : group.tasks)
                    titles.append(t.title);
            }
        }
        return titles;
    }

private slots:
    // A new fixture for each test keeps clock changes, stored records and a pending task id from
    // reaching the next one.
    void init() { f = std::make_unique<SectionFixture>(); }
    void cleanup() { f.reset(); }

    // Groups go by calendar days from today: below 0 is Overdue, 0 Today, 1 Tomorrow, 2 to 6 This
    // week, and 7 or more Later. The rows sit on both sides of these limits, at the first or last
    // minutes of a day.
    void grouping_data()
    {
        QTest::addColumn<std::optional<Date>>("due");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<std::optional<Date>>("completedAt");
        QTest::addColumn<QString>("group");
        // A typed empty value is needed because addColumn() fixes the column's type; streaming
        // std::nullopt itself would not match it.
        const std::optional<Date> none;
        QTest::newRow("yesterday 23:59")
            << std::optional(at(-1, QTime(23, 59))) << false << none << u"Overdue"_s;
        QTest::newRow("today 00:00")
            << std::optional(at(0, QTime(0, 0))) << false << none << u"Today"_s;
        QTest::newRow("today 23:00")
            << std::optional(at(0, QTime(23, 0))) << false << none << u"Today"_s;
        QTest::newRow("tomorrow 00:00")
            << std::optional(at(1, QTime(0, 0))) << false << none << u"Tomorrow"_s;
        QTest::newRow("two days") << std::optional(at(2)) << false << none << u"This week"_s;
        QTest::newRow("six days") << std::optional(at(6, QTime(23, 59))) << false << none
                                  << u"This week"_s;
        QTest::newRow("seven days")
            << std::optional(at(7, QTime(0, 0))) << false << none << u"Later"_s;
        QTest::newRow("no date") << none << false << none << u"No date"_s;
        // Completion outranks the due date: this task was due 20 days ago, yet it is Done and not
        // Overdue.
        QTest::newRow("done today")
            << std::optional(at(-20)) << true << std::optional(at(0, QTime(9, 0))) << u"Done"_s;
        // The Done group reaches back seven calendar days, counted from midnight: 3 March 00:00 is
        // in, while 2 March 23:00 in the next row is out, though only an hour earlier.
        QTest::newRow("done at the start of the seventh day back")
            << none << true << std::optional(at(-7, QTime(0, 0))) << u"Done"_s;
        QTest::newRow("done eight days ago")
            << none << true << std::optional(at(-8, QTime(23, 0))) << QString();
        // Without a completion date there is no telling how recent it is, so the task is in no
        // group at all.
        QTest::newRow("done without a date") << none << true << none << QString();
    }

    void grouping()
    {
        QFETCH(std::optional<Date>, due);
        QFETCH(bool, completed);
        QFETCH(std::optional<Date>, completedAt);
        QFETCH(QString, group);
        const FreelanceTask t = task(u"t"_s, due, completed, completedAt);
        tasks(*f).setTasks({t});
        auto model = makeModel();
        QCOMPARE(groupOf(*model, t.id), group);
        // All seven groups are returned even though at most one holds a task here; empty ones are
        // not left out of groupedTasks().
        QCOMPARE(model->groupedTasks().size(), 7);
    }

    // Across the clocks going forward (29 March 2026): days stay calendar days.
    void groupingAcrossSummerTime()
    {
        // From 23:30 on 28 March, the first task is 23 hours away and the second exactly 144
        // hours, because one hour is skipped. Dividing hours by 24 would give 0 and 6 days, so
        // Today and This week; calendar days give 1 and 7.
        f->clock().set(Date::fromDateTime(QDateTime(QDate(2026, 3, 28), QTime(23, 30), london())));
        const FreelanceTask tomorrowLate = task(
            u"a"_s, Date::fromDateTime(QDateTime(QDate(2026, 3, 29), QTime(23, 30), london())));
        const FreelanceTask weekOn =
            task(u"b"_s, Date::fromDateTime(QDateTime(QDate(2026, 4, 4), QTime(0, 30), london())));
        tasks(*f).setTasks({tomorrowLate, weekOn});
        auto model = makeModel();
        QCOMPARE(groupOf(*model, tomorrowLate.id), u"Tomorrow"_s);
        QCOMPARE(groupOf(*model, weekOn.id), u"Later"_s);
    }

    // Left open over midnight, the groups move on by themselves: today's task is overdue and
    // tomorrow's is today's.
    void groupsRollOverAtMidnight()
    {
        // The clock is set before the model is built, so the model starts on 10 March with one
        // second left of the day.
        f->clock().set(
            Date::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59), london())));
        const auto on = [](int day) {
            return Date::fromDateTime(QDateTime(QDate(2026, 3, day), QTime(9, 0), london()));
        };
        const FreelanceTask now = task(u"now"_s, on(10));
        const FreelanceTask next = task(u"next"_s, on(11));
        tasks(*f).setTasks({now, next});
        auto model = makeModel();
        // The rows the list shows: each task under its group's name.
        const auto shown = [&] {
            QStringList out;
            for (const TaskListRow& row : model->rows()) {
                if (row.kind != TaskListRow::Kind::header)
                    out << row.group + u": "_s + row.task().title;
            }
            return out;
        };
        QCOMPARE(shown(), (QStringList{u"Today: now"_s, u"Tomorrow: next"_s}));
        // Only the clock moves, by two seconds, and nothing is called on the model. The check
        // below waits, as the model has to notice the new day by itself.
        f->clock().set(Date::fromDateTime(QDateTime(QDate(2026, 3, 11), QTime(0, 0, 1), london())));
        QTRY_COMPARE(shown(), (QStringList{u"Overdue: now"_s, u"Today: next"_s}));
        // No day was picked, so the selected date moves on together with today.
        QCOMPARE(model->selectedDate(), QDate(2026, 3, 11));
    }

    void orderWithinGroups()
    {
        FreelanceTask late = task(u"late"_s, at(0, QTime(23, 0)));
        FreelanceTask early = task(u"early"_s, at(0, QTime(9, 0)));
        FreelanceTask same1 = task(u"same1"_s, at(3));
        FreelanceTask same2 = task(u"same2"_s, at(3));
        FreelanceTask none1 = task(u"none1"_s);
        FreelanceTask none2 = task(u"none2"_s);
        FreelanceTask doneOld = task(u"doneOld"_s, {}, true, at(-3));
        FreelanceTask doneNew = task(u"doneNew"_s, {}, true, at(-1));
        // The tasks are stored out of order, so a model that merely kept the store's order would
        // fail for Today and Done.
        tasks(*f).setTasks({none1, late, same1, doneOld, none2, early, same2, doneNew});
        auto model = makeModel();
        QCOMPARE(titlesIn(*model, u"Today"_s), (QStringList{u"early"_s, u"late"_s}));
        // Equal due dates keep the store's order, same1 before same2, so the sort must be stable.
        // Undated tasks keep theirs in the same way.
        QCOMPARE(titlesIn(*model, u"This week"_s), (QStringList{u"same1"_s, u"same2"_s}));
        QCOMPARE(titlesIn(*model, u"No date"_s), (QStringList{u"none1"_s, u"none2"_s}));
        // Done runs the other way from Today: the latest completion comes first.
        QCOMPARE(titlesIn(*model, u"Done"_s), (QStringList{u"doneNew"_s, u"doneOld"_s}));
    }

    // The caption counts calendar days too: one minute before today began is already "1d late",
    // and one minute before today ends is still "today".
    void dueCaption_data()
    {
        QTest::addColumn<std::optional<Date>>("due");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        const std::optional<Date> none;
        // A completed task reads "done" in the quiet tone, even when its due date passed a week
        // ago.
        QTest::newRow("completed late")
            << std::optional(at(-7)) << true << u"done"_s << int(CaptionTone::text3);
        QTest::newRow("no date") << none << false << u"no date"_s << int(CaptionTone::text3);
        QTest::newRow("yesterday") << std::optional(at(-1, QTime(23, 59))) << false << u"1d late"_s
                                   << int(CaptionTone::red);
        QTest::newRow("ten days ago")
            << std::optional(at(-10)) << false << u"10d late"_s << int(CaptionTone::red);
        QTest::newRow("today 23:59") << std::optional(at(0, QTime(23, 59))) << false << u"today"_s
                                     << int(CaptionTone::amber);
        QTest::newRow("tomorrow 00:00") << std::optional(at(1, QTime(0, 0))) << false
                                        << u"tomorrow"_s << int(CaptionTone::text3);
        QTest::newRow("two days: weekday")
            << std::optional(at(2)) << false << u"Thu"_s << int(CaptionTone::text3);
        // Six days is the last distance shown as a weekday. Seven days from a Tuesday is again a
        // Tuesday, so from there on the date is shown instead.
        QTest::newRow("six days: weekday")
            << std::optional(at(6)) << false << u"Mon"_s << int(CaptionTone::text3);
        QTest::newRow("seven days: date")
            << std::optional(at(7)) << false << u"17 Mar"_s << int(CaptionTone::text3);
        // 400 days from 10 March 2026 is 14 April 2027. The year is added because it differs from
        // today's.
        QTest::newRow("400 days: date and year")
            << std::optional(at(400)) << false << u"14 Apr 2027"_s << int(CaptionTone::text3);
    }

    void dueCaption()
    {
        QFETCH(std::optional<Date>, due);
        QFETCH(bool, completed);
        QFETCH(QString, text);
        QFETCH(int, tone);
        // Today, zone and locale are passed in directly, so captions can be checked without a
        // store, a model or a clock.
        const TaskDayContext days{fixtureToday(), london(),
                                  QLocale(QLocale::English, QLocale::UnitedKingdom)};
        const DueCaption caption = TaskDays::dueMeta(task(u"t"_s, due, completed), days);
        QCOMPARE(caption.text, text);
        QCOMPARE(int(caption.tone), tone);
    }

    void filters()
    {
        // This id is never added to the client store, so the client filter further down works on a
        // client that cannot be looked up.
        const QUuid clientId = QUuid::createUuid();
        FreelanceTask design = task(u"design logo"_s, at(0));
        design.project = u"Brand"_s;
        FreelanceTask invoice = task(u"Send invoice"_s, at(-2));
        invoice.clientId = clientId;
        invoice.clientName = u"Acme"_s;
        FreelanceTask doneToday =
            task(u"call back"_s, at(0, QTime(8, 0)), true, at(0, QTime(9, 0)));
        FreelanceTask later = task(u"Plan year"_s, at(20));
        tasks(*f).setTasks({design, invoice, doneToday, later});
        auto model = makeModel();

        model->setChip(u"Today"_s);
        // The design and the finished call are both due today. The chip goes by the due date, and
        // completion does not take a task out.
        QCOMPARE(model->filteredTasks().size(), 2); // completed ones included
        QCOMPARE(titlesIn(*model, u"Done"_s), QStringList{u"call back"_s});
        model->setChip(u"Overdue"_s);
        QCOMPARE(titlesIn(*model, u"Overdue"_s), QStringList{u"Send invoice"_s});
        QVERIFY(titlesIn(*model, u"Done"_s).isEmpty());
        model->setChip(u"All"_s);

        // Search ignores case: "DESIGN" finds "design logo".
        model->setSearch(u"DESIGN"_s);
        QCOMPARE(model->filteredTasks().size(), 1);
        model->setSearch(u"Acme"_s); // never the client, project or notes
        QVERIFY(model->isEmpty());
        QCOMPARE(model->emptyText(), u"Nothing matches \u2014 clear a filter"_s);
        // The search is cleared and the chip is back on All, so the project and client filters
        // below are each counted alone.
        model->setSearch({});

        model->setProjectFilter(u"Brand"_s);
        QCOMPARE(model->filteredTasks().size(), 1);
        model->setProjectFilter(std::nullopt);
        model->setClientFilter(clientId);
        QCOMPARE(model->filteredTasks().size(), 1);
        // A deleted client's filter stays in force; the menu reads "Client".
        QCOMPARE(model->clientMenuLabel(), u"Client"_s);
        // A name that matches no client clears the filter, where one might expect the old one to
        // stay.
        model->chooseClientNamed(u"Nobody"_s);
        QCOMPARE(model->clientFilter(), std::nullopt);

        // A picked day overrides the chip until a chip is clicked, even the one on.
        model->setChip(u"Overdue"_s);
        // The picked day is 30 March, when "Plan year" is due. The Overdue chip is still on and
        // would hide that task if both applied.
        model->pickDay(fixtureToday().addDays(20));
        QVERIFY(model->dateFilterActive());
        QCOMPARE(titlesIn(*model, u"Later"_s), QStringList{u"Plan year"_s});
        model->setChip(u"Overdue"_s);
        QVERIFY(!model->dateFilterActive());
        QCOMPARE(titlesIn(*model, u"Overdue"_s), QStringList{u"Send invoice"_s});
    }

    // The store stays empty throughout. A chip alone keeps the "All clear" text; a search changes
    // it, since the search may be what hides everything.
    void emptyTexts()
    {
        auto model = makeModel();
        QVERIFY(model->isEmpty());
        QCOMPARE(model->emptyText(), u"All clear \u2014 nothing on the list"_s);
        model->setChip(u"Today"_s);
        QCOMPARE(model->emptyText(), u"All clear \u2014 nothing on the list"_s);
        model->setSearch(u"x"_s);
        QCOMPARE(model->emptyText(), u"Nothing matches \u2014 clear a filter"_s);
    }

    void menus()
    {
        ClientStore& clients = f->store<ClientStore>();
        Client a;
        a.id = QUuid::createUuid();
        a.name = u"beta"_s;
        // The copies take a new id at once, as the chosen client is later told apart by its id.
        Client b = a;
        b.id = QUuid::createUuid();
        b.name = u"Alpha"_s;
        QVERIFY(clients.addClient(a));
        QVERIFY(clients.addClient(b));
        ProjectStore& projects = f->store<ProjectStore>();
        Project p1;
        p1.id = QUuid::createUuid();
        p1.name = u"web"_s;
        Project p2 = p1;
        p2.id = QUuid::createUuid();
        p2.name = u"Web"_s;
        projects.addProject(p1);
        projects.addProject(p2);
        auto model = makeModel();
        // Plain case-sensitive order: capitals first.
        QCOMPARE(model->clientOptions(), (QStringList{u"Alpha"_s, u"beta"_s}));
        // This pair shows the order: "web" was added first, so only a case-sensitive sort puts
        // "Web" ahead. "Alpha" and "beta" would come out the same either way. Names that differ
        // only in case stay separate entries.
        QCOMPARE(model->projectOptions(), (QStringList{u"Web"_s, u"web"_s}));
        model->chooseClientNamed(u"Alpha"_s);
        // The menu hands over a name, but the filter holds the client's id.
        QCOMPARE(model->clientFilter(), std::optional(b.id));
        QCOMPARE(model->clientMenuLabel(), u"Alpha"_s);
        QCOMPARE(model->projectMenuLabel(), u"Project"_s);
    }

    // The grid holds whole weeks: blanks before the 1st plus the days of the month, rounded up to
    // a multiple of 7. March 2026 with Monday first is 6 + 31 = 37, so 42 slots; February 2020
    // with Sunday first is 6 + 29 = 35 and needs no rounding. The day within the given date plays
    // no part, so it varies between rows.
    void monthSlots_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("firstWeekday");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("leading");
        // February 2021 starts on a Monday and has 28 days.
        QTest::newRow("Feb 2021, Monday first") << QDate(2021, 2, 14) << int(Qt::Monday) << 28 << 0;
        QTest::newRow("Feb 2021, Sunday first") << QDate(2021, 2, 1) << int(Qt::Sunday) << 35 << 1;
        // March 2026 starts on a Sunday.
        QTest::newRow("Mar 2026, Monday first") << QDate(2026, 3, 10) << int(Qt::Monday) << 42 << 6;
        QTest::newRow("Mar 2026, Sunday first") << QDate(2026, 3, 31) << int(Qt::Sunday) << 35 << 0;
        // A leap February starting on a Saturday.
        QTest::newRow("Feb 2020, Sunday first") << QDate(2020, 2, 29) << int(Qt::Sunday) << 35 << 6;
    }

    void monthSlots()
    {
        QFETCH(QDate, month);
        QFETCH(int, firstWeekday);
        QFETCH(int, count);
        QFETCH(int, leading);
        const QList<QDate> gridSlots = TaskDays::monthDays(month, Qt::DayOfWeek(firstWeekday));
        QCOMPARE(gridSlots.size(), count);
        // Slots before the 1st hold invalid dates, not the last days of the previous month.
        for (int i = 0; i < leading; ++i)
            QVERIFY(!gridSlots.at(i).isValid());
        QCOMPARE(gridSlots.at(leading), QDate(month.year(), month.month(), 1));
        // Qt numbers weekdays 1 to 7, so the sum is done from 0 and shifted back. With Sunday
        // first (7) and 6 blanks, (6 + 6) % 7 + 1 = 6, a Saturday.
        QCOMPARE(gridSlots.at(leading).dayOfWeek(), ((firstWeekday - 1 + leading) % 7) + 1);
        int days = 0;
        for (const QDate& d : gridSlots)
            days += d.isValid();
        // Exactly as many valid dates as the month has days, so the slots that round up the last
        // week must be blank as well.
        QCOMPARE(days, month.daysInMonth());
    }

    void weekdayHeadersFollowTheLocale()
    {
        // The week starts on Monday in the United Kingdom and on Sunday in the United States. With
        // single letters, only the positions show which day comes first.
        const QStringList gb =
            TaskDays::weekdayHeaders(QLocale(QLocale::English, QLocale::UnitedKingdom));
        const QStringList us =
            TaskDays::weekdayHeaders(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(gb, (QStringList{u"M"_s, u"T"_s, u"W"_s, u"T"_s, u"F"_s, u"S"_s, u"S"_s}));
        QCOMPARE(us, (QStringList{u"S"_s, u"M"_s, u"T"_s, u"W"_s, u"T"_s, u"F"_s, u"S"_s}));
        QCOMPARE(TaskDays::monthTitle(QDate(2026, 3, 10),
                                      QLocale(QLocale::English, QLocale::UnitedKingdom)),
                 u"March 2026"_s);
    }

    void stripAndMonthShift()
    {
        auto model = makeModel();
        // The strip has 14 days and starts three days before today, so today sits at index 3 and
        // ten days follow it.
        const QList<QDate> strip = TaskDays::weekDates(model->today());
        QCOMPARE(strip.size(), 14);
        QCOMPARE(strip.at(3), fixtureToday());
        QCOMPARE(strip.first(), QDate(2026, 3, 7));
        QCOMPARE(strip.last(), QDate(2026, 3, 20));

        model->pickDay(QDate(2026, 1, 31));
        // February 2026 has no 31st, so the day is cut to the 28th.
        model->shiftMonth(1);
        QCOMPARE(model->selectedDate(), QDate(2026, 2, 28));
        QVERIFY(model->dateFilterActive());
        // The shift starts from the day now selected, so it gives 28 March; the 31st picked
        // earlier is not remembered.
        model->shiftMonth(1);
        QCOMPARE(model->selectedDate(), QDate(2026, 3, 28));
        model->pickDay(QDate(2026, 3, 28)); // clicking the selected day changes nothing
        QCOMPARE(model->selectedDate(), QDate(2026, 3, 28));
        // Lifts the day filter but leaves the selected date, so the calendar stays where the user
        // was.
        model->showAll();
        QVERIFY(!model->dateFilterActive());
        QCOMPARE(model->selectedDate(), QDate(2026, 3, 28));
    }

    void markers()
    {
        // At 23:30 the task is close to the next midnight, yet its marker must fall on its own
        // day.
        FreelanceTask late = task(u"late"_s, at(1, QTime(23, 30)));
        FreelanceTask done = task(u"done"_s, at(2), true, at(0));
        FreelanceTask brand = task(u"brand"_s, at(3));
        brand.project = u"Brand"_s;
        tasks(*f).setTasks({late, done, brand, task(u"undated"_s)});
        auto model = makeModel();
        // No task has this project, so the filter hides every one of them from the list.
        model->setProjectFilter(u"Other"_s);
        QVERIFY(model->hasOpenTask(fixtureToday().addDays(1)));
        QVERIFY(!model->hasOpenTask(fixtureToday().addDays(2)));
        QVERIFY(model->hasOpenTask(fixtureToday().addDays(3))); // filters do not hide markers
        // The finished task was completed today but due in two days, and marks neither day:
        // markers go by the due date of open tasks.
        QVERIFY(!model->hasOpenTask(fixtureToday()));
        // Months away and back again, and after the store changes.
        FreelanceTask far = task(u"far"_s, at(300));
        // Added after markers were already asked for, so answers kept from before the change would
        // miss it.
        tasks(*f).addTask(far);
        QVERIFY(model->hasOpenTask(fixtureToday().addDays(300)));
        QVERIFY(!model->hasOpenTask(fixtureToday().addDays(299)));
        QVERIFY(model->hasOpenTask(fixtureToday().addDays(1)));
        // Completing the task clears its own day only; the marker 300 days away stays.
        model->toggleComplete(late.id);
        QVERIFY(!model->hasOpenTask(fixtureToday().addDays(1)));
        QVERIFY(model->hasOpenTask(fixtureToday().addDays(300)));
    }

    // The cached zone offsets give the day the plain conversion gives, on both sides of every
    // transition and in any order of asking.
    void zoneDaysMatchTheConversion_data()
    {
        QTest::addColumn<QTimeZone>("zone");
        // The list mixes whole-hour zones with less regular ones: Kolkata is offset by a half
        // hour, Chatham by three quarters, and Lord Howe moves its clocks by only 30 minutes.
        for (const char* id : {"Europe/London", "America/New_York", "Australia/Lord_Howe",
                               "Asia/Kolkata", "Pacific/Chatham", "America/Sao_Paulo",
                               "America/Havana", "Asia/Tehran", "Africa/Casablanca", "Etc/UTC"}) {
            const QTimeZone zone(id);
            // Zones the machine does not know are left out, not failed, so the test can run with a
            // smaller time zone database.
            if (zone.isValid())
                QTest::newRow(id) << zone;
        }
        // These two never change their offset, so they have no transitions and are tested by the
        // even sweep and the special values alone.
        QTest::newRow("UTC") << QTimeZone::utc();
        QTest::newRow("UTC-9:30") << QTimeZone(-9 * 3600 - 1800);
    }

    void zoneDaysMatchTheConversion()
    {
        QFETCH(QTimeZone, zone);
        QList<Date> instants;
        // Adds nine instants for each one given: itself, and 1 millisecond, 30 minutes, 1 hour and
        // 1 day to either side. The close ones catch an offset applied too early or too late.
        const auto addAround = [&](qint64 ms) {
            for (qint64 step : {0LL, 1LL, -1LL, 1'800'000LL, -1'800'000LL, 3'600'000LL,
                                -3'600'000LL, 86'400'000LL, -86'400'000LL})
                instants.append(Date::fromUnixSeconds(double(ms + step) / 1000.0));
        };
        const QDateTime from(QDate(1995, 1, 1), QTime(0, 0), QTimeZone::utc());
        const QDateTime to(QDate(2040, 1, 1), QTime(0, 0), QTimeZone::utc());
        for (const QTimeZone::OffsetData& t : zone.transitions(from, to))
            addAround(t.atUtc.toMSecsSinceEpoch());
        // Sweeps from about 1897 to 2103, well beyond the transitions collected above. The step is
        // about 114.3 days, not a whole number, so the time of day shifts with each step.
        for (qint64 ms = -2'300'000'000'000LL; ms < 4'200'000'000'000LL; ms += 9'876'543'211LL)
            addAround(ms);
        // Fractions of a second round as the conversion rounds them.
        instants.append(Date::fromUnixSeconds(1'774'745'999.9996));
        // This is 0.4 milliseconds before 1970 began in UTC. Rounded to the nearest millisecond it
        // falls on 1 January 1970; rounded down it would fall on 31 December 1969.
        instants.append(Date::fromUnixSeconds(-0.0004));
        // NaN and 1e300 do not fit in a 64-bit millisecond count. They must still give the same
        // answer as the conversion and not upset the cached offsets.
        instants.append(Date(std::numeric_limits<double>::quiet_NaN()));
        instants.append(Date(1e300));
        // Runs forwards, then backwards, so that neither direction of asking is favoured by what
        // is already cached.
        for (const QList<Date>& order :
             {instants, QList<Date>(instants.crbegin(), instants.crend())}) {
            // A new cache for each order; one filled by the first run would hide errors in the
            // second.
            ZoneDays days(zone);
            for (const Date& instant : order)
                QCOMPARE(days.dayOf(instant), CalendarDays::dayOf(instant, zone));
        }
    }

    // Day texts put together from parts read as QLocale writes them, in every locale.
    void dayTextsMatchTheLocale()
    {
        const QList<QLocale> locales = QLocale::matchingLocales(
            QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        // The loop below would pass without checking anything if no locales were found, so a fair
        // number is required first.
        QVERIFY(locales.size() > 100);
        for (const QLocale& locale : locales) {
            const DayTexts texts(locale);
            // A step of five days reaches every month, and as 5 and 7 share no factor, every
            // weekday comes up too.
            for (QDate day(2024, 1, 1); day.year() == 2024; day = day.addDays(5)) {
                QCOMPARE(texts.weekday(day), locale.toString(day, u"ddd"_s));
                // The second date stands for today, and only its year matters here: with 2024 the
                // year is left out, with 2023 it is written.
                QCOMPARE(texts.dayMonth(day, QDate(2024, 6, 1)), locale.toString(day, u"d MMM"_s));
                // Outside today's year, with the year.
                QCOMPARE(texts.dayMonth(day, QDate(2023, 6, 1)),
                         locale.toString(day, u"d MMM yyyy"_s));
            }
            // Each date is its own today, so none shows a year. The leap day and the last day of a
            // year are among them.
            for (const QDate day : {QDate(2024, 2, 29), QDate(2023, 12, 31), QDate(1999, 3, 9)})
                QCOMPARE(texts.dayMonth(day, day), locale.toString(day, u"d MMM"_s));
        }
    }

    void pendingTask()
    {
        const FreelanceTask t = task(u"open me"_s);
        tasks(*f).setTasks({t});
        auto model = makeModel();
        QSignalSpy edits(model.get(), &TasksModel::editRequested);
        // The model answers within this call: it asks for the task to be edited and clears the id,
        // so the same request is not handled twice.
        f->router().setPendingTaskId(t.id);
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.at(0).at(0).value<FreelanceTask>().id, t.id);
        QCOMPARE(f->router().pendingTaskId(), std::nullopt);
        // An id that matches no task asks for nothing, but is cleared all the same, so it cannot
        // open a sheet later.
        f->router().setPendingTaskId(QUuid::createUuid());
        QCOMPARE(edits.size(), 1);
        QCOMPARE(f->router().pendingTaskId(), std::nullopt);
    }

    void listRowsFollowTheStore()
    {
        FreelanceTask a = task(u"a"_s, at(0));
        FreelanceTask b = task(u"b"_s, at(-1));
        tasks(*f).setTasks({a, b});
        auto model = makeModel();
        TaskListModel list;
        // Watches the list through every change below and reports a breach of Qt's item model
        // rules as a test failure.
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setRecords(model->rows());
        // Rows leave out empty groups, unlike groupedTasks(): Overdue, b, Today, a.
        QCOMPARE(list.rowCount(), 4); // two headers, two tasks
        QCOMPARE(list.index(0).data(TaskListModel::GroupRole).toString(), u"Overdue"_s);
        QCOMPARE(list.index(1).data(TaskListModel::TitleRole).toString(), u"b"_s);
        QCOMPARE(list.index(1).data(TaskListModel::CaptionRole).toString(), u"1d late"_s);

        // Connected before the first toggle, so the list has already been updated when
        // toggleComplete() returns. Passing the list as context ends the connection when the list
        // is destroyed.
        connect(model.get(), &TasksModel::changed, &list, [&] { list.setRecords(model->rows()); });
        QSignalSpy completed(model.get(), &TasksModel::completedFromRow);
        model->toggleComplete(b.id);
        QCOMPARE(completed.size(), 1);
        // Done starts collapsed: a header with the count and no row.
        QCOMPARE(list.rowCount(), 3);
        // The row that reads the same still moved on to the store's new list, so no row keeps
        // an old copy of the store alive.
        QCOMPARE(list.recordAt(1).task().title, u"a"_s);
        // The addresses are compared, not the contents: equal addresses mean the row shares the
        // store's current list, while an old copy could hold equal tasks and go unnoticed.
        QCOMPARE(list.recordAt(1).source.constData(), tasks(*f).tasks().constData());
        QCOMPARE(list.index(2).data(TaskListModel::GroupRole).toString(), u"Done"_s);
        model->toggleDoneExpanded();
        // Expanding adds one row: Today, a, Done, b.
        QCOMPARE(list.rowCount(), 4);
        // b is a day late, so reopening puts it back under Overdue at the top, and the empty Done
        // header goes.
        model->toggleComplete(b.id); // reopening plays nothing
        QCOMPARE(completed.size(), 1);
        QCOMPARE(list.index(1).data(TaskListModel::TitleRole).toString(), u"b"_s);
        // With its last task gone, Today loses its header too, which leaves Overdue and b.
        model->deleteTask(a.id);
        QCOMPARE(list.rowCount(), 2);
    }
};

WORKLOOM_TEST_MAIN(TestTasksModel)
#include "tst_tasksmodel.moc"
