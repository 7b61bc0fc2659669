// SPDX-License-Identifier: MIT
// Confirming new firmware on virtual time against simulated boxes that
// restart after their body: found again by MAC wherever they come back,
// with the version they came back with, by searches shared between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/interrupt.h"
#include "protocol/channel.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"
#include "tests/support/box_lan.h"
#include "upgrade/confirmation.h"

namespace {

using qmb::test::BoxLan;
using qmb::test::MakeBox;
using qmb::test::VirtualLan;
using qmb::upgrade::ConfirmFirmware;
using qmb::upgrade::ConfirmOutcome;
using qmb::upgrade::ConfirmTarget;

class ConfirmationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetDeviceSocket();
        ClearDeviceTable();
        boxes.boxes.reserve(8);  // the tests hold on to the boxes they add
    }
    void TearDown() override {
        ForgetDeviceSocket();
        ClearDeviceTable();
        qmb::platform::ClearInterrupt();
    }
    // A box that took its body just now and restarts for restartMs.
    qmb::sim::Box& Restarting(const char* name, uint8_t macLast, const char* ip, uint32_t restartMs,
                              const std::string& after, bool neverReturns = false) {
        qmb::sim::BoxConfig c = MakeBox(name, macLast, ip);
        c.restartMs = restartMs;
        c.neverReturns = neverReturns;
        c.firmwareAfterUpgrade = after;
        qmb::sim::Box& box = boxes.Add(c);
        box.TakeFirmware(NowMs());
        return box;
    }
    static ConfirmTarget Target(const qmb::sim::Box& box, const std::string& expected) {
        ConfirmTarget t;
        std::copy(box.config().mac, box.config().mac + 6, t.mac.begin());
        t.expected = expected;
        return t;
    }
    int64_t NowMs() const { return static_cast<int64_t>(lan.NowUs() / 1000); }
    size_t Sent() const { return lan.sent.size(); }

    VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    BoxLan boxes{lan};
};

TEST_F(ConfirmationTest, EachBoxIsFoundByMacWithTheVersionItCameBackWith) {
    const qmb::sim::Box& taken = Restarting("Taken", 1, "198.18.1.10", 9000, "2.2");
    const qmb::sim::Box& rejected = Restarting("Rejected", 2, "198.18.1.11", 9000, "");
    const qmb::sim::Box& gone = Restarting("Gone", 3, "198.18.1.12", 0, "2.2", true);

    const std::vector<ConfirmOutcome> o =
        ConfirmFirmware(DefaultNetwork(), {Target(taken, "2.2"), Target(rejected, "2.2"), Target(gone, "2.2")}, 30);

    ASSERT_EQ(o.size(), 3u);
    EXPECT_TRUE(o[0].confirmed);
    EXPECT_EQ(o[0].version, "2.2");
    EXPECT_EQ(o[0].ip, "198.18.1.10");
    EXPECT_FALSE(o[1].confirmed);
    EXPECT_TRUE(o[1].answered);
    EXPECT_EQ(o[1].version, "2.1");
    EXPECT_FALSE(o[2].confirmed);
    EXPECT_FALSE(o[2].answered);
    EXPECT_GE(NowMs(), 30000);  // not every box came back: the whole time was waited
    EXPECT_LT(NowMs(), 30000 + 1000 * qmb::upgrade::kConfirmRoundSeconds);
}

// The address the upgrade used was temporary: the box comes back at its
// configured one and is found there.
TEST_F(ConfirmationTest, ABoxBackAtItsConfiguredAddressIsConfirmedThere) {
    qmb::sim::BoxConfig c = MakeBox("Line", 1, "198.18.1.10");
    c.restartMs = 5000;
    c.firmwareAfterUpgrade = "2.2";
    qmb::sim::Box& box = boxes.Add(c);
    box.config().ip = qmb::net::ParseAddress("198.18.1.50");
    box.TakeFirmware(NowMs());

    const std::vector<ConfirmOutcome> o = ConfirmFirmware(DefaultNetwork(), {Target(box, "2.2")}, 120);

    ASSERT_TRUE(o[0].confirmed);
    EXPECT_EQ(o[0].ip, "198.18.1.10");
    EXPECT_LT(NowMs(), 5000 + 2000 * qmb::upgrade::kConfirmRoundSeconds);  // ends once confirmed
}

// The find before the transfer left the box in the table; a box that never
// returns must not be taken for one that answered.
TEST_F(ConfirmationTest, AnEntryFromBeforeTheBodyIsNoAnswer) {
    qmb::sim::BoxConfig c = MakeBox("Gone", 1, "198.18.1.10");
    c.neverReturns = true;
    qmb::sim::Box& box = boxes.Add(c);
    ASSERT_EQ(SearchDevice("198.18.1.10"), 1);
    box.TakeFirmware(NowMs());

    const std::vector<ConfirmOutcome> o = ConfirmFirmware(DefaultNetwork(), {Target(box, "2.2")}, 10);

    EXPECT_FALSE(o[0].answered);
    EXPECT_FALSE(o[0].confirmed);
}

TEST_F(ConfirmationTest, BoxesWaitedForTogetherShareTheSearches) {
    const qmb::sim::Box& a = Restarting("A", 1, "198.18.1.10", 0, "");
    const size_t before = Sent();
    ConfirmFirmware(DefaultNetwork(), {Target(a, "2.2")}, 20);
    const size_t oneBox = Sent() - before;

    lan.AdvanceUs(60ull * 1000 * 1000);
    const qmb::sim::Box& b = Restarting("B", 2, "198.18.1.11", 0, "");
    const qmb::sim::Box& c = Restarting("C", 3, "198.18.1.12", 0, "");
    const size_t between = Sent();
    ConfirmFirmware(DefaultNetwork(), {Target(a, "2.2"), Target(b, "2.2"), Target(c, "2.2")}, 20);

    EXPECT_GT(oneBox, 0u);
    EXPECT_EQ(Sent() - between, oneBox);
}

TEST_F(ConfirmationTest, AnInterruptEndsTheWait) {
    const qmb::sim::Box& box = Restarting("Line", 1, "198.18.1.10", 0, "", true);
    qmb::platform::RequestInterrupt(2);
    const std::vector<ConfirmOutcome> o = ConfirmFirmware(DefaultNetwork(), {Target(box, "2.2")}, 120);
    EXPECT_FALSE(o[0].confirmed);
    EXPECT_LT(NowMs(), 2000 * qmb::upgrade::kConfirmRoundSeconds);
}

}  // namespace
