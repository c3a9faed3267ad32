// bench_assistant: a conversation of 2,000 messages opened in the chat log and scrolled to its
// end, against a bare QListView over the same texts in the same run. Run with
// QT_QPA_PLATFORM=offscreen.
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "chat/ChatLogView.h"
#include "models/AssistantRecords.h"
#include "models/Uuid.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// Times two routes from one shared list of messages to a painted frame: through ChatLogModel and
// ChatLogView, and through a QStringListModel under a plain QListView. Both rounds build the model
// and view afresh, give the view the same size, jump to the end and grab the widget, so the ratio
// covers setup, layout and painting on both sides. main creates the application first, because
// widgets need it, then builds the messages, runs the pair and prints the ratio.
constexpr int messageCount = 2000;

// Turns of varied length, a few with inline markdown, alternating speakers.
const QList<ChatMessage>& conversation()
{
    // Built once, on the first call, so the random ids and the texts stay the same for every
    // round.
    static const QList<ChatMessage> messages = [] {
        const QStringList texts{
            u"What needs my attention this week?"_s,
            u"You have **three** tasks due and one *overdue* invoice for Northwind. The spring "
            u"campaign brief is the most urgent; it is due on Thursday."_s,
            u"Draft an invoice for Bolt, 1250 for the logo work"_s,
            u"Draft ready — £1,250 for Bolt. Review it before you download or mark it as sent."_s,
            u"ok"_s,
            u"Here is the plan:\nMonday: finish the `brand guide`\nTuesday: call Harbour & Co\n"
            u"Wednesday: send the [proposal](https://example.com/proposal)"_s,
        };
        QList<ChatMessage> list;
        list.reserve(messageCount);
        for (int i = 0; i < messageCount; ++i) {
            ChatMessage m;
            m.id = Uuid::random();
            m.isUser = i % 2 == 0;
            // There are six texts, an even number, so questions always fall to the user and
            // answers to the assistant. Message 8 is even, takes text 2 and ends in "(8)"; the
            // suffix makes each content unique.
            m.content = texts.at(i % texts.size()) + u" (%1)"_s.arg(i);
            list.append(m);
        }
        return list;
    }();
    return messages;
}

QStringList texts()
{
    QStringList list;
    for (const ChatMessage& m : conversation())
        list << m.content;
    return list;
}

void floorOpenAndScroll(benchmark::State& state)
{
    // Copied out before the loop, so the floor's rounds do not pay for collecting the strings.
    const QStringList all = texts();
    BenchRounds::loop(state, [&] {
        QStringListModel model(all);
        QListView view;
        view.setWordWrap(true);
        view.setModel(&model);
        view.resize(560, 400);
        view.scrollToBottom();
        benchmark::DoNotOptimize(view.grab().width());
    });
}

void chatLogOpenAndScroll(benchmark::State& state)
{
    BenchRounds::loop(state, [&] {
        ChatLogModel model;
        model.setMessages(conversation());
        ChatLogView view(model);
        view.resize(560, 400);
        view.scrollToEnd(false);
        benchmark::DoNotOptimize(view.grab().width());
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Built here because the chat log's timed step calls conversation() itself, and its first
    // round would otherwise include making the list.
    conversation();
    BenchRounds::against("chatLogOpenAndScroll", chatLogOpenAndScroll, floorOpenAndScroll);
    benchmark::Initialize(&argc, argv);
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio to a bare view over the same texts, opened and scrolled to the end, "
                "alternating with it\n");
    BenchRounds::report(reporter, "chatLogOpenAndScroll",
                        "chat log, 2,000 messages, command centre", "<= 2");
    benchmark::Shutdown();
    return 0;
}
