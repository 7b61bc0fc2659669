// SPDX-License-Identifier: MIT
// The searches: the broadcast search and the search of one address, each
// one search exchange (protocol/search_exchange.h).
#include "platform/ipv4_text.h"
#include "protocol/device_table.h"
#include "protocol/search_exchange.h"

namespace {

// The timer starts before the stale marking, and the marking happens before any pass, so every box
// that answers during the passes is marked seen again by StoreDeviceRecord.
int RunSearchExchange(NetworkContext& net, SearchExchange& exchange, const char* ipText, int seconds,
                      const IdleCall& idle, bool broadcast, uint32_t address) {
    ExchangeTimer timer = StartExchange(net, seconds);
    MarkDevicesStale(ipText, broadcast);
    return RunExchangePasses(net, timer, broadcast, address, exchange, idle);
}

}  // namespace

// For a broadcast, ipText does not decide the address and may be null; MarkDevicesStale ignores it
// in that case too.
int RunDiscovery(NetworkContext& net, const char* ipText, int seconds, const IdleCall& idle, bool broadcast) {
    const uint32_t address = broadcast ? qmb::net::kBroadcastAddress : qmb::net::ParseAddress(ipText);
    SearchExchange exchange(broadcast, address);
    return RunSearchExchange(net, exchange, ipText, seconds, idle, broadcast, address);
}

// The exchange's result is discarded in favour of its send record, which is read from the local
// exchange after the passes end.
SearchSends BroadcastSearch(NetworkContext& net, int seconds, const IdleCall& idle) {
    SearchExchange exchange(true, qmb::net::kBroadcastAddress);
    RunSearchExchange(net, exchange, nullptr, seconds, idle, true, qmb::net::kBroadcastAddress);
    return exchange.Sends();
}

int SearchAllDevices(NetworkContext& net, int seconds, const IdleCall& idle) {
    return RunDiscovery(net, nullptr, seconds, idle, true);
}

// A single-address search always runs for 5 seconds, whatever the caller might want.
int SearchDevice(NetworkContext& net, const char* ipText, const IdleCall& idle) {
    return RunDiscovery(net, ipText, 5, idle, false);
}

// A null idleProc becomes an empty IdleCall, which the exchange loops test before calling it.
int SearchAllDevices(int seconds, IdleProc idleProc) { return SearchAllDevices(DefaultNetwork(), seconds, idleProc); }

int SearchDevice(const char* ipText, IdleProc idleProc) { return SearchDevice(DefaultNetwork(), ipText, idleProc); }
