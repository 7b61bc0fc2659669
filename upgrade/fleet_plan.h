// SPDX-License-Identifier: MIT
// The rules of a run that upgrades many boxes, decided before any transfer:
// which boxes the targets name, which of them are left out and why, and
// the transfers that are left. upgrade-many and the fleet dialog both plan
// their runs here; set-ip-many shares the password rule.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "upgrade/box_status.h"
#include "upgrade/transfer_engine.h"

inline constexpr char kNoPasswordGiven[] = "the box has a password and none was given";

// A box as a search or the window's list shows it.
struct FleetBox {
    std::string ip, mac, name, firmwareVersion;  // mac: "00-1A-2B-3C-4D-5E"
    bool hasPassword = false;
};

// A box a run is asked for: a listed box, or an address no listed box
// holds (box.mac empty), with what answered there instead when anything
// did (empty: nothing answered).
struct FleetChoice {
    FleetBox box;
    std::string absence;
};

// What a box at an asked address answered with; mac empty when none did.
struct AddressAnswer {
    std::string ip, mac;
};

// The boxes a list of targets names, in order, each once: every row for
// "all", every row at an address (one address may list two boxes), or the
// bare address when no row holds it. answers: what each address asked
// directly answered with, so that a box that answered with the MAC of
// another target's box (two boxes sharing one MAC) is told from one that
// is not there.
std::vector<FleetChoice> ChooseByTargets(const std::vector<FleetBox>& rows, const std::vector<std::string>& targets,
                                         const std::vector<AddressAnswer>& answers);

// The password rule: the password a box is sent, or none when the box has
// a password and none was given (it is then skipped with kNoPasswordGiven,
// never sent a wrong one).
std::optional<std::string> PasswordToSend(bool hasPassword, const std::optional<std::string>& given);

struct FleetRules {
    std::optional<std::string> skipFirmware;  // boxes whose firmware reads it are up to date
    // The password given for a box, if any.
    std::function<std::optional<std::string>(const FleetBox&)> password;
};

struct FleetEntry {
    FleetBox box;
    // NotStarted for a box that is a transfer target; otherwise decided.
    BoxStatus status = BoxStatus::NotStarted;
    std::string message;
};

struct FleetPlan {
    std::vector<FleetEntry> entries;      // one per choice, in order
    std::vector<TransferTarget> targets;  // the transfers, in entry order
    std::vector<size_t> entryOfTarget;    // targets[t] is entries[entryOfTarget[t]]'s box
};

// The run for the chosen boxes, rows being every box listed. A box fails
// before any transfer when no box answered at its address, or when
// another listed box (another MAC) holds the same address: a transfer
// there could reach either box, so neither is sent one. Then a box whose
// firmware reads rules.skipFirmware is up to date, and one that has a
// password and was given none is skipped.
FleetPlan PlanFleet(const std::vector<FleetBox>& rows, const std::vector<FleetChoice>& chosen,
                    const FleetRules& rules);

// The failure of a box whose address another listed box holds:
// "00-1A-2B-3C-4D-02 answers at this address too: give one of them another
// address first".
std::string SharedAddressText(const std::vector<std::string>& otherMacs);
