// SPDX-License-Identifier: MIT
#include "upgrade/engine_upgrade.h"

#include "upgrade/transfer_engine.h"
#include "upgrade/transfer_percent.h"

namespace {

// Turns the engine's events for its single transfer into the window's percentages; the transfer
// index is ignored.
class Progress final : public TransferObserver {
public:
    explicit Progress(const ProgressCall& progress) : progress_(progress) {}
    void OnStarted(size_t) override { Report(0); }
    void OnBodySent(size_t, int32_t sent, int32_t length) override { Report(TransferPercent(sent, length)); }
    // Only a transfer that ended with Done reports 99 then 100. A failure leaves the last body
    // percentage as the final report.
    void OnEnded(size_t, const TransferOutcome& o) override {
        if (o.state != TransferOutcome::State::Ended || o.result != UpgradeResult::Done) return;
        Report(99);
        Report(100);
    }

private:
    void Report(int percent) {
        if (progress_) progress_(percent);
    }
    // Held by reference, so the ProgressCall must outlive the observer, as it does within
    // SendOnEngine.
    const ProgressCall& progress_;
};

}  // namespace

UpgradeResult SendOnEngine(NetworkContext& net, const char* ipText, const uint8_t* body, int32_t length,
                           const char* password, const ProgressCall& progress, const StopProc& stop) {
    TransferEngine engine(net, body, length);
    Progress observer(progress);
    // One target, run with a count of 1. A null ipText or password becomes an empty string, and
    // the sole outcome's result is returned.
    return engine.Run({{ipText ? ipText : "", password ? password : ""}}, 1, &observer, stop).front().result;
}

UpgradeResult SendOnEngine(const char* ipText, const uint8_t* body, int32_t length, const char* password,
                           const ProgressCall& progress, const StopProc& stop) {
    return SendOnEngine(DefaultNetwork(), ipText, body, length, password, progress, stop);
}

UpgradeResult UpgradeOnEngine(const FirmwareImage& image, const char* ipText, const char* password,
                              const ProgressCall& progress, const StopProc& stop) {
    // Skips the header and leaves out the trailing digest: a 5000-byte image sends 3960 bytes
    // starting at offset 1024.
    return SendOnEngine(ipText, image.buffer + kImageHeaderLength, image.size - kImageMinimumSize, password,
                        progress, stop);
}
