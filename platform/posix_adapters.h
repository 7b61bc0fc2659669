// SPDX-License-Identifier: MIT
// getifaddrs behind the POSIX socket layer's adapter list.
#pragma once

#include <vector>

#include "platform/adapters.h"

namespace qmb::net {

// Every IPv4 address of every adapter, one entry each (an adapter with two
// addresses appears twice, with the same index).
std::vector<Adapter> ListPosixAdapters();

}  // namespace qmb::net
