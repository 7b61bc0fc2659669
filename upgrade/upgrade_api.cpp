// SPDX-License-Identifier: MIT
#include "upgrade/upgrade_api.h"

#include "upgrade/firmware_image.h"
#include "upgrade/firmware_transfer.h"

int UpgradeFirmware(const char* ipText, const char* path, const char* password,
                    ProgressProc progress, IdleProc loadIdle) {
    FirmwareImage image;
    const UpgradeResult loaded = LoadFirmwareImage(path, image, loadIdle);
    if (loaded != UpgradeResult::Done) return static_cast<int>(loaded);
    const int result = SendFirmware(ipText, image.buffer + kImageHeaderLength,
                                    image.size - kImageMinimumSize, password, progress);
    ReleaseFirmwareImage(image);
    return result;
}
