#pragma once
// A console reporter that also keeps every benchmark's times, so that a program can print each
// figure beside its floor at the end.

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace velkora::bench {

// Prints as the console reporter does and keeps every time, for the ratios at the end: the median
// when the runs are repeated (--benchmark_repetitions), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string name = run.run_name.str();
            if (median || (run.run_type == Run::RT_Iteration && !medians.count(name)))
                times[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            if (median)
                medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::set<std::string> medians;
    struct Times {
        double real;
        double cpu;
    };
    std::map<std::string, Times> times;

    // By name, or by the name that the benchmark library extends with "/iterations:N"; zeros when
    // it did not run.
    Times timesOf(const std::string& name) const
    {
        const auto it = times.lower_bound(name);
        return it == times.end() || !it->first.starts_with(name) ? Times{0, 0} : it->second;
    }
    double wall(const std::string& name) const { return timesOf(name).real; }
    double cpu(const std::string& name) const { return timesOf(name).cpu; }
};

} // namespace velkora::bench
