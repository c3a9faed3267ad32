#pragma once

// Console output of Google Benchmark that also keeps each benchmark's time per iteration, so
// a benchmark executable can print ratios against a floor measured in the same run. With
// repetitions, their median stands for the benchmark, found under its name without the
// repetitions and a fixed iteration count.
#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>

class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            benchmark::BenchmarkName plain = run.run_name;
            plain.repetitions.clear();
            plain.iterations.clear();
            const std::string name = plain.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_times[name] = run.GetAdjustedRealTime();
                m_medians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && !m_medians.contains(name)) {
                m_times[name] = run.GetAdjustedRealTime();
            }
        }
    }

    // The time per iteration in the benchmark's own unit; 0 for a name that did not run.
    double time(const std::string& name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }

    const std::map<std::string, double>& times() const { return m_times; }

    double ratio(const std::string& measured, const std::string& floor) const
    {
        const double f = time(floor);
        return f > 0 ? time(measured) / f : 0.0;
    }

private:
    std::map<std::string, double> m_times;
    std::set<std::string> m_medians;
};
