// SPDX-License-Identifier: MIT
#include "upgrade/fleet_plan.h"

#include <algorithm>
#include <set>

#include "protocol/ip_change_result.h"

namespace {

// Finds the first row whose MAC equals mac, or null; rows are searched in their given order, so
// when two rows carry one MAC the earlier one is returned.
const FleetBox* RowWithMac(const std::vector<FleetBox>& rows, const std::string& mac) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const FleetBox& r) { return r.mac == mac; });
    return row == rows.end() ? nullptr : &*row;
}

// An address no row holds: what answered there, if anything did.
std::string Absence(const std::vector<FleetBox>& rows, const std::string& ip,
                    const std::vector<AddressAnswer>& answers) {
    // The answer is matched by the exact address text; no answer for ip, or one whose MAC is
    // empty, reads as kNoDeviceText.
    const auto answer =
        std::find_if(answers.begin(), answers.end(), [&](const AddressAnswer& a) { return a.ip == ip; });
    if (answer == answers.end() || answer->mac.empty()) return kNoDeviceText;
    // The table keeps one box per MAC: the other box that answered with
    // this MAC took its row.
    const FleetBox* other = RowWithMac(rows, answer->mac);
    return "the box answered with the MAC of another target, " + answer->mac +
           (other ? " (" + other->ip + ")" : "") + ": two boxes share one MAC";
}

}  // namespace

// Choices follow the targets' order, and each target's rows follow the rows' order; macs keeps
// every listed box to one choice even when "all" and its own address both name it, and bare keeps
// every unlisted address to one.
std::vector<FleetChoice> ChooseByTargets(const std::vector<FleetBox>& rows, const std::vector<std::string>& targets,
                                         const std::vector<AddressAnswer>& answers) {
    std::vector<FleetChoice> chosen;
    std::set<std::string> macs, bare;
    auto add = [&](const FleetBox& row) {
        // insert reports false for a MAC already chosen, so the repeat is dropped without a word.
        if (macs.insert(row.mac).second) chosen.push_back({row, ""});
    };
    for (const std::string& t : targets) {
        if (t == "all") {
            for (const FleetBox& r : rows) add(r);
            continue;
        }
        // held turns true for any row at the address, even one already chosen, so an address named
        // twice never becomes a bare choice.
        bool held = false;
        for (const FleetBox& r : rows) {
            if (r.ip != t) continue;
            held = true;
            add(r);
        }
        // A bare choice has an empty MAC, name and version and no password; "all" is tested first,
        // so it is never taken as an address.
        if (!held && bare.insert(t).second) chosen.push_back({{t, "", "", "", false}, Absence(rows, t, answers)});
    }
    return chosen;
}

// A given password wins, even for a box without one; otherwise a box with a password gets none and
// is skipped, and one without gets the empty string. For example, hasPassword true with nothing
// given yields nullopt.
std::optional<std::string> PasswordToSend(bool hasPassword, const std::optional<std::string>& given) {
    if (given) return given;
    if (hasPassword) return std::nullopt;
    return std::string();
}

// Joins the MACs with " and ": {A, B} gives "A and B answer at this address too: ...", while a
// single MAC takes "answers".
std::string SharedAddressText(const std::vector<std::string>& otherMacs) {
    std::string macs;
    for (const std::string& mac : otherMacs) macs += (macs.empty() ? "" : " and ") + mac;
    return macs + (otherMacs.size() == 1 ? " answers" : " answer") +
           " at this address too: give one of them another address first";
}

// Each choice gets exactly one entry, in order; only an entry that passes every check becomes a
// target, and entryOfTarget records its index so each transfer's result maps back to its row.
FleetPlan PlanFleet(const std::vector<FleetBox>& rows, const std::vector<FleetChoice>& chosen,
                    const FleetRules& rules) {
    FleetPlan plan;
    for (const FleetChoice& choice : chosen) {
        FleetEntry& e = plan.entries.emplace_back();
        e.box = choice.box;
        const FleetBox& box = choice.box;
        std::vector<std::string> sharers;
        for (const FleetBox& r : rows)
            if (!box.mac.empty() && r.ip == box.ip && r.mac != box.mac) sharers.push_back(r.mac);
        // rules.password is never called for a bare address; for a listed box it is always called,
        // and calling an empty std::function throws std::bad_function_call.
        const std::optional<std::string> given = box.mac.empty() ? std::nullopt : rules.password(box);
        const std::optional<std::string> password = PasswordToSend(box.hasPassword, given);
        if (box.mac.empty()) {
            // Not sent blind: an address no box answered at fails as a box
            // that is not there.
            e.status = BoxStatus::Failed;
            e.message = choice.absence;
        } else if (!sharers.empty()) {
            e.status = BoxStatus::Failed;
            e.message = SharedAddressText(sharers);
        } else if (rules.skipFirmware && box.firmwareVersion == *rules.skipFirmware) {
            e.status = BoxStatus::UpToDate;
            e.message = "firmware " + *rules.skipFirmware;
        } else if (!password) {
            e.status = BoxStatus::Skipped;
            e.message = kNoPasswordGiven;
        } else {
            // The entry was just emplaced, so size() - 1 is its index.
            plan.entryOfTarget.push_back(plan.entries.size() - 1);
            plan.targets.push_back({box.ip, *password});
        }
    }
    return plan;
}
