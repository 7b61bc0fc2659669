// SPDX-License-Identifier: MIT
// A simulated box that restarts after a whole firmware body, seen through
// the program's own search on virtual time: silent while it restarts, then
// back at its configured address with the version it took (or its old one
// when it rejected the image), or never back at all.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "protocol/channel.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"
#include "tests/support/box_lan.h"

namespace {

using qmb::test::BoxLan;
using qmb::test::MakeBox;
using qmb::test::VirtualLan;

struct Listed {
    bool found = false;
    std::string ip;
    std::string version;
};

// What a broadcast search shows of the only box.
Listed Search() {
    ClearDeviceTable();
    SearchAllDevices(1, nullptr);
    Listed l;
    if (GetDeviceCount() != 1) return l;
    char name[20], position[20], ports[12], ip[16], version[8], password[2];
    uint8_t mac[6];
    GetDeviceInfo(0, name, position, ports, ip, mac, version, password);
    return {true, ip, version};
}

struct Case {
    const char* title;
    uint32_t restartMs;
    bool neverReturns;
    const char* firmwareAfter;
    Listed right;  // searched at once after the body
    Listed later;  // searched an hour later
};

// The case's title, not its bytes: the discovered test names stay the same
// from one build to the next.
void PrintTo(const Case& c, std::ostream* out) { *out << c.title; }

class SimBoxRestart : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ForgetDeviceSocket(); }
    void TearDown() override {
        ForgetDeviceSocket();
        ClearDeviceTable();
    }
    VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    BoxLan boxes{lan};
};

TEST_P(SimBoxRestart, ComesBackAsConfigured) {
    const Case& c = GetParam();
    qmb::sim::BoxConfig config = MakeBox("Line", 1, "198.18.1.10");
    config.restartMs = c.restartMs;
    config.neverReturns = c.neverReturns;
    config.firmwareAfterUpgrade = c.firmwareAfter;
    qmb::sim::Box& box = boxes.Add(config);
    box.config().ip = qmb::net::ParseAddress("198.18.1.50");  // a temporary change

    box.TakeFirmware(static_cast<int64_t>(lan.NowUs() / 1000));
    const Listed right = Search();
    EXPECT_EQ(right.found, c.right.found);
    EXPECT_EQ(right.ip, c.right.ip);
    EXPECT_EQ(right.version, c.right.version);

    lan.AdvanceUs(3600ull * 1000 * 1000);
    const Listed later = Search();
    EXPECT_EQ(later.found, c.later.found);
    EXPECT_EQ(later.ip, c.later.ip);
    EXPECT_EQ(later.version, c.later.version);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimBoxRestart,
    ::testing::Values(
        Case{"NoRestartTakesTheVersionWhereItIs", 0, false, "2.2", {true, "198.18.1.50", "2.2"},
             {true, "198.18.1.50", "2.2"}},
        Case{"RestartReturnsAtTheConfiguredAddress", 60000, false, "2.2", {}, {true, "198.18.1.10", "2.2"}},
        Case{"RejectedImageKeepsTheOldVersion", 60000, false, "", {}, {true, "198.18.1.10", "2.1"}},
        Case{"NeverReturns", 0, true, "2.2", {}, {}}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.title); });

}  // namespace
