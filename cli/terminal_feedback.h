// SPDX-License-Identifier: MIT
// What the companion shows on stderr while a long operation runs.
#pragma once

#include <chrono>
#include <cstdint>

#include "cli/detached_output.h"
#include "upgrade/transfer_engine.h"

#include "protocol/device_api.h"
#include "upgrade/progress_proc.h"

// Search: a countdown with a spinner, only when stderr is a terminal,
// redrawn every kSearchRedrawMs.
inline constexpr uint32_t kSearchRedrawMs = 100;
void BeginSearchFeedback(int seconds);
IdleProc SearchFeedbackProc();  // null when stderr is no terminal
void EndSearchFeedback();

// Upgrade: a bar with percent, bytes sent and rate on a terminal; plain
// "NN%" lines, one per change, otherwise: 0 as the transfer starts, the
// body's percentages, 99 and 100 once done. A thread of its own writes
// them (cli/detached_output.h): the transfer never waits for stderr.
class UpgradeFeedback final : public TransferObserver {
public:
    explicit UpgradeFeedback(int64_t bodyLength);
    void OnStarted(size_t) override { Draw(0); }
    void OnBodySent(size_t, int32_t sent, int32_t length) override;
    void OnEnded(size_t, const TransferOutcome& outcome) override;
    // After the transfer: waits until everything is written, then ends
    // the bar's line.
    void End();

private:
    void Draw(int percent);

    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    int64_t bodyLength_;
    int lastPercent_ = -1;
    bool terminal_;
    DetachedOutput out_;
};
