// SPDX-License-Identifier: MIT
#include "sim/network_guard.h"

#include "platform/adapters.h"
#include "platform/ipv4_text.h"

namespace qmb::sim {
namespace {

bool Within(uint32_t addressNetworkOrder, uint32_t network, int prefixLength) {
    const auto* b = reinterpret_cast<const uint8_t*>(&addressNetworkOrder);
    // Reassembles the bytes in memory order, which turns network order into host order whatever
    // the machine's byte order.
    const uint32_t address = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    const uint32_t mask = ~uint32_t{0} << (32 - prefixLength);
    return (address & mask) == network;
}

}  // namespace

std::string AddressOutsidePrivateNetwork(const std::vector<net::Adapter>& adapters) {
    for (const net::Adapter& a : adapters) {
        // Loopback addresses pass; the first other address ends the scan.
        if (Within(a.address, 0xC6120000u, 15) || Within(a.address, 0x7F000000u, 8)) continue;
        char text[16] = {};
        net::FormatAddress(a.address, text);
        return a.name + " " + text;
    }
    return "";
}

}  // namespace qmb::sim
