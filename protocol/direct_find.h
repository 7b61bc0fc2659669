// SPDX-License-Identifier: MIT
// Many searches of one address at once.
#pragma once

#include <string>
#include <vector>

#include "protocol/device_api.h"

// Asks each address (dotted text) whether a box holds it: for every
// address the search of one address that SearchDevice runs, all of them
// together on the one socket, each with its own request and Nonce, sent at
// once and again every 2 s until its box has answered. Ends once every
// address has been answered, or after seconds; an interrupt request ends
// it as the deadline would. What the boxes report goes into the device
// table as SearchDevice stores it. Returns, per address, 1 when the box
// holding it answered, else 0. idleProc may be null.
std::vector<int> FindDevicesAt(const std::vector<std::string>& ipTexts, int seconds, IdleProc idleProc);
// The same on a context of the caller's.
std::vector<int> FindDevicesAt(NetworkContext& net, const std::vector<std::string>& ipTexts, int seconds,
                               const IdleCall& idle);
