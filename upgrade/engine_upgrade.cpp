// SPDX-License-Identifier: MIT
#include "upgrade/engine_upgrade.h"

#include "upgrade/transfer_engine.h"
#include "upgrade/transfer_percent.h"

namespace {

class Progress final : public TransferObserver {
public:
    explicit Progress(ProgressProc progress) : progress_(progress) {}
    void OnStarted(size_t) override { Report(0); }
    void OnBodySent(size_t, int32_t sent, int32_t length) override { Report(TransferPercent(sent, length)); }
    void OnEnded(size_t, const TransferOutcome& o) override {
        if (o.state != TransferOutcome::State::Ended || o.result != 1) return;
        Report(99);
        Report(100);
    }

private:
    void Report(int percent) {
        if (progress_) progress_(percent);
    }
    ProgressProc progress_;
};

}  // namespace

int UpgradeOnEngine(const FirmwareImage& image, const char* ipText, const char* password, ProgressProc progress,
                    StopProc stop) {
    TransferEngine engine(image.buffer + kImageHeaderLength, image.size - kImageMinimumSize);
    Progress observer(progress);
    const TransferOutcome o =
        engine.Run({{ipText ? ipText : "", password ? password : ""}}, 1, &observer, stop).front();
    return o.state == TransferOutcome::State::Ended ? o.result : 0;
}
