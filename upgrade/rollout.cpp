// SPDX-License-Identifier: MIT
#include "upgrade/rollout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ipv4_text.h"

namespace qmb::upgrade {

// For count 10, canary 2, parallel 3 and maxFailures 2, the batches are [0,1], [2,3,4], [5,6,7],
// [8,9], and the run stops after any batch that brings the failures to 2; with maxFailures 0
// everything after the canary runs as one batch.
std::vector<bool> RunRollout(size_t count, const RolloutRules& rules, const BatchRunner& run) {
    std::vector<bool> started(count, false);
    const size_t canary = std::min(rules.canary, count);
    const size_t batchSize = rules.maxFailures > 0 ? std::max<size_t>(rules.parallel, 1) : count;
    size_t failures = 0;
    size_t next = 0;
    while (next < count) {
        // next is below canary only on the first pass, because next starts at 0 and then jumps to
        // end; with canary 0 the first batch is an ordinary one.
        const size_t end = next < canary ? canary : std::min(count, next + batchSize);
        std::vector<size_t> batch;
        for (size_t t = next; t < end; ++t) {
            batch.push_back(t);
            started[t] = true;
        }
        const std::vector<bool> failed = run(batch);
        const size_t batchFailures = static_cast<size_t>(std::count(failed.begin(), failed.end(), true));
        failures += batchFailures;
        // A canary failure stops the run whatever maxFailures is, and its failures also count
        // toward maxFailures.
        const bool canaryFailed = next < canary && batchFailures > 0;
        next = end;
        if (canaryFailed || (rules.maxFailures > 0 && failures >= rules.maxFailures)) break;
    }
    return started;
}

std::vector<FleetBox> RowsByAddress(std::vector<FleetBox> rows) {
    // The parsed address is in network byte order: its bytes, in memory
    // order, compare as the address does.
    const auto key = [](const FleetBox& b) {
        std::array<uint8_t, 4> bytes{};
        const uint32_t address = net::ParseIpv4(b.ip).value_or(0);
        std::memcpy(bytes.data(), &address, 4);
        return bytes;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const FleetBox& a, const FleetBox& b) { return key(a) < key(b); });
    return rows;
}

// A confirmation outranks the version text; comparing with firmwareBefore tells a box still on its
// old firmware from one that answered with some other version.
Verdict ConfirmationVerdict(const std::string& firmwareBefore, const ConfirmOutcome& outcome) {
    if (outcome.confirmed) return {BoxStatus::Done, "confirmed " + outcome.version};
    if (!outcome.answered) return {BoxStatus::Failed, "did not come back"};
    if (outcome.version == firmwareBefore) return {BoxStatus::Failed, "not confirmed: still " + outcome.version};
    return {BoxStatus::Failed, "not confirmed: answered with " + outcome.version};
}

}  // namespace qmb::upgrade
