// SPDX-License-Identifier: MIT
// The firmware transfer's byte stream from the box: the fuzzer scripts a
// virtual TCP box (its bytes and when they arrive, how much each send may
// hand over, whether it resets, closes, signals the end or stops
// acknowledging, whether the connect call fails at once) against the real
// SendFirmware. What the box received must be the right response and the
// body scrambled exactly, and the result must fit what the box did.
//
// Input: mode byte; a count n (mod 8) and n send allowances (255: the call
// would block, else the most bytes it takes, mod 32); the byte counts of
// the reset and of the acknowledgements' end, when the mode asks for them;
// then pieces of the
// stream, each a delay byte (8 ms each, after the previous piece), a length
// byte and that many bytes.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_lan.h"
#include "protocol/md5.h"
#include "tests/support/virtual_stream.h"
#include "upgrade/upgrade_api.h"

namespace {

using qmb::fuzz::Bytes;
using qmb::test::StreamScript;

enum Mode : uint8_t {
    kCloses = 1,    // the box closes its end after its last piece
    kSignals = 2,   // the box sends the completion byte 10 ms after taking the body
    kResets = 4,    // sends fail once the box has taken (next input byte) bytes
    kRefused = 8,   // the connection is refused
    kUnreachable = 16,  // the connect call itself fails
    kStopsAcking = 32,  // the box acknowledges no more than (next input byte) bytes
};

constexpr size_t kChallengeLength = 256;
constexpr uint32_t kConnectMs = 2;
constexpr uint32_t kChallengeLimitMs = 3000;
constexpr uint32_t kSlackMs = 100;  // two polls of the virtual clock
constexpr size_t kBodyLength = 100;

Bytes PlainBody() {
    Bytes b(kBodyLength);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + 7);
    return b;
}

Digest Md5(std::initializer_list<std::pair<const void*, size_t>> parts) {
    MD5Context c;
    MD5Init(c);
    for (const auto& [p, n] : parts) MD5Update(c, p, n);
    return MD5Final(c);
}

// The body as it must appear on the wire, from the challenge alone.
Bytes ScrambledBody(const Bytes& challenge) {
    Bytes body = PlainBody();
    uint8_t counter = 0;
    Digest s = Md5({{challenge.data() + 128, 128}, {SharedKey, kSharedKeyLength}, {&counter, 1}});
    for (size_t j = 0; j < body.size(); ++j) {
        if (j > 0 && j % 16 == 0) {
            ++counter;
            s = Md5({{s.data(), 16}, {SharedKey, kSharedKeyLength}, {&counter, 1}});
        }
        body[j] ^= s[j % 16];
    }
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    size_t at = 1;
    qmb::fuzz::FuzzLan fl;
    qmb::test::VirtualStream stream(fl.lan);
    StreamScript& s = stream.script;
    s.connection = mode & kRefused       ? StreamScript::Connection::Refused
                   : mode & kUnreachable ? StreamScript::Connection::FailsAtOnce
                                         : StreamScript::Connection::Stands;
    s.connectAfterMs = kConnectMs;

    const size_t allowances = at < size ? data[at++] % 8 : 0;
    for (size_t i = 0; i < allowances && at < size; ++i, ++at)
        s.accept.push_back(data[at] == 255 ? -1 : data[at] % 32);
    if ((mode & kResets) && at < size) s.failAtByte = data[at++];
    if ((mode & kStopsAcking) && at < size) s.ackStopsAtByte = data[at++];

    Bytes stream_bytes;          // everything the box sends, in order
    uint32_t challengeAtMs = 0;  // when its 256th byte arrives
    bool talksAfterChallenge = false;  // a piece comes after the one that completes the challenge
    uint32_t atMs = 5;
    while (at + 1 < size) {
        atMs += data[at] * 8u;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        at += 2;
        Bytes piece(data + at, data + at + length);
        at += length;
        if (stream_bytes.size() >= kChallengeLength && !piece.empty()) talksAfterChallenge = true;
        if (stream_bytes.size() < kChallengeLength && stream_bytes.size() + piece.size() >= kChallengeLength)
            challengeAtMs = atMs;
        stream_bytes.insert(stream_bytes.end(), piece.begin(), piece.end());
        s.pieces.push_back({atMs, std::move(piece)});
    }
    if (mode & kCloses) s.closeAtMs = atMs + 1;
    if (mode & kSignals) s.signal = StreamScript::Signal{16 + kBodyLength, 10};

    Bytes body = PlainBody();
    const int result = SendFirmware(qmb::fuzz::kBoxIp, body.data(), static_cast<int32_t>(body.size()),
                                    qmb::fuzz::kPassword, qmb::test::VirtualStream::RecordProgress);

    FUZZ_CHECK(stream.connections.size() == 1);
    const qmb::test::StreamConnection& c = stream.Last();
    FUZZ_CHECK(c.closed);
    const std::vector<int> progress = stream.ProgressValues();
    for (size_t i = 1; i < progress.size(); ++i) FUZZ_CHECK(progress[i] >= progress[i - 1]);
    FUZZ_CHECK(progress.empty() || progress.back() <= 100);
    FUZZ_CHECK((result == 1) == (!progress.empty() && progress.back() == 100));

    if (mode & (kRefused | kUnreachable)) {
        FUZZ_CHECK(result == -4 && c.received.empty());
        // A connect call that fails ends the phase before its first pass.
        if (!(mode & kRefused)) FUZZ_CHECK(progress.empty());
        return 0;
    }
    const bool challengeArrives = stream_bytes.size() >= kChallengeLength;
    if (!challengeArrives || challengeAtMs > kConnectMs + kChallengeLimitMs + kSlackMs) {
        FUZZ_CHECK(result == -5 && c.received.empty());
        return 0;
    }
    // Whatever else happened, what the box took is a prefix of the one right answer.
    const Bytes challenge(stream_bytes.begin(), stream_bytes.begin() + kChallengeLength);
    const uint8_t zero = 0;
    const Digest response = Md5({{challenge.data(), 128}, {SharedKey, kSharedKeyLength}, {&zero, 1},
                                 {qmb::fuzz::kPassword, std::strlen(qmb::fuzz::kPassword)}});
    Bytes answer(response.begin(), response.end());
    const Bytes wire = ScrambledBody(challenge);
    answer.insert(answer.end(), wire.begin(), wire.end());
    FUZZ_CHECK(c.received.size() <= answer.size());
    FUZZ_CHECK(std::equal(c.received.begin(), c.received.end(), answer.begin()));

    const bool responseFits = s.accept.empty() || s.accept[0] >= 16;
    const bool resetInTime = s.failAtByte && *s.failAtByte < answer.size();
    // A body the box never wholly acknowledges is never a success.
    const bool stuck = s.ackStopsAtByte && *s.ackStopsAtByte < answer.size();
    if (stuck) FUZZ_CHECK(result != 1);
    // A box that sends anything or closes once the challenge is out may do so
    // before the whole body has reached it: that ends the body, a failure.
    const bool quietBox = !talksAfterChallenge && !(mode & kCloses);
    if (challengeAtMs + kSlackMs <= kConnectMs + kChallengeLimitMs && responseFits && !resetInTime && !stuck &&
        quietBox) {
        FUZZ_CHECK(result == 1);
    }
    FUZZ_CHECK(result == 1 || result == -5);
    if (result == 1) FUZZ_CHECK(c.received.size() == answer.size());
    return 0;
}
