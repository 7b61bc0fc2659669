// SPDX-License-Identifier: MIT
// Proof that a box took its new firmware. A box that has a whole body
// writes it and restarts; it comes back with the version it was given, with
// its old one (it rejected the image) or not at all, and at the address it
// is configured with, which need not be the one the upgrade used (a
// temporary address does not survive a restart). So a box is found again
// by its MAC, and the boxes waited for share one broadcast search a round.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/idle_proc.h"
#include "protocol/network_context.h"

namespace qmb::upgrade {

struct ConfirmTarget {
    std::array<uint8_t, 6> mac{};
    std::string expected;  // the version the box must come back with
};

struct ConfirmOutcome {
    bool confirmed = false;  // it answered with the expected version
    bool answered = false;   // it answered at all once its body was in
    std::string version;     // its latest answer's version
    std::string ip;          // the address of its latest answer
};

// How long a round's broadcast search listens, in seconds.
inline constexpr int kConfirmRoundSeconds = 2;

// Told of a target (by its place in the list) the moment it is confirmed,
// so that a box that came back is shown as such while others are still
// waited for.
using ConfirmedCall = std::function<void(size_t target, const ConfirmOutcome& outcome)>;

// Searches on net in rounds until every target has answered with its
// expected version or `seconds` have passed (the context's interrupt ends
// it early, as the time would). One outcome per target, in their order.
// The searches fill the device table as any search does.
std::vector<ConfirmOutcome> ConfirmFirmware(NetworkContext& net, const std::vector<ConfirmTarget>& targets,
                                            int seconds, const IdleCall& idle = nullptr,
                                            const ConfirmedCall& confirmed = nullptr);

}  // namespace qmb::upgrade
