// SPDX-License-Identifier: MIT
// Addresses a box must not be given, whoever asks (the window's IP change,
// set-ip, set-ip-many): each rule says why in words that follow the address
// ("is a loopback address"), so that each caller frames them its own way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/adapters.h"

// Why no box can hold an address (network order) by its value alone: one
// of 0.0.0.0/8 ("this network"), the loopback (127.0.0.0/8), multicast or
// reserved (224.0.0.0 and above). Empty when it can.
std::string UnholdableReason(uint32_t address);

// Why a box that answered on adapter `via` (its name; empty when not
// known) should not be given address on this computer: it is the address
// of one of the computer's adapters (any of them), or the network or
// broadcast address of the subnet of the adapter it answered on (of any
// adapter, when that one is not known or not among them). Empty when none
// of these.
std::string AdapterClashReason(uint32_t address, const std::string& via, const std::vector<qmb::net::Adapter>& adapters);
