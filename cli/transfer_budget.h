// SPDX-License-Identifier: MIT
// How many transfers of upgrade-many run at once: each holds a socket, and
// a process may hold only so many descriptors (ulimit -n).
#pragma once

#include <cstddef>
#include <string>

// Descriptors left for the system's own use while the transfers run.
inline constexpr int kKeptDescriptors = 4;

// parallel, or fewer when the spare descriptors (spare, from
// platform::SpareDescriptors) cannot hold that many of the transfers
// waiting; never below 1.
int FitParallel(int parallel, size_t transfers, int spare);

// The note that tells the lowered number, a line.
std::string LoweredParallelNote(int spare, int fitted, int parallel);

// FitParallel on this process's spare descriptors; a lowered number is told
// on standard error, so that no box is blamed for a socket this computer
// could not open.
int ParallelWithinDescriptorLimit(int parallel, size_t transfers);
