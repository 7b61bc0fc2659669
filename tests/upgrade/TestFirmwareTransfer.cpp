// SPDX-License-Identifier: MIT
// The window's firmware transfer on virtual time against a scripted box:
// the body's sends and the progress values reported, the window's
// interrupts, and the upgrade entry's image checks. Each phase's cases are
// in TestTransferPhases, the session's bytes alone in TestTransferSession.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "platform/interrupt.h"
#include "tests/upgrade/transfer_fixture.h"
#include "upgrade/firmware_image.h"
#include "upgrade/transfer_engine.h"

namespace {

using namespace qmb::test::wire;
using qmb::test::StreamConnection;
using qmb::test::StreamScript;
using qmb::test::VirtualLan;
using qmb::test::VirtualStream;
using Connection = StreamScript::Connection;

// A body goes out in as few sends as the box allows, each reporting the
// percentage handed over so far: one send of all 1000 bytes for a box that
// takes them, or one a block for a box that takes 16 bytes a send.
TEST_F(TransferTest, A1000ByteBodyGoesOutInBlocksWithItsProgress) {
    const Bytes body = Counting(1000, 9);
    for (const bool blockBySend : {false, true}) {
        SCOPED_TRACE(blockBySend ? "16 bytes a send" : "all at once");
        stream.connections.clear();
        stream.progress.clear();
        stream.manyPolls.clear();
        stream.script = GoodBox(body.size());
        if (blockBySend) stream.script.accept.assign(64, 16);

        ASSERT_EQ(Send(body), 1);

        ASSERT_EQ(stream.connections.size(), 1u);
        const StreamConnection& c = stream.Last();
        EXPECT_EQ(c.address, qmb::net::ParseAddress(kBox));
        EXPECT_EQ(c.port, 900);
        ASSERT_EQ(c.received.size(), 1016u);
        EXPECT_EQ(Slice(c.received, 0, 16), kResponseNoPassword);
        // The first block is the plain bytes XOR S0.
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(c.received[16 + i], body[i] ^ kS0[i]) << "byte " << i;
        EXPECT_EQ(Unscramble(Slice(c.received, 16, 1000), PatternChallenge()), body);
        // The response, then one send of as many blocks as the box takes.
        ASSERT_EQ(c.sends.size(), blockBySend ? 64u : 2u);
        EXPECT_EQ(c.sends[0].result, 16);
        EXPECT_EQ(c.sends.back().result, blockBySend ? 8 : 1000);

        std::vector<int> transfer;
        if (blockBySend) {
            for (int k = 1; k <= 62; ++k) transfer.push_back(k * 16 * 100 / 1000);
            EXPECT_EQ(std::vector<int>(transfer.begin(), transfer.begin() + 4), (std::vector<int>{1, 3, 4, 6}));
        }
        transfer.push_back(99);
        ExpectProgress(transfer, true);
        ExpectAReportAfterEveryWait();

        // The signal ends the wait; the socket is closed then.
        EXPECT_TRUE(c.closed);
        EXPECT_EQ(Ms(c.closedUs - LastSendUs(c)), 50u + kDrainMs);
        EXPECT_EQ(c.unreadAtClose, 0u);
    }
    EXPECT_EQ(stream.strayCloses, 0);
}

TEST_F(TransferTest, AnEmptyBodySendsOnlyTheResponse) {
    stream.script = GoodBox(0);
    ASSERT_EQ(Send({}), 1);
    const StreamConnection& c = stream.Last();
    EXPECT_EQ(c.received, kResponseNoPassword);
    ExpectProgress({}, true);
    EXPECT_TRUE(c.closed);
}

TEST_F(TransferTest, PartialSendsReportTheBytesTaken) {
    const Bytes body = Counting(40, 5);
    stream.script = GoodBox(body.size());
    // Response, then 5 + 11 bytes, a would-block, 3 and 0 bytes and 16
    // more; then the last 5.
    stream.script.accept = {16, 5, 11, -1, 3, 0, 16};
    ASSERT_EQ(Send(body), 1);
    const StreamConnection& c = stream.Last();
    EXPECT_EQ(Unscramble(Slice(c.received, 16, body.size()), PatternChallenge()), body);
    // A send that took nothing is reported as it is, 0 bytes included; the
    // wait whose send would block reports the value shown once more.
    ExpectProgress({12, 40, 40, 47, 47, 87, 99}, true);
}

TEST_F(TransferTest, AddressesThatDoNotParseGiveMinus4WithoutAConnection) {
    for (const char* ip : {"not an address", "255.255.255.255", "1.2.3.4.5", "300.1.1.1", ""}) {
        SCOPED_TRACE(ip);
        stream.progress.clear();
        stream.script = GoodBox(10);
        EXPECT_EQ(Send(Counting(10), "", ip), -4);
        EXPECT_TRUE(stream.connections.empty());
        EXPECT_TRUE(stream.progress.empty());
    }
}

TEST_F(TransferTest, AddressesOtherThanFourDecimalPartsConnectNowhere) {
    for (const char* ip : {"198.18.276", "198.18.1.020"}) {
        SCOPED_TRACE(ip);
        stream.script = GoodBox(0);
        EXPECT_EQ(Send({}, "", ip), -4);
        EXPECT_TRUE(stream.connections.empty());
    }
}

TEST_F(TransferTest, WithoutACallbackTheSameBytesGoOut) {
    const Bytes body = Counting(300, 4);
    stream.script = GoodBox(body.size());
    ASSERT_EQ(Send(body, "abc", kBox, nullptr), 1);
    EXPECT_TRUE(stream.progress.empty());
    const Bytes& wire = stream.Last().received;
    EXPECT_EQ(Slice(wire, 0, 16), kResponseAbc);
    EXPECT_EQ(Unscramble(Slice(wire, 16, body.size()), PatternChallenge()), body);
}

// A progress callback that asks to stop, as a signal would, at the nth
// report of at least a given value.
struct InterruptPoint {
    int atLeast;
    int nth;
};
InterruptPoint interruptPoint;
int interruptReports = 0;
size_t interruptedAfterReports = 0;

void InterruptingProgress(int percent) {
    VirtualStream::RecordProgress(percent);
    ++interruptedAfterReports;
    if (percent >= interruptPoint.atLeast && ++interruptReports == interruptPoint.nth &&
        !qmb::platform::InterruptRequested()) {
        qmb::platform::RequestInterrupt(SIGINT);
        interruptedAfterReports = 0;
    }
}

// Whatever the phase, an interrupt ends the window's transfer before its
// next wait with a reset and no report of success.
TEST_F(TransferTest, AnInterruptEndsTheTransferWithAReset) {
    const Bytes body = Counting(1000, 8);
    struct Case {
        const char* label;
        Connection connection;
        std::optional<size_t> ackStopsAtByte;
        std::vector<int> accept;
        InterruptPoint point;
        int expected;
        size_t taken;  // bytes the box took in all
    };
    const Case cases[] = {
        {"while connecting", Connection::Never, {}, {}, {0, 100}, -4, 0},
        // A box that takes 128 bytes a send: the first report of at least
        // 50 % comes after four sends.
        {"mid-body", Connection::Stands, {}, {16, 128, 128, 128, 128, 128}, {50, 1}, -5, 16 + 512},
        {"while the body is queued", Connection::Stands, 16 + 600, {}, {99, 5}, -5, 16 + 1000},
        {"in the completion wait", Connection::Stands, {}, {}, {99, 5}, -5, 16 + 1000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        qmb::platform::ClearInterrupt();
        stream.connections.clear();
        stream.progress.clear();
        interruptPoint = k.point;
        interruptReports = 0;
        StreamScript s = GoodBox(body.size());
        s.connection = k.connection;
        s.signal.reset();
        s.ackStopsAtByte = k.ackStopsAtByte;
        s.accept = k.accept;
        stream.script = s;

        ASSERT_EQ(Send(body, "", kBox, InterruptingProgress), k.expected);
        ASSERT_TRUE(qmb::platform::InterruptRequested());
        const StreamConnection& c = stream.Last();
        EXPECT_TRUE(c.aborted);
        EXPECT_EQ(c.received.size(), k.taken);
        EXPECT_EQ(interruptedAfterReports, 0u) << "the transfer went on after the interrupt";
        // Noticed at once, not at the end of a phase's limit.
        EXPECT_LE(c.closedUs - stream.progress.back().atUs, 1000u);
    }
}

TEST_F(TransferTest, ProgressOfLargeBodiesNeedsNoImageFile) {
    // Over 21474836 bytes a 32-bit product would overflow; send a 22 MB
    // body straight through SendFirmware and look at the reports.
    Bytes body(22000000, 0);
    stream.script = GoodBox(body.size());
    ASSERT_EQ(Send(body), 1);
    const std::vector<int> got = stream.ProgressValues();
    int previous = 0;
    for (int v : got) {
        ASSERT_GE(v, previous) << "progress went back";
        ASSERT_LE(v, 100);
        previous = v;
    }
    // One report after each send of as many blocks as one send carries:
    // the first past 2^31 / 100 bytes (21479424) shows 97.
    std::vector<int> sends;
    const int64_t length = static_cast<int64_t>(body.size());
    for (int64_t sent = TransferEngine::kSendLimit; sent < length + TransferEngine::kSendLimit;
         sent += TransferEngine::kSendLimit)
        sends.push_back(static_cast<int>(std::min(sent, length - 1) * 100 / length));
    EXPECT_EQ(sends[21474836 / TransferEngine::kSendLimit], 97);
    // The first sends' 0s cannot be told from those before the body.
    sends.erase(sends.begin(), std::find_if(sends.begin(), sends.end(), [](int v) { return v != 0; }));
    ExpectProgress(sends, true);
    EXPECT_EQ(stream.Last().received.size(), 16 + body.size());
}

// UpgradeFirmware loads and checks the image before it sends its body.
TEST_F(TransferTest, TheUpgradeEntrySendsTheImagesBodyOnceItHasLookedAtTheImage) {
    const std::string image = ImageFile(Counting(10));
    EXPECT_EQ(UpgradeFirmware(nullptr, image.c_str(), "", VirtualStream::RecordProgress), -4);
    EXPECT_EQ(UpgradeFirmware("x", (dir_ / "missing.hex").string().c_str(), "", VirtualStream::RecordProgress),
              -2);
    const std::string bad = (dir_ / "bad.hex").string();
    ASSERT_TRUE(qmb::sim::WriteImageFile(bad, Bytes(1500, 0x55)));
    EXPECT_EQ(UpgradeFirmware("255.255.255.255", bad.c_str(), "", VirtualStream::RecordProgress), -3);
    EXPECT_TRUE(stream.connections.empty());
    EXPECT_TRUE(stream.progress.empty());

    stream.script = GoodBox(10);
    ASSERT_EQ(UpgradeFirmware(kBox, image.c_str(), "abc", VirtualStream::RecordProgress), 1);
    const Bytes& wire = stream.Last().received;
    EXPECT_EQ(Slice(wire, 0, 16), kResponseAbc);
    EXPECT_EQ(Unscramble(Slice(wire, 16, 10), PatternChallenge()), Counting(10));
}

// What the load's idle callback found the transfer doing each time it ran.
const VirtualStream* watchedStream = nullptr;
std::vector<size_t> trafficAtIdle;  // connections and progress reports so far
void NoteTrafficAtIdle() { trafficAtIdle.push_back(watchedStream->connections.size() + watchedStream->progress.size()); }

// The window's callback for the load runs while the image loads, before the
// transfer begins, and leaves what goes out unchanged.
TEST_F(TransferTest, TheUpgradeEntryRunsTheLoadCallbackBeforeTheTransfer) {
    const Bytes body = Counting(2 * kImageLoadPart + 3);
    const std::string image = ImageFile(body);
    watchedStream = &stream;
    trafficAtIdle.clear();
    stream.script = GoodBox(body.size());
    ASSERT_EQ(UpgradeFirmware(kBox, image.c_str(), "abc", VirtualStream::RecordProgress, NoteTrafficAtIdle), 1);
    EXPECT_FALSE(trafficAtIdle.empty());
    EXPECT_EQ(std::count(trafficAtIdle.begin(), trafficAtIdle.end(), 0u), std::ssize(trafficAtIdle));
    const Bytes& wire = stream.Last().received;
    EXPECT_EQ(Slice(wire, 0, 16), kResponseAbc);
    EXPECT_EQ(Unscramble(Slice(wire, 16, body.size()), PatternChallenge()), body);
}

}  // namespace
