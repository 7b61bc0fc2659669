// SPDX-License-Identifier: MIT
// The host's IPv4 adapters on Windows, from GetAdaptersAddresses.
#include "platform/win_adapters.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <string>

#include "platform/win_text.h"

namespace qmb::net {
namespace {

// Windows has no broadcast flag on an adapter; links that carry one
// station's traffic to another (dial-up, tunnels) are the ones without.
bool CarriesLinkBroadcast(IFTYPE type) {
    return type != IF_TYPE_SOFTWARE_LOOPBACK && type != IF_TYPE_PPP && type != IF_TYPE_TUNNEL;
}

// The list's size is not known beforehand; the call says how much it needs.
std::string QueryAdapters() {
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::string buffer;
    for (int attempt = 0; attempt < 4; ++attempt) {
        buffer.resize(size);
        const ULONG result = ::GetAdaptersAddresses(
            AF_INET, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        if (result == NO_ERROR) return buffer;
        if (result != ERROR_BUFFER_OVERFLOW) break;
    }
    return {};
}

}  // namespace

std::vector<Adapter> ListWinAdapters() {
    std::vector<Adapter> adapters;
    std::string buffer = QueryAdapters();
    if (buffer.empty()) return adapters;
    for (const IP_ADAPTER_ADDRESSES* i = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); i;
         i = i->Next) {
        for (const IP_ADAPTER_UNICAST_ADDRESS* u = i->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr* sa = u->Address.lpSockaddr;
            if (!sa || sa->sa_family != AF_INET) continue;
            Adapter a;
            a.name = qmb::platform::Utf8FromWide(i->FriendlyName);
            a.index = i->IfIndex;
            a.address = reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr;
            a.prefixLength = u->OnLinkPrefixLength > 32 ? 32 : u->OnLinkPrefixLength;
            a.up = i->OperStatus == IfOperStatusUp;
            a.loopback = i->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            a.broadcastCapable = CarriesLinkBroadcast(i->IfType);
            if (a.broadcastCapable && a.prefixLength < 31)
                a.broadcast = a.address | htonl(~uint32_t{0} >> a.prefixLength);
            if (a.index != 0) adapters.push_back(std::move(a));
        }
    }
    return adapters;
}

}  // namespace qmb::net
