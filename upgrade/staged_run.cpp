// SPDX-License-Identifier: MIT
#include "upgrade/staged_run.h"

namespace qmb::upgrade {
namespace {

// Passes a batch's engine reports on by the run's positions.
class BatchReports final : public TransferObserver {
public:
    BatchReports(const std::vector<size_t>& batch, StagedObserver& observer) : batch_(batch), observer_(observer) {}

    void OnStarted(size_t target) override { observer_.OnStarted(batch_[target]); }
    void OnBodySent(size_t target, int32_t sent, int32_t length) override {
        observer_.OnBodySent(batch_[target], sent, length);
    }
    void OnEnded(size_t target, const TransferOutcome& outcome) override {
        observer_.OnEnded(batch_[target], outcome);
    }

private:
    const std::vector<size_t>& batch_;
    StagedObserver& observer_;
};

}  // namespace

bool AwaitsConfirmation(const TransferOutcome& outcome) {
    return outcome.state == TransferOutcome::State::Ended && outcome.result == UpgradeResult::Done &&
           !outcome.bodyCutShort;
}

std::vector<bool> RunStaged(TransferEngine& engine, NetworkContext& net, const std::vector<TransferTarget>& targets,
                            const std::vector<std::array<uint8_t, 6>>& macs, const StagedRules& rules,
                            StagedObserver& observer) {
    return RunRollout(targets.size(), rules.rollout, [&](const std::vector<size_t>& batch) {
        std::vector<TransferTarget> work;
        for (size_t t : batch) work.push_back(targets[t]);
        BatchReports reports(batch, observer);
        const std::vector<TransferOutcome> ended = engine.Run(work, rules.rollout.parallel, &reports, nullptr);

        std::vector<bool> failed;
        for (const TransferOutcome& o : ended)
            failed.push_back(o.state != TransferOutcome::State::Ended || o.result != UpgradeResult::Done);
        if (!rules.expected) return failed;

        std::vector<size_t> waiting;  // batch positions
        std::vector<ConfirmTarget> confirming;
        for (size_t i = 0; i < batch.size(); ++i) {
            if (!AwaitsConfirmation(ended[i])) continue;
            waiting.push_back(i);
            confirming.push_back({macs[batch[i]], *rules.expected});
        }
        // A box that came back is told at once; the others once the wait
        // is over.
        std::vector<bool> told(waiting.size(), false);
        auto tell = [&](size_t w, const ConfirmOutcome& outcome) {
            told[w] = true;
            observer.OnConfirmed(batch[waiting[w]], outcome);
        };
        std::vector<ConfirmOutcome> heard;
        if (!confirming.empty() && !net.Interrupted())
            heard = ConfirmFirmware(net, confirming, rules.confirmSeconds, nullptr, tell);
        for (size_t w = 0; w < waiting.size(); ++w) {
            if (told[w]) {
                failed[waiting[w]] = false;
                continue;
            }
            // Unconfirmed once interrupted: the wait was cut short, not over.
            const bool cutShort = heard.empty() || (!heard[w].confirmed && net.Interrupted());
            const std::optional<ConfirmOutcome> outcome =
                cutShort ? std::nullopt : std::optional<ConfirmOutcome>(heard[w]);
            failed[waiting[w]] = !outcome || !outcome->confirmed;
            observer.OnConfirmed(batch[waiting[w]], outcome);
        }
        return failed;
    });
}

}  // namespace qmb::upgrade
