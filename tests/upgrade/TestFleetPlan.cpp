// SPDX-License-Identifier: MIT
// The rules of a run on many boxes, decided before any transfer: which
// boxes the targets name, and which of them are left out and why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upgrade/fleet_plan.h"

namespace {

const std::vector<FleetBox> kRows = {
    {"198.18.1.10", "00-1A-2B-3C-4D-01", "Hall", "2.1", false},
    {"198.18.1.11", "00-1A-2B-3C-4D-02", "Gate", "2.0", true},
    // Two boxes at one address, as after a temporary change onto a held one.
    {"198.18.1.20", "00-1A-2B-3C-4D-03", "Yard", "2.0", false},
    {"198.18.1.20", "00-1A-2B-3C-4D-04", "Dock", "2.0", false},
};

std::string Line(const FleetEntry& e) {
    const char* words[] = {"done", "up to date", "failed", "skipped", "interrupted", "target"};
    return (e.box.mac.empty() ? e.box.ip : e.box.mac) + " " + words[static_cast<int>(e.status)] +
           (e.message.empty() ? "" : ": " + e.message);
}

std::vector<std::string> Lines(const FleetPlan& plan) {
    std::vector<std::string> lines;
    for (const FleetEntry& e : plan.entries) lines.push_back(Line(e));
    return lines;
}

FleetRules Rules(std::optional<std::string> skip, std::optional<std::string> password) {
    FleetRules rules;
    rules.skipFirmware = std::move(skip);
    rules.password = [password](const FleetBox&) { return password; };
    return rules;
}

TEST(FleetPlan, TargetsNameEveryBoxAtTheirAddressEachOnce) {
    const struct {
        std::vector<std::string> targets;
        std::vector<std::string> macs;  // of the chosen boxes; the address for a bare one
    } cases[] = {
        {{"all"}, {"00-1A-2B-3C-4D-01", "00-1A-2B-3C-4D-02", "00-1A-2B-3C-4D-03", "00-1A-2B-3C-4D-04"}},
        // Both boxes that hold an address, whichever way they are named.
        {{"198.18.1.20"}, {"00-1A-2B-3C-4D-03", "00-1A-2B-3C-4D-04"}},
        {{"198.18.1.11", "all", "198.18.1.11"},
         {"00-1A-2B-3C-4D-02", "00-1A-2B-3C-4D-01", "00-1A-2B-3C-4D-03", "00-1A-2B-3C-4D-04"}},
        {{"198.18.1.99", "198.18.1.10", "198.18.1.99"}, {"198.18.1.99", "00-1A-2B-3C-4D-01"}},
    };
    for (const auto& k : cases) {
        std::vector<std::string> macs;
        for (const FleetChoice& c : ChooseByTargets(kRows, k.targets, {}))
            macs.push_back(c.box.mac.empty() ? c.box.ip : c.box.mac);
        EXPECT_EQ(macs, k.macs) << ::testing::PrintToString(k.targets);
    }
}

TEST(FleetPlan, BoxesDecidedBeforeAnyTransfer) {
    const FleetPlan plan =
        PlanFleet(kRows, ChooseByTargets(kRows, {"all", "198.18.1.99"}, {}), Rules("2.1", std::nullopt));
    EXPECT_EQ(Lines(plan), (std::vector<std::string>{
                               "00-1A-2B-3C-4D-01 up to date: firmware 2.1",
                               "00-1A-2B-3C-4D-02 skipped: the box has a password and none was given",
                               "00-1A-2B-3C-4D-03 failed: 00-1A-2B-3C-4D-04 answers at this address too: give one of "
                               "them another address first",
                               "00-1A-2B-3C-4D-04 failed: 00-1A-2B-3C-4D-03 answers at this address too: give one of "
                               "them another address first",
                               "198.18.1.99 failed: Device does not exist or power off!",
                           }));
    EXPECT_TRUE(plan.targets.empty());
}

// A box that shares its address fails even when only it was asked for: a
// transfer to the address could reach the other one.
TEST(FleetPlan, ABoxSharingItsAddressIsNeverATarget) {
    const std::vector<FleetChoice> chosen = {{kRows[0], ""}, {kRows[3], ""}, {kRows[1], ""}};
    const FleetPlan plan = PlanFleet(kRows, chosen, Rules(std::nullopt, "pw"));
    ASSERT_EQ(plan.targets.size(), 2u);
    EXPECT_EQ(plan.targets[0].ip, "198.18.1.10");
    EXPECT_EQ(plan.targets[1].ip, "198.18.1.11");
    EXPECT_EQ(plan.targets[1].password, "pw");
    EXPECT_EQ(plan.entryOfTarget, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(plan.entries[1].status, BoxStatus::Failed);
    // Three at one address: the others are all named.
    std::vector<FleetBox> three = kRows;
    three.push_back({"198.18.1.20", "00-1A-2B-3C-4D-05", "", "2.0", false});
    EXPECT_EQ(PlanFleet(three, {{three[2], ""}}, Rules(std::nullopt, std::nullopt)).entries[0].message,
              "00-1A-2B-3C-4D-04 and 00-1A-2B-3C-4D-05 answer at this address too: give one of them another "
              "address first");
}

// Two boxes with one MAC asked by address: the table keeps one of them, and
// the other address answered with its MAC.
TEST(FleetPlan, AnAddressThatAnsweredWithAnotherTargetsMacSaysSo) {
    const std::vector<FleetBox> rows = {{"198.18.1.41", "00-1A-2B-3C-4D-28", "Twin", "2.0", false}};
    const std::vector<AddressAnswer> answers = {{"198.18.1.40", "00-1A-2B-3C-4D-28"},
                                                {"198.18.1.41", "00-1A-2B-3C-4D-28"},
                                                {"198.18.1.42", ""}};
    const FleetPlan plan = PlanFleet(
        rows, ChooseByTargets(rows, {"198.18.1.40", "198.18.1.41", "198.18.1.42"}, answers), Rules(std::nullopt, ""));
    EXPECT_EQ(Lines(plan), (std::vector<std::string>{
                               "198.18.1.40 failed: the box answered with the MAC of another target, "
                               "00-1A-2B-3C-4D-28 (198.18.1.41): two boxes share one MAC",
                               "00-1A-2B-3C-4D-28 target",
                               "198.18.1.42 failed: Device does not exist or power off!",
                           }));
}

}  // namespace
