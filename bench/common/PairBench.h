// Side-by-side measurement of one piece of work and its bare baseline.
//
// Convention for every benchmark in bench/ that has a goal:
//  - one benchmark runs both sides on the same data, interleaved: each round
//    runs ours and the baseline once, the order alternating between rounds;
//  - counters `ours` and `baseline` are the median seconds of one round of
//    each side, `ratio` is the median of the per-round ratios ours/baseline
//    (time ratio: below 1 means ours is faster), `goal` the highest ratio
//    allowed;
//  - a goal that is a rate instead of a ratio adds `per_s` (ours, in work
//    units per second) and `goal_per_s`; `goal` is then 0;
//  - the benchmark uses manual time, set to the time of our side;
//  - TablePrinter (BenchMain) collects every run with a `ratio` counter into
//    the one table `./run bench` prints.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <vector>

namespace tervane::bench {

// Seconds one side took: its own measure when it returns one (work that
// runs on another thread times itself there), else the wall time of the call.
template <class Side>
double TimeSide(Side& side) {
    if constexpr (std::is_same_v<std::invoke_result_t<Side&>, double>) {
        return side();
    } else {
        const auto t0 = std::chrono::steady_clock::now();
        side();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct TPairResult {
    double ours = 0;      // median seconds per round
    double baseline = 0;  // median seconds per round
    double ratio = 0;     // median of ours/baseline per round
};

struct TNoPrepare {
    void operator()() const {}
};

// Runs the rounds of one pair benchmark and sets its counters. `goal` is the
// highest ratio allowed (0 when the goal is a rate, see SetRateGoal).
// `prepare` runs untimed before each round (fresh data for both sides).
template <class Ours, class Base, class Prepare = TNoPrepare>
TPairResult RunPair(benchmark::State& state, Ours&& ours, Base&& baseline, double goal,
                    Prepare&& prepare = {}) {
    std::vector<double> a, b, r;
    bool oursFirst = true;
    for (auto _ : state) {
        prepare();
        double ta = 0, tb = 0;
        if (oursFirst) {
            ta = TimeSide(ours);
            tb = TimeSide(baseline);
        } else {
            tb = TimeSide(baseline);
            ta = TimeSide(ours);
        }
        oursFirst = !oursFirst;
        a.push_back(ta);
        b.push_back(tb);
        r.push_back(tb > 0 ? ta / tb : 0);
        state.SetIterationTime(ta);
    }
    TPairResult res{Median(a), Median(b), Median(r)};
    state.counters["ours"] = res.ours;
    state.counters["baseline"] = res.baseline;
    state.counters["ratio"] = res.ratio;
    state.counters["goal"] = goal;
    return res;
}

// A goal stated as a rate: `units` of work per round on our side.
inline void SetRateGoal(benchmark::State& state, const TPairResult& res, double units,
                        double goalPerSecond) {
    state.counters["per_s"] = res.ours > 0 ? units / res.ours : 0;
    state.counters["goal_per_s"] = goalPerSecond;
}

// Runs the registered benchmarks with the console output plus the rows of
// the common table, appended to the file named by TERVANE_BENCH_TABLE.
int RunBenchmarks(int argc, char** argv);

}  // namespace tervane::bench
