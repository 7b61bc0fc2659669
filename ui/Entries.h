// SPDX-License-Identifier: MIT
// The long operations the dialogs run. Tests point these elsewhere.
#pragma once

#include "protocol/device_api.h"
#include "upgrade/upgrade_api.h"

// SearchAllDevices unless replaced.
extern int (*SearchEntry)(int seconds, IdleProc idleProc);
// UpgradeFirmware unless replaced.
extern int (*UpgradeEntry)(const char* ipText, const char* path, const char* password,
                           ProgressProc progress, IdleProc loadIdle);
