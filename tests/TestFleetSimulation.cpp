// SPDX-License-Identifier: MIT
// The fleet simulation: a seed replays its run event for event, and every
// seed that ever failed holds now.
#include <gtest/gtest.h>

#include <string>

#include "tests/simulation/fleet_simulation.h"
#include "tests/simulation/regression_seeds.h"

namespace {

using qmb::simulation::RunSeed;
using qmb::simulation::SimulationResult;

// Puts each violation on its own indented line for the failure message.
std::string Findings(const SimulationResult& r) {
    std::string text;
    for (const std::string& v : r.violations) text += "\n  " + v;
    return text;
}

TEST(FleetSimulation, ASeedReplaysItsRunEventForEvent) {
    // Running the same seed twice must give the same event hash, exit code and virtual time.
    for (uint64_t seed : {1ull, 7ull, 42ull, 1000ull, 123456789ull}) {
        const SimulationResult first = RunSeed(seed), second = RunSeed(seed);
        EXPECT_EQ(first.eventHash, second.eventHash) << "seed " << seed;
        EXPECT_EQ(first.exitCode, second.exitCode) << "seed " << seed;
        EXPECT_EQ(first.virtualMs, second.virtualMs) << "seed " << seed;
    }
    // Two different seeds must give different hashes, so a constant hash cannot pass the test
    // above.
    EXPECT_NE(RunSeed(1).eventHash, RunSeed(2).eventHash);
}

TEST(FleetSimulation, EverySeedThatEverFailedHolds) {
    // Every regression row is run again and must end with no violations. Its found text goes into
    // the failure message.
    for (const auto& row : qmb::simulation::kRegressionSeeds) {
        const SimulationResult r = RunSeed(row.seed);
        EXPECT_TRUE(r.violations.empty()) << "seed " << row.seed << " (" << row.found << "):" << Findings(r);
    }
}

}  // namespace
