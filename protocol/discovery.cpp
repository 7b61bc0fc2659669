// SPDX-License-Identifier: MIT
// The searches: the broadcast search and the search of one address, each
// one search exchange (protocol/search_exchange.h).
#include "platform/ipv4_text.h"
#include "protocol/device_table.h"
#include "protocol/search_exchange.h"

int RunDiscovery(const char* ipText, int seconds, IdleProc idleProc, bool broadcast) {
    ExchangeTimer timer = StartExchange(seconds);
    MarkDevicesStale(ipText, broadcast);
    const uint32_t address = broadcast ? qmb::net::kBroadcastAddress : qmb::net::ParseAddress(ipText);
    SearchExchange exchange(broadcast, address);
    return RunExchangePasses(timer, broadcast, address, exchange, idleProc);
}

int SearchAllDevices(int seconds, IdleProc idleProc) {
    return RunDiscovery(nullptr, seconds, idleProc, true);
}

int SearchDevice(const char* ipText, IdleProc idleProc) { return RunDiscovery(ipText, 5, idleProc, false); }
