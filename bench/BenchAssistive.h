#pragma once

// The figures a screen reader's user meets: a search's first key in a long list, with the
// reader's accessible objects made, against one frame. Each program measures them with the rest
// (the bridge off) and alone when scripts/bench runs it again with the bridge on.
#include "BenchFixtures.h"
#include "BenchRatio.h"
#include "BenchSummary.h"

#include <initializer_list>

namespace BenchAssistive {

struct Figure
{
    const char* benchmark;
    void (*run)(benchmark::State&);
    const char* label;
    int keysPerIteration = 2; // BenchFixtures::firstKey types a letter and clears it
};

inline void registerFigures(std::initializer_list<Figure> figures)
{
    for (const Figure& f : figures) {
        benchmark::RegisterBenchmark(f.benchmark, f.run)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }
}

// Each key's time as a share of one frame, named with the bridge's state.
inline void report(const RatioReporter& reporter, std::initializer_list<Figure> figures)
{
    for (const Figure& f : figures) {
        const double perKey = reporter.time(f.benchmark) / f.keysPerIteration;
        const std::string name = BenchFixtures::withAssistiveTechnology(f.label);
        std::printf("%s: %.2f ms each, %.2f of a 16 ms frame\n", name.c_str(), perKey,
                    perKey / BenchFixtures::frameMs);
        reportRatio((name + ", to one 16 ms frame").c_str(), perKey / BenchFixtures::frameMs,
                    "<= 1");
    }
}

// The pass with the bridge on: only these figures, as the others do not change with it.
inline int runAlone(int argc, char** argv, std::initializer_list<Figure> figures)
{
    registerFigures(figures);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter, figures);
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchAssistive
