// SPDX-License-Identifier: MIT
// The values a ProgressProc receives from one transfer on the engine, in
// the order the progress dialog shows them: 0 after every wait while the
// connection, the challenge and the response are under way; the body's
// percentage after every send that did not fail (a whole body shows 99);
// the value shown last once more after a wait of the body that sent
// nothing; 99 after every wait while the body drains and the box's signal
// is awaited; 100 once, on success only. The reports after the waits keep
// a window alive however long a phase waits.
#pragma once

#include "upgrade/progress_proc.h"
#include "upgrade/transfer_engine.h"

class TransferProgress final : public TransferObserver {
public:
    // progress may be empty: nothing is reported then.
    explicit TransferProgress(const ProgressCall& progress) : progress_(progress) {}

    void OnStarted(size_t) override {}
    void OnBodySent(size_t target, int32_t sent, int32_t length) override;
    void OnWaited(size_t target, TransferSession::Phase phase) override;
    void OnEnded(size_t target, const TransferOutcome& outcome) override;

private:
    void Report(int percent) const;

    const ProgressCall& progress_;
    int shown_ = 0;
    bool sentSinceWait_ = false;
};
