/*
 * Runs the registered benchmarks and, if TERVANE_BENCH_TABLE names a file that can be opened,
 * appends a row for each pair run to it. RunBenchmarks opens and closes the file; TablePrinter
 * only borrows it and picks the pair runs by their "ratio" counter. A missed goal shows in the
 * table, not in the exit code.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common/PairBench.h"

namespace tervane::bench {
namespace {

// A missing counter reads as 0, which ReportRuns takes as no goal set.
double CounterOf(const benchmark::BenchmarkReporter::Run& run, const char* name) {
    const auto it = run.counters.find(name);
    return it == run.counters.end() ? 0.0 : it->second.value;
}

// Picks the unit by size: 0.0025 becomes "2.50 ms" and 0.00005 becomes "50.0 us".
std::string Seconds(double s) {
    char buf[32];
    if (s >= 1)
        std::snprintf(buf, sizeof buf, "%.2f s", s);
    else if (s >= 1e-3)
        std::snprintf(buf, sizeof buf, "%.2f ms", s * 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.1f us", s * 1e6);
    return buf;
}

// Console output as usual; each pair run also becomes one tab-separated row
// (work, ours, baseline, ratio, goal, verdict) of the common table.
class TablePrinter : public benchmark::ConsoleReporter {
  public:
    explicit TablePrinter(std::FILE* table) : table_(table) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Failed runs have no usable figures, and aggregates such as a mean would repeat the
            // runs they sum up.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            if (run.counters.find("ratio") == run.counters.end()) continue;
            const double ratio = CounterOf(run, "ratio");
            const double goal = CounterOf(run, "goal");
            const double perS = CounterOf(run, "per_s");
            const double goalPerS = CounterOf(run, "goal_per_s");
            std::string goalText = "-";
            bool met = true;
            char buf[64];
            if (goal > 0) {
                std::snprintf(buf, sizeof buf, "<= %.2f", goal);
                goalText = buf;
                met = ratio <= goal;
            }
            // When both goals are set, the rate decides: it overwrites the text and the verdict of
            // the ratio. With neither, the row shows "-" and "ok".
            if (goalPerS > 0) {
                std::snprintf(buf, sizeof buf, ">= %.3g/s (%.3g/s)", goalPerS, perS);
                goalText = buf;
                met = perS >= goalPerS;
            }
            std::fprintf(table_, "%s\t%s\t%s\t%.2f\t%s\t%s\n", run.benchmark_name().c_str(),
                         Seconds(CounterOf(run, "ours")).c_str(),
                         Seconds(CounterOf(run, "baseline")).c_str(), ratio, goalText.c_str(),
                         met ? "ok" : "MISSED");
            // Keeps the finished rows on file if a later benchmark crashes.
            std::fflush(table_);
        }
    }

  private:
    std::FILE* table_;
};

}  // namespace

int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the library's own flags, so whatever is left is unknown.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* path = std::getenv("TERVANE_BENCH_TABLE");
    std::FILE* table = path && *path ? std::fopen(path, "a") : nullptr;
    if (table) {
        TablePrinter printer(table);
        benchmark::RunSpecifiedBenchmarks(&printer);
        std::fclose(table);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace tervane::bench
