// SPDX-License-Identifier: MIT
// What the companion shows on stderr while a long operation runs. Each
// showing is an object that keeps its own state.
#pragma once

#include <chrono>
#include <cstdint>

#include "cli/detached_output.h"
#include "protocol/idle_proc.h"
#include "upgrade/transfer_engine.h"
#include "upgrade/progress_proc.h"

// Whether stderr is a terminal: only then does a search show anything.
bool SearchFeedbackShown();

// Search: a countdown with a spinner, only when stderr is a terminal,
// redrawn every kSearchRedrawMs; the line is cleared when the object goes.
inline constexpr uint32_t kSearchRedrawMs = 100;
class SearchFeedback {
public:
    explicit SearchFeedback(int seconds);
    ~SearchFeedback();
    SearchFeedback(const SearchFeedback&) = delete;
    SearchFeedback& operator=(const SearchFeedback&) = delete;

    // The idle call that draws; empty when stderr is no terminal.
    IdleCall Proc();

private:
    void Draw();

    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    int seconds_;
    int frame_ = 0;
    bool terminal_;
};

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
