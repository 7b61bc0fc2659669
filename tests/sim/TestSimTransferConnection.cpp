// SPDX-License-Identifier: MIT
// One simulated box's transfer connection over a socket pair: when it
// decides the body has ended.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "protocol/keys.h"
#include "sim/transfer_connection.h"

namespace {

using qmb::sim::TransferConnection;
using qmb::sim::TransferReceiver;

// Bytes that reached the box's socket while its loop was busy elsewhere
// are not a quiet gap: the body goes on.
TEST(SimTransferConnection, BytesWaitingAtTheQuietGapAreRead) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    TransferReceiver::Challenge challenge{};
    for (size_t i = 0; i < challenge.size(); ++i) challenge[i] = static_cast<uint8_t>(i * 5 + 3);
    std::vector<std::vector<uint8_t>> kept;
    TransferConnection box(pair[0], 0, qmb::sim::BoxConfig{}, challenge, {},
                           [&](uint32_t, const std::vector<uint8_t>& body, int64_t) { kept.push_back(body); }, 0);

    const Digest response = CounterDigestAt(0, {{challenge.data(), 128}}, {{"", 0}});
    std::vector<uint8_t> sent(response.begin(), response.end());
    sent.resize(16 + 100, 0x33);
    ASSERT_EQ(write(pair[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    box.OnEvents(POLLIN, 10);  // the response and 100 body bytes

    const std::vector<uint8_t> more(50, 0x44);
    ASSERT_EQ(write(pair[1], more.data(), more.size()), 50);
    // The loop comes back long after the gap, with the 50 bytes waiting.
    const int64_t late = 10 + TransferConnection::kQuietGapMs + 40;
    box.OnTime(late);
    EXPECT_TRUE(kept.empty()) << "the body was ended with bytes still waiting";

    box.OnTime(late + TransferConnection::kQuietGapMs);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].size(), 150u);
    close(pair[1]);
}

}  // namespace
