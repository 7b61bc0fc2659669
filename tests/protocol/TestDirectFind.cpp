// SPDX-License-Identifier: MIT
// Many addresses asked at once (FindDevicesAt), on virtual time against
// simulated boxes: each its own unicast search request and Nonce, resent
// every 2 s until its box answers, nothing broadcast, the table filled as
// the search of one address fills it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/interrupt.h"
#include "protocol/channel.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"
#include "protocol/direct_find.h"
#include "protocol/exchange_wait.h"
#include "tests/support/box_lan.h"

namespace {

using qmb::test::BoxLan;
using qmb::test::MakeBox;
using qmb::test::VirtualLan;
using Bytes = std::vector<uint8_t>;

uint32_t Address(const char* text) { return qmb::net::ParseAddress(text); }

// The password column of the table's entry holding an address; empty when
// there is none.
std::string PasswordAt(const char* ip) {
    for (int i = 0; i < GetDeviceCount(); ++i) {
        char name[20], position[20], ports[12], ipText[16], version[8], password[2];
        uint8_t mac[6];
        GetDeviceInfo(i, name, position, ports, ipText, mac, version, password);
        if (std::string(ipText) == ip) return password;
    }
    return "";
}

class DirectFindTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ForgetDeviceSocket();
        ClearDeviceTable();
        // Spinning as the description's loop, or blocking as the companion.
        SetExchangeWait(GetParam() ? ExchangeWait{true} : kSpinningWait);
        boxes.Add(MakeBox("North", 1, "198.18.1.10"));
        boxes.Add(MakeBox("South", 2, "198.18.1.11", "secret"));
        boxes.Add(MakeBox("Mute", 3, "198.18.1.12")).config().faults.silent = true;
        boxes.Add(MakeBox("Unasked", 4, "198.18.1.13"));
    }
    void TearDown() override {
        SetExchangeWait(kSpinningWait);
        ForgetDeviceSocket();
        ClearDeviceTable();
        qmb::platform::ClearInterrupt();
    }
    // The datagrams sent to one address, with their times in ms.
    std::vector<std::pair<uint64_t, Bytes>> SentTo(const char* ip) const {
        std::vector<std::pair<uint64_t, Bytes>> sent;
        for (const VirtualLan::Datagram& d : lan.sent)
            if (d.address == Address(ip)) sent.push_back({(d.atUs - startUs) / 1000, d.bytes});
        return sent;
    }

    VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    BoxLan boxes{lan};
    uint64_t startUs = lan.NowUs();
};

TEST_P(DirectFindTest, EachAddressIsAskedByItselfUntilItsBoxAnswers) {
    const std::vector<int> results = FindDevicesAt({"198.18.1.10", "198.18.1.11", "198.18.1.12"}, 5, nullptr);
    EXPECT_EQ(results, (std::vector<int>{1, 1, 0}));

    // Only the three addresses, never a broadcast or the box not asked.
    for (const VirtualLan::Datagram& d : lan.sent) {
        EXPECT_NE(d.address, qmb::net::kBroadcastAddress);
        EXPECT_NE(d.address, Address("198.18.1.13"));
    }
    std::set<Bytes> nonces;
    for (const char* ip : {"198.18.1.10", "198.18.1.11", "198.18.1.12"}) {
        SCOPED_TRACE(ip);
        const auto sent = SentTo(ip);
        ASSERT_FALSE(sent.empty());
        const Bytes& request = sent[0].second;
        ASSERT_EQ(request.size(), 36u);
        EXPECT_EQ(request[0], 0);  // to one box
        EXPECT_EQ(request[1], 1);  // search
        EXPECT_EQ(sent[0].first, 0u);
        nonces.insert(Bytes(request.begin() + 4, request.begin() + 20));
        for (const auto& again : sent) EXPECT_EQ(again.second, request) << "a resend differs";
    }
    EXPECT_EQ(nonces.size(), 3u) << "each request has its own Nonce";
    // The boxes that answered were asked once; the silent one at 0, 2 and 4 s.
    EXPECT_EQ(SentTo("198.18.1.10").size(), 1u);
    EXPECT_EQ(SentTo("198.18.1.11").size(), 1u);
    std::vector<uint64_t> mute;
    for (const auto& s : SentTo("198.18.1.12")) mute.push_back(s.first);
    EXPECT_EQ(mute, (std::vector<uint64_t>{0, 2000, 4000}));
    EXPECT_EQ((lan.NowUs() - startUs) / 1000, 5000u);

    EXPECT_EQ(GetDeviceCount(), 2);
    EXPECT_EQ(PasswordAt("198.18.1.10"), "N");
    EXPECT_EQ(PasswordAt("198.18.1.11"), "Y");
    EXPECT_EQ(GetDeviceAdapter(0), 0u);
}

TEST_P(DirectFindTest, EndsAsSoonAsEveryAddressHasAnswered) {
    const std::vector<int> results = FindDevicesAt({"198.18.1.11", "198.18.1.10"}, 5, nullptr);
    EXPECT_EQ(results, (std::vector<int>{1, 1}));
    // The boxes answer a millisecond after each request; late answers are
    // taken a little longer.
    EXPECT_LE(lan.NowUs() - startUs, 3000u + kLateAnswerLeastMs * 1000);
    EXPECT_EQ(lan.sent.size(), 2u);
}

// Two boxes that hold one address both answer its request: both are in
// the table, so that the run can tell they share it.
TEST_P(DirectFindTest, BothBoxesAtOneAddressAreKept) {
    boxes.Add(MakeBox("Twin", 5, "198.18.1.10"));
    std::vector<std::string> macs;
    EXPECT_EQ(FindDevicesAt({"198.18.1.10"}, 5, nullptr, &macs), (std::vector<int>{1}));
    EXPECT_LE(lan.NowUs() - startUs, 3000u + kLateAnswerLeastMs * 1000);
    ASSERT_EQ(GetDeviceCount(), 2);
    ASSERT_EQ(macs.size(), 1u);
    EXPECT_TRUE(macs[0] == "00-1A-2B-3C-4D-01" || macs[0] == "00-1A-2B-3C-4D-05") << macs[0];
}

// Two boxes with one MAC at two addresses: the table keeps one of them, and
// each address tells the MAC it answered with; the wait ends once both did.
TEST_P(DirectFindTest, EachAddressTellsTheMacItAnsweredWith) {
    boxes.Add(MakeBox("Copy", 1, "198.18.1.20"));
    std::vector<std::string> macs;
    EXPECT_EQ(FindDevicesAt({"198.18.1.10", "198.18.1.20"}, 5, nullptr, &macs), (std::vector<int>{1, 1}));
    EXPECT_EQ(macs, (std::vector<std::string>{"00-1A-2B-3C-4D-01", "00-1A-2B-3C-4D-01"}));
    EXPECT_EQ(GetDeviceCount(), 1);
    EXPECT_LE(lan.NowUs() - startUs, 3000u + kLateAnswerLeastMs * 1000);
}

TEST_P(DirectFindTest, AnInterruptEndsItWhereItComes) {
    lan.signalAtUs = startUs + 1'500'000;
    const std::vector<int> results = FindDevicesAt({"198.18.1.10", "198.18.1.12"}, 5, nullptr);
    EXPECT_EQ(results, (std::vector<int>{1, 0}));
    EXPECT_LE((lan.NowUs() - startUs) / 1000, 1501u);
    EXPECT_EQ(SentTo("198.18.1.12").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Waits, DirectFindTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Blocking" : "Spinning"; });

}  // namespace
