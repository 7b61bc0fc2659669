// SPDX-License-Identifier: MIT
// The window's firmware transfer: one session (upgrade/transfer_session.h)
// driven by polls on its one socket, paced for the window: its waits while
// connecting, gathering the challenge and waiting for completion last as
// protocol/exchange_wait.h sets (10 µs while spinning; up to the phase's
// end, or the window's tick, while blocking).
#pragma once

#include <cstdint>

#include "protocol/network_context.h"
#include "upgrade/progress_proc.h"

// Sends length bytes of plain body to the box at ipText, scrambled block by
// block with the transfer's own counter; the body itself is not written.
// Returns 1 once the box signalled or 20 s passed after it had acknowledged
// the whole body, -4 when the address does not parse or no connection came
// about, -5 when the challenge did not arrive or the response or the body
// could not go out (a body the box takes no byte of for 30 s, or stops
// acknowledging for 20 s, included):
// UpgradeResult's values.
// An interrupt request (platform/interrupt.h) ends any phase with its
// failure code and the connection with a reset. progress may be null;
// password may be null, meaning none.
int SendFirmware(NetworkContext& net, const char* ipText, const uint8_t* body, int32_t length,
                 const char* password, const ProgressCall& progress);
// The same on the default context.
int SendFirmware(const char* ipText, const uint8_t* body, int32_t length, const char* password,
                 ProgressProc progress);
