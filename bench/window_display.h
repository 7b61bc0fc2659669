// SPDX-License-Identifier: MIT
// The window benchmarks need an X display. Without one they run themselves
// again under scripts/with-xvfb.sh, which starts a private Xvfb (reached
// through its socket file, so inside the private LAN as well).
#pragma once

#include <chrono>

namespace qmb::bench {

// Returns when DISPLAY is set; otherwise replaces the process by itself
// under with-xvfb.sh, or exits 1 when that fails.
void EnsureDisplay(int argc, char** argv);

using SteadyClock = std::chrono::steady_clock;

inline double MillisecondsBetween(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace qmb::bench
