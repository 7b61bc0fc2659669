// The host's IPv4 adapters on POSIX, from getifaddrs.
#include "platform/posix_adapters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace qmb::net {
namespace {

int PrefixLength(uint32_t maskNetworkOrder) {
    return __builtin_popcount(maskNetworkOrder);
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
        if (a.broadcastCapable && i->ifa_broadaddr)
            a.broadcast = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr;
        if (a.index != 0) adapters.push_back(std::move(a));
    }
    freeifaddrs(list);
    return adapters;
}

}  // namespace qmb::net
