// SPDX-License-Identifier: MIT
// The simulator's check that it runs inside the private test network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/socket_layer.h"
#include "sim/network_guard.h"

namespace {

using qmb::net::Adapter;

// Every adapter gets index 1; up defaults to true.
Adapter MakeAdapter(const char* name, const char* address, bool up = true) {
    Adapter a;
    a.name = name;
    a.index = 1;
    a.address = qmb::net::ParseAddress(address);
    a.up = up;
    return a;
}

TEST(SimNetworkGuard, AcceptsOnlyTheSandboxAddresses) {
    struct Case {
        const char* label;
        std::vector<Adapter> adapters;
        std::string outside;
    };
    const Case cases[] = {
        {"single segment", {MakeAdapter("lo", "127.0.0.1"), MakeAdapter("lanhost", "198.18.0.1")}, ""},
        {"client of two segments",
         {MakeAdapter("lo", "127.0.0.1"), MakeAdapter("sega", "198.18.10.1"), MakeAdapter("segb", "198.18.20.1")}, ""},
        {"top of the range", {MakeAdapter("boxb", "198.19.255.254")}, ""},
        {"nothing but loopback", {MakeAdapter("lo", "127.0.0.1")}, ""},
        {"office LAN beside the sandbox",
         {MakeAdapter("lanhost", "198.18.0.1"), MakeAdapter("eth0", "192.168.1.20")}, "eth0 192.168.1.20"},
        {"just below the range", {MakeAdapter("eth0", "198.17.255.255")}, "eth0 198.17.255.255"},
        {"just above the range", {MakeAdapter("eth0", "198.20.0.0")}, "eth0 198.20.0.0"},
        {"an adapter that is down counts", {MakeAdapter("wlan0", "10.0.0.5", false)}, "wlan0 10.0.0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // SCOPED_TRACE labels each case, so a mismatch shows which adapter list failed.
        EXPECT_EQ(qmb::sim::AddressOutsidePrivateNetwork(c.adapters), c.outside);
    }
}

}  // namespace
