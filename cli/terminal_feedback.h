// SPDX-License-Identifier: MIT
// What the companion shows on stderr while a long operation runs.
#pragma once

#include <cstdint>

#include "protocol/device_api.h"
#include "upgrade/progress_proc.h"

// Search: a countdown with a spinner, only when stderr is a terminal,
// redrawn every kSearchRedrawMs.
inline constexpr uint32_t kSearchRedrawMs = 100;
void BeginSearchFeedback(int seconds);
IdleProc SearchFeedbackProc();  // null when stderr is no terminal
void EndSearchFeedback();

// Upgrade: a bar with percent, bytes sent and rate on a terminal; plain
// "NN%" lines, one per change, otherwise.
void BeginUpgradeFeedback(int64_t bodyLength);
ProgressProc UpgradeFeedbackProc();
void EndUpgradeFeedback();
