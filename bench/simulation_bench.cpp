// SPDX-License-Identifier: MIT
// Seeds a second of the fleet simulation (tests/simulation): each
// iteration makes the fleet of the next seed and runs it, checks included,
// so the figure says how many seeds a soak covers in a given time.
//
//   scripts/bench.sh simulation
//
// Needs no network: everything runs on virtual time in this process.
#include <benchmark/benchmark.h>

#include "tests/simulation/fleet_simulation.h"

namespace {

void SeedsPerSecond(benchmark::State& state) {
    uint64_t seed = 1;
    size_t violations = 0;
    for (auto _ : state) {
        const qmb::simulation::SimulationResult r = qmb::simulation::RunSeed(seed++);
        violations += r.violations.size();
        benchmark::DoNotOptimize(r.eventHash);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["seeds/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["violations"] = static_cast<double>(violations);
}
BENCHMARK(SeedsPerSecond)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
