// bench_tasks: first paint of the Tasks and Time sections, a search keystroke in Tasks and one
// time-entry change in Time (the section has no filter), each against a bare QListView over
// the same rows in the same run. Run with QT_QPA_PLATFORM=offscreen.
#include "BenchAssistive.h"
#include "BenchFixtures.h"
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyAuditLog.h"
#include "stores/ProjectStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "stores/TimeTrackingStore.h"
#include "tasks/CompletionSound.h"
#include "tasks/MacTasksV2.h"
#include "tasks/MacTimeV2.h"
#include "tasks/TasksModel.h"
#include "ui/MacNavRouter.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using BenchFixtures::day;
using BenchFixtures::dialogs;
using BenchFixtures::now;

// 40 clients, 10,000 tasks spread over two years either side of today, and 50,000 time
// entries over about seven years (twenty a day), the last month's billable ones unbilled.
struct World : BenchFixtures::StoreFolder
{
    std::unique_ptr<ClientStore> clients;
    std::unique_ptr<ProjectStore> projects;
    std::unique_ptr<TaskStore> tasks;
    std::unique_ptr<InvoiceStore> invoices;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<TimeTrackingStore> time;
    std::unique_ptr<MoneyAuditLog> audit;
    MacNavRouter router;
    QStringList taskTitles;
    QStringList entryTitles;

    World()
    {
        QList<Client> clientList;
        for (int i = 0; i < 40; ++i) {
            Client c;
            c.id = Uuid::random();
            c.name = u"Client %1 Ltd"_s.arg(i);
            clientList.append(c);
        }
        QList<FreelanceTask> taskList;
        for (int i = 0; i < 10000; ++i) {
            FreelanceTask t;
            t.id = Uuid::random();
            t.title = u"Task %1 for the spring campaign"_s.arg(i);
            t.dueDate = now.addingSeconds((i % 1460 - 730) * day);
            t.isCompleted = i % 3 == 0;
            if (t.isCompleted)
                t.completedAt = t.dueDate;
            const Client& c = clientList.at(i % clientList.size());
            t.clientId = c.id;
            t.clientName = c.name;
            taskList.append(t);
            taskTitles.append(t.title);
        }
        QList<TimeEntry> entryList;
        for (int i = 0; i < 50000; ++i) {
            TimeEntry e;
            e.id = Uuid::random();
            e.description = u"Entry %1 design review"_s.arg(i);
            e.date = now.addingSeconds(-(i / 20) * day - (i % 20) * 1200.0);
            e.startTime = e.date;
            e.duration = 600 + (i % 7) * 300;
            e.endTime = e.date.addingSeconds(e.duration);
            const Client& c = clientList.at(i % clientList.size());
            e.clientId = c.id;
            e.clientName = c.name;
            e.hourlyRate = 40.0 + i % 5 * 10;
            e.isBillable = i < 600 && i % 2 == 0;
            entryList.append(e);
            entryTitles.append(e.description);
        }
        write(ClientStore::fileName, clientList);
        write(TaskStore::fileName, taskList);
        write(TimeTrackingStore::fileName, entryList);
        clients = std::make_unique<ClientStore>(folder.path(), clock);
        projects = std::make_unique<ProjectStore>(folder.path(), clock);
        tasks = std::make_unique<TaskStore>(folder.path(), clock);
        invoices = std::make_unique<InvoiceStore>(folder.path(), clock);
        settings = std::make_unique<SettingsStore>(*preferences);
        time = std::make_unique<TimeTrackingStore>(folder.path(), clock);
        audit = std::make_unique<MoneyAuditLog>(folder.path(), clock);
    }

    TimeSectionStores timeStores()
    {
        return TimeSectionStores{*time,  *clients, *invoices,    *settings,
                                 router, *audit,   *preferences, clock};
    }
};

World& world()
{
    static World w;
    return w;
}

void floorTasksFirstPaint(benchmark::State& state)
{
    BenchFixtures::bareFirstPaint(state, world().taskTitles, {1100, 750});
}
void floorTimeFirstPaint(benchmark::State& state)
{
    BenchFixtures::bareFirstPaint(state, world().entryTitles, {1100, 750});
}

void tasksFirstPaint(benchmark::State& state)
{
    World& w = world();
    BenchRounds::loop(state, [&] {
        MacTasksV2 view(*w.tasks, *w.clients, *w.projects, w.router, w.clock, dialogs());
        view.setCompletionSound(std::make_unique<SilentCompletionSound>());
        view.resize(1100, 750);
        benchmark::DoNotOptimize(view.grab().width());
    });
}

void timeFirstPaint(benchmark::State& state)
{
    World& w = world();
    BenchRounds::loop(state, [&] {
        MacTimeV2 view(w.timeStores(), dialogs());
        view.resize(1100, 750);
        benchmark::DoNotOptimize(view.grab().width());
    });
}

void floorKeystroke(benchmark::State& state)
{
    BenchFixtures::bareKeystroke(state, world().taskTitles, {1100, 750}, u"task 1"_s, u"task 12"_s);
}

void tasksKeystroke(benchmark::State& state)
{
    World& w = world();
    MacTasksV2 view(*w.tasks, *w.clients, *w.projects, w.router, w.clock, dialogs());
    view.setCompletionSound(std::make_unique<SilentCompletionSound>());
    view.resize(1100, 750);
    bool longer = false;
    BenchRounds::loop(state, [&] {
        view.model().setSearch(longer ? u"task 12"_s : u"task 1"_s);
        longer = !longer;
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.grab().width());
    });
}

// The first key of a search in 10,000 tasks, and the search cleared.
void tasksFirstKey(benchmark::State& state)
{
    World& w = world();
    MacTasksV2 view(*w.tasks, *w.clients, *w.projects, w.router, w.clock, dialogs());
    view.setCompletionSound(std::make_unique<SilentCompletionSound>());
    view.resize(1100, 750);
    BenchFixtures::firstKey(
        state, view, [&](const QString& text) { view.model().setSearch(text); }, u"1"_s);
}

// One entry's description edited each step, as a person edits: the section recomputes and
// repaints. The file is written on a worker; it finishes between edits, outside the timing, so
// a loaded machine's scheduling of that thread does not land in the figure.
void editEntryEachStep(benchmark::State& state, World& w, QWidget& view)
{
    TimeEntry entry = w.time->entries().at(1);
    BenchRounds::loop(
        state,
        [&] {
            entry.description = entry.description == u"Entry edited"_s ? u"Entry 1 design review"_s
                                                                       : u"Entry edited"_s;
            w.time->updateEntry(entry);
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(view.grab().width());
        },
        [&] { w.time->flush(); });
    w.time->flush();
}

// One entry edited in the store with the section shown and read: each change of the list is
// kept up in the reader's accessible objects too.
void timeEntryRead(benchmark::State& state)
{
    World& w = world();
    MacTimeV2 view(w.timeStores(), dialogs());
    view.resize(1100, 750);
    view.show();
    QCoreApplication::processEvents();
    BenchFixtures::readLikeAScreenReader(view);
    editEntryEachStep(state, w, view);
}

constexpr std::initializer_list<BenchAssistive::Figure> firstKeys = {
    {"tasksFirstKey", tasksFirstKey, "Tasks first key"},
    {"timeEntryRead", timeEntryRead, "Time entry edited", 1}};

// One row of the bare list changes its text, as one stopped or edited entry changes a row.
void floorRowChange(benchmark::State& state)
{
    QStringListModel model(world().entryTitles);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(1100, 750);
    bool flip = false;
    BenchRounds::loop(state, [&] {
        model.setData(model.index(1, 0), flip ? u"Entry edited"_s : u"Entry 1 design review"_s);
        flip = !flip;
        benchmark::DoNotOptimize(view.grab().width());
    });
}

// One entry edited in the store: the section recomputes its totals, "Ready to bill" and the
// day groups, and repaints. The store's save is part of the cost, as it is in the app.
void timeEntryChange(benchmark::State& state)
{
    World& w = world();
    MacTimeV2 view(w.timeStores(), dialogs());
    view.resize(1100, 750);
    editEntryEachStep(state, w, view);
}

// The time store's own edit and save of one entry, the part of an entry change that is the
// store's rather than the section's.
void storeEntryChange(benchmark::State& state)
{
    World& w = world();
    TimeEntry entry = w.time->entries().at(2);
    BenchRounds::loop(
        state,
        [&] {
            entry.description = entry.description == u"Entry edited"_s ? u"Entry 2 design review"_s
                                                                       : u"Entry edited"_s;
            w.time->updateEntry(entry);
            // The file's write finishes outside the timing, as above.
        },
        [&] { w.time->flush(); });
    w.time->flush();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    world();
    if (BenchFixtures::assistiveTechnologyOn())
        return BenchAssistive::runAlone(argc, argv, firstKeys);
    BenchRounds::against("tasksFirstPaint", tasksFirstPaint, floorTasksFirstPaint);
    BenchRounds::against("tasksKeystroke", tasksKeystroke, floorKeystroke);
    BenchRounds::against("timeFirstPaint", timeFirstPaint, floorTimeFirstPaint);
    // The edit takes a few milliseconds and the untimed write after it tens: fewer rounds.
    BenchRounds::Options edits;
    edits.minRounds = 11;
    BenchRounds::against("timeEntryChange", timeEntryChange, floorRowChange, edits);
    BenchRounds::measureAlone("storeEntryChange", storeEntryChange, edits);
    BenchAssistive::registerFigures(firstKeys);
    benchmark::Initialize(&argc, argv);
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio to a bare view over the same rows, alternating with it\n");
    BenchRounds::report(reporter, "tasksFirstPaint", "Tasks first paint, 10,000 tasks", "<= 3");
    BenchRounds::report(reporter, "tasksKeystroke", "Tasks keystroke");
    BenchRounds::report(reporter, "timeFirstPaint", "Time first paint, 50,000 entries", "<= 3");
    BenchRounds::report(reporter, "timeEntryChange", "one time entry edited", "<= 2");
    std::printf("  of which the time store's own edit and save: %.2f ms of %.2f ms\n",
                reporter.figure("storeEntryChange").measuredMs,
                reporter.figure("timeEntryChange").measuredMs);
    BenchAssistive::report(reporter, firstKeys);
    benchmark::Shutdown();
    return 0;
}
