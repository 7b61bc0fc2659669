// SPDX-License-Identifier: MIT
// One upgrade on the transfer engine: one transfer of an image the caller
// has loaded and verified, waited for in poll, for callers that need no
// window kept alive between polls.
#pragma once

#include "upgrade/firmware_image.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/progress_proc.h"
#include "upgrade/upgrade_result.h"

// As UpgradeFirmware once the image is loaded: Done, ConnectFailed or
// TransmitFailed, with the same progress values (0 when the connection
// starts, the body's percentages, 99 and 100 on success). When stop says so
// first, the connection is abandoned with a reset and the result is the
// failure of the phase it was in. image stays the caller's; progress and
// stop may be null.
UpgradeResult UpgradeOnEngine(const FirmwareImage& image, const char* ipText, const char* password,
                              ProgressProc progress, StopProc stop);
