// SPDX-License-Identifier: MIT
// The box's side of the firmware transfer against the program's sender:
// the response check and the descrambling of what SendFirmware puts on the
// wire, run on virtual time.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/socket_layer.h"
#include "protocol/channel.h"
#include "protocol/keys.h"
#include "sim/transfer_receiver.h"
#include "tests/support/virtual_lan.h"
#include "tests/support/virtual_stream.h"
#include "upgrade/upgrade_api.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qmb::sim::TransferReceiver;
using qmb::test::StreamScript;
using qmb::test::VirtualLan;
using qmb::test::VirtualStream;

TransferReceiver::Challenge RandomChallenge(uint32_t seed) {
    std::mt19937 random(seed);
    TransferReceiver::Challenge c;
    for (uint8_t& b : c) b = static_cast<uint8_t>(random());
    return c;
}

// What SendFirmware puts on the wire for this challenge, body and password.
Bytes SentBytes(const TransferReceiver::Challenge& challenge, Bytes body, const char* password) {
    VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    VirtualStream stream{lan};
    ForgetDeviceSocket();
    stream.script.connectAfterMs = 1;
    stream.script.pieces = {{2, Bytes(challenge.begin(), challenge.end())}};
    stream.script.signal = StreamScript::Signal{16 + body.size(), 1};
    EXPECT_EQ(SendFirmware("198.18.1.20", body.data(), static_cast<int32_t>(body.size()), password, nullptr), 1);
    ForgetDeviceSocket();
    return stream.Last().received;
}

TEST(SimTransferReceiver, TakesTheSendersBodyInAnyPieces) {
    // 5000 bytes: more than 256 blocks, so the counter wraps, and a short last block.
    Bytes body(5000);
    std::mt19937 random(3);
    for (uint8_t& b : body) b = static_cast<uint8_t>(random());
    const auto challenge = RandomChallenge(1);
    const Bytes wire = SentBytes(challenge, body, "abc");
    ASSERT_EQ(wire.size(), 16 + body.size());

    TransferReceiver receiver("abc", challenge);
    EXPECT_TRUE(receiver.ResponseValid(wire.data()));
    // Pieces that cut blocks anywhere, as TCP may.
    size_t at = 16;
    for (size_t piece = 1; at < wire.size(); piece = piece * 7 % 61 + 1) {
        const size_t n = std::min(piece, wire.size() - at);
        receiver.TakeBody(wire.data() + at, n);
        at += n;
    }
    EXPECT_EQ(receiver.body(), body);
}

TEST(SimTransferReceiver, ChecksThePasswordInTheResponse) {
    const auto challenge = RandomChallenge(2);
    const Bytes noPassword = SentBytes(challenge, Bytes(40, 0x5A), "");
    const Bytes withPassword = SentBytes(challenge, Bytes(40, 0x5A), "pw");

    EXPECT_TRUE(TransferReceiver("", challenge).ResponseValid(noPassword.data()));
    EXPECT_FALSE(TransferReceiver("pw", challenge).ResponseValid(noPassword.data()));
    EXPECT_TRUE(TransferReceiver("pw", challenge).ResponseValid(withPassword.data()));
    EXPECT_FALSE(TransferReceiver("pW", challenge).ResponseValid(withPassword.data()));
    // Another challenge, the same password: the response does not carry over.
    EXPECT_FALSE(TransferReceiver("pw", RandomChallenge(9)).ResponseValid(withPassword.data()));
}

}  // namespace
