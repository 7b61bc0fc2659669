// SPDX-License-Identifier: MIT
// One upgrade on the transfer engine: one transfer of an image the caller
// has loaded and verified, waited for in poll, for callers that need no
// window kept alive between polls.
#pragma once

#include "upgrade/firmware_image.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/upgrade_api.h"

// As UpgradeFirmware once the image is loaded: 1, -4 or -5, with the same
// progress values (0 when the connection starts, the body's percentages, 99
// and 100 on success). 0 when stop said so first: the connection is then
// abandoned with a reset. image stays the caller's; progress and stop may
// be null.
int UpgradeOnEngine(const FirmwareImage& image, const char* ipText, const char* password, ProgressProc progress,
                    StopProc stop);
