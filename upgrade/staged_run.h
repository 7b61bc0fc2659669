// SPDX-License-Identifier: MIT
// A run on many boxes by the rollout's rules (upgrade/rollout.h) on the
// transfer engine: each batch's transfers, then, when a version is
// expected, one confirmation shared by the batch's boxes that took their
// whole body, before the batch counts its failures. upgrade-many and the
// fleet dialog both run it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/network_context.h"
#include "upgrade/confirmation.h"
#include "upgrade/rollout.h"
#include "upgrade/transfer_engine.h"

namespace qmb::upgrade {

// How long a box is given to come back with its new version when the run
// names no other time.
inline constexpr int kDefaultConfirmSeconds = 120;

struct StagedRules {
    RolloutRules rollout;                 // rollout.parallel: also the engine's transfers at once
    std::optional<std::string> expected;  // the version each box must come back with; none: no confirmation
    int confirmSeconds = kDefaultConfirmSeconds;
};

// The engine's reports, by each transfer's position in the whole run, and
// the end of each box's confirmation.
class StagedObserver : public TransferObserver {
public:
    // A box that took its whole body (AwaitsConfirmation) heard from, or
    // not: outcome is none when the context's interrupt cut its wait
    // short, or came before the wait began.
    virtual void OnConfirmed(size_t target, const std::optional<ConfirmOutcome>& outcome) = 0;
};

// Whether a transfer's end leaves its box to be confirmed: the whole body
// reached it and it ended the transfer as a box that took it does.
bool AwaitsConfirmation(const TransferOutcome& outcome);

// Runs targets on engine by rules, confirming on net (the engine's own
// context; its interrupt stops both); macs[t]: the box of targets[t],
// read only when a version is expected. A transfer fails toward the rules
// when it does not end Done, or, awaiting confirmation, when its box is not
// confirmed. True for each transfer the rules let start (once the
// interrupt stands, the engine starts none).
std::vector<bool> RunStaged(TransferEngine& engine, NetworkContext& net, const std::vector<TransferTarget>& targets,
                            const std::vector<std::array<uint8_t, 6>>& macs, const StagedRules& rules,
                            StagedObserver& observer);

}  // namespace qmb::upgrade
