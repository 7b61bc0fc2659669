// SPDX-License-Identifier: MIT
// An address plan for set-ip-many: lines "MAC NEW_IP" ('#' starts a
// comment line; blank lines are skipped).
#pragma once

#include <string>
#include <vector>

#include "cli/device_listing.h"
#include "platform/adapters.h"

struct PlannedAddress {
    std::string mac;  // upper-case MAC text
    std::string newIp;  // dotted decimal, as sent
    int line = 0;
};

// false with error naming the first malformed line ("line 3: ..."): a bad
// MAC or address, a MAC planned twice, a new address planned for two boxes,
// an address no box can hold.
bool ParseIpPlan(const std::string& text, std::vector<PlannedAddress>& plan, std::string& error);

// After the search, before any change: a usage error's text naming the
// first line whose new address would clash (NewAddressConflict); empty
// when there is none.
std::string PlanConflict(const std::vector<PlannedAddress>& plan, const std::vector<DeviceRow>& rows,
                         const std::vector<qmb::net::Adapter>& adapters);
