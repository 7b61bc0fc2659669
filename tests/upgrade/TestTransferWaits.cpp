// SPDX-License-Identifier: MIT
// The window's firmware transfer waiting at most its 20 ms tick
// (protocol/exchange_wait.h blocking) against the transfer engine's own
// longest wait, on virtual time: the same bytes, results, phase ends and
// progress values, every phase reporting at least once a tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/interrupt.h"
#include "protocol/channel.h"
#include "protocol/exchange_wait.h"
#include "protocol/keys.h"
#include "tests/support/virtual_lan.h"
#include "tests/support/virtual_stream.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/transfer_session.h"
#include "upgrade/upgrade_api.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qmb::test::ProgressCall;
using qmb::test::StreamScript;
using qmb::test::VirtualLan;
using qmb::test::VirtualStream;

constexpr uint32_t kTickMs = 20;
const char* kBox = "198.18.1.20";
constexpr size_t kBodyLength = 100;
// A receive that finds nothing, or the box's close, costs the virtual clock
// this much.
constexpr uint64_t kReceiveUs = 1000;

Bytes Challenge() {
    Bytes c(256);
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i * 5 + 3);
    return c;
}

struct TransferRun {
    int result = 0;
    Bytes received;
    std::vector<ProgressCall> progress;
    uint64_t closedUs = 0;
    uint64_t connectUs = 0;
    size_t polls = 0;
    int longestWaitMs = 0;
};

TransferRun Transfer(const StreamScript& script, ExchangeWait wait) {
    ForgetDeviceSocket();
    SetExchangeWait(wait);
    VirtualLan lan;
    qmb::net::ScopedPlatform platform(lan, lan);
    VirtualStream stream(lan);
    stream.script = script;
    Bytes body(kBodyLength);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
    TransferRun run;
    run.result = SendFirmware(kBox, body.data(), static_cast<int32_t>(body.size()), "", VirtualStream::RecordProgress);
    run.received = stream.Last().received;
    run.progress = stream.progress;
    run.closedUs = stream.Last().closedUs - stream.Last().connectUs;
    run.connectUs = stream.Last().connectUs;
    run.polls = stream.manyPolls.size();
    for (const qmb::test::ManyPollRecord& p : stream.manyPolls) run.longestWaitMs = std::max(run.longestWaitMs, p.timeoutMs);
    SetExchangeWait(kSpinningWait);
    return run;
}

// The values reported, each run of one value as one.
std::vector<int> Distinct(const std::vector<ProgressCall>& calls) {
    std::vector<int> values;
    for (const ProgressCall& c : calls)
        if (values.empty() || values.back() != c.percent) values.push_back(c.percent);
    return values;
}

// The longest stretch between two reports.
uint64_t LongestGapUs(const std::vector<ProgressCall>& calls) {
    uint64_t longest = 0;
    for (size_t i = 1; i < calls.size(); ++i) longest = std::max(longest, calls[i].atUs - calls[i - 1].atUs);
    return longest;
}

class TransferWaitsTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetExchangeWait(kSpinningWait);
        ForgetDeviceSocket();
        qmb::platform::ClearInterrupt();
    }
};

TEST_F(TransferWaitsTest, TheWindowsWaitsEndEveryPhaseAsTheEnginesOwn) {
    struct Case {
        const char* label;
        StreamScript script;
        int expected;
    };
    std::vector<Case> cases;
    {
        StreamScript s;  // connects late, the challenge in two pieces, signals after 300 ms
        s.connectAfterMs = 700;
        const Bytes c = Challenge();
        s.pieces = {{1234, Bytes(c.begin(), c.begin() + 100)}, {1500, Bytes(c.begin() + 100, c.end())}};
        s.signal = StreamScript::Signal{16 + kBodyLength, 300};
        cases.push_back({"signals", s, 1});
        s.signal.reset();
        cases.push_back({"never signals", s, 1});
    }
    {
        StreamScript s;
        s.connection = StreamScript::Connection::Never;
        cases.push_back({"never connects", s, -4});
    }
    {
        StreamScript s;
        s.connectAfterMs = 50;
        s.pieces = {{2000, Bytes(200, 1)}};  // short of the 256 bytes
        cases.push_back({"short challenge", s, -5});
        s.closeAtMs = 2500;  // and the box closes its end
        cases.push_back({"closed during the challenge", s, -5});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const TransferRun own = Transfer(k.script, ExchangeWait{true});
        const TransferRun waited = Transfer(k.script, ExchangeWait{true, kTickMs});
        EXPECT_EQ(own.result, k.expected);
        EXPECT_EQ(waited.result, k.expected);
        EXPECT_EQ(waited.received, own.received);
        EXPECT_EQ(waited.closedUs / 1000, own.closedUs / 1000);
        EXPECT_EQ(Distinct(waited.progress), Distinct(own.progress));
        // From the first report to the end, one at least every tick.
        ASSERT_FALSE(waited.progress.empty());
        EXPECT_LE(waited.progress.front().atUs - waited.connectUs, kTickMs * 1000u);
        EXPECT_LE(LongestGapUs(waited.progress), kTickMs * 1000u + kReceiveUs);
        EXPECT_EQ(waited.longestWaitMs, static_cast<int>(kTickMs));
        EXPECT_EQ(own.longestWaitMs, TransferEngine::kLongestWaitMs);
    }
}

// A box that stops reading mid-body, for a while or for good: the window's
// waits for writability last a tick, and each that finds the box still not
// reading reports the value shown once more, so the window keeps painting
// through the stall, up to the stall limit's transmit error.
TEST_F(TransferWaitsTest, AStalledBodyKeepsTheWindowAliveEveryTick) {
    for (const uint32_t stallMs : {5000u, 65000u}) {
        SCOPED_TRACE(stallMs);
        StreamScript s;
        s.connectAfterMs = 2;
        s.pieces = {{5, Challenge()}};
        s.signal = StreamScript::Signal{16 + kBodyLength, 300};
        s.stall = StreamScript::Stall{16 + 48, stallMs};
        const TransferRun waited = Transfer(s, ExchangeWait{true, kTickMs});
        EXPECT_EQ(waited.result, stallMs < TransferSession::kBodyStallLimitMs ? 1 : -5);
        ASSERT_FALSE(waited.progress.empty());
        EXPECT_LE(LongestGapUs(waited.progress), kTickMs * 1000u + kReceiveUs);
        // The stall shows the value reached before it, never a jump ahead.
        EXPECT_EQ(Distinct(waited.progress).front(), 0);
        const std::vector<int> shown = Distinct(waited.progress);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    }
}

// Without a tick a wait lasts until the phase ends, or the engine's own
// longest wait.
TEST_F(TransferWaitsTest, WithoutATickAWaitLastsUntilThePhaseEndsOrTheEnginesLongest) {
    StreamScript s;
    s.connection = StreamScript::Connection::Never;
    const TransferRun waited = Transfer(s, ExchangeWait{true});
    EXPECT_EQ(waited.result, -4);
    EXPECT_EQ(waited.closedUs / 1000, TransferSession::kConnectLimitMs + 1);
    EXPECT_EQ(waited.polls, TransferSession::kConnectLimitMs / TransferEngine::kLongestWaitMs + 1);
}

}  // namespace
