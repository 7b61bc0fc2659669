// SPDX-License-Identifier: MIT
// The blocking wait of the exchange loop, on virtual time: the same sends,
// results and reply times as the spinning loop, in a handful of polls.
#include <gtest/gtest.h>

#include <vector>

#include "platform/interrupt.h"
#include "protocol/channel.h"
#include "protocol/exchange_wait.h"
#include "tests/support/virtual_lan.h"

namespace {

using qmb::test::VirtualLan;

// Builds a 36-byte request, optionally taking virtual time to do it (the IP
// change logs in inside its build step); a 7-byte datagram ends the
// exchange with 42, any other goes on.
class RecordingSteps final : public ExchangeSteps {
public:
    // buildUs is advanced on the virtual clock inside every Build, modelling a build step that
    // takes time.
    RecordingSteps(VirtualLan& lan, uint64_t buildUs) : lan_(lan), buildUs_(buildUs) {}
    std::vector<uint64_t> replyTimesUs;

    bool Build(uint8_t* request, int& length, int&) override {
        lan_.AdvanceUs(buildUs_);
        // The same bytes come out on every build, so sent bytes can be compared between the two
        // wait modes.
        for (int i = 0; i < 36; ++i) request[i] = static_cast<uint8_t>(i * 7);
        length = 36;
        return true;
    }
    ReplyAction OnReply(const uint8_t*, int length, const qmb::net::Arrival&, int& result) override {
        replyTimesUs.push_back(lan_.NowUs());
        if (length != 7) return ReplyAction::Continue;
        result = 42;
        return ReplyAction::End;
    }
    int OnTimeout() override { return -9; }

private:
    VirtualLan& lan_;
    uint64_t buildUs_;
};

// A zero-filled datagram of the given length that the virtual LAN delivers at atUs.
struct Arrival {
    uint64_t atUs;
    size_t length;
};

// clockBaseMs is the virtual clock's starting millisecond value. seconds is the exchange's length,
// and buildUs is the time each Build takes.
struct Scenario {
    const char* name;
    uint32_t clockBaseMs;
    int seconds;
    uint64_t buildUs;
    std::vector<Arrival> arrivals;
};

// polls is the number of datagram polls the virtual LAN answered during the run. endUs is the
// virtual time when RunExchange returned.
struct Outcome {
    int result;
    std::vector<uint64_t> sendTimesUs;
    std::vector<std::vector<uint8_t>> sentBytes;
    std::vector<uint64_t> replyTimesUs;
    uint64_t endUs;
    int polls;
};

// Forgets the socket and sets the wait mode first, so the spinning and blocking runs of one
// scenario start alike on a fresh virtual LAN.
Outcome RunScenario(const Scenario& s, ExchangeWait wait) {
    ForgetDeviceSocket();
    SetExchangeWait(wait);
    VirtualLan lan(s.clockBaseMs);
    qmb::net::ScopedPlatform platform(lan, lan);
    for (const Arrival& a : s.arrivals) lan.Deliver(std::vector<uint8_t>(a.length, 0), a.atUs);
    RecordingSteps steps(lan, s.buildUs);
    Outcome out{};
    out.result = RunExchange(s.seconds, true, 0, steps, nullptr);
    for (const auto& d : lan.sent) {
        out.sendTimesUs.push_back(d.atUs);
        out.sentBytes.push_back(d.bytes);
    }
    out.replyTimesUs = steps.replyTimesUs;
    out.endUs = lan.NowUs();
    out.polls = lan.datagramPolls;
    return out;
}

class ExchangeWaitTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The wait mode is a global setting, so it goes back to spinning. The interrupt request is
        // cleared so later tests do not inherit either.
        SetExchangeWait(kSpinningWait);
        ForgetDeviceSocket();
        qmb::platform::ClearInterrupt();
    }
};

// Arrivals fall on whole milliseconds, where the spinning loop's 1 ms
// virtual passes see them at once too.
TEST_F(ExchangeWaitTest, BlockingWaitSendsAndAcceptsAsTheSpinningLoop) {
    // For example, in "build outlasts the deadline" Build alone takes 6 s of a 5 s exchange. In
    // "answer at the deadline" the 7-byte datagram lands at exactly 5 s and must stay unread in
    // both modes.
    const std::vector<Scenario> scenarios = {
        {"silent", 0x10000, 5, 0, {}},
        {"reply then answer", 0x10000, 5, 0, {{100000, 5}, {2500000, 7}}},
        {"answer at the deadline is not read", 0x10000, 5, 0, {{5000000, 7}}},
        {"clock wraps", 0xFFFFF000u, 5, 0, {{4500000, 7}}},
        {"build takes 3 s", 0x10000, 5, 3000000, {{4200000, 5}}},
        {"build outlasts the deadline", 0x10000, 5, 6000000, {}},
        {"one second", 0x10000, 1, 0, {{999000, 5}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        const Outcome spin = RunScenario(s, kSpinningWait);
        const Outcome block = RunScenario(s, ExchangeWait{true});
        EXPECT_EQ(block.result, spin.result);
        EXPECT_EQ(block.sendTimesUs, spin.sendTimesUs);
        EXPECT_EQ(block.sentBytes, spin.sentBytes);
        EXPECT_EQ(block.replyTimesUs, spin.replyTimesUs);
        EXPECT_EQ(block.endUs, spin.endUs);
    }
}

// Spinning polls about once per virtual millisecond, well over 1000 in 5 s. Blocking sleeps until
// the next send or the deadline, giving sends at exactly 0, 2 and 4 s.
TEST_F(ExchangeWaitTest, FiveSecondsWithoutRepliesTakeAHandfulOfPolls) {
    const Scenario silent{"silent", 0x10000, 5, 0, {}};
    const Outcome spin = RunScenario(silent, kSpinningWait);
    const Outcome block = RunScenario(silent, ExchangeWait{true});
    EXPECT_GT(spin.polls, 1000);
    EXPECT_LE(block.polls, 4);
    EXPECT_EQ(block.sendTimesUs, (std::vector<uint64_t>{0, 2000000, 4000000}));
    EXPECT_EQ(block.endUs, 5000000u);
}

TEST_F(ExchangeWaitTest, ReplyIsTakenTheMomentItArrives) {
    // These times fall between whole milliseconds, so only the blocking wait is checked: it must
    // hand each reply over at its exact microsecond.
    const Scenario s{"between milliseconds", 0x10000, 5, 0, {{1234567, 5}, {3000001, 7}}};
    const Outcome block = RunScenario(s, ExchangeWait{true});
    EXPECT_EQ(block.result, 42);
    EXPECT_EQ(block.replyTimesUs, (std::vector<uint64_t>{1234567, 3000001}));
}

// The idle step is a plain function with no arguments, so the times it records and the LAN it
// reads live in these globals.
std::vector<uint64_t> idleTimesUs;
VirtualLan* idleLan = nullptr;
void RecordIdle() { idleTimesUs.push_back(idleLan->NowUs()); }

TEST_F(ExchangeWaitTest, LongestWaitKeepsTheIdleStepRunning) {
    // The second field bounds each blocking wait to 100 ms. As a result the idle step runs at
    // least that often, with about 50 waits plus the sends, under 60 polls.
    SetExchangeWait(ExchangeWait{true, 100});
    VirtualLan lan;
    qmb::net::ScopedPlatform platform(lan, lan);
    RecordingSteps steps(lan, 0);
    idleLan = &lan;
    idleTimesUs.clear();
    EXPECT_EQ(RunExchange(5, true, 0, steps, RecordIdle), -9);
    ASSERT_FALSE(idleTimesUs.empty());
    uint64_t previous = 0;
    for (uint64_t t : idleTimesUs) {
        // The first gap is measured from time zero, so the idle step must also run within the
        // first 100 ms.
        EXPECT_LE(t - previous, 100000u);
        previous = t;
    }
    EXPECT_GE(idleTimesUs.back(), 4900000u);
    EXPECT_LE(lan.datagramPolls, 60);
    EXPECT_EQ(lan.sent.size(), 3u);
}

// A signal during a long exchange (a 30 s search, say) ends it where it
// comes, as its deadline would: not at the deadline, and with no request
// sent after it.
TEST_F(ExchangeWaitTest, AnInterruptEndsTheExchangeWhereItComes) {
    struct Case {
        const char* label;
        ExchangeWait wait;
        uint64_t signalAtUs;
    };
    const Case cases[] = {
        {"blocking, mid-wait", ExchangeWait{true}, 2500000},
        {"blocking, as a resend is due", ExchangeWait{true}, 4000000},
        {"spinning", kSpinningWait, 2500000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        qmb::platform::ClearInterrupt();
        ForgetDeviceSocket();
        SetExchangeWait(k.wait);
        VirtualLan lan;
        qmb::net::ScopedPlatform platform(lan, lan);
        // The virtual LAN makes the interrupt request at this virtual time.
        lan.signalAtUs = k.signalAtUs;
        RecordingSteps steps(lan, 0);
        // A 30 s exchange ends with OnTimeout's -9 as at a deadline, within 1 ms of the signal. In
        // the 4 s case the resend that falls due at the signal must not go out.
        EXPECT_EQ(RunExchange(30, true, 0, steps, nullptr), -9);
        EXPECT_LE(lan.NowUs(), k.signalAtUs + 1000);
        ASSERT_FALSE(lan.sent.empty());
        EXPECT_LT(lan.sent.back().atUs, k.signalAtUs) << "a request went out after the signal";
    }
}

}  // namespace
