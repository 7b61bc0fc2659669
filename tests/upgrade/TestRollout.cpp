// SPDX-License-Identifier: MIT
// The order of a staged run: the canary batch, the failures that stop it,
// and how a confirmation's answer reads.
#include <gtest/gtest.h>

#include <set>

#include "upgrade/rollout.h"

namespace {

using qmb::upgrade::ConfirmationVerdict;
using qmb::upgrade::ConfirmOutcome;
using qmb::upgrade::RolloutRules;
using qmb::upgrade::RunRollout;

// What one rollout did, as seen by its batch callback: the batches in the order they were run, and
// the started flags RunRollout returned.
struct RolloutRun {
    std::vector<std::vector<size_t>> batches;
    std::vector<bool> started;
};

// Runs `count` transfers of which those in `failing` fail.
RolloutRun Roll(size_t count, const RolloutRules& rules, const std::set<size_t>& failing) {
    RolloutRun r;
    // The callback gets each batch's transfer indices and answers with one failure flag per index,
    // in the batch's order. That is how failures reach the rules that decide whether another batch
    // starts.
    r.started = RunRollout(count, rules, [&](const std::vector<size_t>& batch) {
        r.batches.push_back(batch);
        std::vector<bool> failed;
        // `failing` holds indices in the whole run, not places in a batch. So the flag for
        // transfer 2 in batch {2, 3} is whether 2 is in `failing`.
        for (size_t t : batch) failed.push_back(failing.count(t) > 0);
        return failed;
    });
    return r;
}

using Batches = std::vector<std::vector<size_t>>;

TEST(Rollout, BatchesAndStops) {
    struct Case {
        const char* label;
        size_t count;
        RolloutRules rules;
        std::set<size_t> failing;
        Batches batches;
    };
    // The rules read {canary, max failures, parallel}. For "max failures", 7 transfers with 1 and
    // 2 failing run {0, 1}, which has one failure, then {2, 3}, which brings the count to two.
    // That second failure stops the run, so transfers 4 to 6 never start.
    const Case cases[] = {
        {"no rules: one batch, failures or not", 4, {0, 0, 2}, {0, 1}, {{0, 1, 2, 3}}},
        {"a canary that succeeds, then the rest at once", 5, {2, 0, 2}, {}, {{0, 1}, {2, 3, 4}}},
        {"a canary failure starts nothing else", 5, {2, 0, 8}, {1}, {{0, 1}}},
        {"failures after the canary do not stop the rest", 5, {1, 0, 8}, {1, 2}, {{0}, {1, 2, 3, 4}}},
        {"a canary larger than the run", 2, {5, 0, 8}, {}, {{0, 1}}},
        {"max failures: batches of parallel, none after the K-th failure", 7, {0, 2, 2}, {1, 2}, {{0, 1}, {2, 3}}},
        {"failures in one batch add up", 6, {0, 2, 3}, {0, 2}, {{0, 1, 2}}},
        {"fewer failures than the limit run to the end", 5, {0, 3, 2}, {0, 4}, {{0, 1}, {2, 3}, {4}}},
        {"canary passes, then max failures", 7, {1, 1, 3}, {2}, {{0}, {1, 2, 3}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const RolloutRun r = Roll(k.count, k.rules, k.failing);
        EXPECT_EQ(r.batches, k.batches);
        // The started flags are not listed in the cases; they are derived from the batches. For
        // the canary failure, batches {{0, 1}} give {true, true, false, false, false}.
        std::vector<bool> expected(k.count, false);
        for (const auto& b : k.batches)
            for (size_t t : b) expected[t] = true;
        EXPECT_EQ(r.started, expected);
    }
}

TEST(Rollout, NoTransfersRunsNoBatch) {
    const RolloutRun r = Roll(0, {2, 1, 4}, {});
    EXPECT_TRUE(r.batches.empty());
    EXPECT_TRUE(r.started.empty());
}

TEST(Rollout, ConfirmationVerdicts) {
    struct Case {
        ConfirmOutcome outcome;
        BoxStatus status;
        const char* message;
    };
    const Case cases[] = {
        {{true, true, "2.2", "198.18.1.5"}, BoxStatus::Done, "confirmed 2.2"},
        {{false, true, "2.1", "198.18.1.5"}, BoxStatus::Failed, "not confirmed: still 2.1"},
        {{false, true, "2.3", "198.18.1.5"}, BoxStatus::Failed, "not confirmed: answered with 2.3"},
        {{false, false, "", ""}, BoxStatus::Failed, "did not come back"},
    };
    for (const Case& k : cases) {
        // "2.1" is the version before the upgrade. An answer with that same version reads "still",
        // and any other unconfirmed answer names the version the box gave.
        const auto v = ConfirmationVerdict("2.1", k.outcome);
        EXPECT_EQ(v.status, k.status) << k.message;
        EXPECT_EQ(v.message, k.message);
    }
}

// By the address's value, not its text: .9 before .10, 198.18.2.1 after
// 198.18.1.200.
TEST(Rollout, AllRunsByAscendingAddress) {
    std::vector<FleetBox> rows;
    // Only the address is set, since ordering looks at nothing else.
    for (const char* ip : {"198.18.2.1", "198.18.1.10", "198.18.1.200", "198.18.1.9"}) rows.push_back({ip, "", "", "", false});
    std::vector<std::string> order;
    for (const FleetBox& b : qmb::upgrade::RowsByAddress(rows)) order.push_back(b.ip);
    EXPECT_EQ(order, (std::vector<std::string>{"198.18.1.9", "198.18.1.10", "198.18.1.200", "198.18.2.1"}));
}

}  // namespace
