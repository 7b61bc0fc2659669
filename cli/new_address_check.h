// SPDX-License-Identifier: MIT
// Whether a box can be given a new address without a conflict: no other
// box holds it, and it is no address a box cannot hold at all (one that
// would make it vanish from every search).
#pragma once

#include <string>
#include <vector>

#include "cli/device_listing.h"
#include "platform/adapters.h"

// Why no box can hold the usable address newIp by its value alone
// (protocol/new_address_rules.h): "127.0.0.5 is a loopback address". Empty
// when it can.
std::string UnholdableAddress(const std::string& newIp);

// Why the box with this MAC, among the rows of a search, should not be given
// newIp: another box of the search holds it, or an adapter of this computer
// does, or it is the network or broadcast address of the subnet of the
// adapter the box answered on (of any adapter, when that one is not known),
// besides UnholdableAddress. Empty when nothing speaks against it.
std::string NewAddressConflict(const std::string& mac, const std::string& newIp, const std::vector<DeviceRow>& rows,
                               const std::vector<qmb::net::Adapter>& adapters);
