// SPDX-License-Identifier: MIT
// How a transfer reports its progress to whoever shows it.
#pragma once

#include <functional>

// Called with a percentage, 0 .. 100, between the transfer's socket polls.
using ProgressProc = void (*)(int percent);

// The same with its receiver, for callers that keep state of their own.
using ProgressCall = std::function<void(int percent)>;
