// SPDX-License-Identifier: MIT
#include "upgrade/upgrade_api.h"

#include "upgrade/firmware_image.h"
#include "upgrade/firmware_transfer.h"

int UpgradeFirmware(const char* ipText, const char* path, const char* password,
                    ProgressProc progress, IdleProc loadIdle) {
    return UpgradeFirmware(DefaultNetwork(), ipText, path, password, progress, loadIdle);
}

int UpgradeFirmware(NetworkContext& net, const char* ipText, const char* path, const char* password,
                    const ProgressCall& progress, const IdleCall& loadIdle) {
    FirmwareImage image;
    const UpgradeResult loaded = LoadFirmwareImage(path, image, loadIdle);
    if (loaded != UpgradeResult::Done) return static_cast<int>(loaded);
    const int result = SendFirmware(net, ipText, image.buffer + kImageHeaderLength,
                                    image.size - kImageMinimumSize, password, progress);
    ReleaseFirmwareImage(image);
    return result;
}
