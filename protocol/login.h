// SPDX-License-Identifier: MIT
// Login to a box: proves the password, yields the box's LoginToken.
#pragma once

#include <cstdint>

#include "protocol/idle_proc.h"
#include "protocol/network_context.h"

inline constexpr int kLoginTokenLength = 16;

// ip in network order. 1 with token written, -1 refused, 0 no fitting
// answer within `seconds`. A broadcast login goes out on the adapter with
// index via only, or on every adapter when via is 0 or not usable.
// idleProc, when given, runs between the socket polls.
int LoginDevice(uint32_t ip, const uint8_t* mac, const char* password, uint8_t* token, int seconds,
                bool broadcast, uint32_t via = 0, IdleProc idleProc = nullptr);
// The same on a context of the caller's.
int LoginDevice(NetworkContext& net, uint32_t ip, const uint8_t* mac, const char* password, uint8_t* token,
                int seconds, bool broadcast, uint32_t via, const IdleCall& idle);
