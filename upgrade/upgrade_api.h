// SPDX-License-Identifier: MIT
// The firmware upgrade entry point the window and the companion call.
#pragma once

#include <cstdint>

// Called with a percentage, 0 .. 100, between the transfer's socket polls.
using ProgressProc = void (*)(int percent);

// Loads and verifies the image at path, then sends its body to the box at
// ipText (TCP port 900). 1 done, -2 file cannot be opened, -3 not a usable
// image, -4 address not usable or no connection, -5 challenge, response or
// body failed (a refused password included). progress may be null.
int UpgradeFirmware(const char* ipText, const char* path, const char* password,
                    ProgressProc progress);
