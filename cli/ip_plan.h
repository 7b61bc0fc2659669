// SPDX-License-Identifier: MIT
// An address plan for set-ip-many: lines "MAC NEW_IP" ('#' starts a
// comment line; blank lines are skipped).
#pragma once

#include <string>
#include <vector>

struct PlannedAddress {
    std::string mac;  // upper-case MAC text
    std::string newIp;
};

// false with error naming the first malformed line ("line 3: ...").
bool ParseIpPlan(const std::string& text, std::vector<PlannedAddress>& plan, std::string& error);
