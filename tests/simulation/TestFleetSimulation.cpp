// SPDX-License-Identifier: MIT
// The fleet simulation: a seed replays its run event for event, and every
// seed that ever failed holds now.
#include <gtest/gtest.h>

#include <string>

#include "tests/simulation/fleet_simulation.h"
#include "tests/simulation/regression_seeds.h"
#include "tests/support/box_lan.h"

namespace {

using qmb::simulation::RunSeed;
using qmb::simulation::SimulationResult;

std::string Findings(const SimulationResult& r) {
    std::string text;
    for (const std::string& v : r.violations) text += "\n  " + v;
    return text;
}

TEST(FleetSimulation, ASeedReplaysItsRunEventForEvent) {
    for (uint64_t seed : {1ull, 7ull, 42ull, 1000ull, 123456789ull}) {
        const SimulationResult first = RunSeed(seed), second = RunSeed(seed);
        EXPECT_EQ(first.eventHash, second.eventHash) << "seed " << seed;
        EXPECT_EQ(first.exitCode, second.exitCode) << "seed " << seed;
        EXPECT_EQ(first.virtualMs, second.virtualMs) << "seed " << seed;
    }
    EXPECT_NE(RunSeed(1).eventHash, RunSeed(2).eventHash);
}

TEST(FleetSimulation, EverySeedThatEverFailedHolds) {
    for (const auto& row : qmb::simulation::kRegressionSeeds) {
        const SimulationResult r = RunSeed(row.seed);
        EXPECT_TRUE(r.violations.empty()) << "seed " << row.seed << " (" << row.found << "):" << Findings(r);
    }
}

// A box that sends two bytes past its challenge at once and more a
// millisecond after its whole body: the completion wait ends on the first
// two, reads them and closes, and the late bytes, unread at that close,
// turn it into a reset on a real system. The end of the stream went out
// before, so the box has seen an orderly end and keeps the body the run
// reports done.
TEST(FleetSimulation, BytesFromTheBoxAfterTheBodyLeaveItAnOrderlyEnd) {
    qmb::simulation::Scenario s;
    s.body.assign(1000, 0x42);
    qmb::simulation::BoxPlan& b = s.boxes.emplace_back();
    b.config = qmb::test::MakeBox("late", 1, "198.18.1.10");
    b.config.firmwareAfterUpgrade = "3.0";
    b.challenge.assign(256, 0x17);
    std::vector<uint8_t> first = b.challenge;
    first.insert(first.end(), {0xEE, 0xEE});
    b.script.pieces = {{0, first}, {1, std::vector<uint8_t>(25, 0xEE)}};
    const SimulationResult r = qmb::simulation::RunScenario(s);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.violations.empty()) << Findings(r);
}

}  // namespace
