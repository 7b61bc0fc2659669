// SPDX-License-Identifier: MIT
// The firmware upgrade entry points the window and the companion call: one
// transfer on the transfer engine (TransferEngine::RunOne), its result as
// the code UpgradeResult stands for.
#pragma once

#include <cstdint>

#include "protocol/idle_proc.h"
#include "upgrade/progress_proc.h"

class NetworkContext;

// Loads and verifies the image at path, then sends its body to the box at
// ipText (TCP port 900). 1 done, -2 file cannot be opened, -3 not a usable
// image, -4 address not usable or no connection, -5 challenge, response or
// body failed (a refused password included): the values of UpgradeResult
// (upgrade/upgrade_result.h). progress may be null. loadIdle, when given,
// runs between the parts of the image load (upgrade/firmware_image.h), as
// progress does between the transfer's waits.
int UpgradeFirmware(const char* ipText, const char* path, const char* password,
                    ProgressProc progress, IdleProc loadIdle = nullptr);
// The same on a context of the caller's, with calls that carry their
// receiver.
int UpgradeFirmware(NetworkContext& net, const char* ipText, const char* path, const char* password,
                    const ProgressCall& progress, const IdleCall& loadIdle);

// Sends length bytes of plain body to the box at ipText, scrambled block by
// block with the transfer's own counter; the body itself is not written.
// Returns 1 once the box signalled or 20 s passed after it had acknowledged
// the whole body, -4 when the address does not parse or no connection came
// about, -5 when the challenge did not arrive or the response or the body
// could not go out (a body the box takes no byte of for 30 s, or stops
// acknowledging for 20 s, included). progress receives the values
// upgrade/transfer_progress.h lists; each wait lasts at most the context's
// longest blocking wait (the window's tick). An interrupt request ends any
// phase with its failure code and the connection with a reset. progress
// may be null; password may be null, meaning none.
int SendFirmware(NetworkContext& net, const char* ipText, const uint8_t* body, int32_t length,
                 const char* password, const ProgressCall& progress);
// The same on the default context.
int SendFirmware(const char* ipText, const uint8_t* body, int32_t length, const char* password,
                 ProgressProc progress);
