// SPDX-License-Identifier: MIT
// Two fleet runs at once in one process against the simulator, each on its
// own worker thread and network context over the system's sockets: every
// box of either fleet receives the whole body. The ThreadSanitizer stage
// runs this too.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/image_maker.h"
#include "tests/support/sim_process.h"
#include "tests/support/call_queue.h"
#include "ui/ManyUpgradeRun.h"

namespace {

using qmb::test::CallQueue;

constexpr int kBoxesEach = 4;

std::string Ip(int n) { return "198.18.1." + std::to_string(10 + n); }

struct Report {
    std::vector<TransferOutcome> outcomes = std::vector<TransferOutcome>(kBoxesEach);
    int finished = 0;

    ManyUpgradeRun::Events Events() {
        return {[](UpgradeResult) {}, [](size_t) {}, [](size_t, int) {},
                [this](size_t t, const TransferOutcome& o) { outcomes[t] = o; }, nullptr, [this] { ++finished; }};
    }
};

TEST(TwoFleetsEndToEnd, BothRunsDeliverEveryBody) {
    qmb::test::SimProcess sim;
    ASSERT_TRUE(sim.Start("", {"--boxes", std::to_string(2 * kBoxesEach), "--first-ip", Ip(0)})) << sim.error();
    std::vector<uint8_t> body(512 * 1024);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const std::string image = sim.receiveDir() + "/../two-fleets.hex";
    ASSERT_TRUE(qmb::sim::WriteImageFile(image, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("fleet"), body)));

    std::vector<TransferTarget> first, second;
    for (int n = 0; n < kBoxesEach; ++n) {
        first.push_back({Ip(n), ""});
        second.push_back({Ip(kBoxesEach + n), ""});
    }
    CallQueue queue;
    Report a, b;
    ManyUpgradeRun runA(queue.Poster(), a.Events(), DefaultNetwork());
    ManyUpgradeRun runB(queue.Poster(), b.Events(), DefaultNetwork());
    runA.Start(image, first, kBoxesEach);
    runB.Start(image, second, kBoxesEach);
    queue.RunUntil([&] { return a.finished == 1 && b.finished == 1; });

    for (int n = 0; n < 2 * kBoxesEach; ++n) {
        const TransferOutcome& o = (n < kBoxesEach ? a : b).outcomes[n % kBoxesEach];
        EXPECT_EQ(o.result, UpgradeResult::Done) << Ip(n);
        EXPECT_EQ(sim.Received(Ip(n)), body) << Ip(n);
    }
}

}  // namespace
