// SPDX-License-Identifier: MIT
#include "cli/target_lookup.h"

#include <algorithm>
#include <set>

#include "cli/address_text.h"
#include "cli/command_kit.h"
#include "cli/terminal_feedback.h"
#include "protocol/direct_find.h"
#include "protocol/network_context.h"

// Decides between a search of the whole LAN and asking each given address directly.
std::vector<AddressAnswer> LookUpTargets(const std::vector<std::string>& targets, bool skipsFirmware, int seconds) {
    const bool addressesOnly =
        std::none_of(targets.begin(), targets.end(), [](const std::string& t) { return t == "all"; });
    // A target of "all", or a firmware version to leave out, needs the whole table, so the LAN is
    // searched and the answer list comes back empty.
    if (!addressesOnly || skipsFirmware) {
        RunSearch(seconds);
        return {};
    }
    // Each address once, as the run sends to each once.
    std::vector<std::string> addresses;
    std::set<std::string> asked;
    for (const std::string& t : targets) {
        // Dereferenced without a check: every target here must already have been accepted as an
        // address.
        const std::string ip = *DottedAddress(t);
        if (asked.insert(ip).second) addresses.push_back(ip);
    }
    SearchFeedback feedback(seconds);
    std::vector<std::string> macs;
    // The feedback's idle call draws the countdown while the wait lasts; with no terminal it is
    // empty.
    FindDevicesAt(DefaultNetwork(), addresses, seconds, feedback.Proc(), &macs);
    std::vector<AddressAnswer> answers;
    // This loop needs FindDevicesAt to have filled macs with at least one entry per address, in
    // the same order as addresses.
    for (size_t i = 0; i < addresses.size(); ++i) answers.push_back({addresses[i], macs[i]});
    return answers;
}
