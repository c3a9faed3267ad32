// bench_dashboard: with five busy years in the stores, recomputing every dashboard figure
// (alone, and after one store change) against a plain summing pass over the same records, and
// a palette keystroke against a plain substring scan of the same titles, in the same run.
// Run with QT_QPA_PLATFORM=offscreen.
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "BusyYears.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/PaletteResults.h"
#include "models/Clock.h"
#include "models/Preferences.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ExpenseStore.h"
#include "stores/InvoiceStore.h"
#include "stores/MoneyFigures.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/MacNavRouter.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Seeds a temporary folder with store files, opens the stores over it once, and times the
// dashboard and the palette against hand-written loops over the same stores. The benchmarks share
// this one World, so a task renamed by the store-change benchmark stays renamed for whatever runs
// after it. Control goes from main, which builds the World and registers each benchmark with its
// floor, to the runner and then to the printed ratios.
struct World
{
    // Members are destroyed in reverse order, so the folder, declared first, is removed only after
    // the stores opened on its path are gone.
    QTemporaryDir folder;
    FixedClock clock{BusyYears::lastDay};
    // Held by pointer so that the constructor can write the files before a store is opened. Keep
    // the declarations in order of dependency: the dashboard and palette come last and so go
    // before the stores they were given.
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<TaskStore> tasks;
    std::unique_ptr<InvoiceStore> invoices;
    std::unique_ptr<ExpenseStore> expenses;
    std::unique_ptr<MoneyFiguresCache> money;
    std::unique_ptr<ClientStore> clients;
    std::unique_ptr<CalendarEventStore> events;
    std::unique_ptr<DocumentStore> documents;
    std::unique_ptr<SettingsStore> settings;
    MacNavRouter router;
    std::unique_ptr<DashboardModel> dashboard;
    std::unique_ptr<PaletteModel> palette;

    World()
    {
        // Has to come before the stores are made, as they are opened on this folder. A failure is
        // only printed, and construction carries on.
        if (!BusyYears::seed(folder.path()))
            std::fprintf(stderr, "bench_dashboard: could not write the store files\n");
        preferences = std::make_unique<Preferences>(folder.filePath(u"preferences.ini"_s));
        tasks = std::make_unique<TaskStore>(folder.path(), clock);
        invoices = std::make_unique<InvoiceStore>(folder.path(), clock);
        expenses = std::make_unique<ExpenseStore>(folder.path(), clock);
        money = std::make_unique<MoneyFiguresCache>(*invoices, *expenses);
        clients = std::make_unique<ClientStore>(folder.path(), clock);
        events = std::make_unique<CalendarEventStore>(folder.path(), clock);
        documents = std::make_unique<DocumentStore>(folder.path(), clock);
        settings = std::make_unique<SettingsStore>(*preferences);
        // Each store is dereferenced here, so all of them must exist by now. The callback ignores
        // its argument and returns the fixed counts 3 and 7, which keeps any real streak lookup
        // out of the timings.
        dashboard = std::make_unique<DashboardModel>(
            *tasks, *invoices, *clients, *events, *documents, *settings, *money, clock, [](bool) {
                return Dashboard::StreakCounts{3, 7};
            });
        palette = std::make_unique<PaletteModel>(*tasks, *clients, *invoices, *documents, *events,
                                                 *settings, router, clock);
    }
};

World& world()
{
    static World w;
    return w;
}

// One plain pass over every record the dashboard reads: invoice amounts summed by status,
// open tasks counted, the other lists walked once.
void floorSumming(benchmark::State& state)
{
    World& w = world();
    BenchRounds::loop(state, [&] {
        double paid = 0;
        double unpaid = 0;
        // The conditional picks which total to add to. Anything not marked paid goes to unpaid,
        // whatever its other status, so a sent invoice of 100 adds 100 there.
        for (const Invoice& invoice : w.invoices->invoices()) {
            (invoice.status == Invoice::InvoiceStatus::paid ? paid : unpaid) += invoice.amount();
        }
        int open = 0;
        for (const FreelanceTask& task : w.tasks->tasks())
            open += task.isCompleted ? 0 : 1;
        qsizetype other = 0;
        for (const Client& client : w.clients->clients())
            other += client.name.size();
        for (const CalendarEventItem& event : w.events->events())
            other += event.title.size();
        for (const StudioDocument& document : w.documents->documents())
            other += document.title.size();
        // All the totals are joined into one value that the compiler must keep, so none of the
        // loops above can be dropped as unused.
        benchmark::DoNotOptimize(paid + unpaid + open + double(other));
    });
}

void dashboardRecompute(benchmark::State& state)
{
    World& w = world();
    BenchRounds::loop(state, [&] {
        w.dashboard->refresh();
        benchmark::DoNotOptimize(w.dashboard->figures().pulses.size());
    });
}

// A task renamed through its store: the store's own work, its signal and the recompute.
void dashboardAfterStoreChange(benchmark::State& state)
{
    World& w = world();
    // A copy, so the title can change while the other fields keep their stored values. last()
    // needs a non-empty list, so the store must hold at least one task.
    FreelanceTask task = w.tasks->tasks().last();
    int step = 0;
    // The file is written between changes, untimed, as between a person's edits: otherwise a
    // backlog of saves on the store's writer shares the timed steps' core.
    BenchRounds::loop(
        state,
        [&] {
            // The suffix runs 0, 1, 0, 1, so each round's title differs from that of the round
            // before and the update always carries a real change.
            task.title = u"Renamed task %1"_s.arg(step++ % 2);
            w.tasks->updateTask(task);
            // Read straight after the update, with no refresh() call and no turn of the event loop
            // between them.
            benchmark::DoNotOptimize(w.dashboard->figures().activeTaskCount);
        },
        [&] { w.tasks->flush(); });
    // Leaves no save of this benchmark's changes pending while the next one is timed.
    w.tasks->flush();
}

// Two queries a keystroke apart that match records of every kind.
const QString shortQuery = u"clien"_s;
// Contains the short query, so whatever matches this one matches the other too, and going from
// short to long can only narrow the hits.
const QString longQuery = u"client"_s;

void floorTitleScan(benchmark::State& state)
{
    World& w = world();
    bool longer = false;
    BenchRounds::loop(state, [&] {
        // Chosen before the flag flips, so the rounds go short, long, short. paletteKeystroke
        // starts from the same state and follows the same sequence.
        const QString& q = longer ? longQuery : shortQuery;
        longer = !longer;
        int hits = 0;
        for (const FreelanceTask& task : w.tasks->tasks())
            hits += task.title.contains(q, Qt::CaseInsensitive);
        // The two tests are joined by || before being added, so a client whose name and contact
        // both match still counts as one hit.
        for (const Client& client : w.clients->clients())
            hits += client.name.contains(q, Qt::CaseInsensitive)
                    || client.contactName.contains(q, Qt::CaseInsensitive);
        // Invoices are searched by their client's name, not by a title of their own.
        for (const Invoice& invoice : w.invoices->invoices())
            hits += invoice.clientName.contains(q, Qt::CaseInsensitive);
        for (const StudioDocument& document : w.documents->documents())
            hits += document.title.contains(q, Qt::CaseInsensitive);
        for (const CalendarEventItem& event : w.events->events())
            hits += event.title.contains(q, Qt::CaseInsensitive);
        benchmark::DoNotOptimize(hits);
    });
}

void paletteKeystroke(benchmark::State& state)
{
    World& w = world();
    bool longer = false;
    BenchRounds::loop(state, [&] {
        // Alternating the queries means that, after the first round, the palette is handed a
        // different text from the one it last had.
        w.palette->setQuery(longer ? longQuery : shortQuery);
        longer = !longer;
        benchmark::DoNotOptimize(w.palette->rows().size());
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The first call builds the World, so seeding and opening the stores happen before any
    // benchmark is timed.
    const World& w = world();
    // The sizes are cast because printf cannot convert its arguments, and %lld needs exactly a
    // long long.
    std::printf("records: %lld tasks, %lld invoices, %lld clients, %lld events, %lld documents\n",
                qlonglong(w.tasks->tasks().size()), qlonglong(w.invoices->invoices().size()),
                qlonglong(w.clients->clients().size()), qlonglong(w.events->events().size()),
                qlonglong(w.documents->documents().size()));
    // The names given here are the ones the report calls below use, so change both together. The
    // summing floor serves both dashboard benchmarks, which makes their two ratios directly
    // comparable.
    BenchRounds::against("dashboardRecompute", dashboardRecompute, floorSumming);
    BenchRounds::against("dashboardAfterStoreChange", dashboardAfterStoreChange, floorSumming);
    BenchRounds::against("paletteKeystroke", paletteKeystroke, floorTitleScan);
    benchmark::Initialize(&argc, argv);
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio to a plain pass over the same records, alternating with it\n");
    BenchRounds::report(reporter, "dashboardRecompute", "dashboard recompute");
    BenchRounds::report(reporter, "dashboardAfterStoreChange", "dashboard after a store change");
    BenchRounds::report(reporter, "paletteKeystroke", "palette keystroke");
    benchmark::Shutdown();
    return 0;
}
