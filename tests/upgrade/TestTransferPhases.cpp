// SPDX-License-Identifier: MIT
// Each phase of the window's firmware transfer against scripted boxes, a
// table of cases a phase: its results, when it ends, what the box took, how
// the connection ends and the reports that keep the window alive; each
// table then runs once more with its boxes all at once on one engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/upgrade/transfer_fixture.h"
#include "upgrade/transfer_session.h"

namespace {

using namespace qmb::test::wire;
using qmb::test::StreamConnection;
using qmb::test::StreamScript;
using qmb::test::VirtualLan;
using qmb::test::VirtualStream;
using Connection = StreamScript::Connection;

TEST_F(TransferTest, ConnectPhase) {
    struct Case {
        const char* label;
        Connection connection;
        uint32_t afterMs;
        std::optional<uint32_t> pollErrorFromMs;
        int expected;
        uint64_t endMs;  // when the socket is closed (failures) or the challenge starts
    };
    // A failing poll, or one that reports the refusal, itself takes a
    // virtual millisecond.
    const Case cases[] = {
        {"stands at once", Connection::Stands, 0, {}, 1, 0},
        {"stands at the limit", Connection::Stands, 30000, {}, 1, 30000},
        {"stands too late", Connection::Stands, 30001, {}, -4, 30001},
        {"never stands", Connection::Never, 0, {}, -4, 30001},
        {"refused at once", Connection::Refused, 0, {}, -4, 1},
        {"refused later", Connection::Refused, 700, {}, -4, 701},
        // The connect call fails (unreachable); a poll would find the
        // socket writable with no error pending.
        {"fails at once", Connection::FailsAtOnce, 0, {}, -4, 0},
        {"poll error", Connection::Never, 0, 1234, -4, 1235},
    };
    const Bytes body = Counting(32);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        StreamScript s;
        s.connection = k.connection;
        s.connectAfterMs = k.afterMs;
        s.pollErrorFromMs = k.pollErrorFromMs;
        s.pieces = {{k.afterMs, PatternChallenge()}};
        s.signal = StreamScript::Signal{16 + 32, 1};

        ASSERT_EQ(RunCase(k.label, s, body), k.expected);
        const StreamConnection& c = stream.Last();
        EXPECT_TRUE(c.closed);
        ExpectEnding(c, k.expected == 1);
        if (k.expected == -4) {
            EXPECT_EQ(Ms(c.closedUs - c.connectUs), k.endMs);
            EXPECT_TRUE(c.received.empty());
            ExpectZerosUntilTheEnd();
        } else {
            // The challenge is there at once and answered then.
            EXPECT_EQ(Ms(c.sends[0].atUs - c.connectUs), k.endMs);
            EXPECT_EQ(c.received.size(), 16u + 32u);
            ExpectProgress({99}, true);
        }
        // The window hears of the wait at least once a tick, up to the end.
        if (k.endMs > kTickMs) {
            ASSERT_FALSE(stream.progress.empty());
            EXPECT_LE(stream.progress.front().atUs - c.connectUs, kTickMs * 1000u);
            ExpectAReportEveryTickFrom(0);
        }
    }
    ExpectTheSameTogether(body);
}

TEST_F(TransferTest, ASocketThatCannotBeMadeEndsInTheConnectPhase) {
    stream.script = GoodBox(10);
    stream.script.failOpen = true;
    EXPECT_EQ(Send(Counting(10)), -4);
    EXPECT_EQ(stream.failedOpens, 1);
    EXPECT_TRUE(stream.connections.empty());
    EXPECT_TRUE(stream.progress.empty());
}

TEST_F(TransferTest, ChallengePhase) {
    const Bytes challenge = PatternChallenge();
    struct Case {
        const char* label;
        std::vector<StreamScript::Piece> pieces;
        std::optional<uint32_t> closeAtMs;
        std::optional<uint32_t> pollErrorFromMs;
        int expected;
        uint64_t endMs;  // failures: when the socket is closed; else when the response goes
    };
    const Case cases[] = {
        {"in pieces", {{1, Slice(challenge, 0, 100)}, {900, Slice(challenge, 100, 1)},
                       {2990, Slice(challenge, 101, 155)}}, {}, {}, 1, 2990},
        {"last byte at the limit", {{10, Slice(challenge, 0, 255)}, {3000, Slice(challenge, 255, 1)}},
         {}, {}, 1, 3000},
        {"last byte too late", {{10, Slice(challenge, 0, 255)}, {3001, Slice(challenge, 255, 1)}},
         {}, {}, -5, 3001},
        {"200 bytes, then silence", {{10, Slice(challenge, 0, 200)}}, {}, {}, -5, 3001},
        {"the box closes", {{10, Slice(challenge, 0, 100)}}, 50, {}, -5, 3001},
        // The failing poll itself takes a virtual millisecond.
        {"poll error", {{10, Slice(challenge, 0, 100)}}, {}, 400, -5, 401},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        StreamScript s;
        s.pieces = k.pieces;
        s.closeAtMs = k.closeAtMs;
        s.pollErrorFromMs = k.pollErrorFromMs;
        s.signal = StreamScript::Signal{16, 1};

        ASSERT_EQ(RunCase(k.label, s, {}), k.expected);
        const StreamConnection& c = stream.Last();
        EXPECT_TRUE(c.closed);
        ExpectEnding(c, k.expected == 1);
        if (k.expected == -5) {
            EXPECT_EQ(Ms(c.closedUs - c.connectUs), k.endMs);
            EXPECT_TRUE(c.sends.empty());
            ExpectZerosUntilTheEnd();
        } else {
            ASSERT_EQ(c.sends.size(), 1u);
            EXPECT_EQ(Ms(c.sends[0].atUs - c.connectUs), k.endMs);
            EXPECT_EQ(c.received, kResponseNoPassword);
            ExpectProgress({}, true);
        }
        // The window hears of the wait for the challenge at least once a tick.
        ExpectAReportEveryTickFrom(0);
    }
    ExpectTheSameTogether({});
}

TEST_F(TransferTest, ResponsePhase) {
    struct Case {
        const char* label;
        uint32_t writableFromMs;
        std::vector<int> accept;
        std::optional<size_t> failAtByte;
        int expected;
        size_t taken;
        uint64_t endMs;  // when the response goes (successes) or the socket is closed (failures)
    };
    // The challenge is complete at 5 ms; a send that takes nothing costs a
    // virtual millisecond.
    const Case cases[] = {
        {"writable at once", 0, {}, {}, 1, 16, 5},
        {"writable at the end of the 2 s limit", 2005, {}, {}, 1, 16, 2005},
        {"not writable within 2 s", 2006, {}, {}, -5, 0, 2006},
        {"only 15 bytes taken", 0, {15}, {}, -5, 15, 5},
        {"nothing taken", 0, {0}, {}, -5, 0, 6},
        {"send would block", 0, {-1}, {}, -5, 0, 6},
        {"send fails", 0, {}, 0, -5, 0, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        StreamScript s = GoodBox(0);
        s.connectAfterMs = 0;
        s.writableFromMs = k.writableFromMs;
        s.accept = k.accept;
        s.failAtByte = k.failAtByte;

        ASSERT_EQ(RunCase(k.label, s, {}), k.expected);
        const StreamConnection& c = stream.Last();
        EXPECT_TRUE(c.closed);
        ExpectEnding(c, k.expected == 1);
        EXPECT_EQ(c.received.size(), k.taken);
        EXPECT_LE(c.sends.size(), 1u) << "more than one send for the response";
        const uint64_t endUs = k.expected == 1 ? c.sends[0].atUs : c.closedUs;
        EXPECT_EQ(Ms(endUs - c.connectUs), k.endMs);
        if (k.expected == -5) ExpectZerosUntilTheEnd();
        // The window hears of the wait for writability at least once a tick.
        ExpectAReportEveryTickFrom(0);
    }
    ExpectTheSameTogether({});
}

// A box that takes no byte of the body for the stall limit ends the
// transfer with the transmit error and a reset; a stall inside the limit is
// waited out, the window hearing of it once a tick.
TEST_F(TransferTest, ABoxThatStopsReadingMidBodyIsGivenUpAtTheStallLimit) {
    const Bytes body = Counting(100, 2);
    struct Case {
        const char* label;
        uint32_t stallMs;
        int result;
    };
    const Case cases[] = {
        {"stall inside the limit", TransferSession::kBodyStallLimitMs - 1000, 1},
        {"stall past the limit", 65000, -5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        StreamScript s = GoodBox(body.size());
        s.stall = StreamScript::Stall{16 + 48, k.stallMs};
        ASSERT_EQ(RunCase(k.label, s, body), k.result);
        const StreamConnection& c = stream.Last();
        ExpectEnding(c, k.result == 1);
        if (k.result == 1) {
            EXPECT_EQ(Unscramble(Slice(c.received, 16, body.size()), PatternChallenge()), body);
        } else {
            ASSERT_EQ(c.received.size(), 16u + 48u);
            uint64_t lastTakenUs = 0;
            for (const auto& send : c.sends)
                if (send.result > 0) lastTakenUs = send.atUs;
            // The limit after the last byte taken, then at most the
            // millisecond that shows it has passed.
            const uint64_t stalledMs = Ms(c.closedUs - lastTakenUs);
            EXPECT_GE(stalledMs, TransferSession::kBodyStallLimitMs);
            EXPECT_LE(stalledMs, TransferSession::kBodyStallLimitMs + 2);
        }
        ExpectAReportEveryTickFrom(0);
        // The stall shows the value reached before it, never a jump ahead.
        const std::vector<int> got = stream.ProgressValues();
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    }
    ExpectTheSameTogether(body);
}

// A box tells the body's end only by the sender falling quiet: a signal
// that comes before the whole body has reached it means it took a pause
// for the end. The transfer then ends at once with the transmit error and a
// reset, whether the pause was the box's or the sender's own (a progress
// report that held the sending thread for a second), or the signal came
// while the last bytes were still unacknowledged.
VirtualLan* pausingClock = nullptr;
void PauseASecondAt48(int percent) {
    static bool paused = false;
    if (percent < 48) paused = false;
    if (percent >= 48 && !paused) {
        paused = true;
        pausingClock->AdvanceUs(1000000);
    }
    VirtualStream::RecordProgress(percent);
}

TEST_F(TransferTest, ASignalBeforeTheWholeBodyEndsTheTransferAtOnce) {
    const Bytes body = Counting(100, 4);
    struct Case {
        const char* label;
        bool senderPauses;
        std::optional<StreamScript::Stall> stall;
        StreamScript::Signal signal;
        std::optional<uint32_t> ackBytesPerSecond;
        size_t taken;  // body bytes the box got
    };
    const Case cases[] = {
        {"the box pauses", false, StreamScript::Stall{16 + 48, 1000}, {16 + 48, 300}, {}, 48},
        {"the sender pauses", true, {}, {16 + 48, 300}, {}, 48},
        {"signal before the last bytes are acknowledged", false, {}, {16 + 100, 1}, 1000, 100},
    };
    pausingClock = &lan;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        StreamScript s = GoodBox(body.size());
        s.stall = k.stall;
        s.signal = k.signal;
        s.ackBytesPerSecond = k.ackBytesPerSecond;
        s.accept = {16, 48};  // the response, then the engine's first send stops at 48 too
        stream.connections.clear();
        stream.progress.clear();
        stream.script = s;
        ASSERT_EQ(Send(body, "", kBox, k.senderPauses ? PauseASecondAt48 : VirtualStream::RecordProgress), -5);
        const StreamConnection& c = stream.Last();
        EXPECT_TRUE(c.aborted) << "a body the box ended early must end in a reset";
        ExpectEnding(c, false);
        EXPECT_EQ(c.received.size(), 16 + k.taken);
        const std::vector<int> got = stream.ProgressValues();
        EXPECT_EQ(std::count(got.begin(), got.end(), 100), 0);
        // At once: not one more body byte after the signal.
        const uint64_t signalUs = c.inbound.back().atUs;
        for (const auto& send : c.sends)
            if (send.result > 0) {
                EXPECT_LE(send.atUs, signalUs);
            }
    }
    pausingClock = nullptr;
}

TEST_F(TransferTest, TransferFailures) {
    const Bytes body = Counting(1000);
    struct Case {
        const char* label;
        std::optional<size_t> failAtByte;
        std::optional<uint32_t> pollErrorFromMs;
        std::optional<StreamScript::Stall> stall;
        size_t bodyTaken;
    };
    const Case cases[] = {
        {"send error at body byte 500", 16 + 500, {}, {}, 500},
        {"send error at a block edge", 16 + 160, {}, {}, 160},
        // The box stops reading at body byte 320; polls fail 3 s later.
        {"poll error mid-body", {}, 3000, StreamScript::Stall{16 + 320, 60000}, 320},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        StreamScript s = GoodBox(body.size());
        s.failAtByte = k.failAtByte;
        s.pollErrorFromMs = k.pollErrorFromMs;
        s.stall = k.stall;

        ASSERT_EQ(RunCase(k.label, s, body), -5);
        const StreamConnection& c = stream.Last();
        EXPECT_TRUE(c.closed);
        EXPECT_TRUE(c.aborted) << "a partial body must end in a reset";
        ExpectEnding(c, false);
        ASSERT_EQ(c.received.size(), 16 + k.bodyTaken);
        // Every block taken, a cut last one included, has its own key.
        EXPECT_EQ(Unscramble(Slice(c.received, 16, k.bodyTaken), PatternChallenge()), Slice(body, 0, k.bodyTaken));
        const std::vector<int> got = stream.ProgressValues();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), static_cast<int>(k.bodyTaken * 100 / body.size()));
        EXPECT_EQ(std::count(got.begin(), got.end(), 100), 0);
    }
    ExpectTheSameTogether(body);
}

TEST_F(TransferTest, CompletionWait) {
    struct Case {
        const char* label;
        std::optional<uint32_t> signalDelayMs;
        std::optional<uint32_t> pollErrorFromMs;
        uint64_t waitMs;  // from the last send to the close
    };
    const Case cases[] = {
        {"signal after 300 ms", 300, {}, 300},
        {"signal at the limit", 20000, {}, 20000},
        {"signal too late", 20001, {}, 20001},
        {"no signal", {}, {}, 20001},
        {"polls fail", {}, 0, 20001},
    };
    const Bytes body = Counting(64);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        StreamScript s = GoodBox(64);
        s.signal.reset();
        if (k.signalDelayMs) s.signal = StreamScript::Signal{16 + 64, *k.signalDelayMs};
        if (k.pollErrorFromMs) s.pollErrorFromMs = 5 + *k.pollErrorFromMs + 1000;

        ASSERT_EQ(RunCase(k.label, s, body), 1);
        const StreamConnection& c = stream.Last();
        ExpectEnding(c, true);
        EXPECT_EQ(Ms(c.closedUs - LastSendUs(c)), k.waitMs + kDrainMs);
        // The last send's 99; then 99 after every wait, at least once a
        // tick, and 100 at the end.
        ExpectProgress({99}, true);
        const std::vector<int> got = stream.ProgressValues();
        EXPECT_GE(static_cast<uint64_t>(std::count(got.begin(), got.end(), 99)), 1 + k.waitMs / kTickMs);
        ExpectAReportEveryTickFrom(static_cast<size_t>(std::find(got.begin(), got.end(), 99) - got.begin()));
    }
    ExpectTheSameTogether(body);
}

// The completion wait starts only once the box has acknowledged the whole
// body; a body stuck in the send queue is a transmit failure.
TEST_F(TransferTest, TheCompletionWaitStartsOnceTheBodyHasLeft) {
    const Bytes body = Counting(1000, 3);
    struct Case {
        const char* label;
        std::optional<uint32_t> ackBytesPerSecond;
        std::optional<size_t> ackStopsAtByte;
        std::optional<uint32_t> brokenAtMs;
        std::optional<uint32_t> pollErrorFromMs;
        int expected;
        uint64_t queueEmptyMs;  // after the connect call: when the box holds it all (successes)
        uint64_t endMs;         // after the connect call: when the socket is closed (failures)
    };
    // The connection stands at 2 ms and the body is handed over at 5 ms;
    // the queue is looked at every 10 ms.
    const Case cases[] = {
        // 1016 bytes at 40 a second: all acknowledged at 25402 ms, found at
        // the pass at 25405 ms; the steady headway keeps the wait going.
        {"slow box", 40, {}, {}, {}, 1, 25405, 0},
        {"stuck at body byte 500", {}, 16 + 500, {}, {}, -5, 0, 5 + 20010},
        // Headway until 816 bytes (20402 ms), then none for 20 s.
        {"slow, then stuck", 40, 16 + 800, {}, {}, -5, 0, 20405 + 20010},
        {"the connection fails", {}, 16 + 500, 3000, {}, -5, 0, 3000},
        {"poll error", {}, 16 + 500, {}, 4000, -5, 0, 4005},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        StreamScript s = GoodBox(body.size());
        s.signal.reset();
        s.ackBytesPerSecond = k.ackBytesPerSecond;
        s.ackStopsAtByte = k.ackStopsAtByte;
        s.brokenAtMs = k.brokenAtMs;
        s.pollErrorFromMs = k.pollErrorFromMs;

        ASSERT_EQ(RunCase(k.label, s, body), k.expected);
        const StreamConnection& c = stream.Last();
        EXPECT_TRUE(c.closed);
        ExpectEnding(c, k.expected == 1);
        EXPECT_EQ(c.received.size(), 16 + body.size());
        const std::vector<int> got = stream.ProgressValues();
        if (k.expected == 1) {
            // Then the full 20 s completion wait, and the drain.
            EXPECT_EQ(Ms(c.closedUs - c.connectUs), k.queueEmptyMs + 20001 + kDrainMs);
            EXPECT_EQ(got.back(), 100);
        } else {
            EXPECT_NEAR(static_cast<double>(Ms(c.closedUs - c.connectUs)), static_cast<double>(k.endMs), 10.0);
            EXPECT_EQ(std::count(got.begin(), got.end(), 100), 0);
        }
        // The window stays alive: 99 at least once a tick after the body.
        const auto firstWait = std::find(got.begin(), got.end(), 99);
        ASSERT_NE(firstWait, got.end());
        EXPECT_TRUE(std::all_of(firstWait, got.end(), [](int v) { return v >= 99; }));
        ExpectAReportEveryTickFrom(static_cast<size_t>(firstWait - got.begin()));
    }
    ExpectTheSameTogether(body);
}

TEST_F(TransferTest, BytesBeyondTheChallengeEndTheWaitAtItsFirstPoll) {
    Bytes extra = PatternChallenge();
    extra.insert(extra.end(), {1, 2, 3});
    stream.script = GoodBox(0);
    stream.script.signal.reset();
    stream.script.pieces = {{5, extra}};
    ASSERT_EQ(Send({}), 1);
    const StreamConnection& c = stream.Last();
    EXPECT_EQ(c.received, kResponseNoPassword);
    EXPECT_EQ(c.closedUs, LastSendUs(c) + kDrainMs * 1000);
    // Read before the close, so the close cannot reset the connection and
    // lose what the socket still holds for the box.
    EXPECT_EQ(c.unreadAtClose, 0u);
    const size_t zeros = ExpectProgress({}, true);
    std::vector<int> expected(zeros, 0);
    expected.insert(expected.end(), {99, 100});
    EXPECT_EQ(stream.ProgressValues(), expected);
}

TEST_F(TransferTest, AnyBoxBehaviourEndsWithATransferCode) {
    std::mt19937 random(77);
    const Bytes body = Counting(200, 6);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        StreamScript s;
        s.connection = static_cast<Connection>(random() % 3);
        s.connectAfterMs = random() % 40000;
        uint32_t at = s.connectAfterMs;
        for (int p = random() % 6; p > 0; --p) {
            Bytes bytes(random() % 200);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
            at += random() % 1500;
            s.pieces.push_back({at, bytes});
        }
        if (random() % 3 == 0) s.closeAtMs = s.connectAfterMs + random() % 4000;
        for (int a = random() % 8; a > 0; --a) s.accept.push_back(static_cast<int>(random() % 20) - 1);
        if (random() % 3 == 0) s.failAtByte = random() % 240;
        if (random() % 2) s.signal = StreamScript::Signal{random() % 240, static_cast<uint32_t>(random() % 25000)};
        if (random() % 4 == 0) s.pollErrorFromMs = random() % 60000;
        stream.script = s;
        const uint64_t start = lan.NowUs();

        const int result = Send(body);
        EXPECT_TRUE(result == 1 || result == -4 || result == -5) << result;
        EXPECT_TRUE(stream.Last().closed);
        // The phases' limits bound the whole run (no stall in this script).
        EXPECT_LT(Ms(lan.NowUs() - start), 30001u + 3001u + 2000u + 60000u + 20001u);
    }
    EXPECT_EQ(stream.strayCloses, 0);
}

}  // namespace
