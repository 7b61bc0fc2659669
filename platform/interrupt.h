// SPDX-License-Identifier: MIT
// A request from outside to stop: SIGINT, SIGTERM, SIGHUP or SIGQUIT here,
// a console control event under Windows. Long operations look at it on
// every pass and end early; whoever asked for the operation then tells the
// user and exits.
#pragma once

namespace qmb::platform {

// The signal that asked to stop (SIGINT 2, SIGTERM 15, ...), or 0.
int InterruptSignal();
inline bool InterruptRequested() { return InterruptSignal() != 0; }

// While one exists, SIGINT, SIGTERM, SIGHUP and SIGQUIT set the request
// instead of ending the process, and end the socket layer's waits in
// progress (and every later one) early, as time-outs; one that the process
// was started ignoring (nohup's SIGHUP) stays ignored. The previous
// handling comes back when it goes out of scope.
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

// A reader that goes away (a closed pipe) makes writes fail with EPIPE
// instead of ending the process by SIGPIPE, so that work under way ends its
// own way. Windows has no such signal.
void IgnoreClosedPipes();

}  // namespace qmb::platform
