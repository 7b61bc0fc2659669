// SPDX-License-Identifier: MIT
// How upgrade-many fills the device table before it picks its boxes.
#pragma once

#include <string>
#include <vector>

#include "upgrade/fleet_plan.h"

// Targets that are all addresses, with no firmware version to leave out,
// need no search of the whole LAN: each address is asked directly, all at
// once (protocol/direct_find.h), and the wait ends as soon as every one has
// answered, after seconds at most. Otherwise the LAN is searched for
// seconds. A terminal shows the countdown either way. Returns what each
// address asked directly answered with (none after a search of the LAN).
std::vector<AddressAnswer> LookUpTargets(const std::vector<std::string>& targets, bool skipsFirmware, int seconds);
