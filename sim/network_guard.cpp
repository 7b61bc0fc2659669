#include "sim/network_guard.h"

#include <arpa/inet.h>

namespace qmb::sim {
namespace {

bool Within(uint32_t addressNetworkOrder, uint32_t network, int prefixLength) {
    const uint32_t mask = ~uint32_t{0} << (32 - prefixLength);
    return (ntohl(addressNetworkOrder) & mask) == network;
}

}  // namespace

std::string AddressOutsidePrivateNetwork(const std::vector<net::Adapter>& adapters) {
    for (const net::Adapter& a : adapters) {
        if (Within(a.address, 0xC6120000u, 15) || Within(a.address, 0x7F000000u, 8)) continue;
        char text[INET_ADDRSTRLEN] = {};
        in_addr in{a.address};
        inet_ntop(AF_INET, &in, text, sizeof text);
        return a.name + " " + text;
    }
    return "";
}

}  // namespace qmb::sim
