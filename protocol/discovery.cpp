// SPDX-License-Identifier: MIT
// The searches: the broadcast search and the search of one address, each
// one search exchange (protocol/search_exchange.h).
#include "platform/ipv4_text.h"
#include "protocol/device_table.h"
#include "protocol/search_exchange.h"

namespace {

int RunSearchExchange(SearchExchange& exchange, const char* ipText, int seconds, IdleProc idleProc,
                      bool broadcast, uint32_t address) {
    ExchangeTimer timer = StartExchange(seconds);
    MarkDevicesStale(ipText, broadcast);
    return RunExchangePasses(timer, broadcast, address, exchange, idleProc);
}

}  // namespace

int RunDiscovery(const char* ipText, int seconds, IdleProc idleProc, bool broadcast) {
    const uint32_t address = broadcast ? qmb::net::kBroadcastAddress : qmb::net::ParseAddress(ipText);
    SearchExchange exchange(broadcast, address);
    return RunSearchExchange(exchange, ipText, seconds, idleProc, broadcast, address);
}

SearchSends BroadcastSearch(int seconds, IdleProc idleProc) {
    SearchExchange exchange(true, qmb::net::kBroadcastAddress);
    RunSearchExchange(exchange, nullptr, seconds, idleProc, true, qmb::net::kBroadcastAddress);
    return exchange.Sends();
}

int SearchAllDevices(int seconds, IdleProc idleProc) {
    return RunDiscovery(nullptr, seconds, idleProc, true);
}

int SearchDevice(const char* ipText, IdleProc idleProc) { return RunDiscovery(ipText, 5, idleProc, false); }
