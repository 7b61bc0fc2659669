// SPDX-License-Identifier: MIT
// The exchange loop's timing rules, on virtual time.
#include <gtest/gtest.h>

#include "protocol/channel.h"
#include "tests/support/virtual_lan.h"

namespace {

using qmb::test::VirtualLan;

// Counts each call to the three steps. Build's bytes depend on how many builds came before, so a
// rebuilt request would differ from the first copy. A 7-byte reply ends the exchange with 42, any
// other length lets it go on, and a timeout yields -9.
class CountingSteps final : public ExchangeSteps {
public:
    int builds = 0;
    int replies = 0;
    int timeouts = 0;
    bool Build(uint8_t* request, int& length, int&) override {
        ++builds;
        for (int i = 0; i < 36; ++i) request[i] = static_cast<uint8_t>(i + builds);
        length = 36;
        return true;
    }
    ReplyAction OnReply(const uint8_t*, int length, const qmb::net::Arrival&, int& result) override {
        ++replies;
        if (length == 7) {
            result = 42;
            return ReplyAction::End;
        }
        return ReplyAction::Continue;
    }
    int OnTimeout() override {
        ++timeouts;
        return -9;
    }
};

class ExchangeTest : public ::testing::Test {
protected:
    // The exchange keeps its device socket between calls (see the socket-once test), so each test
    // forgets it before and after to avoid inheriting another test's socket or platform.
    void SetUp() override { ForgetDeviceSocket(); }
    void TearDown() override { ForgetDeviceSocket(); }
};

TEST_F(ExchangeTest, SendsThreeIdenticalCopiesInFiveSeconds) {
    VirtualLan lan;
    qmb::net::ScopedPlatform platform(lan, lan);
    CountingSteps steps;
    // Broadcast for 5 s with no replies queued: the result is OnTimeout's -9. Copies go out at 0
    // s, at 2 s and at 4 s, and all of them are built once.
    EXPECT_EQ(RunExchange(5, true, 0, steps, nullptr), -9);
    ASSERT_EQ(lan.sent.size(), 3u);
    EXPECT_EQ(steps.builds, 1);
    EXPECT_EQ(lan.sent[0].atUs, 0u);  // the first pass sends before polling
    for (const auto& s : lan.sent) {
        EXPECT_EQ(s.bytes, lan.sent[0].bytes);
        EXPECT_EQ(s.address, 0xFFFFFFFFu);
        EXPECT_EQ(s.port, 900);
    }
    EXPECT_GE(lan.sent[1].atUs - lan.sent[0].atUs, 2000000u);
    EXPECT_GE(lan.sent[2].atUs - lan.sent[1].atUs, 2000000u);
    // The resend comes within 2 ms of the 2 s mark, not merely some time after it.
    EXPECT_LT(lan.sent[1].atUs, 2002000u);
}

TEST_F(ExchangeTest, UnicastGoesToTheGivenAddress) {
    VirtualLan lan;
    qmb::net::ScopedPlatform platform(lan, lan);
    CountingSteps steps;
    // With broadcast off, the given address is used unchanged as the destination.
    RunExchange(1, false, 0x0201A8C6u, steps, nullptr);
    ASSERT_EQ(lan.sent.size(), 1u);
    EXPECT_EQ(lan.sent[0].address, 0x0201A8C6u);
}

TEST_F(ExchangeTest, EndsAtTheDeadlineWithoutPollingAgain) {
    VirtualLan lan;
    qmb::net::ScopedPlatform platform(lan, lan);
    // Arrives in the last millisecond, during the final poll's wait: it is
    // queued but never read.
    lan.Deliver(std::vector<uint8_t>(7, 0), 4999500);
    CountingSteps steps;
    // The loop stops at the deadline and does not poll once more for the datagram. NowMs includes
    // the virtual clock's 0x10000 ms base, so subtracting it shows the exchange took exactly 5000
    // ms.
    EXPECT_EQ(RunExchange(5, true, 0, steps, nullptr), -9);
    EXPECT_EQ(steps.replies, 0);
    EXPECT_EQ(lan.QueuedCount(), 1u);
    EXPECT_EQ(lan.NowMs() - 0x10000u, 5000u);
}

TEST_F(ExchangeTest, ReplyStepCanEndTheExchange) {
    VirtualLan lan;
    qmb::net::ScopedPlatform platform(lan, lan);
    lan.Deliver(std::vector<uint8_t>(5, 0), 100000);
    lan.Deliver(std::vector<uint8_t>(7, 0), 2500000);
    CountingSteps steps;
    // The 5-byte datagram at 0.1 s continues and the 7-byte one at 2.5 s ends with 42. Only the
    // sends at 0 s and 2 s happen, and OnTimeout never runs.
    EXPECT_EQ(RunExchange(5, true, 0, steps, nullptr), 42);
    EXPECT_EQ(steps.replies, 2);
    EXPECT_EQ(steps.timeouts, 0);
    EXPECT_EQ(lan.sent.size(), 2u);
}

TEST_F(ExchangeTest, SafeAcrossAClockWrap) {
    VirtualLan lan(0xFFFFF000u);  // wraps 4096 ms into the exchange
    qmb::net::ScopedPlatform platform(lan, lan);
    CountingSteps steps;
    EXPECT_EQ(RunExchange(5, true, 0, steps, nullptr), -9);
    EXPECT_EQ(lan.sent.size(), 3u);
    // NowUs counts from the start of the run, unlike NowMs, so the 5000 ms end holds despite the
    // base wrapping.
    EXPECT_EQ(lan.NowUs() / 1000, 5000u);
}

TEST_F(ExchangeTest, ClockStartingJustBelowTheWrap) {
    // Base 0xFFFFFFFF wraps one millisecond in: the deadline arithmetic must still give three
    // sends and a 5000 ms run.
    VirtualLan lan(0xFFFFFFFFu);
    qmb::net::ScopedPlatform platform(lan, lan);
    CountingSteps steps;
    EXPECT_EQ(RunExchange(5, true, 0, steps, nullptr), -9);
    EXPECT_EQ(lan.sent.size(), 3u);
    EXPECT_EQ(lan.NowUs() / 1000, 5000u);
}

TEST_F(ExchangeTest, SocketIsCreatedOnceAndFailureEndsAtTheDeadline) {
    VirtualLan lan;
    qmb::net::ScopedPlatform platform(lan, lan);
    CountingSteps steps;
    RunExchange(1, true, 0, steps, nullptr);
    RunExchange(1, true, 0, steps, nullptr);
    // Two exchanges open one socket, and its receive buffer is asked to hold at least 1 MiB.
    EXPECT_EQ(lan.datagramSockets, 1);
    EXPECT_GE(lan.receiveBufferAsked, 1 << 20);

    // Drops the cached socket so the next exchange must ask the broken platform for a new one. Its
    // failure still runs to the 1 s deadline, returns OnTimeout's result and leaves no socket
    // cached.
    ForgetDeviceSocket();
    VirtualLan broken;
    broken.failDatagramSocket = true;
    qmb::net::ScopedPlatform platform2(broken, broken);
    CountingSteps steps2;
    EXPECT_EQ(RunExchange(1, true, 0, steps2, nullptr), -9);
    EXPECT_EQ(DeviceSocket(), qmb::net::kInvalidSocket);
    EXPECT_EQ(broken.NowUs() / 1000, 1000u);
}

}  // namespace
