// bench_studio: rendering a 1 MB document in the read view against QTextDocument::setPlainText
// of the same text; 64 KB of lines built to be hard to render against 64 KB of plain lines, both
// in the read view; a keystroke (edit and restyle) in a 50,000-word document against a bare
// QTextEdit; the library's first paint and a search keystroke over 5,000 documents against a
// bare list view. Run with QT_QPA_PLATFORM=offscreen.
#include "BenchAssistive.h"
#include "BenchFixtures.h"
#include "BenchRounds.h"
#include "BenchSummary.h"
#include "FiveYears.h"
#include "models/Clock.h"
#include "models/Preferences.h"
#include "models/Uuid.h"
#include "stores/ClientStore.h"
#include "stores/DocumentStore.h"
#include "stores/ProjectStore.h"
#include "studio/MacRichTextEditor.h"
#include "studio/MacStudioMarkdownReadView.h"
#include "studio/MacStudioScreen.h"
#include "studio/StudioLibraryModel.h"
#include "ui/DialogService.h"
#include "ui/MacNavRouter.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using BenchFixtures::now;

// A page of the notation: headings, paragraphs with emphasis, lists and quotes.
QString notation(qsizetype size)
{
    // The nine lines repeat in this order, and the empty one leaves a blank line before the second
    // heading. The list is static, so it is built once.
    static const QStringList lines{
        u"# Proposal for the spring campaign"_s,
        u"A **fresh** identity built around the *river* heritage, with `code` and ~~cuts~~."_s,
        u"- Logo and wordmark in two weights"_s,
        u"- [x] Discovery workshop with the founders"_s,
        u"- [ ] Brand guidelines and a [style sheet](https://example.com/style)"_s,
        u"> Good design is as little design as possible."_s,
        u"---"_s,
        QString(),
        u"## Timeline and fees for every phase of the work, agreed in writing beforehand"_s,
    };
    QString text;
    // Whole lines are added until the size is reached, so the text ends with a newline and may run
    // over by less than one line. The size counts QString characters, not bytes.
    for (qsizetype i = 0; text.size() < size; ++i)
        text += lines.at(i % lines.size()) + u'\n';
    return text;
}

// Each step adds one word; every twelfth ends its line, and steps 0, 40, 80 and so on write a bold
// item instead. The two cases never meet, since i % 12 == 11 needs an odd i and i % 40 == 0 an
// even one. Step 120 opens a line, so its dash can start a list item; step 40 is the fifth word of
// its line, where the dash is plain text.
QString words(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += (i % 12 == 11) ? u"word\n"_s : (i % 40 == 0 ? u"- **item** "_s : u"word "_s);
    return text;
}

const QString& megabyte()
{
    // Kept after the first call, so both sides of the pair read the very same string.
    static const QString text = notation(1 << 20);
    return text;
}

void floorReadView(benchmark::State& state)
{
    BenchRounds::loop(state, [&] {
        QTextDocument document;
        document.setPlainText(megabyte());
        document.setTextWidth(760);
        // Qt lays a document out lazily, and asking for the size forces the layout to its end.
        // Without this the round would leave part of the work undone.
        benchmark::DoNotOptimize(document.size().height());
    });
}

void studioReadView(benchmark::State& state)
{
    BenchRounds::loop(state, [&] {
        QTextDocument document;
        MacStudioMarkdownReadView::render(document, megabyte(), ColorScheme::light);
        // Must equal the floor's width, or the two sides would wrap the same text into different
        // numbers of lines.
        document.setTextWidth(760);
        benchmark::DoNotOptimize(document.size().height());
    });
}

// Lines repeated to about the size; the last line ends too.
QString linesOf(const QString& line, qsizetype size)
{
    QString text;
    while (text.size() < size)
        text += line + u'\n';
    return text;
}

// Every delimiter left open or crossed by another, for the parse and the formats it makes.
const QString& hardPage()
{
    // One unit is 23 characters, so a line is 3 * 23 + 3 + 1 = 73 with its newline, and 898 lines
    // pass 65,536. The dash before the x stands mid-line, so it opens no list.
    static const QString text =
        linesOf(u"*a **b `c [d](e ~f_ <g "_s.repeated(3) + u"- x"_s, 64 * 1024);
    return text;
}

const QString& plainPage()
{
    // 79 letters and a newline make 80 characters, so the page has 820 lines and 65,600
    // characters, within 46 of the hard page's 65,554.
    static const QString text = linesOf(QString(79, u'a'), 64 * 1024);
    return text;
}

// Both sides of the hard-page pair run through here and differ only in the page, so their ratio
// shows what the content costs and not the view.
void readViewPage(benchmark::State& state, const QString& page)
{
    BenchRounds::loop(state, [&] {
        QTextDocument document;
        MacStudioMarkdownReadView::render(document, page, ColorScheme::light);
        document.setTextWidth(760);
        benchmark::DoNotOptimize(document.size().height());
    });
}

void floorReadViewPlainPage(benchmark::State& state)
{
    // Unlike the other floors, this one is the app's own renderer and not a bare Qt view.
    readViewPage(state, plainPage());
}

void studioReadViewHardPage(benchmark::State& state)
{
    readViewPage(state, hardPage());
}

// Works for any view with QTextEdit's textCursor() and document(), so both sides get the same
// size, position and edits.
template <typename View>
void keystroke(benchmark::State& state, View& view)
{
    view.resize(800, 600);
    view.show();
    // textCursor() returns a copy: edits through it change the document, while the widget's own
    // cursor is not set to the middle.
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(int(view.document()->characterCount() / 2));
    BenchRounds::loop(state, [&] {
        // The letter is taken out again in the same round, so the text has the same length at the
        // start of each one.
        cursor.insertText(u"a"_s);
        cursor.deletePreviousChar();
        // Repaints and other posted work wait for the event loop; running it here puts them inside
        // the timing.
        QCoreApplication::processEvents();
    });
}

void floorKeystroke(benchmark::State& state)
{
    QTextEdit view;
    view.setAcceptRichText(false);
    view.setPlainText(words(50'000));
    keystroke(state, view);
}

void studioKeystroke(benchmark::State& state)
{
    MacRichTextView view(words(50'000));
    keystroke(state, view);
}

// The base class is built before these members and destroyed after them, so its folder and clock
// outlast the stores that use them.
struct Library : BenchFixtures::StoreFolder
{
    std::unique_ptr<DocumentStore> documents;
    std::unique_ptr<ClientStore> clients;
    std::unique_ptr<ProjectStore> projects;
    MacNavRouter router;
    QtDialogService dialogs;
    QStringList titles;

    Library()
    {
        documents = std::make_unique<DocumentStore>(folder.path(), clock);
        clients = std::make_unique<ClientStore>(folder.path(), clock);
        projects = std::make_unique<ProjectStore>(folder.path(), clock);
        // Titles are collected in the order the documents are added, for the bare lists to show.
        // Step 100 gives "Document 100 for client 3", dated 100 hours before now.
        for (int i = 0; i < 5000; ++i) {
            StudioDocument d;
            d.id = Uuid::random();
            d.title = u"Document %1 for client %2"_s.arg(i).arg(i % 97);
            d.content = u"# Notes %1\n- first point\n- second point\nA paragraph of text."_s.arg(i);
            d.preview = d.content.left(120).replace(u'\n', u' ');
            d.createdAt = now.addingSeconds(-i * 3600.0);
            d.updatedAt = d.createdAt;
            d.clientName = u"Client %1"_s.arg(i % 97);
            d.project = u"Project %1"_s.arg(i % 31);
            documents->addDocument(d);
            titles.append(d.title);
        }
    }
};

Library& library()
{
    // Built on the first call, which main makes before any round, so adding 5,000 documents stays
    // out of the figures.
    static Library l;
    return l;
}

void floorFirstPaint(benchmark::State& state)
{
    BenchFixtures::bareFirstPaint(state, library().titles, {1100, 750});
}

void studioFirstPaint(benchmark::State& state)
{
    Library& l = library();
    // Model and screen are made anew each round and the stores are reused, so the figure covers
    // building the section as well as painting it. grab() renders the widget without it being
    // shown.
    BenchRounds::loop(state, [&] {
        StudioLibraryModel model(*l.documents, l.router, *l.preferences, l.clock);
        MacStudioScreen screen(model, StudioEditorStores{*l.clients, *l.projects}, l.dialogs);
        screen.resize(1100, 750);
        benchmark::DoNotOptimize(screen.grab().width());
    });
}

void floorSearch(benchmark::State& state)
{
    BenchFixtures::bareKeystroke(state, library().titles, {1100, 750}, u"client 12"_s,
                                 u"client 1"_s, BenchFixtures::Shown::yes);
}

void studioSearch(benchmark::State& state)
{
    Library& l = library();
    StudioLibraryModel model(*l.documents, l.router, *l.preferences, l.clock);
    MacStudioScreen screen(model, StudioEditorStores{*l.clients, *l.projects}, l.dialogs);
    screen.resize(1100, 750);
    screen.show();
    bool flip = false;
    BenchRounds::loop(state, [&] {
        // The text differs from the last round's, so there is a new search to do each time. In the
        // titles, "client 12" fits only number 12, while "client 1" fits 1 and 10 to 19.
        model.setSearchText(flip ? u"client 1"_s : u"client 12"_s);
        flip = !flip;
        benchmark::DoNotOptimize(screen.grab().width());
    });
}

// The first key of a search in the library, and the search cleared.
void studioFirstKey(benchmark::State& state)
{
    Library& l = library();
    StudioLibraryModel model(*l.documents, l.router, *l.preferences, l.clock);
    MacStudioScreen screen(model, StudioEditorStores{*l.clients, *l.projects}, l.dialogs);
    screen.resize(1100, 750);
    // The text goes straight to the model, so no key event or search field takes part in the
    // figure.
    BenchFixtures::firstKey(
        state, screen, [&](const QString& text) { model.setSearchText(text); }, u"1"_s);
}

// The library of five years: 300 documents with a page of text each.
struct FiveYearsLibrary : BenchFixtures::StoreFolder
{
    std::unique_ptr<DocumentStore> documents;
    std::unique_ptr<ClientStore> clients;
    std::unique_ptr<ProjectStore> projects;
    MacNavRouter router;
    QtDialogService dialogs;

    FiveYearsLibrary()
    {
        // The file is in place before the store is opened on its folder, where Library adds its
        // documents one at a time through the store.
        write(DocumentStore::fileName, FiveYears::documents());
        documents = std::make_unique<DocumentStore>(folder.path(), clock);
        clients = std::make_unique<ClientStore>(folder.path(), clock);
        projects = std::make_unique<ProjectStore>(folder.path(), clock);
    }
};

// A letter typed into the library's empty search over five years of documents, and cleared.
void studioFiveYearsLetter(benchmark::State& state)
{
    // Built when this figure first runs, ahead of its rounds; main does not build it in advance as
    // it does library().
    static FiveYearsLibrary l;
    StudioLibraryModel model(*l.documents, l.router, *l.preferences, l.clock);
    MacStudioScreen screen(model, StudioEditorStores{*l.clients, *l.projects}, l.dialogs);
    screen.resize(1100, 750);
    BenchFixtures::firstKey(
        state, screen, [&](const QString& text) { model.setSearchText(text); }, u"k"_s);
}

// One table serves the run alone, the registration and the report, so a figure added here reaches
// all three.
constexpr std::initializer_list<BenchAssistive::Figure> firstKeys = {
    {"studioFirstKey", studioFirstKey, "Studio library first key"},
    {"studioFiveYearsLetter", studioFiveYearsLetter, "five years: a Studio search letter"}};

} // namespace

int main(int argc, char** argv)
{
    // Must come first: the library and the benchmarks create Qt objects that need an application.
    QApplication app(argc, argv);
    library();
    // With assistive technology on, only the figures in firstKeys are run, and the pairs below are
    // not registered.
    if (BenchFixtures::assistiveTechnologyOn())
        return BenchAssistive::runAlone(argc, argv, firstKeys);
    // Pairs must be registered before the run, and each name must match the one given to report()
    // below.
    BenchRounds::against("studioReadView", studioReadView, floorReadView);
    BenchRounds::against("studioReadViewHardPage", studioReadViewHardPage, floorReadViewPlainPage);
    BenchRounds::against("studioKeystroke", studioKeystroke, floorKeystroke);
    BenchRounds::against("studioFirstPaint", studioFirstPaint, floorFirstPaint);
    BenchRounds::against("studioSearch", studioSearch, floorSearch);
    BenchAssistive::registerFigures(firstKeys);
    benchmark::Initialize(&argc, argv);
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatio to a bare Qt view over the same text or rows, alternating with it\n");
    BenchRounds::report(reporter, "studioReadView", "Studio read view, 1 MB");
    // The only pair here that passes a bound of its own.
    BenchRounds::report(reporter, "studioReadViewHardPage",
                        "Studio read view, hard 64 KB against plain", "<= 25");
    BenchRounds::report(reporter, "studioKeystroke", "Studio keystroke, 50,000 words");
    BenchRounds::report(reporter, "studioFirstPaint", "Studio library first paint");
    BenchRounds::report(reporter, "studioSearch", "Studio library search keystroke");
    BenchAssistive::report(reporter, firstKeys);
    benchmark::Shutdown();
    return 0;
}
