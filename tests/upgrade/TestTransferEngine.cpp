// SPDX-License-Identifier: MIT
// The transfer engine on virtual time: many scripted boxes at once, each
// transfer with its own counter, all waited for in one poll. Each phase's
// cases run through the engine, alone and all at once, in
// TestTransferPhases.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/socket_layer.h"
#include "protocol/channel.h"
#include "tests/support/virtual_lan.h"
#include "protocol/exchange_wait.h"
#include "tests/support/virtual_stream.h"
#include "tests/upgrade/transfer_wire.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/transfer_session.h"
#include "upgrade/upgrade_api.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qmb::test::StreamConnection;
using qmb::test::StreamScript;
using qmb::test::VirtualLan;
using qmb::test::VirtualStream;
using qmb::test::wire::Address;
using qmb::test::wire::Box;
using qmb::test::wire::Ms;
using State = TransferOutcome::State;

Bytes Pattern(size_t n, unsigned multiplier, unsigned offset) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * multiplier + offset);
    return b;
}

// A box that answers at once with its own challenge.
StreamScript GoodBox(size_t bodyLength, unsigned seed) {
    return qmb::test::wire::GoodBox(bodyLength, Pattern(256, 2 * seed + 1, seed));
}

class Recorder final : public TransferObserver {
public:
    void OnStarted(size_t target) override { started.push_back(target); }
    void OnBodySent(size_t target, int32_t sent, int32_t) override {
        sent_.resize(std::max(sent_.size(), target + 1));
        sent_[target] = sent;
        if (stopAtBytes && sent >= *stopAtBytes) stopAsked = true;
    }
    void OnEnded(size_t target, const TransferOutcome& o) override { ended.push_back({target, o}); }

    std::vector<size_t> started;
    std::vector<std::pair<size_t, TransferOutcome>> ended;
    std::optional<int32_t> stopAtBytes;
    static bool stopAsked;
    static bool StopAsked() { return stopAsked; }

private:
    std::vector<int32_t> sent_;
};

bool Recorder::stopAsked = false;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ForgetDeviceSocket(); }
    void TearDown() override { ForgetDeviceSocket(); }

    const StreamConnection* ConnectionTo(int box) const {
        for (const StreamConnection& c : stream.connections)
            if (c.address == Address(box)) return &c;
        return nullptr;
    }

    VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    VirtualStream stream{lan};
};

TEST_F(EngineTest, InterleavedTransfersEachSendWhatOneAloneSends) {
    const Bytes body = Pattern(40000 + 5, 3, 1);
    // Box 10 takes at most 700 bytes per send, box 11 900, so that their
    // sends alternate over many rounds; each has its own challenge and
    // password.
    StreamScript a = GoodBox(body.size(), 1);
    a.accept.assign(200, 700);
    StreamScript b = GoodBox(body.size(), 2);
    b.accept.assign(200, 900);

    // Each alone.
    std::vector<Bytes> alone;
    for (const auto& [script, password] : {std::pair{a, "abc"}, std::pair{b, ""}}) {
        stream.script = script;
        ASSERT_EQ(SendFirmware(Box(10).c_str(), body.data(), static_cast<int32_t>(body.size()), password, nullptr), 1);
        alone.push_back(stream.Last().received);
    }
    stream.connections.clear();

    stream.scriptsByAddress = {{Address(10), a}, {Address(11), b}};
    TransferEngine engine(body.data(), static_cast<int32_t>(body.size()));
    const auto outcomes = engine.Run({{Box(10), "abc"}, {Box(11), ""}}, 8, nullptr, nullptr);
    ASSERT_EQ(outcomes.size(), 2u);
    for (const TransferOutcome& o : outcomes) {
        EXPECT_EQ(o.state, State::Ended);
        EXPECT_EQ(o.result, UpgradeResult::Done);
        EXPECT_EQ(o.bodySent, static_cast<int32_t>(body.size()));
    }
    const StreamConnection* first = ConnectionTo(10);
    const StreamConnection* second = ConnectionTo(11);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->received, alone[0]);
    EXPECT_EQ(second->received, alone[1]);
    // They really took turns: the second box got body bytes before the first
    // had all of its own.
    EXPECT_LT(second->sends[1].order, first->sends.back().order);
    EXPECT_TRUE(first->closed && second->closed);
    EXPECT_EQ(first->unreadAtClose, 0u);
}

// Out of descriptors, say: the box is not to blame.
TEST_F(EngineTest, ASocketThatCannotBeMadeIsThisComputersFailure) {
    const Bytes body = Pattern(64, 1, 2);
    stream.script.failOpen = true;
    TransferEngine engine(body.data(), 64);
    const TransferOutcome o = engine.Run({{Box(10), ""}}, 1, nullptr, nullptr)[0];
    EXPECT_EQ(o.state, State::Ended);
    EXPECT_EQ(o.result, UpgradeResult::ConnectFailed);
    EXPECT_TRUE(o.noSocket);
    EXPECT_EQ(stream.failedOpens, 1);
}

// The completion wait starts once the box has acknowledged the whole body;
// meanwhile the queue is looked at every 10 ms, not spun on.
TEST_F(EngineTest, TheBodyMustLeaveTheSendQueue) {
    const Bytes body = Pattern(1000, 3, 3);
    StreamScript slow = GoodBox(body.size(), 6);
    slow.ackBytesPerSecond = 100000;  // all 1016 bytes acknowledged at 10.16 ms
    StreamScript stuck = GoodBox(body.size(), 7);
    stuck.ackStopsAtByte = 16 + 500;
    stream.scriptsByAddress = {{Address(10), slow}, {Address(11), stuck}};
    TransferEngine engine(body.data(), static_cast<int32_t>(body.size()));
    const auto outcomes = engine.Run({{Box(10), ""}, {Box(11), ""}}, 2, nullptr, nullptr);
    EXPECT_EQ(outcomes[0].result, UpgradeResult::Done);
    EXPECT_EQ(outcomes[1].result, UpgradeResult::TransmitFailed);
    const StreamConnection* slowBox = ConnectionTo(10);
    const StreamConnection* stuckBox = ConnectionTo(11);
    ASSERT_TRUE(slowBox && stuckBox);
    EXPECT_EQ(slowBox->sendBufferAsked, 8192);
    // The body went out at 5 ms; no headway for more than 20 s ends it.
    EXPECT_EQ(Ms(stuckBox->closedUs - stuckBox->connectUs), 5u + 20001u);
    EXPECT_LE(stream.manyPolls.size(), 20001u / 10 + 10);
}

TEST_F(EngineTest, WaitsEndAtTheNearestDeadline) {
    // Nothing ever answers: each wait lasts exactly until the first phase
    // can run out, capped at the longest wait.
    stream.script.connection = StreamScript::Connection::Never;
    const Bytes body(32, 1);
    TransferEngine engine(body.data(), 32);
    const auto outcomes = engine.Run({{Box(10), ""}, {Box(11), ""}}, 2, nullptr, nullptr);
    for (const TransferOutcome& o : outcomes) EXPECT_EQ(o.result, UpgradeResult::ConnectFailed);
    ASSERT_FALSE(stream.manyPolls.empty());
    ASSERT_EQ(stream.manyPolls.size(), 31u);  // 30 full seconds, then 1 ms past the limit
    for (size_t i = 0; i + 1 < stream.manyPolls.size(); ++i)
        EXPECT_EQ(stream.manyPolls[i].timeoutMs, TransferEngine::kLongestWaitMs) << "poll " << i;
    EXPECT_EQ(stream.manyPolls.back().atUs / 1000, 30000u);
    EXPECT_EQ(stream.manyPolls.back().timeoutMs, 1);
    EXPECT_EQ(Ms(lan.NowUs()), 30001u);
}

// A context that blocks for at most a shorter time (the window's tick)
// shortens every wait to it, and each running transfer hears of each wait
// in the phase it is in.
TEST_F(EngineTest, AContextsShorterWaitShortensEveryWait) {
    class Waits final : public TransferObserver {
    public:
        void OnStarted(size_t) override {}
        void OnBodySent(size_t, int32_t, int32_t) override {}
        void OnEnded(size_t, const TransferOutcome&) override {}
        void OnWaited(size_t target, TransferSession::Phase phase) override {
            if (phase == TransferSession::Phase::Connect) ++connectWaits[target];
        }
        size_t connectWaits[2] = {};
    } waits;
    stream.script.connection = StreamScript::Connection::Never;
    const Bytes body(32, 1);
    SetExchangeWait({true, 20});
    TransferEngine engine(body.data(), 32);
    SetExchangeWait(kSpinningWait);
    const auto outcomes = engine.Run({{Box(10), ""}, {Box(11), ""}}, 2, &waits, nullptr);
    for (const TransferOutcome& o : outcomes) EXPECT_EQ(o.result, UpgradeResult::ConnectFailed);
    ASSERT_EQ(stream.manyPolls.size(), 30000u / 20 + 1);
    for (size_t i = 0; i + 1 < stream.manyPolls.size(); ++i) EXPECT_EQ(stream.manyPolls[i].timeoutMs, 20) << "poll " << i;
    // Every wait but the last, which ended both.
    EXPECT_EQ(waits.connectWaits[0], stream.manyPolls.size() - 1);
    EXPECT_EQ(waits.connectWaits[1], stream.manyPolls.size() - 1);
    EXPECT_EQ(Ms(lan.NowUs()), 30001u);
}

TEST_F(EngineTest, AtMostParallelTransfersRunAtOnce) {
    const Bytes body = Pattern(64, 1, 1);
    stream.script = GoodBox(body.size(), 3);
    std::vector<TransferTarget> targets;
    for (int i = 0; i < 7; ++i) targets.push_back({Box(20 + i), ""});
    TransferEngine engine(body.data(), 64);
    const auto outcomes = engine.Run(targets, 3, nullptr, nullptr);
    for (const TransferOutcome& o : outcomes) EXPECT_EQ(o.result, UpgradeResult::Done);
    // At no moment were more than three connections open.
    for (const StreamConnection& c : stream.connections) {
        const auto open = std::count_if(stream.connections.begin(), stream.connections.end(), [&](const StreamConnection& o) {
            return o.connectUs <= c.connectUs && o.closedUs > c.connectUs;
        });
        EXPECT_LE(open, 3);
    }
    EXPECT_EQ(stream.connections.size(), 7u);
}

TEST_F(EngineTest, AStopAbandonsRunningTransfersAndStartsNoMore) {
    const Bytes body = Pattern(100000, 7, 3);
    stream.script = GoodBox(body.size(), 4);
    stream.script.accept.assign(1000, 4096);
    Recorder recorder;
    Recorder::stopAsked = false;
    recorder.stopAtBytes = 20000;
    TransferEngine engine(body.data(), static_cast<int32_t>(body.size()));
    const auto outcomes = engine.Run({{Box(10), ""}, {Box(11), ""}, {Box(12), ""}}, 2, &recorder, Recorder::StopAsked);
    EXPECT_EQ(outcomes[0].state, State::Interrupted);
    EXPECT_EQ(outcomes[1].state, State::Interrupted);
    EXPECT_EQ(outcomes[2].state, State::NotStarted);
    EXPECT_EQ(stream.connections.size(), 2u);
    for (const StreamConnection& c : stream.connections) {
        EXPECT_TRUE(c.closed);
        EXPECT_TRUE(c.aborted) << "an abandoned transfer must end in a reset";
        EXPECT_LT(c.received.size(), 16 + body.size());
    }
    EXPECT_EQ(recorder.ended.size(), 2u);
}

// A box that signals before it has the whole body is told apart from a
// plain failure, with the bytes sent, whether the transfer ends on it or a
// stop request comes after it; the other boxes are not touched.
VirtualLan* stopClock = nullptr;
uint64_t stopAtUs = 0;
bool StopByTheClock() { return stopClock->NowUs() >= stopAtUs; }

TEST_F(EngineTest, ABodyTheBoxEndedEarlyIsToldApart) {
    const Bytes body = Pattern(20000, 5, 1);
    StreamScript early = GoodBox(body.size(), 8);
    early.stall = StreamScript::Stall{16 + 4096, 60000};
    early.signal = StreamScript::Signal{16 + 4096, 300};
    stream.scriptsByAddress = {{Address(10), early}, {Address(11), GoodBox(body.size(), 9)}};
    TransferEngine engine(body.data(), static_cast<int32_t>(body.size()));
    auto outcomes = engine.Run({{Box(10), ""}, {Box(11), ""}}, 2, nullptr, nullptr);
    EXPECT_EQ(outcomes[0].state, State::Ended);
    EXPECT_EQ(outcomes[0].result, UpgradeResult::TransmitFailed);
    EXPECT_TRUE(outcomes[0].bodyCutShort);
    EXPECT_EQ(outcomes[0].bodySent, 4096);
    EXPECT_EQ(outcomes[1].result, UpgradeResult::Done);
    EXPECT_FALSE(outcomes[1].bodyCutShort);
    const StreamConnection* cut = ConnectionTo(10);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->aborted);
    // Ended at the stall limit's run-out at the latest, not 60 s later.
    EXPECT_LE(Ms(cut->closedUs - cut->connectUs), 5u + TransferSession::kBodyStallLimitMs + 2);

    // A stop request a second after the signal: interrupted, and still
    // told apart.
    stream.scriptsByAddress = {{Address(12), early}};
    stopClock = &lan;
    stopAtUs = lan.NowUs() + 1300000;
    const TransferOutcome stopped = engine.Run({{Box(12), ""}}, 1, nullptr, StopByTheClock)[0];
    EXPECT_EQ(stopped.state, State::Interrupted);
    EXPECT_TRUE(stopped.bodyCutShort);
    EXPECT_EQ(stopped.bodySent, 4096);
    ASSERT_TRUE(ConnectionTo(12));
    EXPECT_TRUE(ConnectionTo(12)->aborted);
}

// Each send carries as many blocks as one send may and is pushed at once:
// it ends on a 4 KB mark of the body or at its end.
TEST_F(EngineTest, SendsOfManyBlocksArePushed) {
    const Bytes large = Pattern(TransferEngine::kSendLimit * 2 + 100, 1, 0);
    stream.script = GoodBox(large.size(), 5);
    TransferEngine engine(large.data(), static_cast<int32_t>(large.size()));
    ASSERT_EQ(engine.RunOne({Box(11), ""}, nullptr, nullptr).result, UpgradeResult::Done);
    const StreamConnection& many = stream.Last();
    ASSERT_EQ(many.sends.size(), 4u);  // the response and three sends of many blocks
    for (const auto& send : many.sends) EXPECT_FALSE(send.more);
    EXPECT_TRUE(many.noDelay) << "a pushed send must leave at once";
}

}  // namespace
