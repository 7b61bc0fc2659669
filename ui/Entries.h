// SPDX-License-Identifier: MIT
// The long operations the dialogs run. Tests point these elsewhere.
#pragma once

#include "protocol/device_api.h"
#include "upgrade/upgrade_api.h"

// SearchAllDevices unless replaced.
extern int (*SearchEntry)(int seconds, IdleProc idleProc);
// UpgradeFirmware on the default network context unless replaced; the
// calls carry the dialog that shows the upgrade.
using UpgradeEntryProc = int (*)(const char* ipText, const char* path, const char* password,
                            const ProgressCall& progress, const IdleCall& loadIdle);
extern UpgradeEntryProc UpgradeEntry;
int DefaultUpgrade(const char* ipText, const char* path, const char* password, const ProgressCall& progress,
                   const IdleCall& loadIdle);
