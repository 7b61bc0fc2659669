// SPDX-License-Identifier: MIT
#include "upgrade/upgrade_result.h"

std::optional<UpgradeResult> UpgradeResultOf(int code) {
    // Each of the five codes maps back to its enumerator; 0, -1 and any other number give none.
    switch (code) {
        case 1: return UpgradeResult::Done;
        case -2: return UpgradeResult::FileMissing;
        case -3: return UpgradeResult::BadImage;
        case -4: return UpgradeResult::ConnectFailed;
        case -5: return UpgradeResult::TransmitFailed;
        default: return std::nullopt;
    }
}

const char* UpgradeResultText(UpgradeResult result) {
    switch (result) {
        case UpgradeResult::Done: return "Firmware upgrade successful!";
        case UpgradeResult::FileMissing: return "File does not exist!";
        case UpgradeResult::BadImage: return "Unknown File format!";
        case UpgradeResult::ConnectFailed: return "Connect device error!";
        case UpgradeResult::TransmitFailed: return "File tramsmit error or password error!";
    }
    // Reached only for a value outside the five enumerators, such as an int cast to UpgradeResult.
    return "";
}
