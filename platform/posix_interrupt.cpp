// SPDX-License-Identifier: MIT
// SIGINT, SIGTERM, SIGHUP and SIGQUIT as an interrupt request, and while
// transfers run the job-control stop requests too.
#include "platform/interrupt.h"
#include "platform/posix_interrupt_wake.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qmb::platform {
namespace {

volatile std::sig_atomic_t requested = 0;
// The wake pipe: [0] is watched by the waits, [1] written by the handler.
int wake[2] = {-1, -1};

// Async-signal-safe. The pipe is non-blocking: once it holds a byte, more
// add nothing.
void Wake() {
    if (wake[1] < 0) return;
    const int saved = errno;
    (void)!write(wake[1], "!", 1);
    errno = saved;
}

void OnSignal(int signal) {
    requested = signal;
    Wake();
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previous[kSignalCount];

constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr size_t kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];
struct sigaction previousStop[kStopSignalCount];

// Installs OnSignal for signals not ignored from the start, keeping their
// earlier handling in saved.
void Catch(const int* signals, size_t count, struct sigaction* saved) {
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < count; ++i) {
        sigaction(signals[i], nullptr, &saved[i]);
        if (saved[i].sa_handler != SIG_IGN) sigaction(signals[i], &action, nullptr);
    }
}

}  // namespace

int InterruptSignal() { return requested; }

int InterruptWakeDescriptor() { return wake[0]; }

// No SA_RESTART: a wait in select or poll on this thread returns at once
// with EINTR; the wake pipe ends a wait on any other thread, or one that
// starts after the signal. A signal ignored from the start stays ignored,
// as whoever started the program asked: nohup's SIGHUP, a shell's SIGINT
// and SIGQUIT for a job in the background.
InterruptGuard::InterruptGuard() {
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    if (requested) Wake();
    Catch(kSignals, kSignalCount, previous);
}

InterruptGuard::~InterruptGuard() {
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &previous[i], nullptr);
    for (int& end : wake) {
        if (end >= 0) close(end);
        end = -1;
    }
}

JobStopGuard::JobStopGuard() { Catch(kStopSignals, kStopSignalCount, previousStop); }

JobStopGuard::~JobStopGuard() {
    for (size_t i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &previousStop[i], nullptr);
}

const char* JobStopName(int signal) {
    switch (signal) {
        case SIGTSTP: return "SIGTSTP";
        case SIGTTIN: return "SIGTTIN";
        case SIGTTOU: return "SIGTTOU";
        default: return nullptr;
    }
}

// The default action once more for this one signal, then the handling in
// force before, once continued.
void StopAsAsked(int signal) {
    struct sigaction stop{};
    struct sigaction before{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(signal, &stop, &before);
    raise(signal);
    sigaction(signal, &before, nullptr);
}

void RequestInterrupt(int signal) {
    requested = signal;
    Wake();
}

void ClearInterrupt() {
    requested = 0;
    char scrap[64];
    if (wake[0] >= 0)
        while (read(wake[0], scrap, sizeof scrap) > 0) {
        }
}

void IgnoreClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace qmb::platform
