// Blocking register reads over a pseudo-terminal. A pty does not pace bytes
// at the line speed, so the rate measured here is bounded only by the frame
// gap the library keeps and by its own work (and the simulator's); the wire
// limit beside it is what a real line at that speed allows.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/PairBench.h"
#include "bus/modbus.h"
#include "tests/bus/RtuSimulator.h"

namespace {

using tervane::test::RtuSimulator;

// Request (8 bytes) and answer (5 + 2n) with a 3.5-character gap after each,
// at 10 bits per character.
double WireLimitPerSecond(int baud, int count) {
    const double chars = 8 + 5 + 2.0 * count + 2 * 3.5;
    return baud / (chars * 10);
}

void BM_ReadHoldingRegisters(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const int charSpace = static_cast<int>(state.range(2));
    RtuSimulator sim;
    sim.AddDevice(1, 0x0100);
    sim.SetRegisters(1, 0, std::vector<uint16_t>(125, 0x1234));
    int32_t master = -1;
    if (!sim.Ok() || OpenModBusRTUMaster(&master, sim.Port().c_str()) != 1) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    setCOMSpeed(master, baud);
    SetMBTimeouts(master, 1000);
    SetMBnoRetry(master, 0);
    setCharSpace(master, charSpace);
    std::vector<uint16_t> words(static_cast<size_t>(count));
    int failures = 0;
    for (auto _ : state) {
        if (AskForWaitHoldRegisters(master, 1, 0, count, words.data()) != mbASK_done) ++failures;
    }
    CloseModBusRTUMaster(&master);
    state.counters["req_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["wire_limit_per_s"] = WireLimitPerSecond(baud, count);
    state.counters["failures"] = failures;
}

BENCHMARK(BM_ReadHoldingRegisters)
    ->ArgNames({"baud", "regs", "gap_chars"})
    ->ArgsProduct({{9600, 115200}, {1, 5, 125}, {4}})
    ->ArgsProduct({{115200}, {1, 5, 125}, {0}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return tervane::bench::RunBenchmarks(argc, argv);
}
