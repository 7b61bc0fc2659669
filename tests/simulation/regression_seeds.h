// SPDX-License-Identifier: MIT
// Every seed the fleet simulation ever failed on, with what it found: each
// runs with the unit tests (TestFleetSimulation) and must hold for good.
// Add a row when a seed fails, then mend the fault it shows. A seed names
// the fleet MakeScenario draws from it today: a new kind of fault drawn
// after the existing draws keeps the older seeds' fleets as they were; one
// drawn among them gives them new fleets, and a row whose finding needs its
// old fleet then belongs in a test of its own.
#pragma once

#include <cstdint>

namespace qmb::simulation {

struct RegressionSeed {
    uint64_t seed;
    const char* found;
};

inline constexpr RegressionSeed kRegressionSeeds[] = {
    // Faults of the simulation itself, found as it was built.
    {2807, "a box that signals early but has the whole body by its signal took it whole"},
    {2804, "of two boxes at one address the transfer reaches one the search need not have heard"},
    {117, "a connection that fails after the whole body was acknowledged takes nothing from the box"},
    {1474, "junk after a short challenge made a whole challenge the box never sent"},
    {136, "an empty body leaves no byte at which a wrong password could fail"},
    {165, "the virtual stream took sends after its connection had failed"},
    {12924, "a late challenge's pieces were delayed apart and reordered"},
    {1902, "twins at one address: the heard one's wrong password reached the other"},
    {4622, "twins at one address: the heard one's wrong password reached the other"},
    {19011, "a connection the box broke after the whole body leaves it the body, however the program closes"},
    {4441484, "a box's reset at a wrong response was drawn over by a later fault"},
    // Box bytes that arrived after the completion wait's last read turned
    // the close into a reset after a done report: the program now shuts its
    // sending down (the box sees the end of the stream) before it reads the
    // rest and closes.
    {3325981, "says done, but no box there took the whole image"},
    {3908165, "says done, but no box there took the whole image"},
    {4262984, "says done, but no box there took the whole image"},
    {4349563, "exit 0, but the box of 198.18.1.12 does not hold the image"},
    {4606444, "exit 0, but the box of 198.18.1.10 does not hold the image"},
};

}  // namespace qmb::simulation
