// bench_sections: the Clients list's first paint and a search keystroke, and switching months
// in the Calendar, each against a bare Qt view over the same rows in the same run. Run with
// QT_QPA_PLATFORM=offscreen.
#include "BenchAssistive.h"
#include "BenchFixtures.h"
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "FiveYears.h"
#include "models/Clock.h"
#include "models/Uuid.h"
#include "sections/CalendarModel.h"
#include "sections/ClientsModel.h"
#include "sections/MacCalendarV2.h"
#include "sections/MacClientsV2.h"
#include "shell/CommandCenterModel.h"
#include "shell/MacCommandCenterView.h"
#include "shell/MacSectionsV2.h"
#include "shell/ShellStores.h"
#include "shell/TimeSectionHost.h"
#include "stores/CalendarEventStore.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "stores/TimeTrackingStore.h"
#include "ui/MacNavRouter.h"

#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using BenchFixtures::day;
using BenchFixtures::dialogs;
using BenchFixtures::now;

// 2,000 clients with a paid invoice each for a third of them, and five years of events (three
// a working day), written as store files once.
struct World : BenchFixtures::StoreFolder
{
    std::unique_ptr<ClientStore> clients;
    std::unique_ptr<InvoiceStore> invoices;
    std::unique_ptr<TaskStore> tasks;
    std::unique_ptr<DocumentStore> documents;
    std::unique_ptr<CalendarEventStore> events;
    std::unique_ptr<SettingsStore> settings;
    MacNavRouter router;
    QStringList clientNames;

    World()
    {
        QList<Client> clientList;
        QList<Invoice> invoiceList;
        for (int i = 0; i < 2000; ++i) {
            Client c;
            c.id = Uuid::random();
            c.name = u"Client %1 Ltd"_s.arg(i);
            c.contactName = u"Contact %1"_s.arg(i);
            c.email = u"client%1@example.com"_s.arg(i);
            clientList.append(c);
            clientNames.append(c.name);
            if (i % 3 == 0) {
                Invoice inv;
                inv.id = Uuid::random();
                inv.invoiceNumber = i + 1;
                inv.clientId = c.id;
                inv.clientName = c.name;
                inv.lineItems = {InvoiceLineItem{Uuid::random(), u"Work"_s, 100.0 + i}};
                inv.status = Invoice::InvoiceStatus::paid;
                inv.date = now.addingSeconds(-i * day);
                invoiceList.append(inv);
            }
        }
        QList<CalendarEventItem> eventList;
        for (int d = 0; d < 5 * 365; ++d) {
            for (int k = 0; k < 3; ++k) {
                CalendarEventItem e;
                e.id = Uuid::random();
                e.title = u"Event %1.%2"_s.arg(d).arg(k);
                e.date = now.addingSeconds(-d * day);
                e.time = e.date.addingSeconds(k * 3600.0);
                e.createdAt = e.date;
                eventList.append(e);
            }
        }
        write(ClientStore::fileName, clientList);
        write(InvoiceStore::fileName, invoiceList);
        write(CalendarEventStore::fileName, eventList);
        clients = std::make_unique<ClientStore>(folder.path(), clock);
        invoices = std::make_unique<InvoiceStore>(folder.path(), clock);
        tasks = std::make_unique<TaskStore>(folder.path(), clock);
        documents = std::make_unique<DocumentStore>(folder.path(), clock);
        events = std::make_unique<CalendarEventStore>(folder.path(), clock);
        settings = std::make_unique<SettingsStore>(*preferences);
    }
};

World& world()
{
    static World w;
    return w;
}

void floorFirstPaint(benchmark::State& state)
{
    BenchFixtures::bareFirstPaint(state, world().clientNames, {290, 700});
}

void clientsFirstPaint(benchmark::State& state)
{
    World& w = world();
    BenchRounds::loop(state, [&] {
        ClientsModel model(*w.clients, *w.invoices, *w.tasks, *w.documents, *w.settings, w.router,
                           w.clock);
        MacClientsV2 view(model, dialogs(), w.clock);
        view.resize(1100, 750);
        benchmark::DoNotOptimize(view.listView()->grab().width());
    });
}

// The first key of a search among the clients, and the search cleared.
void clientsFirstKey(benchmark::State& state)
{
    World& w = world();
    ClientsModel model(*w.clients, *w.invoices, *w.tasks, *w.documents, *w.settings, w.router,
                       w.clock);
    MacClientsV2 view(model, dialogs(), w.clock);
    view.resize(1100, 750);
    BenchFixtures::firstKey(
        state, view, [&](const QString& text) { model.setSearch(text); }, u"1"_s);
}

// The window's stores over five years of records (8,000 time entries, 3,000 tasks, 600
// invoices, 300 documents, 2,000 events), and the command centre that shows the sections.
struct FiveYearsWorld : BenchFixtures::StoreFolder
{
    MacNavRouter router;
    std::unique_ptr<ShellStores> stores;

    FiveYearsWorld()
    {
        write(TaskStore::fileName, FiveYears::tasks());
        write(TimeTrackingStore::fileName, FiveYears::timeEntries());
        write(InvoiceStore::fileName, FiveYears::invoices());
        write(DocumentStore::fileName, FiveYears::documents());
        write(CalendarEventStore::fileName, FiveYears::events());
        write(ClientStore::fileName, FiveYears::clients());
        stores =
            std::make_unique<ShellStores>(folder.path(), *preferences, clock, router, dialogs());
    }
};

FiveYearsWorld& fiveYears()
{
    static FiveYearsWorld w;
    return w;
}

// The switch to Calendar as a user makes it: from each of the heavy sections in turn, shown
// and read by a screen reader, the sidebar's request through the command centre, until the
// Calendar is on screen and painted.
void calendarSwitch(benchmark::State& state)
{
    FiveYearsWorld& w = fiveYears();
    QWidget window;
    window.resize(1280, 820);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* shell = new MacCommandCenterView(*w.stores, nullptr, &window);
    column->addWidget(shell);
    window.show();
    QCoreApplication::processEvents();
    const QList<QStringView> from{MacSection::money, MacSection::tasks, MacSection::time,
                                  MacSection::studio, MacSection::clients};
    // The page left is let go as the window's event loop does after the click: here no loop
    // runs, and processEvents() alone would keep every page left behind.
    const auto settle = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    int step = 0;
    BenchRounds::loop(
        state,
        [&] {
            shell->model().requestSection(MacSection::calendar.toString());
            settle();
            benchmark::DoNotOptimize(window.grab().width());
        },
        {},
        [&] {
            // Untimed: the section the user comes from, shown and read.
            shell->model().requestSection(from.at(step++ % from.size()).toString());
            settle();
            BenchFixtures::readLikeAScreenReader(window);
        });
    shell->model().requestSection(std::nullopt);
    settle();
}

// A search for a client among five years of records, a letter at a time and taken back.
void clientsSearchLetters(benchmark::State& state)
{
    FiveYearsWorld& w = fiveYears();
    ShellStores& s = *w.stores;
    ClientsModel model(s.clientStore, s.invoiceStore, s.taskStore(), s.documentStore,
                       s.settingsStore, w.router, w.clock);
    MacClientsV2 view(model, dialogs(), w.clock);
    view.resize(1100, 750);
    BenchFixtures::searchLetters(
        state, view, [&](const QString& text) { model.setSearch(text); }, u"north"_s,
        "five years: Clients search letters");
}

// A window over five years made afresh, its time entries' read held until its first screen
// has painted, as at start-up.
struct FreshWindow
{
    std::unique_ptr<ShellStores> stores;
    std::unique_ptr<QWidget> window;
    MacCommandCenterView* shell = nullptr;

    void open(FiveYearsWorld& w)
    {
        stores =
            std::make_unique<ShellStores>(w.path(), *w.preferences, w.clock, w.router, dialogs(),
                                          ShellStores::TimeEntries::readAfterFirstScreen);
        window = std::make_unique<QWidget>();
        window->resize(1280, 820);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        shell = new MacCommandCenterView(*stores, nullptr, window.get());
        column->addWidget(shell);
        window->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window->grab().width());
        QCoreApplication::processEvents();
    }

    void openTime()
    {
        shell->model().requestSection(MacSection::time.toString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window->grab().width());
    }

    void close()
    {
        window.reset();
        stores.reset();
    }
};

// Time opened as soon as the window has painted its first screen: from the sidebar's request
// until the section is on screen and painted, its entries still being read. Each round starts
// the window afresh, untimed.
void timeAtStart(benchmark::State& state)
{
    FiveYearsWorld& w = fiveYears();
    FreshWindow fresh;
    BenchRounds::loop(
        state, [&] { fresh.openTime(); }, [&] { fresh.close(); }, [&] { fresh.open(w); });
}

// The same Time once its entries' read has ended on its thread: from there until the section
// shows the entries, painted.
void timeEntriesArrive(benchmark::State& state)
{
    FiveYearsWorld& w = fiveYears();
    FreshWindow fresh;
    TimeSectionHost* host = nullptr;
    BenchRounds::loop(
        state,
        [&] {
            while (!host->screen())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(fresh.window->grab().width());
        },
        [&] { fresh.close(); },
        [&] {
            fresh.open(w);
            fresh.openTime();
            host = qobject_cast<TimeSectionHost*>(fresh.shell->sectionPage()->screen());
            fresh.stores->timeEntriesRead().waitForFinished();
        });
}

constexpr std::initializer_list<BenchAssistive::Figure> firstKeys = {
    {"clientsFirstKey", clientsFirstKey, "Clients first key"},
    {"calendarSwitch", calendarSwitch, "five years: the Calendar switch", 1},
    // Each key of a word within 100 ms, and opening a section within 100 ms.
    {"clientsSearchLetters", clientsSearchLetters, "five years: Clients search letters, a key", 1,
     "<= 6.25"},
    {"timeAtStart", timeAtStart, "five years: Time opened at start-up", 1, "<= 6.25"},
    {"timeEntriesArrive", timeEntriesArrive, "five years: Time's entries shown once read", 1,
     "<= 6.25"}};

void floorKeystroke(benchmark::State& state)
{
    BenchFixtures::bareKeystroke(state, world().clientNames, {290, 700}, u"client 1"_s,
                                 u"client 12"_s);
}

void clientsKeystroke(benchmark::State& state)
{
    World& w = world();
    ClientsModel model(*w.clients, *w.invoices, *w.tasks, *w.documents, *w.settings, w.router,
                       w.clock);
    MacClientsV2 view(model, dialogs(), w.clock);
    view.resize(1100, 750);
    bool longer = false;
    BenchRounds::loop(state, [&] {
        model.setSearch(longer ? u"client 12"_s : u"client 1"_s);
        longer = !longer;
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.listView()->grab().width());
    });
}

void floorMonth(benchmark::State& state)
{
    // A bare 6 x 7 table whose cells get the day numbers and first two titles of the month.
    World& w = world();
    QStandardItemModel model(6, 7);
    QTableView view;
    view.setModel(&model);
    view.resize(1000, 500);
    QDate month(2026, 1, 1);
    int step = 0;
    BenchRounds::loop(state, [&] {
        month = month.addMonths(step++ % 2 ? 1 : -1);
        const QDate first = month.addDays(-(month.dayOfWeek() - 1));
        for (int i = 0; i < 42; ++i) {
            const QDate cellDay = first.addDays(i);
            QString text = QString::number(cellDay.day());
            int shown = 0;
            for (const CalendarEventItem& e : w.events->events()) {
                if (shown == 2)
                    break;
                if (e.date.toDateTime().date() == cellDay) {
                    text += u'\n' + e.title;
                    ++shown;
                }
            }
            model.setItem(i / 7, i % 7, new QStandardItem(text));
        }
        benchmark::DoNotOptimize(view.grab().width());
    });
}

void calendarMonth(benchmark::State& state)
{
    World& w = world();
    CalendarModel model(*w.events, *w.tasks, *w.invoices, w.router, w.clock);
    MacCalendarV2 view(model, dialogs());
    view.resize(1100, 750);
    model.setView(CalendarView::month);
    view.show();
    int step = 0;
    BenchRounds::loop(state, [&] {
        model.shift(step++ % 2 ? 1 : -1);
        // The step as a user sees it: the section's own relayout and repaint count too.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.monthGrid()->grab().width());
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    world();
    fiveYears();
    if (BenchFixtures::assistiveTechnologyOn())
        return BenchAssistive::runAlone(argc, argv, firstKeys);
    BenchRounds::against("clientsFirstPaint", clientsFirstPaint, floorFirstPaint);
    BenchRounds::against("clientsKeystroke", clientsKeystroke, floorKeystroke);
    // The floor scans the whole event list for each cell: the plain way to fill a bare grid.
    BenchRounds::against("calendarMonth", calendarMonth, floorMonth);
    BenchAssistive::registerFigures(firstKeys);
    benchmark::Initialize(&argc, argv);
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio to a bare view over the same rows, alternating with it\n");
    BenchRounds::report(reporter, "clientsFirstPaint", "Clients first paint", "<= 2");
    BenchRounds::report(reporter, "clientsKeystroke", "Clients keystroke");
    BenchRounds::report(reporter, "calendarMonth", "calendar month step");
    BenchAssistive::report(reporter, firstKeys);
    benchmark::Shutdown();
    return 0;
}
