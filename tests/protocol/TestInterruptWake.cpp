// SPDX-License-Identifier: MIT
// The interrupt request on POSIX, with the system's own socket layer: each
// stop signal becomes a request, and a request ends the layer's waits at
// once, whichever thread the signal lands on and even when it came before
// the wait began (where EINTR alone would leave the wait to its time-out).
// The sockets here are opened and waited on only; nothing is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/interrupt.h"
#include "platform/socket_layer.h"

namespace {

using Clock = std::chrono::steady_clock;
using qmb::net::Poll;

class InterruptWakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmb::platform::ClearInterrupt();
        socket_ = datagrams_.OpenDatagram();
        ASSERT_NE(socket_, qmb::net::kInvalidSocket);
    }
    void TearDown() override {
        datagrams_.Close(socket_);
        qmb::platform::ClearInterrupt();
    }

    // The system's two sides share one set of sockets, so the stream side's
    // PollMany waits on this datagram socket as well.
    qmb::net::DatagramLayer& datagrams_ = qmb::net::SystemDatagrams();
    qmb::net::StreamLayer& streams_ = qmb::net::SystemStreams();
    qmb::net::Socket socket_ = qmb::net::kInvalidSocket;
};

TEST_F(InterruptWakeTest, EveryStopSignalBecomesTheRequest) {
    qmb::platform::InterruptGuard guard;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        qmb::platform::ClearInterrupt();
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_EQ(qmb::platform::InterruptSignal(), signal);
    }
}

// nohup's SIGHUP, say: the run is to outlive the terminal.
TEST_F(InterruptWakeTest, ASignalIgnoredFromTheStartStaysIgnored) {
    const auto before = std::signal(SIGHUP, SIG_IGN);
    {
        qmb::platform::InterruptGuard guard;
        ASSERT_EQ(std::raise(SIGHUP), 0);
        EXPECT_FALSE(qmb::platform::InterruptRequested());
    }
    EXPECT_EQ(std::signal(SIGHUP, before), SIG_IGN);
}

TEST_F(InterruptWakeTest, ARequestEndsTheWaitsAtOnce) {
    constexpr long kWaitUs = 3000000;
    struct Case {
        const char* label;
        bool many;           // PollMany (poll) or PollReadable (select)
        bool signalBefore;   // the request stands before the wait starts
    };
    const Case cases[] = {
        {"select, signal on another thread", false, false},
        {"poll, signal on another thread", true, false},
        {"select, request already standing", false, true},
        {"poll, request already standing", true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        qmb::platform::ClearInterrupt();
        qmb::platform::InterruptGuard guard;
        if (k.signalBefore) qmb::platform::RequestInterrupt(SIGINT);
        // raise() on that thread: the handler runs there, and no EINTR
        // reaches this thread's wait.
        std::thread other([&] {
            if (k.signalBefore) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::raise(SIGTERM);
        });
        const auto start = Clock::now();
        if (k.many) {
            qmb::net::PollEntry entry;
            entry.socket = socket_;
            entry.wantRead = true;
            EXPECT_EQ(streams_.PollMany(&entry, 1, static_cast<int>(kWaitUs / 1000)), 0);
            EXPECT_EQ(entry.result, Poll::Timeout);
        } else {
            EXPECT_EQ(datagrams_.PollReadable(socket_, kWaitUs), Poll::Timeout);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        other.join();
        EXPECT_TRUE(qmb::platform::InterruptRequested());
        EXPECT_LT(seconds, 1.5);
    }
}

}  // namespace
