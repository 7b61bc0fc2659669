// SPDX-License-Identifier: MIT
#include "protocol/new_address_rules.h"

#include <algorithm>
#include <cstring>

namespace {

// An address in network order as a number, and back.
uint32_t HostOrder(uint32_t address) {
    uint8_t b[4];
    std::memcpy(b, &address, sizeof b);
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}
uint32_t NetworkOrder(uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    uint32_t address;
    std::memcpy(&address, b, sizeof address);
    return address;
}

// The network address of an adapter's subnet (network order); none (0) when
// the subnet has none: a /31 or /32 holds host addresses only.
uint32_t NetworkAddress(const qmb::net::Adapter& a) {
    if (a.prefixLength < 1 || a.prefixLength > 30) return 0;
    const uint32_t hostMask = (uint32_t{1} << (32 - a.prefixLength)) - 1;
    return NetworkOrder(HostOrder(a.address) & ~hostMask);
}

}  // namespace

std::string UnholdableReason(uint32_t address) {
    const uint32_t first = HostOrder(address) >> 24;  // the first of the four parts as written
    if (first == 0) return "is a 'this network' address (0.0.0.0/8)";
    if (first == 127) return "is a loopback address";
    if (first >= 224) return "is a multicast or reserved address";
    return "";
}

std::string AdapterClashReason(uint32_t address, const std::string& via,
                               const std::vector<qmb::net::Adapter>& adapters) {
    for (const qmb::net::Adapter& a : adapters)
        if (a.address == address) return "is the address of this computer's adapter " + a.name;
    const bool known =
        std::any_of(adapters.begin(), adapters.end(), [&](const qmb::net::Adapter& a) { return a.name == via; });
    for (const qmb::net::Adapter& a : adapters) {
        if (known && a.name != via) continue;
        if (const uint32_t network = NetworkAddress(a); network != 0 && network == address)
            return "is the network address of the subnet of " + a.name;
        if (a.broadcast != 0 && a.broadcast == address) return "is the broadcast address of the subnet of " + a.name;
    }
    return "";
}
