// SPDX-License-Identifier: MIT
// The simulator answers searches and floods on request: it must only ever
// run inside the private test network, whose addresses all lie in
// 198.18.0.0/15 (see scripts/sandbox.sh).
#pragma once

#include <string>
#include <vector>

#include "platform/adapters.h"

namespace qmb::sim {

// Empty when every address of the adapters lies in 198.18.0.0/15 or in the
// loopback's 127.0.0.0/8, whether the adapter is up or not; otherwise the
// first one outside, as "NAME A.B.C.D".
std::string AddressOutsidePrivateNetwork(const std::vector<net::Adapter>& adapters);

}  // namespace qmb::sim
