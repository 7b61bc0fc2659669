// SPDX-License-Identifier: MIT
// A soak of the transfer engine: 200 transfers in batches of 32 in one
// process against the simulator. Open descriptors and resident memory are
// the same after the last batch as after the first.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/channel.h"
#include "tests/support/sim_process.h"
#include "upgrade/transfer_engine.h"

namespace {

constexpr int kBoxes = 32;
constexpr int kTransfers = 200;

std::string Ip(int n) { return "198.18.1." + std::to_string(10 + n); }

int OpenDescriptors() {
    int count = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++count;
    closedir(d);
    return count;
}

long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

TEST(EngineSoak, TwoHundredTransfersLeaveNothingBehind) {
    qmb::test::SimProcess sim;
    ASSERT_TRUE(sim.Start("", {"--boxes", std::to_string(kBoxes), "--first-ip", Ip(0)})) << sim.error();
    std::vector<uint8_t> body(64 * 1024);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7 + i / 251);
    OpenDeviceSocket();  // the process's one UDP socket, kept for good
    TransferEngine engine(body.data(), static_cast<int32_t>(body.size()));

    int fdsAfterFirst = 0;
    long rssAfterFirst = 0;
    for (int done = 0, batch = 0; done < kTransfers; ++batch) {
        std::vector<TransferTarget> targets;
        for (int n = 0; n < kBoxes && done + n < kTransfers; ++n) targets.push_back({Ip(n), ""});
        const auto outcomes = engine.Run(targets, kBoxes, nullptr, nullptr);
        for (size_t i = 0; i < outcomes.size(); ++i)
            ASSERT_EQ(outcomes[i].result, UpgradeResult::Done) << "batch " << batch << ", box " << i;
        done += static_cast<int>(targets.size());
        if (batch == 0) {
            fdsAfterFirst = OpenDescriptors();
            rssAfterFirst = ResidentKb();
        }
    }
    EXPECT_EQ(OpenDescriptors(), fdsAfterFirst);
#if !defined(__SANITIZE_ADDRESS__)
    // Allocator slack only: a leak of one scramble buffer per transfer
    // alone would be 16 KB × 168. AddressSanitizer's allocator grows the
    // resident size by itself for a while (its leak check covers it there).
    EXPECT_LE(ResidentKb(), rssAfterFirst + 256);
#endif
    for (int n = 0; n < kBoxes; ++n) EXPECT_TRUE(sim.Received(Ip(n)) == body) << Ip(n);
}

}  // namespace
