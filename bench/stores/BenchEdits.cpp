// One edit of a store holding 10,000 records, timed on the calling (GUI) thread: the copy of
// the list, the change signal and handing the snapshot to the file's worker.
#include "BenchRecords.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/ProjectStore.h"
#include "stores/TaskStore.h"
#include "stores/TimeTrackingStore.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int records = 10000;
// Edits use indexes 0 to 39, so a store must hold at least this many records for its at(i) calls
// to stay in range.
constexpr int edits = 40;

// Times each call of edit by itself, passing the pass number so that it can pick a record by
// index. The flush comes after the clock is read, and also keeps one edit's pending write from
// running into the next timing. With 40 sorted times the result is element 20, the upper of the
// two middle values.
template <typename Store, typename Edit>
double medianEditMs(Store& store, Edit edit)
{
    std::vector<double> times;
    for (int i = 0; i < edits; ++i) {
        QElapsedTimer timer;
        timer.start();
        edit(store, i);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        store.flush(); // the worker's write is not the GUI thread's time
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Sets the time against a 16 ms frame: 4 ms prints as 0.25.
void report(const char* name, double ms)
{
    std::printf("%-22s %7.3f ms  (%.2f of a 16 ms frame)\n", name, ms, ms / 16.0);
}

} // namespace

// Each block has its own folder and store, with the folder declared first so that it outlives the
// store. Filling the store is not timed, and the flush after it keeps that write out of the first
// edit.
void printEditFigures()
{
    std::printf("\nOne edit at %d records, median time on the GUI thread\n", records);
    {
        QTemporaryDir dir;
        ClientStore store(dir.path());
        for (const Client& c : BenchRecords::make<Client>(records))
            (void)store.addClient(c);
        store.flush();
        report("clients/update", medianEditMs(store, [](ClientStore& s, int i) {
                   // Finding the record, copying it and changing its text all fall inside the
                   // timed span, along with the store's update.
                   Client c = s.clients().at(i);
                   c.notes += QStringLiteral(" edited");
                   s.updateClient(c);
               }));
    }
    {
        QTemporaryDir dir;
        TaskStore store(dir.path());
        store.setTasks(BenchRecords::make<FreelanceTask>(records));
        store.flush();
        report("tasks/toggle",
               medianEditMs(store, [](TaskStore& s, int i) { s.toggleComplete(s.tasks().at(i)); }));
    }
    {
        QTemporaryDir dir;
        ProjectStore store(dir.path());
        for (const Project& p : BenchRecords::make<Project>(records))
            store.addProject(p);
        store.flush();
        report("projects/update", medianEditMs(store, [](ProjectStore& s, int i) {
                   Project p = s.projects().at(i);
                   p.name += QStringLiteral(" edited");
                   s.updateProject(p);
               }));
    }
    {
        QTemporaryDir dir;
        // The callback returns an empty optional, so it gives the store no number.
        CalendarEventStore store(dir.path(), Clock::system(),
                                 [] { return std::optional<qint64>(); });
        store.setEvents(BenchRecords::make<CalendarEventItem>(records));
        store.flush();
        report("events/update", medianEditMs(store, [](CalendarEventStore& s, int i) {
                   CalendarEventItem e = s.events().at(i);
                   e.title += QStringLiteral(" edited");
                   s.updateEvent(e);
               }));
    }
    {
        QTemporaryDir dir;
        TimeTrackingStore store(dir.path());
        // Entries arrive through the public operations only; start/stop builds the list.
        for (int i = 0; i < records; ++i) {
            // The braces fill the fields by position, so a field added before the rate would shift
            // the values after it.
            store.startTimer(
                {QStringLiteral("Work %1").arg(i), {}, {}, {}, {}, {}, {}, 60.0, true});
            store.stopTimer();
        }
        store.flush();
        report("entries/update", medianEditMs(store, [](TimeTrackingStore& s, int i) {
                   TimeEntry e = s.entries().at(i);
                   e.description += QStringLiteral(" edited");
                   s.updateEntry(e);
               }));
    }
}
