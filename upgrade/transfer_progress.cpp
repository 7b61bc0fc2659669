// SPDX-License-Identifier: MIT
#include "upgrade/transfer_progress.h"

#include "upgrade/transfer_percent.h"

// progress_ may be empty; nothing is reported then.
void TransferProgress::Report(int percent) const {
    if (progress_) progress_(percent);
}

void TransferProgress::OnBodySent(size_t, int32_t sent, int32_t length) {
    // shown_ keeps the last percentage so that OnWaited can repeat it during a wait with no new
    // send.
    shown_ = TransferPercent(sent, length);
    sentSinceWait_ = true;
    Report(shown_);
}

void TransferProgress::OnWaited(size_t, TransferSession::Phase phase) {
    using Phase = TransferSession::Phase;
    switch (phase) {
        case Phase::Connect:
        case Phase::Challenge:
        case Phase::Response: Report(0); break;
        case Phase::Body:
            // Repeats the last value only when no send was reported since the previous wait, so a
            // wait that sent something is not reported twice.
            if (!sentSinceWait_) Report(shown_);
            break;
        case Phase::Drain:
        // Drain and Completion hold at 99, the same cap TransferPercent uses; 100 comes only from
        // OnEnded, for a transfer that ended Done.
        case Phase::Completion: Report(99); break;
        case Phase::Ended: break;
    }
    sentSinceWait_ = false;
}

void TransferProgress::OnEnded(size_t, const TransferOutcome& outcome) {
    if (outcome.state == TransferOutcome::State::Ended && outcome.result == UpgradeResult::Done) Report(100);
}
