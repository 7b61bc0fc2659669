#include "platform/stop_signals.h"

#include <cstring>

namespace qmb::platform {
namespace {

volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) { stopSignal = signal; }

}  // namespace

// Without SA_RESTART, so that a wait under way ends at once.
void CatchStopSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const volatile std::sig_atomic_t* StopSignal() { return &stopSignal; }

}  // namespace qmb::platform
