#pragma once

// What the section benchmarks share: one fixed moment, a scratch folder of store files with a
// clock and preferences of its own, the dialogs a section is made with, and the bare Qt views
// their floors paint over the same rows.
#include "BenchRounds.h"
#include "models/Clock.h"
#include "models/JsonCoding.h"
#include "models/Preferences.h"
#include "ui/DialogService.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <type_traits>

namespace BenchFixtures {

inline constexpr double day = 24 * 3600.0;
// The benchmarks' "now": fixed, so every run lays out the same days.
inline const Date now = Date::fromUnixSeconds(1'780'000'000);

// A folder the stores are made over, with a clock stopped at `now`.
struct StoreFolder
{
    QTemporaryDir folder;
    FixedClock clock{now};
    std::unique_ptr<Preferences> preferences =
        std::make_unique<Preferences>(folder.filePath(QStringLiteral("preferences.ini")));

    QString path() const { return folder.path(); }

    // Writes records into the file a store of them reads, before that store is made.
    template <typename T>
    void write(const char16_t* fileName, const QList<T>& records) const
    {
        const QString name = QString::fromUtf16(fileName);
        const Result<QByteArray> text = Json::encodeArrayText(records);
        QFile file(QDir(folder.path()).filePath(name));
        if (!text || !file.open(QIODevice::WriteOnly) || file.write(*text) != text->size())
            std::fprintf(stderr, "could not write %s\n", qPrintable(name));
    }
};

// The dialogs a section is made with; the benchmarks open none.
inline QtDialogService& dialogs()
{
    static QtDialogService service;
    return service;
}

enum class Shown
{
    no,
    yes
};

template <typename View>
void prepareBareView(View& view, QAbstractItemModel& model, QSize size, Shown shown)
{
    if constexpr (std::is_same_v<View, QListView>)
        view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(size);
    if (shown == Shown::yes)
        view.show();
}

// A first paint's floor: a fresh model of the rows in a fresh bare view, painted once.
template <typename View = QListView>
void bareFirstPaint(benchmark::State& state, const QStringList& rows, QSize size,
                    Shown shown = Shown::no)
{
    BenchRounds::loop(state, [&] {
        QStringListModel model(rows);
        View view;
        prepareBareView(view, model, size, shown);
        benchmark::DoNotOptimize(view.grab().width());
    });
}

// A keystroke's floor: a bare view filtering the rows by a fixed text, case ignored, the two
// texts taking turns, painted after each.
template <typename View = QListView>
void bareKeystroke(benchmark::State& state, const QStringList& rows, QSize size,
                   const QString& first, const QString& second, Shown shown = Shown::no)
{
    QStringListModel model(rows);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    View view;
    prepareBareView(view, proxy, size, shown);
    bool secondTurn = false;
    BenchRounds::loop(state, [&] {
        proxy.setFilterFixedString(secondTurn ? second : first);
        secondTurn = !secondTurn;
        benchmark::DoNotOptimize(view.grab().width());
    });
}

// One frame at 60 Hz: what a keystroke may take.
inline constexpr double frameMs = 16.0;

// Whether the desktop's accessibility bridge is on: scripts/bench runs the figures that need it
// a second time under Xvfb with a screen reader's bus, where it is.
inline bool assistiveTechnologyOn()
{
    // The bridge turns on once it has reached the accessibility bus, after the application has
    // started: where it was asked for, it is waited for a little.
    static const bool on = [] {
        QDeadlineTimer deadline(5000);
        while (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")
               && !QAccessible::isActive() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return QAccessible::isActive();
    }();
    return on;
}

// A figure's name with the state of the bridge it was measured in.
inline std::string withAssistiveTechnology(const char* measure)
{
    return std::string(measure)
           + (assistiveTechnologyOn() ? " (assistive technology on)"
                                      : " (assistive technology off)");
}

// What a screen reader does with a window it reads: asks for each control and the rows its
// lists show. The accessible objects this makes are what each later change of a list keeps up.
inline void readLikeAScreenReader(QWidget& root)
{
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node,
                                                               int depth) {
        if (!node || depth > 16)
            return;
        const int children = std::min(node->childCount(), 200);
        for (int i = 0; i < children; ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child)
                continue;
            benchmark::DoNotOptimize(child->text(QAccessible::Name).size());
            walk(child, depth + 1);
        }
    };
    walk(QAccessible::queryAccessibleInterface(&root), 0);
}

// A letter typed into an empty search, then the search cleared, as a person starts and leaves
// a search: the largest change one key makes to a long list. Both keys are timed; a figure per
// key is half an iteration.
template <typename SetSearch>
void firstKey(benchmark::State& state, QWidget& screen, SetSearch&& setSearch,
              const QString& letter)
{
    screen.show();
    QCoreApplication::processEvents();
    readLikeAScreenReader(screen);
    BenchRounds::loop(state, [&] {
        setSearch(letter);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(screen.grab().width());
        setSearch(QString());
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(screen.grab().width());
    });
}

// A word typed into an empty search a letter at a time, then taken back with BackSpace, as a
// person searches: each step is one key, answered and painted, and the screen reader then
// reads the list again (untimed), so that the next key meets what it made. Before the rounds,
// one pass prints each key's own time, as the slowest key is what a person waits for.
template <typename SetSearch>
void searchLetters(benchmark::State& state, QWidget& screen, SetSearch&& setSearch,
                   const QString& word, const char* label)
{
    QStringList texts;
    for (qsizetype k = 1; k <= word.size(); ++k)
        texts.append(word.left(k));
    for (qsizetype k = word.size() - 1; k >= 0; --k)
        texts.append(word.left(k));
    screen.show();
    QCoreApplication::processEvents();
    readLikeAScreenReader(screen);
    const auto key = [&](int step) {
        setSearch(texts.at(step));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(screen.grab().width());
    };
    std::string keys;
    for (int step = 0; step < int(texts.size()); ++step) {
        QElapsedTimer timer;
        timer.start();
        key(step);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        char figure[64];
        std::snprintf(figure, sizeof figure, " \"%s\" %.1f ms", qPrintable(texts.at(step)), ms);
        keys += figure;
        readLikeAScreenReader(screen);
    }
    std::printf("%s, each key once:%s\n", withAssistiveTechnology(label).c_str(), keys.c_str());
    int step = 0;
    BenchRounds::loop(
        state,
        [&] {
            key(step);
            step = (step + 1) % int(texts.size());
        },
        [&] { readLikeAScreenReader(screen); });
}

} // namespace BenchFixtures
