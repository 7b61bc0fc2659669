// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM as an interrupt request.
#include "platform/interrupt.h"

#include <csignal>

namespace qmb::platform {
namespace {

volatile std::sig_atomic_t requested = 0;

void OnSignal(int signal) { requested = signal; }

constexpr int kSignals[] = {SIGINT, SIGTERM};
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];

}  // namespace

int InterruptSignal() { return requested; }

// No SA_RESTART: a wait in select or poll returns at once with EINTR.
InterruptGuard::InterruptGuard() {
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &action, &previous[i]);
}

InterruptGuard::~InterruptGuard() {
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &previous[i], nullptr);
}

void RequestInterrupt(int signal) { requested = signal; }
void ClearInterrupt() { requested = 0; }

}  // namespace qmb::platform
