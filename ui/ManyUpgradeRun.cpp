// SPDX-License-Identifier: MIT
#include "ui/ManyUpgradeRun.h"

#include <utility>

#include "upgrade/firmware_image.h"
#include "upgrade/transfer_percent.h"

namespace {

// How often the rows' percentages are passed on at most: each batch costs
// the window a repaint of the bars, and ten a second follow a box as well
// as more would.
constexpr uint32_t kProgressEveryMs = 100;

}  // namespace

// Turns the engine's reports, on the worker thread, into posted calls. A
// body's sends come far more often than its percentage moves, so only
// changed percentages are passed on, gathered into one call at most every
// kProgressEveryMs. A transfer's start and end go at once, after what was
// gathered.
class ManyUpgradeRun::Reporter final : public qmb::upgrade::StagedObserver {
public:
    Reporter(ManyUpgradeRun& run, size_t targets) : run_(run), percent_(targets, -1), changed_(targets, false) {}

    void OnStarted(size_t target) override {
        Flush();
        percent_[target] = 0;
        run_.post_([&run = run_, target] { run.events_.onStarted(target); });
    }
    void OnBodySent(size_t target, int32_t sent, int32_t length) override {
        const int percent = TransferPercent(sent, length);
        if (percent == percent_[target]) return;
        percent_[target] = percent;
        if (!changed_[target]) gathered_.push_back(target);
        changed_[target] = true;
        FlushWhenDue();
    }
    // A change gathered just before a stall goes out at the next wait.
    void OnWaited(size_t, TransferSession::Phase) override { FlushWhenDue(); }
    void OnEnded(size_t target, const TransferOutcome& outcome) override {
        Flush();
        run_.post_([&run = run_, target, outcome] { run.events_.onEnded(target, outcome); });
    }
    void OnConfirmed(size_t target, const std::optional<qmb::upgrade::ConfirmOutcome>& outcome) override {
        Flush();
        run_.post_([&run = run_, target, outcome] { run.events_.onConfirmed(target, outcome); });
    }

private:
    void FlushWhenDue() {
        if (!gathered_.empty() && run_.net_->NowMs() - lastFlushMs_ >= kProgressEveryMs) Flush();
    }
    void Flush() {
        lastFlushMs_ = run_.net_->NowMs();
        if (gathered_.empty()) return;
        std::vector<std::pair<size_t, int>> changes;
        for (const size_t target : gathered_) {
            changes.emplace_back(target, percent_[target]);
            changed_[target] = false;
        }
        gathered_.clear();
        run_.post_([&run = run_, changes = std::move(changes)] {
            for (const auto& [target, percent] : changes) run.events_.onProgress(target, percent);
        });
    }

    ManyUpgradeRun& run_;
    std::vector<int> percent_;
    std::vector<bool> changed_;     // a changed percentage not passed on yet
    std::vector<size_t> gathered_;  // those targets, in the order they changed
    uint32_t lastFlushMs_ = 0;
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
