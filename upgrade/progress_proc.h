// SPDX-License-Identifier: MIT
// How a transfer reports its progress to whoever shows it.
#pragma once

// Called with a percentage, 0 .. 100, between the transfer's socket polls.
using ProgressProc = void (*)(int percent);
