// SPDX-License-Identifier: MIT
// The host's IPv4 adapters on POSIX, from getifaddrs.
#include "platform/posix_adapters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <arpa/inet.h>
#include <netinet/in.h>

namespace qmb::net {
namespace {

int PrefixLength(uint32_t maskNetworkOrder) {
    return __builtin_popcount(maskNetworkOrder);
}

// The subnet's broadcast address. An address added without one ("ip addr
// add A/N" leaves it out) is reported with the adapter's own address in its
// place; the subnet's is meant.
uint32_t SubnetBroadcast(uint32_t address, int prefixLength, uint32_t reported) {
    if (reported != 0 && reported != address) return reported;
    if (prefixLength >= 31) return 0;
    return address | htonl(~uint32_t{0} >> prefixLength);
}

}  // namespace

std::vector<Adapter> ListPosixAdapters() {
    std::vector<Adapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return adapters;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        Adapter a;
        a.name = i->ifa_name;
        a.index = if_nametoindex(i->ifa_name);
        a.address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        if (i->ifa_netmask)
            a.prefixLength = PrefixLength(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        a.up = (i->ifa_flags & IFF_UP) != 0 && (i->ifa_flags & IFF_RUNNING) != 0;
        a.broadcastCapable = (i->ifa_flags & IFF_BROADCAST) != 0;
        a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        if (a.broadcastCapable) {
            const uint32_t reported =
                i->ifa_broadaddr ? reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr : 0;
            a.broadcast = SubnetBroadcast(a.address, a.prefixLength, reported);
        }
        if (a.index != 0) adapters.push_back(std::move(a));
    }
    freeifaddrs(list);
    return adapters;
}

}  // namespace qmb::net
