// SPDX-License-Identifier: MIT
#include "ui/Entries.h"

int (*SearchEntry)(int, IdleProc) = SearchAllDevices;
int (*UpgradeEntry)(const char*, const char*, const char*, ProgressProc, IdleProc) = UpgradeFirmware;
