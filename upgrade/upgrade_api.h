// SPDX-License-Identifier: MIT
// The firmware upgrade entry point the window and the companion call.
#pragma once

#include "protocol/idle_proc.h"
#include "upgrade/progress_proc.h"

class NetworkContext;

// Loads and verifies the image at path, then sends its body to the box at
// ipText (TCP port 900). 1 done, -2 file cannot be opened, -3 not a usable
// image, -4 address not usable or no connection, -5 challenge, response or
// body failed (a refused password included): the values of UpgradeResult
// (upgrade/upgrade_result.h). progress may be null. loadIdle, when given,
// runs between the parts of the image load (upgrade/firmware_image.h), as
// progress does between the transfer's polls.
int UpgradeFirmware(const char* ipText, const char* path, const char* password,
                    ProgressProc progress, IdleProc loadIdle = nullptr);
// The same on a context of the caller's, with calls that carry their
// receiver.
int UpgradeFirmware(NetworkContext& net, const char* ipText, const char* path, const char* password,
                    const ProgressCall& progress, const IdleCall& loadIdle);
