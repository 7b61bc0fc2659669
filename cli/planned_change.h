// SPDX-License-Identifier: MIT
// One box of a set-ip-many plan to its end: what the search found of it,
// the password rule, then the change itself (or, in a dry run, what it
// would be).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/box_report.h"
#include "cli/device_listing.h"
#include "cli/ip_plan.h"
#include "protocol/network_context.h"

// The password given for a box (mac, ip), if any.
using PasswordFor = std::function<std::optional<std::string>(const std::string& mac, const std::string& ip)>;

// The report of the planned box p, rows being the search's: not started
// once net is interrupted, failed when no row has its MAC, skipped when it
// has a password and none was given, else changed on net (the change's
// result and its time on net's clock).
BoxReport RunPlannedChange(NetworkContext& net, const PlannedAddress& p, const std::vector<DeviceRow>& rows,
                           const PasswordFor& password, bool dryRun);
