#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace tavrin::bench {

// Prints the usual table and keeps each run's seconds per iteration, so a benchmark can print its ratios against
// the reference measured in the same run after the table. A benchmark run in repetitions gives the median of its
// rounds, so a change of the machine's load during one round does not decide the ratio.
class RunTimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                m_seconds[run.benchmark_name()].push_back(run.real_accumulated_time / double(run.iterations));
        ConsoleReporter::ReportRuns(runs);
    }

    // The run of that name, else the first whose name starts with it (the library appends options such as
    // "/real_time"); NAN when none ran.
    double Seconds(const std::string& name) const
    {
        if (auto exact = m_seconds.find(name); exact != m_seconds.end())
            return Median(exact->second);
        for (const auto& [runName, rounds] : m_seconds)
            if (runName.rfind(name, 0) == 0)
                return Median(rounds);
        return NAN;
    }

private:
    static double Median(std::vector<double> rounds)
    {
        std::sort(rounds.begin(), rounds.end());
        const size_t n = rounds.size();
        return n % 2 ? rounds[n / 2] : (rounds[n / 2 - 1] + rounds[n / 2]) / 2;
    }

    std::map<std::string, std::vector<double>> m_seconds;
};

}  // namespace tavrin::bench

namespace tavrin::bench {

// The middle value of a benchmark's own timed rounds (the upper middle of an even count); 0 when none ran.
inline double MedianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Rounds timed inside a benchmark, by name, kept for the ratios printed after the table.
inline std::map<std::string, std::vector<double>>& NamedRounds()
{
    static std::map<std::string, std::vector<double>> rounds;
    return rounds;
}

}  // namespace tavrin::bench
