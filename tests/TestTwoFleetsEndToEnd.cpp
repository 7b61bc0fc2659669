// SPDX-License-Identifier: MIT
// Two fleet runs at once in one process against the simulator, each on its
// own worker thread and network context over the system's sockets: every
// box of either fleet receives the whole body. The ThreadSanitizer stage
// runs this too.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/image_maker.h"
#include "tests/support/sim_process.h"
#include "ui/ManyUpgradeRun.h"

namespace {

constexpr int kBoxesEach = 4;

std::string Ip(int n) { return "198.18.1." + std::to_string(10 + n); }

// The calls the workers hand over, run on the test's thread in order.
class CallQueue {
public:
    ManyUpgradeRun::Poster Poster() {
        return [this](std::function<void()> call) {
            const std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(call));
            ready_.notify_one();
        };
    }
    void RunUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !calls_.empty(); });
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> calls_;
};

struct Report {
    std::vector<TransferOutcome> outcomes = std::vector<TransferOutcome>(kBoxesEach);
    int finished = 0;

    ManyUpgradeRun::Events Events() {
        return {[](UpgradeResult) {}, [](size_t) {}, [](size_t, int) {},
                [this](size_t t, const TransferOutcome& o) { outcomes[t] = o; }, [this] { ++finished; }};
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
    ManyUpgradeRun runA(queue.Poster(), a.Events());
    ManyUpgradeRun runB(queue.Poster(), b.Events());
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
