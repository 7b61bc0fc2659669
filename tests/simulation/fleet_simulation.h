// SPDX-License-Identifier: MIT
// One deterministic run of upgrade-many or set-ip-many against the fleet a
// seed makes (tests/simulation/scenario.h), on virtual time in this one
// thread: the search, the fleet plan, the rollout rules, the transfer
// engine, each transfer's report and the batch's confirmation
// (cli/fleet_batch.h) and set-ip-many's turn of each box
// (cli/planned_change.h) are the product's own; only the order of the
// calls, which the commands make around their terminal output, is
// followed here. The boxes are the simulator's on the virtual LAN and
// stream. Afterwards every
// invariant of the run is checked: what each box holds against what it was
// reported, each transfer phase against its limit, the sockets, the exit
// status, and that the run ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/simulation/scenario.h"

namespace qmb::simulation {

struct SimulationResult {
    uint64_t eventHash = 0;               // every datagram, connection and report of the run
    std::vector<std::string> violations;  // empty when every invariant held
    int exitCode = 0;                     // as the command would have exited
    uint64_t virtualMs = 0;               // how long the run took on the virtual clock
    std::string trace;                    // each connection and report, one line each
};

SimulationResult RunScenario(const Scenario& scenario);
inline SimulationResult RunSeed(uint64_t seed) { return RunScenario(MakeScenario(seed)); }

// The command line that replays one seed, for a failure's report.
std::string ReproductionLine(uint64_t seed);

}  // namespace qmb::simulation
