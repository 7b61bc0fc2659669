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

// While one exists, inside an InterruptGuard, a job-control stop request
// (SIGTSTP, and SIGTTIN or SIGTTOU, which stop a process in the background
// that reads or writes its terminal) sets the interrupt request to its
// signal instead of stopping the process, so that the transfers under way
// can be reset first: a box takes any pause of the sender for the body's
// end. One that the process was started ignoring stays ignored. Windows has
// no job control: there it does nothing.
class JobStopGuard {
public:
    JobStopGuard();
    ~JobStopGuard();
    JobStopGuard(const JobStopGuard&) = delete;
    JobStopGuard& operator=(const JobStopGuard&) = delete;
};

// "SIGTSTP", "SIGTTIN" or "SIGTTOU" for a job-control stop request; null for
// any other signal.
const char* JobStopName(int signal);
// Stops the process as the job-control signal would have; returns once it
// is continued.
void StopAsAsked(int signal);

// Sets or clears the request as a signal would (tests).
void RequestInterrupt(int signal);
void ClearInterrupt();

// A reader that goes away (a closed pipe) makes writes fail with EPIPE
// instead of ending the process by SIGPIPE, so that work under way ends its
// own way. Windows has no such signal.
void IgnoreClosedPipes();

}  // namespace qmb::platform
