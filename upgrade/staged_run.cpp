// SPDX-License-Identifier: MIT
#include "upgrade/staged_run.h"

namespace qmb::upgrade {
namespace {

// Passes a batch's engine reports on by the run's positions.
class BatchReports final : public TransferObserver {
public:
    // The object holds references only; batch and observer must outlive it, and both do, since it
    // lives inside one batch's lambda.
    BatchReports(const std::vector<size_t>& batch, StagedObserver& observer) : batch_(batch), observer_(observer) {}

    // The engine numbers targets by their position in work, which is built in batch order, so
    // batch_[target] gives the position in the whole run.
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
        // With no expected version, the transfers' results alone decide the batch's failures.
        if (!rules.expected) return failed;

        std::vector<size_t> waiting;  // batch positions
        std::vector<ConfirmTarget> confirming;
        // ended[i] belongs to batch[i] because Run returns one outcome per target, in order; macs
        // is indexed by the run position batch[i].
        for (size_t i = 0; i < batch.size(); ++i) {
            if (!AwaitsConfirmation(ended[i])) continue;
            waiting.push_back(i);
            confirming.push_back({macs[batch[i]], *rules.expected});
        }
        // A box back with its version is told at once, as ConfirmFirmware
        // hears it; the others once the wait is over.
        auto tell = [&](size_t w, const ConfirmOutcome& outcome) { observer.OnConfirmed(batch[waiting[w]], outcome); };
        std::vector<ConfirmOutcome> heard;
        // When the interrupt already stands, no confirmation is attempted and heard stays empty.
        if (!confirming.empty() && !net.Interrupted())
            heard = ConfirmFirmware(net, confirming, rules.confirmSeconds, nullptr, tell);
        for (size_t w = 0; w < waiting.size(); ++w) {
            // heard[w] is read as the outcome for confirming[w]; an empty heard means no box was
            // confirmed.
            const bool confirmed = !heard.empty() && heard[w].confirmed;
            // A transfer that ended Done but went unconfirmed becomes a failure here, and the
            // rollout counts it as one.
            failed[waiting[w]] = !confirmed;
            if (confirmed) continue;
            // Unconfirmed once interrupted: the wait was cut short, not over.
            const bool cutShort = heard.empty() || net.Interrupted();
            // Confirmed boxes were already reported through tell, so only the unconfirmed ones are
            // reported here.
            observer.OnConfirmed(batch[waiting[w]], cutShort ? std::nullopt : std::optional<ConfirmOutcome>(heard[w]));
        }
        return failed;
    });
}

}  // namespace qmb::upgrade
