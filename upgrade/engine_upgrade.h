// One upgrade on the transfer engine: the image loaded and verified, then
// one transfer waited for in poll, for callers that need no window kept
// alive between polls.
#pragma once

#include "upgrade/transfer_engine.h"
#include "upgrade/upgrade_api.h"

// As UpgradeFirmware: 1, -2, -3, -4 or -5, with the same progress values
// (0 when the connection starts, the body's percentages, 99 and 100 on
// success). 0 when stop said so first: the connection is then abandoned
// with a reset. progress and stop may be null.
int UpgradeOnEngine(const char* ipText, const char* path, const char* password, ProgressProc progress,
                    StopProc stop);
