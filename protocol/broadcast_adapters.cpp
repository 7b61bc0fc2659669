// SPDX-License-Identifier: MIT
#include "protocol/broadcast_adapters.h"

#include <algorithm>

#include "platform/datagram_layer.h"

std::vector<qmb::net::Adapter> UsableAdapters(std::vector<qmb::net::Adapter> listed) {
    std::vector<qmb::net::Adapter> usable;
    for (qmb::net::Adapter& a : listed) {
        if (!qmb::net::CarriesBroadcast(a)) continue;
        // A later entry whose index is already kept is dropped, so the system's order decides
        // which entry of an adapter stays.
        const bool known = std::any_of(usable.begin(), usable.end(),
                                       [&](const qmb::net::Adapter& u) { return u.index == a.index; });
        if (!known) usable.push_back(std::move(a));
    }
    return usable;
}

std::vector<qmb::net::Adapter> UsableAdapters(NetworkContext& net) {
    return UsableAdapters(net.datagrams().ListAdapters());
}

std::vector<qmb::net::Adapter> UsableAdapters() { return UsableAdapters(DefaultNetwork()); }

void RestrictBroadcastAdapters(std::vector<std::string> names) { DefaultNetwork().RestrictBroadcasts(std::move(names)); }

std::vector<qmb::net::Adapter> BroadcastAdapters(NetworkContext& net, uint32_t via) {
    const std::vector<std::string>& restriction = net.broadcastNames();
    std::vector<qmb::net::Adapter> chosen;
    for (qmb::net::Adapter& a : UsableAdapters(net)) {
        // An empty name list means no restriction; otherwise an adapter whose name is not listed
        // is skipped.
        if (!restriction.empty() && std::find(restriction.begin(), restriction.end(), a.name) == restriction.end())
            continue;
        chosen.push_back(std::move(a));
    }
    // A via that matches no chosen adapter falls back to all of them, not to none; e.g. via 7 with
    // chosen indices 3 and 5 returns both.
    if (via != 0) {
        for (const qmb::net::Adapter& a : chosen)
            if (a.index == via) return {a};
    }
    return chosen;
}

std::string AdapterName(const std::vector<qmb::net::Adapter>& adapters, uint32_t index) {
    for (const qmb::net::Adapter& a : adapters)
        if (a.index == index && index != 0) return a.name;
    return "";
}
