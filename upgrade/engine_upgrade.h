// SPDX-License-Identifier: MIT
// One transfer on the transfer engine, waited for in poll, for callers that
// need no window kept alive between polls: the engine's counterpart of the
// window's SendFirmware and UpgradeFirmware.
#pragma once

#include <cstdint>

#include "upgrade/firmware_image.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/progress_proc.h"
#include "upgrade/upgrade_result.h"

// As SendFirmware, typed: Done, ConnectFailed or TransmitFailed, with the
// same progress values (0 when the connection starts, the body's
// percentages, 99 and 100 on success). When stop says so first, the
// connection is abandoned with a reset and the result is the failure of the
// phase it was in. progress and stop may be null; password may be null,
// meaning none.
UpgradeResult SendOnEngine(NetworkContext& net, const char* ipText, const uint8_t* body, int32_t length,
                           const char* password, const ProgressCall& progress, const StopProc& stop);
// The same on the default context.
UpgradeResult SendOnEngine(const char* ipText, const uint8_t* body, int32_t length, const char* password,
                           const ProgressCall& progress, const StopProc& stop);

// The same with the body of an image the caller has loaded and verified, as
// UpgradeFirmware once the image is loaded. image stays the caller's.
UpgradeResult UpgradeOnEngine(const FirmwareImage& image, const char* ipText, const char* password,
                              const ProgressCall& progress, const StopProc& stop);
