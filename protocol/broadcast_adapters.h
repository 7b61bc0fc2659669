// SPDX-License-Identifier: MIT
// The adapters a broadcast request goes out on: every one that is up, can
// broadcast and is not the loopback, unless the caller named some.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/adapters.h"
#include "protocol/network_context.h"

// The adapters that can carry a broadcast, one entry per adapter (its first
// IPv4 address), in the system's order: among those listed, of the
// context's datagram layer, or of the default context's.
std::vector<qmb::net::Adapter> UsableAdapters(std::vector<qmb::net::Adapter> listed);
std::vector<qmb::net::Adapter> UsableAdapters(NetworkContext& net);
std::vector<qmb::net::Adapter> UsableAdapters();

// Keeps the default context's later broadcasts to the usable adapters with
// these names; an empty list lifts the restriction. Names that match no
// usable adapter match nothing (callers check them against UsableAdapters
// first).
void RestrictBroadcastAdapters(std::vector<std::string> names);

// The adapters of the context's next broadcast: the usable ones, restricted
// as the context says; only the one with index `via` when it is among them
// and not 0.
std::vector<qmb::net::Adapter> BroadcastAdapters(NetworkContext& net, uint32_t via = 0);

// The name of the adapter with that index among adapters; empty when none.
std::string AdapterName(const std::vector<qmb::net::Adapter>& adapters, uint32_t index);
