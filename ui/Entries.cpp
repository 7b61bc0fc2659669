// SPDX-License-Identifier: MIT
#include "ui/Entries.h"

#include "protocol/network_context.h"

// Holds the replaceable entry points the dialogs call; DefaultUpgrade runs UpgradeFirmware on the
// context DefaultNetwork() returns.
int (*SearchEntry)(int, IdleProc) = SearchAllDevices;
UpgradeEntryProc UpgradeEntry = DefaultUpgrade;

int DefaultUpgrade(const char* ipText, const char* path, const char* password, const ProgressCall& progress,
                   const IdleCall& loadIdle) {
    return UpgradeFirmware(DefaultNetwork(), ipText, path, password, progress, loadIdle);
}
