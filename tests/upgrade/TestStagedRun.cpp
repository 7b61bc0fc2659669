// SPDX-License-Identifier: MIT
// A staged run on virtual time: the engine's transfers in batches, each
// batch's boxes confirmed by the version they come back with from their
// restart, the failures (unconfirmed boxes among them) that stop the run,
// and a stop that cuts the confirmation's wait short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ipv4_text.h"
#include "protocol/device_table.h"
#include "tests/support/box_lan.h"
#include "tests/support/virtual_stream.h"
#include "upgrade/staged_run.h"

namespace {

using qmb::test::BoxLan;
using qmb::test::MakeBox;
using qmb::test::StreamScript;
using qmb::test::VirtualLan;
using qmb::test::VirtualStream;
using qmb::upgrade::ConfirmOutcome;
using qmb::upgrade::RunStaged;
using qmb::upgrade::StagedRules;

constexpr size_t kBodyLength = 100;

// What the run told its observer, by target.
struct Seen final : qmb::upgrade::StagedObserver {
    const VirtualLan* lan = nullptr;
    std::vector<size_t> started, ended, confirmed;
    std::vector<std::optional<ConfirmOutcome>> outcomes;
    std::vector<uint64_t> confirmedAtUs;
    void OnStarted(size_t target) override { started.push_back(target); }
    void OnBodySent(size_t, int32_t, int32_t) override {}
    void OnEnded(size_t target, const TransferOutcome&) override { ended.push_back(target); }
    void OnConfirmed(size_t target, const std::optional<ConfirmOutcome>& outcome) override {
        confirmed.push_back(target);
        outcomes.push_back(outcome);
        confirmedAtUs.push_back(lan->NowUs());
    }
};

std::string Ip(int n) { return "198.18.1." + std::to_string(10 + n); }

class StagedRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearDeviceTable();
        // The box's end of each transfer: it takes the whole body and
        // signals its end.
        stream.script.connectAfterMs = 2;
        stream.script.pieces = {{5, std::vector<uint8_t>(256, 0x11)}};
        stream.script.signal = StreamScript::Signal{16 + kBodyLength, 50};
        boxes.boxes.reserve(8);  // the boxes are held on to
        net.SetWait({true, TransferEngine::kLongestWaitMs});
        seen.lan = &lan;
    }
    void TearDown() override { ClearDeviceTable(); }

    // A box that restarts for 3 s after its body (it is given it at once:
    // the virtual stream does not reach the simulated box) and comes back
    // with `after` (its old 2.1 when empty), or not at all.
    std::array<uint8_t, 6> Box(int n, const std::string& after, bool neverReturns = false) {
        qmb::sim::BoxConfig c = MakeBox("Box " + std::to_string(n), static_cast<uint8_t>(n), Ip(n).c_str());
        c.restartMs = 3000;
        c.firmwareAfterUpgrade = after;
        c.neverReturns = neverReturns;
        boxes.Add(c).TakeFirmware(0);
        std::array<uint8_t, 6> mac{};
        std::copy(c.mac, c.mac + 6, mac.begin());
        return mac;
    }
    std::vector<bool> Run(int count, const StagedRules& rules, const std::vector<std::array<uint8_t, 6>>& macs) {
        std::vector<TransferTarget> targets;
        for (int n = 0; n < count; ++n) targets.push_back({Ip(n), ""});
        TransferEngine engine(net, body.data(), static_cast<int32_t>(body.size()));
        return RunStaged(engine, net, targets, macs, rules, seen);
    }

    VirtualLan lan;
    VirtualStream stream{lan, VirtualStream::Installed::No};
    uint64_t stopAtUs = UINT64_MAX;
    NetworkContext net{lan, stream, lan, [this] { return lan.NowUs() >= stopAtUs; }};
    BoxLan boxes{lan};
    std::vector<uint8_t> body = std::vector<uint8_t>(kBodyLength, 0x5A);
    Seen seen;
};

// Two at a time, stop after two failures: the box that came back with its
// old version fails as the refused connection does, so the second batch is
// the last. Targets are told by their place in the run, not in the batch.
TEST_F(StagedRunTest, UnconfirmedBoxesCountTowardTheStop) {
    std::vector<std::array<uint8_t, 6>> macs = {Box(0, "2.2"), Box(1, ""), Box(2, "2.2"), Box(3, "2.2"),
                                                Box(4, "2.2")};
    StreamScript refused = stream.script;
    refused.connection = StreamScript::Connection::Refused;
    stream.scriptsByAddress[qmb::net::ParseAddress(Ip(3).c_str())] = refused;
    StagedRules rules;
    rules.rollout = {0, 2, 2};
    rules.expected = "2.2";

    const std::vector<bool> started = Run(5, rules, macs);

    EXPECT_EQ(started, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(seen.started, (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(seen.confirmed, (std::vector<size_t>{0, 1, 2}));  // 3 never took a body
    ASSERT_EQ(seen.outcomes.size(), 3u);
    for (size_t i : {0, 2}) {
        ASSERT_TRUE(seen.outcomes[i]);
        EXPECT_TRUE(seen.outcomes[i]->confirmed) << i;
    }
    ASSERT_TRUE(seen.outcomes[1]);
    EXPECT_FALSE(seen.outcomes[1]->confirmed);
    EXPECT_EQ(seen.outcomes[1]->version, "2.1");
    EXPECT_EQ(stream.connections.size(), 4u);
}

// A stop during the shared wait ends it: the box already back with the
// version is confirmed, the one still waited for has no outcome, and no
// later batch starts.
TEST_F(StagedRunTest, AStopCutsTheWaitShort) {
    std::vector<std::array<uint8_t, 6>> macs = {Box(0, "2.2"), Box(1, "2.2", true), Box(2, "2.2")};
    stopAtUs = 10'000'000;
    StagedRules rules;
    rules.rollout = {0, 5, 2};
    rules.expected = "2.2";

    Run(3, rules, macs);

    EXPECT_EQ(seen.started, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(stream.connections.size(), 2u);
    ASSERT_EQ(seen.confirmed, (std::vector<size_t>{0, 1}));
    ASSERT_TRUE(seen.outcomes[0]);
    EXPECT_TRUE(seen.outcomes[0]->confirmed);
    EXPECT_FALSE(seen.outcomes[1]);
    EXPECT_LT(lan.NowUs(), stopAtUs + 2'000'000);  // not the whole 120 s
}

// A box back with its version is told at once, not when the wait for a box
// that never returns ends.
TEST_F(StagedRunTest, ABoxBackWithItsVersionIsToldWhileOthersAreWaitedFor) {
    std::vector<std::array<uint8_t, 6>> macs = {Box(0, "2.2", true), Box(1, "2.2")};
    StagedRules rules;
    rules.rollout = {0, 0, 2};
    rules.expected = "2.2";
    rules.confirmSeconds = 30;

    Run(2, rules, macs);

    ASSERT_EQ(seen.confirmed, (std::vector<size_t>{1, 0}));
    ASSERT_TRUE(seen.outcomes[0]);
    EXPECT_TRUE(seen.outcomes[0]->confirmed);
    EXPECT_LT(seen.confirmedAtUs[0], 10'000'000u);  // back after its 3 s restart
    ASSERT_TRUE(seen.outcomes[1]);
    EXPECT_FALSE(seen.outcomes[1]->answered);
    EXPECT_GE(seen.confirmedAtUs[1], 30'000'000u);
}

}  // namespace
