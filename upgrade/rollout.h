// SPDX-License-Identifier: MIT
// The order of a run on many boxes that is to stop before it puts every box
// at risk: a canary batch first, then the rest, and no new transfer once
// too many boxes have failed. A box that took its body is confirmed, when
// asked, by the version it comes back with. upgrade-many runs by these
// rules; the fleet dialog can run by them too.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "upgrade/box_status.h"
#include "upgrade/confirmation.h"
#include "upgrade/fleet_plan.h"

namespace qmb::upgrade {

struct RolloutRules {
    size_t canary = 0;       // transfers that run (and are confirmed) before any other starts; 0: none
    size_t maxFailures = 0;  // failures after which no new transfer starts; 0: never stop
    size_t parallel = 1;     // transfers at once
};

// Runs one batch of transfers, by their positions, to its end (its
// confirmation included) and says of each whether it failed.
using BatchRunner = std::function<std::vector<bool>(const std::vector<size_t>& batch)>;

// Runs `count` transfers in order, in batches: the canary batch alone
// first (a failure there and no other transfer starts); then, when failures
// are counted, batches of `parallel`, so that every transfer of a batch
// starts at once and the failures are known before the next batch; else
// all the rest in one batch. True for each transfer that was started.
std::vector<bool> RunRollout(size_t count, const RolloutRules& rules, const BatchRunner& run);

// The listed boxes by ascending address: the order "all" names them in
// for a staged run, so that the canary is the same boxes every night.
std::vector<FleetBox> RowsByAddress(std::vector<FleetBox> rows);

// How a box whose whole body was sent ended, by what the confirmation
// heard: Done "confirmed 2.2"; Failed "not confirmed: still 2.1" (its old
// version), "not confirmed: answered with 2.3", or "did not come back".
struct Verdict {
    BoxStatus status;
    std::string message;
};
Verdict ConfirmationVerdict(const std::string& firmwareBefore, const ConfirmOutcome& outcome);

}  // namespace qmb::upgrade
