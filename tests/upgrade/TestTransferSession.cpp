// SPDX-License-Identifier: MIT
// One transfer session alone, on the virtual stream and virtual time, the
// test its driver: its phases in order and what each waits for, the limit
// that ends each phase and with what result, the body's stall limit, a box
// that ends the body early, the orderly end after a whole body, the reset
// after anything else, and the bytes it sends. The engine that drives many
// sessions in one poll, and the window's progress, have tests of their own
// (TestTransferEngine, TestTransferPhases, TestFirmwareTransfer).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "platform/stream_layer.h"
#include "protocol/network_context.h"
#include "tests/support/virtual_lan.h"
#include "tests/support/virtual_stream.h"
#include "tests/upgrade/transfer_wire.h"
#include "upgrade/transfer_session.h"

namespace {

using namespace qmb::test::wire;
using qmb::test::StreamConnection;
using qmb::test::StreamScript;
using qmb::test::VirtualLan;
using qmb::test::VirtualStream;
using qmb::net::Poll;
using qmb::test::EndingStep;
using Connection = StreamScript::Connection;
using Phase = TransferSession::Phase;

// Drives a session as a driver does, until it has ended or stop (asked
// before each wait) says so: each wait is for what the phase wants, until a
// socket is ready or the phase's deadline has passed, a draining body's
// queue looked at every kDrainCheckMs; then the run-out, or the wait's
// outcome.
void Drive(TransferSession& s, VirtualStream& stream, qmb::net::Clock& clock,
           const std::function<bool()>& stop = nullptr) {
    while (!s.ended() && !(stop && stop())) {
        qmb::net::PollEntry e = s.Interest();
        int wait = std::max(static_cast<int32_t>(s.deadline() - clock.NowMs()) + 1, 0);
        if (s.phase() == Phase::Drain) wait = std::min(wait, TransferSession::kDrainCheckMs);
        stream.PollMany(&e, 1, wait);
        if (s.RunOut(clock.NowMs())) s.OnRunOut();
        else if (e.result != Poll::Timeout || s.phase() == Phase::Drain) s.OnPoll(e.result);
    }
}

// One session to its end on the LAN's clock: its result as the upgrade's code.
int RunSession(VirtualLan& lan, VirtualStream& stream, const Bytes& body, const char* password = "") {
    NetworkContext net(lan, stream, lan);
    TransferSession s(net, body.data(), static_cast<int32_t>(body.size()), password, nullptr);
    s.Start(kBox);
    Drive(s, stream, lan);
    return static_cast<int>(s.result());
}

// A box that stands and sends its challenge the moment the connection is
// asked for, and signals the end 50 ms after it has taken the body.
StreamScript PromptBox(size_t bodyLength) {
    StreamScript s = GoodBox(bodyLength);
    s.connectAfterMs = 0;
    s.pieces = {{0, PatternChallenge()}};
    return s;
}

class TransferSessionTest : public ::testing::Test {
protected:
    // A fresh session over body for a box that follows script, started.
    void Start(const StreamScript& script) {
        session.reset();
        stream.script = script;
        session.emplace(net, body.data(), static_cast<int32_t>(body.size()), "", nullptr);
        session->Start(kBox);
    }
    // Drives the session until it has entered phase.
    void DriveUntil(Phase phase) {
        Drive(*session, stream, lan, [&] { return session->phase() == phase; });
        ASSERT_EQ(session->phase(), phase);
    }
    void PassMs(uint32_t ms) { lan.AdvanceUs(uint64_t{ms} * 1000); }

    int Send(const Bytes& bytes, const char* password = "") { return RunSession(lan, stream, bytes, password); }

    VirtualLan lan;
    VirtualStream stream{lan, VirtualStream::Installed::No};
    NetworkContext net{lan, stream, lan};
    Bytes body = Counting(100, 7);
    std::optional<TransferSession> session;
};

// The cases first written against the window's transfer keep their names.
class TransferTest : public TransferSessionTest {};

// Each phase waits for its own event: the connection, the challenge, room
// for the response and the body, the box acknowledging the body (a failure
// only, the queue looked at meanwhile), its signal; and then nothing.
TEST_F(TransferSessionTest, ThePhasesComeInOrderEachWaitingForItsOwnEvent) {
    struct Wants {
        Phase phase;
        bool read, write, connecting;
    };
    const std::vector<Wants> expected = {
        {Phase::Connect, false, true, true},    {Phase::Challenge, true, false, false},
        {Phase::Response, false, true, false},  {Phase::Body, false, true, false},
        {Phase::Drain, false, false, false},    {Phase::Completion, true, false, false},
        {Phase::Ended, false, false, false},
    };
    StreamScript s = PromptBox(body.size());
    s.ackBytesPerSecond = 10000;  // the 116 bytes acknowledged after 11.6 ms
    Start(s);
    std::vector<Wants> seen;
    auto note = [&] {
        const qmb::net::PollEntry e = session->Interest();
        if (seen.empty() || seen.back().phase != session->phase())
            seen.push_back({session->phase(), e.wantRead, e.wantWrite, e.connecting});
        if (!session->ended()) {
            EXPECT_EQ(e.socket, stream.Last().handle);
        }
        return false;
    };
    Drive(*session, stream, lan, note);
    note();
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].phase, expected[i].phase);
        EXPECT_EQ(seen[i].read, expected[i].read);
        EXPECT_EQ(seen[i].write, expected[i].write);
        EXPECT_EQ(seen[i].connecting, expected[i].connecting);
    }
    EXPECT_EQ(session->result(), UpgradeResult::Done);
    EXPECT_EQ(session->bodySent(), 100);
    EXPECT_EQ(Unscramble(Slice(stream.Last().received, 16, body.size()), PatternChallenge()), body);
}

// A phase runs out only once more than its limit has passed since it began,
// and ends with its own result: the reset of a failure, or the orderly end
// of the completion wait.
TEST_F(TransferSessionTest, EachPhasesLimitEndsItWithItsResult) {
    struct Case {
        Phase phase;
        uint32_t limitMs;
        UpgradeResult result;
    };
    const Case cases[] = {
        {Phase::Connect, TransferSession::kConnectLimitMs, UpgradeResult::ConnectFailed},
        {Phase::Challenge, TransferSession::kChallengeLimitMs, UpgradeResult::TransmitFailed},
        {Phase::Response, TransferSession::kResponseLimitMs, UpgradeResult::TransmitFailed},
        {Phase::Body, TransferSession::kBodyStallLimitMs, UpgradeResult::TransmitFailed},
        {Phase::Drain, TransferSession::kDrainStallLimitMs, UpgradeResult::TransmitFailed},
        {Phase::Completion, TransferSession::kCompletionLimitMs, UpgradeResult::Done},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.phase));
        StreamScript s = PromptBox(body.size());
        s.signal.reset();
        s.ackStopsAtByte = k.phase == Phase::Drain ? std::optional<size_t>(16 + 50) : std::nullopt;
        Start(s);
        ASSERT_NO_FATAL_FAILURE(DriveUntil(k.phase));
        const uint32_t began = lan.NowMs();
        ASSERT_TRUE(session->HasDeadline());
        EXPECT_EQ(session->deadline(), began + k.limitMs);
        EXPECT_FALSE(session->RunOut(began + k.limitMs));
        EXPECT_TRUE(session->RunOut(began + k.limitMs + 1));

        PassMs(k.limitMs + 1);
        session->OnRunOut();
        ASSERT_TRUE(session->ended());
        EXPECT_EQ(session->result(), k.result);
        EXPECT_FALSE(session->bodyCutShort());
        EXPECT_TRUE(stream.Last().closed);
        EXPECT_EQ(stream.Last().aborted, k.result != UpgradeResult::Done);
    }
}

// Each byte the box takes gives the body the whole stall limit again, so a
// box that reads slowly is never given up; a send it takes nothing of
// (would block, or 0 bytes) leaves the limit where it was.
TEST_F(TransferSessionTest, EachByteTakenRestartsTheBodysStallLimit) {
    StreamScript s = PromptBox(body.size());
    s.accept = {16, 16, -1, 0, 16};  // the response, a block, nothing twice, a block
    Start(s);
    ASSERT_NO_FATAL_FAILURE(DriveUntil(Phase::Body));
    const uint32_t began = lan.NowMs();
    session->OnPoll(Poll::Ready);
    EXPECT_EQ(session->bodySent(), 16);
    EXPECT_EQ(session->deadline(), began + TransferSession::kBodyStallLimitMs);

    PassMs(TransferSession::kBodyStallLimitMs - 100);
    session->OnPoll(Poll::Ready);
    session->OnPoll(Poll::Ready);
    EXPECT_EQ(session->bodySent(), 16);
    EXPECT_EQ(session->deadline(), began + TransferSession::kBodyStallLimitMs);

    session->OnPoll(Poll::Ready);
    EXPECT_EQ(session->bodySent(), 32);
    EXPECT_EQ(session->deadline(), lan.NowMs() + TransferSession::kBodyStallLimitMs);
    EXPECT_FALSE(session->RunOut(began + TransferSession::kBodyStallLimitMs + 1));
    EXPECT_EQ(session->phase(), Phase::Body);
}

// A box tells the end of the body only by the sender falling quiet, so a
// byte from it before it has taken and acknowledged the whole body means it
// took a pause for the end and may keep what it got: the session ends at
// once with the transmit failure, a reset and bodyCutShort, however it
// learns of the byte. Bytes that came with the challenge, before any body
// byte, are no such signal.
TEST_F(TransferSessionTest, ABoxThatEndsTheBodyEarlyIsToldApart) {
    struct Case {
        const char* label;
        std::optional<StreamScript::Stall> stall;
        std::optional<uint32_t> ackBytesPerSecond;
        std::optional<size_t> ackStopsAtByte;
        std::optional<uint32_t> brokenAtMs;
        StreamScript::Signal signal;
        bool extraWithTheChallenge;
        UpgradeResult result;
        int32_t bodySent;
    };
    const Case cases[] = {
        {"seen at the next send, after a pause of the box", StreamScript::Stall{16 + 48, 1000}, {}, {}, {},
         {16 + 48, 300}, false, UpgradeResult::TransmitFailed, 48},
        {"seen when the stall limit runs out", StreamScript::Stall{16 + 48, 60000}, {}, {}, {}, {16 + 48, 300},
         false, UpgradeResult::TransmitFailed, 48},
        {"seen as the queue empties", {}, 1000, {}, {}, {16 + 100, 1}, false, UpgradeResult::TransmitFailed, 100},
        {"then the connection fails while draining", {}, {}, 16 + 50, 500, {16 + 100, 1}, false,
         UpgradeResult::TransmitFailed, 100},
        {"bytes that came with the challenge", {}, {}, {}, {}, {16 + 100, 50}, true, UpgradeResult::Done, 100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        StreamScript s = PromptBox(body.size());
        s.stall = k.stall;
        s.ackBytesPerSecond = k.ackBytesPerSecond;
        s.ackStopsAtByte = k.ackStopsAtByte;
        s.brokenAtMs = k.brokenAtMs;
        s.signal = k.signal;
        if (k.extraWithTheChallenge) s.pieces[0].bytes.insert(s.pieces[0].bytes.end(), {1, 2, 3});
        Start(s);
        Drive(*session, stream, lan);
        EXPECT_EQ(session->result(), k.result);
        const bool cut = k.result != UpgradeResult::Done;
        EXPECT_EQ(session->bodyCutShort(), cut);
        EXPECT_EQ(session->bodySent(), k.bodySent);
        EXPECT_EQ(stream.Last().aborted, cut);
        EXPECT_EQ(stream.Last().received.size(), 16u + static_cast<size_t>(k.bodySent));
    }
}

// After a whole body the end is orderly, whether the box signalled or the
// wait ran out: resets are turned off, the sending side is shut down while
// whatever the box sent still waits unread, that is read, and the socket is
// closed; the box sees the end of the stream and never a reset.
TEST_F(TransferSessionTest, AWholeBodyEndsInOrder) {
    for (const bool signalled : {true, false}) {
        SCOPED_TRACE(signalled ? "signalled" : "no signal");
        StreamScript s = PromptBox(body.size());
        if (!signalled) s.signal.reset();
        Start(s);
        Drive(*session, stream, lan);
        ASSERT_EQ(session->result(), UpgradeResult::Done);
        const StreamConnection& c = stream.Last();
        EXPECT_EQ(c.endingSteps, (std::vector<EndingStep>{EndingStep::ResetOnClose, EndingStep::Connect,
                                                          EndingStep::OrderlyClose, EndingStep::ShutdownSending,
                                                          EndingStep::Close}));
        EXPECT_TRUE(c.sendingShut);
        EXPECT_EQ(c.unreadAtShutdown, signalled ? 1u : 0u);
        EXPECT_EQ(c.unreadAtClose, 0u);
        EXPECT_FALSE(c.aborted);
        EXPECT_EQ(session->socket(), qmb::net::kInvalidSocket);
    }
}

// Abandoned in any phase (a stop, an interrupt), the session ends with that
// phase's failure and a reset, with no orderly end first, so that the box
// cannot take what it got for a whole body; an ended session is left alone,
// and one destroyed while it runs resets its connection too.
TEST_F(TransferSessionTest, AnAbandonedSessionEndsWithAReset) {
    const std::pair<Phase, UpgradeResult> cases[] = {
        {Phase::Connect, UpgradeResult::ConnectFailed},     {Phase::Challenge, UpgradeResult::TransmitFailed},
        {Phase::Response, UpgradeResult::TransmitFailed},   {Phase::Body, UpgradeResult::TransmitFailed},
        {Phase::Drain, UpgradeResult::TransmitFailed},      {Phase::Completion, UpgradeResult::TransmitFailed},
    };
    for (const auto& [phase, result] : cases) {
        SCOPED_TRACE(static_cast<int>(phase));
        StreamScript s = PromptBox(body.size());
        s.ackBytesPerSecond = 10000;
        Start(s);
        ASSERT_NO_FATAL_FAILURE(DriveUntil(phase));
        session->Interrupt();
        ASSERT_TRUE(session->ended());
        EXPECT_EQ(session->result(), result);
        EXPECT_FALSE(session->bodyCutShort());
        const StreamConnection& c = stream.Last();
        EXPECT_TRUE(c.aborted);
        EXPECT_FALSE(c.sendingShut);
        EXPECT_EQ(c.endingSteps.back(), EndingStep::Close);
        session->Interrupt();
        EXPECT_EQ(stream.strayCloses, 0);
    }

    Start(PromptBox(body.size()));
    ASSERT_NO_FATAL_FAILURE(DriveUntil(Phase::Body));
    session.reset();
    EXPECT_TRUE(stream.Last().closed);
    EXPECT_TRUE(stream.Last().aborted);
}

TEST_F(TransferTest, TheResponseProvesThePassword) {
    stream.script = GoodBox(20);
    ASSERT_EQ(Send(Counting(20), "abc"), 1);
    EXPECT_EQ(Slice(stream.Last().received, 0, 16), kResponseAbc);
}

TEST_F(TransferTest, KeystreamFollowsTheChallengeKeyAndCounter) {
    // Our own chain agrees with Python's first blocks.
    EXPECT_EQ(TransferKey(PatternChallenge(), 0), kS0);
    EXPECT_EQ(TransferKey(PatternChallenge(), 1), kS1);
    EXPECT_EQ(TransferKey(PatternChallenge(), 256), kS256);

    // 258 blocks: the 257th is scrambled with MD5(S255 key 0x00).
    const Bytes body = Counting(257 * 16 + 5, 1);
    stream.script = GoodBox(body.size());
    ASSERT_EQ(Send(body), 1);
    const Bytes& wire = stream.Last().received;
    ASSERT_EQ(wire.size(), 16 + body.size());
    for (size_t i = 0; i < 16; ++i)
        ASSERT_EQ(wire[16 + 256 * 16 + i] ^ body[256 * 16 + i], kS256[i]) << "byte " << i;
    EXPECT_EQ(Unscramble(Slice(wire, 16, body.size()), PatternChallenge()), body);
}

TEST_F(TransferTest, TwoUpgradesBothStartFromCounterZero) {
    const Bytes first = Counting(1000, 1);
    const Bytes second = Counting(77, 2);
    stream.script = GoodBox(first.size());
    ASSERT_EQ(Send(first), 1);
    stream.script = GoodBox(second.size());
    ASSERT_EQ(Send(second, "abc"), 1);
    ASSERT_EQ(stream.connections.size(), 2u);
    const StreamConnection& c = stream.connections[1];
    EXPECT_EQ(Slice(c.received, 0, 16), kResponseAbc);
    EXPECT_EQ(Unscramble(Slice(c.received, 16, second.size()), PatternChallenge()), second);
    EXPECT_TRUE(stream.connections[0].closed);
    EXPECT_TRUE(c.closed);
}

// A clock that wraps during the transfer: its own virtual LAN.
TEST(TransferClockTest, DeadlinesSurviveAWrapOfTheClock) {
    VirtualLan lan(0xFFFFFFFFu - 10000);
    VirtualStream stream(lan, VirtualStream::Installed::No);
    stream.script.connection = Connection::Never;
    Bytes body(0);
    EXPECT_EQ(RunSession(lan, stream, body), -4);
    EXPECT_EQ(stream.Last().closedUs / 1000, 30001u);

    stream.script = GoodBox(0);
    stream.script.signal.reset();
    EXPECT_EQ(RunSession(lan, stream, body), 1);
    const StreamConnection& c = stream.Last();
    EXPECT_EQ(Ms(c.closedUs - c.sends.back().atUs), 20001u + kDrainMs);
}

}  // namespace
