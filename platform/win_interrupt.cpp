// SPDX-License-Identifier: MIT
// Ctrl-C and Ctrl-Break as an interrupt request, reported as SIGINT. The
// console's closing is left to Windows, which ends the process as soon as
// any handler returns (a transfer's socket then resets its connection: it
// closes with a zero linger time until the body is known to be complete).
#include "platform/interrupt.h"

#include <csignal>

#include <windows.h>

namespace qmb::platform {
namespace {

volatile LONG requested = 0;

// Runs on a thread of its own. Windows Sockets has no EINTR: a wait in
// select runs to its own time-out, and the loops around the waits look at
// the request between them (the longest such wait is two seconds).
BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            ::InterlockedExchange(&requested, SIGINT);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

int InterruptSignal() { return static_cast<int>(requested); }

InterruptGuard::InterruptGuard() { ::SetConsoleCtrlHandler(OnControl, TRUE); }

InterruptGuard::~InterruptGuard() { ::SetConsoleCtrlHandler(OnControl, FALSE); }

// No job control: no stop request reaches a console program.
JobStopGuard::JobStopGuard() {}
JobStopGuard::~JobStopGuard() {}
const char* JobStopName(int) { return nullptr; }
void StopAsAsked(int) {}

void RequestInterrupt(int signal) { ::InterlockedExchange(&requested, signal); }
void ClearInterrupt() { ::InterlockedExchange(&requested, 0); }

// A write to a pipe whose reader has gone fails here; no signal ends the
// process.
void IgnoreClosedPipes() {}

}  // namespace qmb::platform
