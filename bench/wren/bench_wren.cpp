// bench_wren: the history sidebar's first paint over 1,000 conversations, and a 2,000-message
// conversation opened and scrolled to its end, each against a bare QListView over the same
// texts in the same run. Run with QT_QPA_PLATFORM=offscreen.
#include "BenchFixtures.h"
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "assistant/WrenMemoryStore.h"
#include "backend/AuthStore.h"
#include "models/Clock.h"
#include "models/Preferences.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/InvoiceStore.h"
#include "stores/ProjectStore.h"
#include "stores/PulseStore.h"
#include "stores/RecurringInvoiceStore.h"
#include "stores/SettingsStore.h"
#include "stores/TaskStore.h"
#include "ui/DialogService.h"
#include "ui/MacNavRouter.h"
#include "wren/MacWrenScreen.h"
#include "wren/WrenChatPanel.h"
#include "wren/WrenSidebar.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A fixed time, so the ages of the conversations do not depend on the day of the run.
const Date benchNow = Date::fromUnixSeconds(1'780'000'000);

// Member order matters: the folder, clock and preferences are initialised before the stores that
// take them, and destroyed after them, so the temporary folder is removed last.
struct World
{
    QTemporaryDir folder;
    FixedClock clock{benchNow};
    std::unique_ptr<Preferences> preferences =
        std::make_unique<Preferences>(folder.filePath(u"p.ini"_s));
    // The stores open on a new, empty folder, and the constructor adds nothing to them; each
    // benchmark hands its conversations to the memory store itself.
    TaskStore tasks{folder.path(), clock};
    InvoiceStore invoices{folder.path(), clock};
    ClientStore clients{folder.path(), clock};
    ProjectStore projects{folder.path(), clock};
    DocumentStore documents{folder.path(), clock};
    PulseStore pulse{folder.path(), clock};
    SettingsStore settings{*preferences};
    WrenMemoryStore memory{folder.path(), clock};
    RecurringInvoiceStore recurring{folder.path(), clock};
    AuthStore auth;
    MacNavRouter router;
    QtDialogService dialogs;
    QList<WrenConversation> conversations;
    QStringList conversationTitles;
    WrenConversation longChat;
    QStringList longTexts;

    World()
    {
        for (int i = 0; i < 1000; ++i) {
            WrenConversation c;
            c.id = Uuid::random();
            c.summary = u"Conversation about invoice %1 for a client"_s.arg(i);
            // One hour apart, newest first: the last, i = 999, lies 999 hours back, a little under
            // 42 days.
            c.timestamp = benchNow.addingSeconds(-i * 3600.0);
            c.createdAt = c.updatedAt = c.timestamp;
            conversations.append(c);
            conversationTitles.append(c.summary);
        }
        longChat.id = Uuid::random();
        longChat.summary = u"Long"_s;
        // Even steps ask and odd ones answer, giving 1,000 of each; the flag i % 2 == 0 is true
        // for the questions. The same texts go to longTexts in the same order for the bare list.
        for (int i = 0; i < 2000; ++i) {
            const QString text =
                i % 2 ? u"Here is a longer answer number %1 that wraps over a couple of lines "
                        u"in the bubble, with **some** formatting in it."_s.arg(i)
                      : u"Question %1?"_s.arg(i);
            longChat.messages.append(
                WrenMemoryMessage{Uuid::random(), text, i % 2 == 0, benchNow, std::nullopt});
            longTexts.append(text);
        }
    }

    // Makes a whole new section over the shared stores, already sized and shown. The caller owns
    // it, so in the benchmarks it is destroyed at the end of each round, and that cost is in the
    // round too.
    std::unique_ptr<MacWrenScreen> screen()
    {
        auto s = std::make_unique<MacWrenScreen>(
            WrenScreenStores{MacWrenRequestPipeline::Environment{tasks, invoices, clients, projects,
                                                                 documents, pulse, settings,
                                                                 memory},
                             auth, router, clock},
            WrenLayerServices{recurring, *preferences, dialogs});
        s->resize(1100, 750);
        s->show();
        return s;
    }
};

World& world()
{
    static World w;
    return w;
}

void floorHistory(benchmark::State& state)
{
    // Shown before it is painted, as screen() shows the section on the other side.
    BenchFixtures::bareFirstPaint(state, world().conversationTitles, {240, 700},
                                  BenchFixtures::Shown::yes);
}

void historySidebar(benchmark::State& state)
{
    World& w = world();
    // Set before the loop, so filling the store is not timed.
    w.memory.setConversations(w.conversations);
    BenchRounds::loop(state, [&] {
        auto screen = w.screen();
        // Only the sidebar is painted here, yet the round also pays for building the whole section
        // around it.
        benchmark::DoNotOptimize(screen->sidebar()->grab().width());
    });
    // The World is shared, so the store is emptied for the benchmark that runs next.
    w.memory.setConversations({});
}

void floorLongChat(benchmark::State& state)
{
    BenchRounds::loop(state, [&] {
        QStringListModel model(world().longTexts);
        // Declared after the model, so the view is destroyed first and never outlives the rows it
        // shows.
        QListView view;
        // Without wrapping, the long answers would each take one line and the floor would have
        // less layout to do than the chat.
        view.setWordWrap(true);
        view.setModel(&model);
        view.resize(850, 750);
        view.show();
        view.scrollToBottom();
        benchmark::DoNotOptimize(view.viewport()->grab().width());
    });
}

void longChat(benchmark::State& state)
{
    World& w = world();
    w.memory.setConversations({w.longChat});
    BenchRounds::loop(state, [&] {
        auto screen = w.screen();
        screen->model().selectConversation(w.longChat);
        QListView* list = screen->chatPanel()->listView();
        // The scroll bar's maximum depends on the heights of the rows, so the layout has to be
        // done before the jump to the end.
        list->doItemsLayout();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // The row checked is the one before the final row: of 2,001 rows, it would be row 1,999.
        // If it is out of view the round prints a note to stderr and goes on, so look for that
        // note before relying on the figure.
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 2, 0);
        if (!list->viewport()->rect().intersects(list->visualRect(last)))
            std::fprintf(stderr, "the last message is not in view\n");
        // Only the viewport is painted, as in the floor, so scroll bars and the rest of the
        // section stay out of the grab.
        benchmark::DoNotOptimize(list->viewport()->grab().width());
    });
    w.memory.setConversations({});
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Builds the conversations before the first round, so that neither side's timing includes it.
    world();
    BenchRounds::against("historySidebar", historySidebar, floorHistory);
    BenchRounds::against("longChat", longChat, floorLongChat);
    // Takes the library's own flags, such as a filter, out of argc and argv before the run.
    benchmark::Initialize(&argc, argv);
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio to a bare QListView over the same texts, alternating with it\n");
    BenchRounds::report(reporter, "historySidebar", "Wren history, 1,000 conversations");
    // Carries its own bound, where the history line above gives none.
    BenchRounds::report(reporter, "longChat", "chat log, 2,000 messages, Wren section", "<= 2");
    benchmark::Shutdown();
    return 0;
}
