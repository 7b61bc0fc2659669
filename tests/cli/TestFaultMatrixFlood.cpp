// SPDX-License-Identifier: MIT
// A flood of junk datagrams, 10 000 a second, at the searching program
// while fifty boxes answer: every real box is listed, and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/sim_process.h"

namespace {

using qmb::test::CliPath;
using qmb::test::ProgramResult;
using qmb::test::RunProgram;
using qmb::test::SimProcess;

constexpr int kBoxes = 50;

TEST(FaultMatrixFlood, EveryBoxFoundAndNothingElseStored) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start("", {"--boxes", std::to_string(kBoxes), "--first-ip", "198.18.1.10", "--flood", "10000"}))
        << sim.error();

    const ProgramResult r = RunProgram({CliPath(), "search", "--json"}, "", 20000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LT(r.seconds, 8.0);

    // The simulator's boxes: "Box N" at 198.18.1.(9 + N), MAC 00-1A-2B-00-00-NN.
    std::set<std::string> expected, listed;
    for (int n = 1; n <= kBoxes; ++n) {
        char row[160];
        std::snprintf(row, sizeof row, "\"serverName\": \"Box %d\"|198.18.1.%d|00-1A-2B-00-00-%02X", n, 9 + n, n);
        expected.insert(row);
    }
    std::istringstream lines(r.out);
    int rows = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"mac\"") == std::string::npos) continue;
        ++rows;
        const auto field = [&line](const std::string& key) {
            const size_t at = line.find("\"" + key + "\": \"") + key.size() + 5;
            return line.substr(at, line.find('"', at) - at);
        };
        listed.insert("\"serverName\": \"" + field("serverName") + "\"|" + field("ip") + "|" + field("mac"));
    }
    EXPECT_EQ(rows, kBoxes);
    EXPECT_EQ(listed, expected);
}

}  // namespace
