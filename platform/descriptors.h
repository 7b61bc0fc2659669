// SPDX-License-Identifier: MIT
// How many more descriptors (files, sockets) this process may open before
// the system refuses one with "too many open files".
#pragma once

namespace qmb::platform {

// The soft limit less the descriptors open now; a large number where the
// system sets no such limit (Windows, or an unlimited one).
int SpareDescriptors();

}  // namespace qmb::platform
