#pragma once

// The figures a screen reader's user meets: a search's first key in a long list, with the
// reader's accessible objects made, against one frame. Each program measures them with the rest
// (the bridge off) and alone when scripts/bench runs it again with the bridge on.
#include "BenchFixtures.h"
#include "BenchRounds.h"
#include "BenchSummary.h"

#include <initializer_list>

namespace BenchAssistive {

struct Figure
{
    const char* benchmark;
    void (*run)(benchmark::State&);
    const char* label;
    int keysPerIteration = 2; // BenchFixtures::firstKey types a letter and clears it
    // A key is answered within a frame; a step that goes through the backend within 100 ms.
    const char* goal = "<= 1";
};

inline void registerFigures(std::initializer_list<Figure> figures)
{
    for (const Figure& f : figures) {
        BenchRounds::measureAlone(f.benchmark, f.run);
    }
}

// Each key's time as a share of one frame, named with the bridge's state.
inline void report(const BenchRounds::Reporter& reporter, std::initializer_list<Figure> figures)
{
    for (const Figure& f : figures) {
        const std::string name = BenchFixtures::withAssistiveTechnology(f.label);
        BenchRounds::report(reporter, f.benchmark, (name + ", to one 16 ms frame").c_str(), f.goal,
                            1.0 / (f.keysPerIteration * BenchFixtures::frameMs));
    }
}

// The pass with the bridge on: only these figures, as the others do not change with it.
inline int runAlone(int argc, char** argv, std::initializer_list<Figure> figures)
{
    registerFigures(figures);
    benchmark::Initialize(&argc, argv);
    BenchRounds::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter, figures);
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchAssistive
