// SPDX-License-Identifier: MIT
// Every seed the fleet simulation ever failed on, with what it found: each
// runs with the unit tests (TestFleetSimulation) and must hold for good.
// Add a row when a seed fails, then mend the fault it shows.
#pragma once

#include <cstdint>

namespace qmb::simulation {

struct RegressionSeed {
    uint64_t seed;
    const char* found;
};

inline constexpr RegressionSeed kRegressionSeeds[] = {
    {0, "placeholder"},
};

}  // namespace qmb::simulation
