// SPDX-License-Identifier: MIT
// The host's IPv4 network adapters, as the socket layer lists them, and what
// a received datagram tells about where it came from.
#pragma once

#include <cstdint>
#include <string>

namespace qmb::net {

struct Adapter {
    std::string name;        // as the system names it ("eth0"; a friendly name on Windows)
    uint32_t index = 0;      // the system's interface index; never 0
    uint32_t address = 0;    // network order
    int prefixLength = 0;    // 0 .. 32
    uint32_t broadcast = 0;  // the subnet's broadcast address, network order; 0 when none
    bool up = false;
    bool broadcastCapable = false;
    bool loopback = false;
};

// An adapter a broadcast request goes out on: up, able to broadcast, and
// not the loopback.
inline bool CarriesBroadcast(const Adapter& a) { return a.up && a.broadcastCapable && !a.loopback; }

// Where a received datagram came from.
struct Arrival {
    uint32_t source = 0;        // sender's address, network order
    uint16_t sourcePort = 0;    // host order
    uint32_t adapterIndex = 0;  // the adapter it came in on; 0 when unknown
};

}  // namespace qmb::net
