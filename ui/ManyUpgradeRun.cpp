// SPDX-License-Identifier: MIT
#include "ui/ManyUpgradeRun.h"

#include "upgrade/firmware_image.h"
#include "upgrade/transfer_percent.h"

// Turns the engine's reports, on the worker thread, into posted calls. A
// body's sends come far more often than its percentage moves, so only a
// changed percentage is passed on.
class ManyUpgradeRun::Reporter final : public qmb::upgrade::StagedObserver {
public:
    Reporter(ManyUpgradeRun& run, size_t targets) : run_(run), percent_(targets, -1) {}

    void OnStarted(size_t target) override {
        percent_[target] = 0;
        run_.post_([&run = run_, target] { run.events_.onStarted(target); });
    }
    void OnBodySent(size_t target, int32_t sent, int32_t length) override {
        const int percent = TransferPercent(sent, length);
        if (percent == percent_[target]) return;
        percent_[target] = percent;
        run_.post_([&run = run_, target, percent] { run.events_.onProgress(target, percent); });
    }
    void OnEnded(size_t target, const TransferOutcome& outcome) override {
        run_.post_([&run = run_, target, outcome] { run.events_.onEnded(target, outcome); });
    }
    void OnConfirmed(size_t target, const std::optional<qmb::upgrade::ConfirmOutcome>& outcome) override {
        run_.post_([&run = run_, target, outcome] { run.events_.onConfirmed(target, outcome); });
    }

private:
    ManyUpgradeRun& run_;
    std::vector<int> percent_;
};

ManyUpgradeRun::ManyUpgradeRun(Poster post, Events events, NetworkContext& net)
    : post_(std::move(post)), events_(std::move(events)), base_(net) {}

ManyUpgradeRun::~ManyUpgradeRun() {
    if (!worker_.joinable()) return;
    Stop();
    worker_.join();
}

void ManyUpgradeRun::Start(std::string imagePath, std::vector<TransferTarget> targets, size_t parallel) {
    qmb::upgrade::StagedRules rules;
    rules.rollout.parallel = parallel;
    Start(std::move(imagePath), std::move(targets), {}, rules);
}

void ManyUpgradeRun::Start(std::string imagePath, std::vector<TransferTarget> targets,
                           std::vector<std::array<uint8_t, 6>> macs, qmb::upgrade::StagedRules rules) {
    if (running_) return;
    stopAsked_ = false;
    running_ = true;
    net_.emplace(base_.datagrams(), base_.streams(), base_.clock(), [this] { return stopAsked_.load(); });
    // The confirmation's searches sleep in poll, and see a stop within the
    // engine's longest wait.
    net_->SetWait({true, TransferEngine::kLongestWaitMs});
    worker_ = std::thread(&ManyUpgradeRun::Work, this, std::move(imagePath), std::move(targets), std::move(macs),
                          std::move(rules));
}

void ManyUpgradeRun::Stop() {
    if (running_) stopAsked_ = true;
}

void ManyUpgradeRun::Work(std::string imagePath, std::vector<TransferTarget> targets,
                         std::vector<std::array<uint8_t, 6>> macs, qmb::upgrade::StagedRules rules) {
    FirmwareImage image;
    const UpgradeResult loaded = LoadFirmwareImage(imagePath.c_str(), image);
    post_([this, loaded] { events_.onLoaded(loaded); });
    if (loaded == UpgradeResult::Done) {
        TransferEngine engine(*net_, image.buffer + kImageHeaderLength, image.size - kImageMinimumSize);
        Reporter reporter(*this, targets.size());
        qmb::upgrade::RunStaged(engine, *net_, targets, macs, rules, reporter);
        ReleaseFirmwareImage(image);
    }
    // The last call: by the time it runs the worker has nothing left to do.
    post_([this] {
        worker_.join();
        running_ = false;
        events_.onFinished();
    });
}
