// SPDX-License-Identifier: MIT
// The searches: the broadcast search and the search of one address, each
// one search exchange (protocol/search_exchange.h).
#include "platform/ipv4_text.h"
#include "protocol/device_table.h"
#include "protocol/search_exchange.h"

int RunDiscovery(NetworkContext& net, const char* ipText, int seconds, const IdleCall& idle, bool broadcast) {
    ExchangeTimer timer = StartExchange(net, seconds);
    MarkDevicesStale(ipText, broadcast);
    const uint32_t address = broadcast ? qmb::net::kBroadcastAddress : qmb::net::ParseAddress(ipText);
    SearchExchange exchange(broadcast, address);
    return RunExchangePasses(net, timer, broadcast, address, exchange, idle);
}

int SearchAllDevices(NetworkContext& net, int seconds, const IdleCall& idle) {
    return RunDiscovery(net, nullptr, seconds, idle, true);
}

int SearchDevice(NetworkContext& net, const char* ipText, const IdleCall& idle) {
    return RunDiscovery(net, ipText, 5, idle, false);
}

int SearchAllDevices(int seconds, IdleProc idleProc) { return SearchAllDevices(DefaultNetwork(), seconds, idleProc); }

int SearchDevice(const char* ipText, IdleProc idleProc) { return SearchDevice(DefaultNetwork(), ipText, idleProc); }
