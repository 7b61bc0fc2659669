// SPDX-License-Identifier: MIT
// Windows Sockets sets no per-process limit on sockets: memory runs out
// long before.
#include "platform/descriptors.h"

#include <climits>

namespace qmb::platform {

int SpareDescriptors() { return INT_MAX; }

}  // namespace qmb::platform
