#pragma once

// How every figure of `make bench` is measured, so that it holds still whatever the machine's
// other cores do: in many short rounds, the measured side and its floor taking turns within
// each round (which goes first alternating too), and the figure is the median of the rounds'
// ratios, printed with the spread of the middle half of them. A machine that speeds up or slows
// down moves both sides of a round alike; a round that a burst of other work lands in moves
// the ends of the sorted ratios, not their middle. A figure against a fixed time (a frame) has
// no floor to take turns with, and is still the median of many short rounds.
//
// A benchmark body makes its fixture and then hands its timed step to `loop()` in place of
// `for (auto _ : state)`. A figure registered with `against()` runs the measured body, whose
// `loop()` runs the floor's body in turn with both fixtures alive, whose `loop()` runs the
// rounds.
#include "BenchSummary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace BenchRounds {

// The values of a figure's rounds.
struct Rounds
{
    std::vector<double> values;

    // At `at` (0 to 1) of the sorted values.
    double quantile(double at) const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.empty())
            return 0;
        const double place = at * double(sorted.size() - 1);
        const auto below = std::size_t(place);
        const std::size_t above = std::min(below + 1, sorted.size() - 1);
        return sorted[below] + (sorted[above] - sorted[below]) * (place - double(below));
    }
    double median() const { return quantile(0.5); }
};

struct Options
{
    // Each side of a round runs about this long: long enough to hold many steps, short enough
    // that the machine stays the same across the two sides.
    double roundSeconds = 0.02;
    // Rounds go on until both sides have run this long together (untimed work included),
    // within these counts.
    double budgetSeconds = 1.2;
    int minRounds = 15;
    int maxRounds = 101;
};

// One side of a figure: the timed step, and work before and after it that is left out of the
// time (a fresh line to tie made ready, a store file's write finishing on its worker).
struct Side
{
    std::function<void()> timed;
    std::function<void()> after;
    std::function<void()> before;
};

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The timed seconds of `times` steps; `wall` gains the whole time they took.
inline double secondsOf(const Side& side, int times, double* wall = nullptr)
{
    const auto begun = Clock::now();
    double seconds = 0;
    for (int i = 0; i < times; ++i) {
        if (side.before)
            side.before();
        const auto start = Clock::now();
        side.timed();
        seconds += since(start);
        if (side.after)
            side.after();
    }
    if (wall)
        *wall += since(begun);
    return seconds;
}

// What the rounds found, for each floor: per-round ratios of the measured side's time per step
// to that floor's (alone: the measured side's milliseconds per step), and each side's median.
struct Outcome
{
    std::vector<Rounds> ratios; // one per floor; alone, one of milliseconds
    double measuredMs = 0;      // median over the rounds, per step
    std::vector<double> floorMs;
};

inline int stepsToFill(double roundSeconds, double oneStep)
{
    return std::max(1, int(roundSeconds / std::max(1e-7, oneStep)));
}

// The sides in turns, sides[0] the measured one and the rest its floors; the side that goes
// first moves on by one each round, so none always follows another. Two steps of each first,
// to warm up and to size the rounds. `failed` ends the rounds early.
inline Outcome alternate(const std::vector<Side>& sides, const Options& options = {},
                         const std::function<bool()>& failed = {})
{
    const std::size_t n = sides.size();
    std::vector<int> times(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The first step is often not like the rest (a list copied once, caches filled). A
        // round holds as many steps as fill it with their untimed work included.
        secondsOf(sides[k], 1);
        double wall = 0;
        secondsOf(sides[k], 1, &wall);
        times[k] = stepsToFill(options.roundSeconds, wall);
    }
    std::vector<Rounds> ms(n);
    Outcome out;
    out.ratios.resize(n > 1 ? n - 1 : 1);
    double spent = 0;
    std::vector<double> perStep(n);
    for (int round = 0;
         round < options.maxRounds && (round < options.minRounds || spent < options.budgetSeconds);
         ++round) {
        if (failed && failed())
            break;
        // With two sides the first one alternates; with more it goes round.
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = (i + std::size_t(round)) % n;
            perStep[k] = secondsOf(sides[k], times[k], &spent) / times[k];
            ms[k].values.push_back(perStep[k] * 1e3);
        }
        if (n == 1) {
            out.ratios[0].values.push_back(perStep[0] * 1e3);
            continue;
        }
        for (std::size_t k = 1; k < n; ++k)
            out.ratios[k - 1].values.push_back(perStep[k] > 0 ? perStep[0] / perStep[k] : 0);
    }
    out.measuredMs = ms[0].median();
    for (std::size_t k = 1; k < n; ++k)
        out.floorMs.push_back(ms[k].median());
    return out;
}

using Body = std::function<void(benchmark::State&)>;

// The figure being measured: the bodies of its floors, and the sides whose bodies have reached
// `loop()` so far.
struct Pending
{
    std::vector<Body> floors;
    Options options;
    benchmark::State* state = nullptr;
    std::vector<Side> sides;
    bool done = false;
    Outcome outcome;
};

inline Pending*& pending()
{
    static Pending* current = nullptr;
    return current;
}

// In place of `for (auto _ : state)`: hands the step to the figure being measured. A body run
// on its own (outside a figure registered here) loops as Google Benchmark asks.
inline void loop(benchmark::State& state, std::function<void()> timed,
                 std::function<void()> after = {}, std::function<void()> before = {})
{
    Pending* p = pending();
    if (!p) {
        for (auto _ : state) {
            if (before) {
                state.PauseTiming();
                before();
                state.ResumeTiming();
            }
            timed();
            if (after) {
                state.PauseTiming();
                after();
                state.ResumeTiming();
            }
        }
        return;
    }
    p->sides.push_back(Side{std::move(timed), std::move(after), std::move(before)});
    const std::size_t have = p->sides.size();
    if (have <= p->floors.size()) {
        // The next floor's body, with every fixture so far still alive; its loop() goes on.
        p->floors[have - 1](state);
        return;
    }
    p->outcome = alternate(p->sides, p->options, [p] { return p->state->error_occurred(); });
    p->done = true;
}

// The names of each registered figure's floors' figures, the first being the figure's own.
inline std::map<std::string, std::vector<std::string>>& figureNames()
{
    static std::map<std::string, std::vector<std::string>> names;
    return names;
}

inline std::string suffix(std::size_t k)
{
    return k == 0 ? std::string() : "_" + std::to_string(k);
}

inline void keep(benchmark::State& state, const Outcome& o)
{
    for (std::size_t k = 0; k < o.ratios.size(); ++k) {
        state.counters["ratio" + suffix(k)] = o.ratios[k].median();
        state.counters["ratio_q1" + suffix(k)] = o.ratios[k].quantile(0.25);
        state.counters["ratio_q3" + suffix(k)] = o.ratios[k].quantile(0.75);
        if (k < o.floorMs.size())
            state.counters["floor_ms" + suffix(k)] = o.floorMs[k];
    }
    state.counters["rounds"] = double(o.ratios.front().values.size());
    state.counters["measured_ms"] = o.measuredMs;
}

inline void run(benchmark::State& state, const Body& measured, const std::vector<Body>& floors,
                const Options& options)
{
    for (auto _ : state) {
        Pending p{floors, options, &state, {}, false, {}};
        pending() = &p;
        measured(state);
        pending() = nullptr;
        if (!p.done) {
            if (!state.error_occurred())
                state.SkipWithError("a side did not reach its step");
            return;
        }
        keep(state, p.outcome);
    }
}

// Figures of `measured` against each of `floors` in the same rounds, the one against
// floors[k] found under names[k]; the benchmark is registered under names[0].
inline benchmark::internal::Benchmark* againstEach(const std::vector<std::string>& names,
                                                   Body measured, std::vector<Body> floors,
                                                   Options options = {})
{
    figureNames()[names.front()] = names;
    return benchmark::RegisterBenchmark(
               names.front().c_str(),
               [=](benchmark::State& state) { run(state, measured, floors, options); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

// A figure of `measured` against `floor`, registered under `name`.
inline benchmark::internal::Benchmark* against(const std::string& name, Body measured, Body floor,
                                               Options options = {})
{
    return againstEach({name}, std::move(measured), {std::move(floor)}, options);
}

// A figure of `measured` alone (against a fixed time such as a frame), registered under `name`.
inline benchmark::internal::Benchmark* measureAlone(const std::string& name, Body measured,
                                                    Options options = {})
{
    return againstEach({name}, std::move(measured), {}, options);
}

// Keeps each figure's outcome, found by its name (with the benchmark's argument when it has
// one: "load/10000").
class Reporter final : public benchmark::ConsoleReporter
{
public:
    struct Figure
    {
        bool measured = false;
        double ratio = 0;
        double q1 = 0;
        double q3 = 0;
        int rounds = 0;
        double measuredMs = 0;
        double floorMs = 0; // 0 for a figure without a floor
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration
                || !run.counters.contains("ratio"))
                continue;
            const auto value = [&run](const std::string& key) {
                const auto it = run.counters.find(key);
                return it == run.counters.end() ? 0.0 : it->second.value;
            };
            const std::string args =
                run.run_name.args.empty() ? std::string() : "/" + run.run_name.args;
            const auto named = figureNames().find(run.run_name.function_name);
            const std::vector<std::string> names = named == figureNames().end()
                                                       ? std::vector{run.run_name.function_name}
                                                       : named->second;
            for (std::size_t k = 0; k < names.size(); ++k) {
                m_figures[names[k] + args] = Figure{true,
                                                    value("ratio" + suffix(k)),
                                                    value("ratio_q1" + suffix(k)),
                                                    value("ratio_q3" + suffix(k)),
                                                    int(value("rounds")),
                                                    value("measured_ms"),
                                                    value("floor_ms" + suffix(k))};
            }
        }
    }

    Figure figure(const std::string& name) const
    {
        const auto it = m_figures.find(name);
        return it == m_figures.end() ? Figure{} : it->second;
    }

    const std::map<std::string, Figure>& figures() const { return m_figures; }

private:
    std::map<std::string, Figure> m_figures;
};

// Prints a figure with its spread and hands it to the table; `scale` turns the rounds' values
// into the figure's own (a frame's share, say). A figure not measured prints as such.
inline void report(const Reporter& reporter, const std::string& name, const char* measure,
                   const char* goal = "", double scale = 1.0)
{
    const Reporter::Figure f = reporter.figure(name);
    if (!f.measured) {
        std::printf("%s: not measured\n", measure);
        return;
    }
    if (f.floorMs > 0) {
        std::printf("%s: %.3f (middle half of %d rounds %.3f to %.3f; %.3f ms to %.3f ms)\n",
                    measure, f.ratio * scale, f.rounds, f.q1 * scale, f.q3 * scale, f.measuredMs,
                    f.floorMs);
    } else {
        std::printf("%s: %.3f (middle half of %d rounds %.3f to %.3f; %.3f ms a step)\n", measure,
                    f.ratio * scale, f.rounds, f.q1 * scale, f.q3 * scale, f.measuredMs);
    }
    reportRatio(measure, f.ratio * scale, goal);
}

} // namespace BenchRounds
