// SPDX-License-Identifier: MIT
// Two fleet runs at once in one process, each on its own worker thread and
// its own network context over a virtual LAN of its own: each sends its
// body to its own boxes, and stopping one leaves the other running. The
// ThreadSanitizer stage runs this with the engine's tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ipv4_text.h"
#include "sim/image_maker.h"
#include "tests/support/virtual_stream.h"
#include "tests/support/call_queue.h"
#include "ui/ManyUpgradeRun.h"

namespace {

using qmb::test::CallQueue;

using qmb::test::StreamConnection;
using qmb::test::StreamScript;
using qmb::test::VirtualLan;
using qmb::test::VirtualStream;

// What one run reported, on the test's thread.
struct Report {
    UpgradeResult loaded = UpgradeResult::BadImage;
    std::vector<int> started;
    std::vector<std::vector<int>> percents;
    std::vector<TransferOutcome> outcomes;
    std::vector<bool> ended;
    int finished = 0;

    explicit Report(size_t targets) : percents(targets), outcomes(targets), ended(targets, false) {}

    ManyUpgradeRun::Events Events() {
        return {[this](UpgradeResult r) { loaded = r; },
                [this](size_t t) { started.push_back(static_cast<int>(t)); },
                [this](size_t t, int p) { percents[t].push_back(p); },
                [this](size_t t, const TransferOutcome& o) {
                    outcomes[t] = o;
                    ended[t] = true;
                },
                nullptr,  // no version is expected
                [this] { ++finished; }};
    }
};

// A box's end that answers at once: the connection at 2 ms, the challenge
// at 5 ms, the end signalled 50 ms after the whole body.
StreamScript GoodBox(size_t bodyLength) {
    StreamScript s;
    s.connectAfterMs = 2;
    std::vector<uint8_t> challenge(256);
    for (size_t i = 0; i < challenge.size(); ++i) challenge[i] = static_cast<uint8_t>(i * 13 + 1);
    s.pieces = {{5, challenge}};
    s.signal = StreamScript::Signal{16 + bodyLength, 50};
    return s;
}

// One fleet's own network: its virtual LAN and box ends, and the context
// over them that the run's own is made from.
struct Fleet {
    explicit Fleet(const StreamScript& script) { stream.script = script; }
    VirtualLan lan;
    VirtualStream stream{lan, VirtualStream::Installed::No};
    NetworkContext net{lan, stream, lan};
};

std::vector<TransferTarget> Targets(int first, int count) {
    std::vector<TransferTarget> targets;
    for (int n = first; n < first + count; ++n) targets.push_back({"198.18.1." + std::to_string(n), ""});
    return targets;
}

class TwoFleetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        body_.resize(256 * 1024);
        for (size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<uint8_t>(i * 7 + i / 251);
        image_ = std::filesystem::path(::testing::TempDir()) / ("qmb-two-fleets-" + std::to_string(::getpid()) + ".hex");
        ASSERT_TRUE(qmb::sim::WriteImageFile(image_.string(),
                                             qmb::sim::MakeImage(qmb::sim::MakeImageHeader("fleet"), body_)));
    }
    void TearDown() override { std::filesystem::remove(image_); }

    std::vector<uint8_t> body_;
    std::filesystem::path image_;
    CallQueue queue_;
};

TEST_F(TwoFleetsTest, EachRunSendsItsBodyToItsOwnBoxes) {
    Fleet a(GoodBox(body_.size())), b(GoodBox(body_.size()));
    Report ra(4), rb(5);
    ManyUpgradeRun runA(queue_.Poster(), ra.Events(), a.net);
    ManyUpgradeRun runB(queue_.Poster(), rb.Events(), b.net);
    runA.Start(image_.string(), Targets(10, 4), 2);
    runB.Start(image_.string(), Targets(20, 5), 3);
    queue_.RunUntil([&] { return ra.finished == 1 && rb.finished == 1; });

    for (const auto& [fleet, report, first] : {std::tuple{&a, &ra, 10}, std::tuple{&b, &rb, 20}}) {
        SCOPED_TRACE("fleet from box " + std::to_string(first));
        EXPECT_EQ(report->loaded, UpgradeResult::Done);
        ASSERT_EQ(fleet->stream.connections.size(), report->outcomes.size()) << "one connection per own box";
        for (size_t t = 0; t < report->outcomes.size(); ++t) {
            EXPECT_TRUE(report->ended[t]);
            EXPECT_EQ(report->outcomes[t].state, TransferOutcome::State::Ended);
            EXPECT_EQ(report->outcomes[t].result, UpgradeResult::Done);
            EXPECT_EQ(report->percents[t].back(), 99);
            const StreamConnection& c = fleet->stream.connections[t];
            EXPECT_EQ(c.address, qmb::net::ParseAddress(("198.18.1." + std::to_string(first + static_cast<int>(t))).c_str()));
            EXPECT_EQ(c.received.size(), 16 + body_.size());
        }
    }
}

// One run's stop is its own: the other, started after it, still sends
// every body. The stopped run's worker is held at its first transfer's
// start until the stop has been asked, so that on virtual time, where a
// connect limit passes in no time at all, no later box can start first.
TEST_F(TwoFleetsTest, StoppingOneRunLeavesTheOtherRunning) {
    StreamScript never = GoodBox(body_.size());
    never.connection = StreamScript::Connection::Never;
    Fleet a(never), b(GoodBox(body_.size()));
    Report ra(6), rb(3);
    std::mutex held;
    std::condition_variable released;
    bool stopAsked = false;
    int calls = 0;
    const ManyUpgradeRun::Poster post = queue_.Poster();
    const ManyUpgradeRun::Poster heldAtFirstStart = [&, post](std::function<void()> call) {
        std::unique_lock<std::mutex> lock(held);
        if (++calls == 2) released.wait(lock, [&] { return stopAsked; });  // after the load, at box 0's start
        lock.unlock();
        post(std::move(call));
    };
    ManyUpgradeRun runA(heldAtFirstStart, ra.Events(), a.net);
    ManyUpgradeRun runB(post, rb.Events(), b.net);
    runA.Start(image_.string(), Targets(10, 6), 1);
    {
        const std::lock_guard<std::mutex> lock(held);
        runA.Stop();
        stopAsked = true;
    }
    released.notify_all();
    runB.Start(image_.string(), Targets(20, 3), 3);
    queue_.RunUntil([&] { return ra.finished == 1 && rb.finished == 1; });

    for (size_t t = 1; t < ra.outcomes.size(); ++t)
        EXPECT_FALSE(ra.ended[t]) << "box " << t << " of the stopped run was started";
    for (size_t t = 0; t < rb.outcomes.size(); ++t) EXPECT_EQ(rb.outcomes[t].result, UpgradeResult::Done);
}

}  // namespace
