// SPDX-License-Identifier: MIT
// Many searches of one address at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/device_api.h"

// Once every address has answered, answers are still taken for as long as
// the answers took (from the first request to the last answer), within
// these bounds: a request that reaches two boxes holding one address is
// answered by both about as fast, and the second answer must not be lost
// (two boxes at one address are never upgraded).
inline constexpr uint32_t kLateAnswerLeastMs = 20;
inline constexpr uint32_t kLateAnswerMostMs = 200;

// Asks each address (dotted text) whether a box holds it: for every
// address the search of one address that SearchDevice runs, all of them
// together on the one socket, each with its own request and Nonce, sent at
// once and again every 2 s until its box has answered. Ends a little after
// every address has been answered (see above), or after seconds; an interrupt
// request ends it as the deadline would. What the boxes report goes into the device
// table as SearchDevice stores it. Returns, per address, 1 when the box
// holding it answered, else 0. idleProc may be null. answeredMacs, when
// given, receives per address the MAC text the box there answered with,
// empty when none did: the table keeps one box per MAC, so two boxes that
// share one leave a single entry.
std::vector<int> FindDevicesAt(const std::vector<std::string>& ipTexts, int seconds, IdleProc idleProc,
                               std::vector<std::string>* answeredMacs = nullptr);
// The same on a context of the caller's.
std::vector<int> FindDevicesAt(NetworkContext& net, const std::vector<std::string>& ipTexts, int seconds,
                               const IdleCall& idle, std::vector<std::string>* answeredMacs = nullptr);
