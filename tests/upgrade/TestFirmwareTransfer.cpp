// SPDX-License-Identifier: MIT
// The firmware transfer on virtual time against a scripted box, through the
// window's SendFirmware (one transfer on the engine, waiting at most the
// window's tick), with the progress values it reports after every wait.
// Each phase's table of cases runs alone, then once more with the table's
// boxes all at once on one engine. The window's interrupts and the upgrade
// entry's image checks close the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <unistd.h>  // getpid

#include "platform/interrupt.h"
#include "platform/socket_layer.h"
#include "protocol/channel.h"
#include "protocol/exchange_wait.h"
#include "protocol/keys.h"
#include "protocol/md5.h"
#include "sim/image_maker.h"
#include "tests/support/virtual_lan.h"
#include "tests/support/virtual_stream.h"
#include "upgrade/firmware_image.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/transfer_session.h"
#include "upgrade/upgrade_api.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qmb::test::StreamConnection;
using qmb::test::StreamScript;
using qmb::test::VirtualLan;
using qmb::test::VirtualStream;
using Connection = StreamScript::Connection;

const uint8_t kKey[28] = {0xd1, 0xf3, 0xc8, 0xd1, 0xf4, 0xa3, 0xe1, 0xf8, 0xf9, 0xdc,
                          0xcf, 0xcf, 0xa4, 0xda, 0xfc, 0xcf, 0xb7, 0xa4, 0xfe, 0xda,
                          0xf2, 0xf5, 0xad, 0xca, 0x52, 0x26, 0x50, 0x72};

// For the challenge byte i = (7i + 1) mod 256, computed with Python's hashlib.
const Bytes kResponseNoPassword = {0x63, 0x17, 0xd1, 0xaa, 0xd3, 0xa9, 0x77, 0xdd,
                                   0x6b, 0x5a, 0x3e, 0x7d, 0xa8, 0x7b, 0xbc, 0x34};
const Bytes kResponseAbc = {0xf7, 0xa6, 0x33, 0x56, 0x61, 0x7e, 0x69, 0xaa,
                            0x2d, 0xbb, 0x3f, 0x30, 0x34, 0x79, 0xfc, 0xfd};
const Bytes kS0 = {0xa0, 0xf2, 0x62, 0x72, 0xdc, 0x38, 0xcd, 0xe4,
                   0x98, 0xa4, 0xda, 0x29, 0xf8, 0x6f, 0x20, 0xaa};
const Bytes kS1 = {0x40, 0x7f, 0x06, 0xf8, 0xbe, 0x02, 0x4f, 0x2d,
                   0xd3, 0xea, 0xc2, 0xa5, 0x0c, 0x11, 0xdc, 0x93};
const Bytes kS256 = {0x3b, 0x10, 0x01, 0x98, 0x37, 0xb0, 0xf3, 0x13,
                     0xda, 0x42, 0xda, 0xed, 0xd7, 0xde, 0x87, 0x8e};

const char* kBox = "198.18.1.20";
// The window's tick: the longest the progress dialog goes without a report.
constexpr uint32_t kTickMs = 20;
// Before the close, a successful transfer reads whatever the box sent; the
// read that finds nothing left costs a virtual millisecond.
constexpr uint64_t kDrainMs = 1;

Bytes PatternChallenge() {
    Bytes c(256);
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i * 7 + 1);
    return c;
}

Bytes Counting(size_t n, uint8_t start = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i * 3);
    return b;
}

Bytes Slice(const Bytes& b, size_t from, size_t length) {
    return Bytes(b.begin() + static_cast<ptrdiff_t>(from), b.begin() + static_cast<ptrdiff_t>(from + length));
}

// The transfer keystream block i for a challenge, computed here with MD5
// alone: S0 = MD5(challenge[128..255] key 0), Si = MD5(S(i-1) key i mod 256).
Bytes TransferKey(const Bytes& challenge, size_t i) {
    Digest s{};
    for (size_t k = 0; k <= i; ++k) {
        MD5Context c;
        MD5Init(c);
        if (k == 0) MD5Update(c, challenge.data() + 128, 128);
        else MD5Update(c, s.data(), s.size());
        MD5Update(c, kKey, sizeof kKey);
        const uint8_t counter = static_cast<uint8_t>(k);
        MD5Update(c, &counter, 1);
        s = MD5Final(c);
    }
    return Bytes(s.begin(), s.end());
}

Bytes Unscramble(const Bytes& wire, const Bytes& challenge) {
    Bytes plain = wire;
    Bytes key;
    for (size_t j = 0; j < plain.size(); ++j) {
        if (j % 16 == 0) key = j == 0 ? TransferKey(challenge, 0) : [&] {
            MD5Context c;
            MD5Init(c);
            MD5Update(c, key.data(), 16);
            MD5Update(c, kKey, sizeof kKey);
            const uint8_t counter = static_cast<uint8_t>(j / 16);
            MD5Update(c, &counter, 1);
            Digest d = MD5Final(c);
            return Bytes(d.begin(), d.end());
        }();
        plain[j] ^= key[j % 16];
    }
    return plain;
}

uint64_t Ms(uint64_t us) { return us / 1000; }

// A box that answers at once: connection at 2 ms, the challenge in one
// piece at 5 ms, the end signalled 50 ms after it has taken the body.
StreamScript GoodBox(size_t bodyLength) {
    StreamScript s;
    s.connectAfterMs = 2;
    s.pieces = {{5, PatternChallenge()}};
    s.signal = StreamScript::Signal{16 + bodyLength, 50};
    return s;
}

std::string Box(int n) { return "198.18.1." + std::to_string(n); }
uint32_t Address(int n) { return qmb::net::ParseAddress(Box(n).c_str()); }

// Every close resets the connection, from before the connect call on, but
// the one after a completed body: however the program ends, a box can never
// take a partial body for a finished one.
void ExpectEnding(const StreamConnection& c, bool completed) {
    using Step = qmb::test::EndingStep;
    const std::vector<Step> expected =
        completed ? std::vector<Step>{Step::ResetOnClose, Step::Connect, Step::OrderlyClose, Step::ShutdownSending,
                                    Step::Close}
                  : std::vector<Step>{Step::ResetOnClose, Step::Connect, Step::Close};
    EXPECT_EQ(c.endingSteps, expected);
    EXPECT_EQ(c.aborted, !completed);
}

class TransferFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetDeviceSocket();
        qmb::platform::ClearInterrupt();
        SetExchangeWait({true, kTickMs});
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("qmb-transfer-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        SetExchangeWait(kSpinningWait);
        ForgetDeviceSocket();
        qmb::platform::ClearInterrupt();
        std::filesystem::remove_all(dir_);
    }

    std::string ImageFile(const Bytes& body, const std::string& name = "image.hex") {
        // A fresh file each time: truncating a written one makes the file
        // system flush it to disk on close, which is slow.
        const std::string path = (dir_ / name).string();
        std::filesystem::remove(path);
        EXPECT_TRUE(qmb::sim::WriteImageFile(path, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("fw"), body)));
        return path;
    }

    int Send(const Bytes& body, const char* password = "", const char* ip = kBox,
             ProgressProc progress = VirtualStream::RecordProgress) {
        return SendFirmware(ip, body.data(), static_cast<int32_t>(body.size()), password, progress);
    }

    // One case of a phase's table: a fresh record, the box following
    // script, the body sent without a password. Kept for RunTogether.
    int RunCase(const char* label, const StreamScript& script, const Bytes& body) {
        stream.connections.clear();
        stream.progress.clear();
        stream.manyPolls.clear();
        stream.script = script;
        const int result = Send(body);
        const StreamConnection& c = stream.Last();
        alone_.push_back({label, script, result, Ms(c.closedUs - c.connectUs), c.received, c.endingSteps,
                          stream.manyPolls.size()});
        ExpectAReportAfterEveryWait();
        return result;
    }

    // The engine runs the boxes of the cases run so far all at once, each
    // at an address of its own: every transfer keeps its own phases and
    // limits, and ends as it did alone, while one poll serves them all.
    void ExpectTheSameTogether(const Bytes& body) {
        stream.connections.clear();
        stream.manyPolls.clear();
        std::vector<TransferTarget> targets;
        size_t alonePolls = 0;
        for (size_t i = 0; i < alone_.size(); ++i) {
            const int box = 10 + static_cast<int>(i);
            stream.scriptsByAddress[Address(box)] = alone_[i].script;
            targets.push_back({Box(box), ""});
            alonePolls += alone_[i].polls;
        }
        TransferEngine engine(body.data(), static_cast<int32_t>(body.size()));
        const std::vector<TransferOutcome> outcomes = engine.Run(targets, targets.size(), nullptr, nullptr);
        ASSERT_EQ(outcomes.size(), alone_.size());
        for (size_t i = 0; i < alone_.size(); ++i) {
            const Alone& a = alone_[i];
            SCOPED_TRACE(std::string("together: ") + a.label);
            EXPECT_EQ(outcomes[i].state, TransferOutcome::State::Ended);
            EXPECT_EQ(static_cast<int>(outcomes[i].result), a.result);
            EXPECT_FALSE(outcomes[i].noSocket);
            const uint32_t address = qmb::net::ParseAddress(targets[i].ip.c_str());
            const auto c = std::find_if(stream.connections.begin(), stream.connections.end(),
                                        [&](const StreamConnection& k) { return k.address == address; });
            ASSERT_NE(c, stream.connections.end());
            ASSERT_TRUE(c->closed);
            // Every call that moves nothing (a failing poll or send, the
            // last read of a successful transfer) costs the shared virtual
            // clock a millisecond, so beside the others a transfer may end
            // a little later than alone.
            const uint64_t closeMs = Ms(c->closedUs - c->connectUs);
            EXPECT_GE(closeMs, a.closeMs);
            EXPECT_LE(closeMs, a.closeMs + alone_.size());
            EXPECT_EQ(c->received, a.received);
            EXPECT_EQ(c->endingSteps, a.ending);
        }
        EXPECT_LE(stream.manyPolls.size(), alonePolls);
    }

    static uint64_t LastSendUs(const StreamConnection& c) { return c.sends.back().atUs; }

    // Every wait that did not end the transfer is followed by a report, so
    // the window stays alive however long a phase waits: a value of its own
    // after each wait, or the body's percentage after a send.
    void ExpectAReportAfterEveryWait() const {
        if (stream.progress.empty() && stream.manyPolls.empty()) return;
        EXPECT_GE(stream.progress.size() + 1, stream.manyPolls.size());
    }

    // In the window's tick a report comes at least once a tick from the
    // report at index from on, to the end of the transfer; a receive that
    // finds nothing (the read before a close, say) costs the virtual clock
    // a millisecond more.
    void ExpectAReportEveryTickFrom(size_t from) const {
        for (size_t i = from + 1; i < stream.progress.size(); ++i)
            ASSERT_LE(stream.progress[i].atUs - stream.progress[i - 1].atUs, (kTickMs + kDrainMs) * 1000u)
                << "call " << i;
    }

    // 0s while the connection, the challenge and the response are under
    // way, at least one when the transfer waited for its connection; then
    // exactly transfer (whose first value is not 0); then (on success) one
    // or more 99s and a single 100. Returns how many 0s came first.
    size_t ExpectProgress(const std::vector<int>& transfer, bool succeeded) {
        const std::vector<int> got = stream.ProgressValues();
        const size_t zeros = static_cast<size_t>(std::find_if(got.begin(), got.end(), [](int v) { return v != 0; }) -
                                                 got.begin());
        if (succeeded) {
            EXPECT_GE(zeros, 1u) << "no report while connecting";
        }
        EXPECT_TRUE(transfer.empty() || transfer.front() != 0);
        if (got.size() < zeros + transfer.size()) {
            ADD_FAILURE() << "only " << got.size() << " reports";
            return zeros;
        }
        EXPECT_EQ(std::vector<int>(got.begin() + static_cast<ptrdiff_t>(zeros),
                                   got.begin() + static_cast<ptrdiff_t>(zeros + transfer.size())),
                  transfer);
        const size_t rest = got.size() - zeros - transfer.size();
        if (!succeeded) {
            EXPECT_EQ(rest, 0u) << "progress reported after a failure";
            return zeros;
        }
        EXPECT_GE(rest, 2u);
        for (size_t i = zeros + transfer.size(); i + 1 < got.size(); ++i) EXPECT_EQ(got[i], 99) << "call " << i;
        EXPECT_EQ(got.back(), 100);
        return zeros;
    }

    // A transfer that failed before its body: a 0 after every wait but the
    // one that ended it, and nothing else.
    void ExpectZerosUntilTheEnd() {
        EXPECT_EQ(ExpectProgress({}, false), std::max<size_t>(stream.manyPolls.size(), 1) - 1);
    }

    std::filesystem::path dir_;
    VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    VirtualStream stream{lan};

private:
    // What one case did alone.
    struct Alone {
        const char* label;
        StreamScript script;
        int result;
        uint64_t closeMs;  // after the connect call
        Bytes received;
        std::vector<qmb::test::EndingStep> ending;
        size_t polls;
    };
    std::vector<Alone> alone_;
};

class TransferTest : public TransferFixture {};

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
            if (send.result > 0) EXPECT_LE(send.atUs, signalUs);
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

TEST_F(TransferTest, WithoutACallbackTheSameBytesGoOut) {
    const Bytes body = Counting(300, 4);
    stream.script = GoodBox(body.size());
    ASSERT_EQ(Send(body, "abc", kBox, nullptr), 1);
    EXPECT_TRUE(stream.progress.empty());
    const Bytes& wire = stream.Last().received;
    EXPECT_EQ(Slice(wire, 0, 16), kResponseAbc);
    EXPECT_EQ(Unscramble(Slice(wire, 16, body.size()), PatternChallenge()), body);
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

// A clock that wraps during the transfer: its own virtual LAN.
TEST(TransferClockTest, DeadlinesSurviveAWrapOfTheClock) {
    ForgetDeviceSocket();
    VirtualLan lan(0xFFFFFFFFu - 10000);
    qmb::net::ScopedPlatform platform(lan, lan);
    VirtualStream stream(lan);
    stream.script.connection = Connection::Never;
    Bytes body(0);
    EXPECT_EQ(SendFirmware(kBox, body.data(), 0, "", nullptr), -4);
    EXPECT_EQ(stream.Last().closedUs / 1000, 30001u);

    stream.script = GoodBox(0);
    stream.script.signal.reset();
    EXPECT_EQ(SendFirmware(kBox, body.data(), 0, "", nullptr), 1);
    const StreamConnection& c = stream.Last();
    EXPECT_EQ(Ms(c.closedUs - c.sends.back().atUs), 20001u + kDrainMs);
    ForgetDeviceSocket();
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
