// SPDX-License-Identifier: MIT
// A request from outside to stop: SIGINT or SIGTERM here, a console control
// event under Windows. Long operations look at it on every pass and end
// early; whoever asked for the operation then tells the user and exits.
#pragma once

namespace qmb::platform {

// The signal that asked to stop (SIGINT 2, SIGTERM 15), or 0.
int InterruptSignal();
inline bool InterruptRequested() { return InterruptSignal() != 0; }

// While one exists, SIGINT and SIGTERM set the request instead of ending
// the process, and interrupt the waits in progress. The previous handling
// comes back when it goes out of scope.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Sets or clears the request as a signal would (tests).
void RequestInterrupt(int signal);
void ClearInterrupt();

}  // namespace qmb::platform
