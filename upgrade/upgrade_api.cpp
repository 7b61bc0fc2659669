// SPDX-License-Identifier: MIT
#include "upgrade/upgrade_api.h"

#include "protocol/keys.h"
#include "upgrade/firmware_image.h"
#include "upgrade/firmware_transfer.h"

int UpgradeFirmware(const char* ipText, const char* path, const char* password,
                    ProgressProc progress) {
    BlockCounter = 0;
    FirmwareImage image;
    const int loaded = LoadFirmwareImage(path, image);
    if (loaded != 1) return loaded;
    const int result = SendFirmware(ipText, image.buffer + kImageHeaderLength,
                                    image.size - kImageMinimumSize, password, progress);
    ReleaseFirmwareImage(image);
    return result;
}
