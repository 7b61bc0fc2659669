// SPDX-License-Identifier: MIT
#include "upgrade/upgrade_api.h"

#include "protocol/network_context.h"
#include "upgrade/firmware_image.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/transfer_progress.h"

// The plain function pointers go on as the call objects the context overload takes, and the
// default network context is used.
int UpgradeFirmware(const char* ipText, const char* path, const char* password,
                    ProgressProc progress, IdleProc loadIdle) {
    return UpgradeFirmware(DefaultNetwork(), ipText, path, password, progress, loadIdle);
}

int UpgradeFirmware(NetworkContext& net, const char* ipText, const char* path, const char* password,
                    const ProgressCall& progress, const IdleCall& loadIdle) {
    FirmwareImage image;
    const UpgradeResult loaded = LoadFirmwareImage(path, image, loadIdle);
    // A load that does not end Done returns its own code (-2 or -3) before any connection is
    // tried.
    if (loaded != UpgradeResult::Done) return static_cast<int>(loaded);
    // Only the body goes out: it starts kImageHeaderLength bytes into the buffer and is
    // kImageMinimumSize bytes shorter than the image.
    const int result = SendFirmware(net, ipText, image.buffer + kImageHeaderLength,
                                    image.size - kImageMinimumSize, password, progress);
    // Released only after the transfer, since the session reads the body in place.
    ReleaseFirmwareImage(image);
    return result;
}

int SendFirmware(NetworkContext& net, const char* ipText, const uint8_t* body, int32_t length,
                 const char* password, const ProgressCall& progress) {
    // shown keeps a reference to progress; both live only for this call.
    TransferProgress shown(progress);
    TransferEngine engine(net, body, length);
    // A null address or password is passed on as an empty text.
    const TransferOutcome outcome = engine.RunOne({ipText ? ipText : "", password ? password : ""}, &shown, nullptr);
    return static_cast<int>(outcome.result);
}

int SendFirmware(const char* ipText, const uint8_t* body, int32_t length, const char* password,
                 ProgressProc progress) {
    return SendFirmware(DefaultNetwork(), ipText, body, length, password, progress);
}
