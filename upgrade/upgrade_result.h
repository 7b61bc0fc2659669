// SPDX-License-Identifier: MIT
// How an upgrade ends, and the one text for each ending that the window,
// the companion and its reports show.
#pragma once

#include <optional>

// The values are the codes UpgradeFirmware returns.
enum class UpgradeResult {
    Done = 1,             // the body went out and the box signalled, or the wait for it ran out
    FileMissing = -2,     // the image file cannot be opened
    BadImage = -3,        // not a usable image
    ConnectFailed = -4,   // the address is not usable, or no connection came about
    TransmitFailed = -5,  // challenge, response or body failed (a refused password included)
};

// The result an UpgradeFirmware code stands for; none for any other number.
std::optional<UpgradeResult> UpgradeResultOf(int code);

// "Firmware upgrade successful!", "File does not exist!", ...
const char* UpgradeResultText(UpgradeResult result);
