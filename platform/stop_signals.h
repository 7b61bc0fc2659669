// SIGINT and SIGTERM as a request to stop: long operations look at the
// flag between their waits, finish cleanly and report what they did.
#pragma once

#include <csignal>

namespace qmb::platform {

// From now on SIGINT and SIGTERM set the flag to their signal number
// instead of ending the process.
void CatchStopSignals();
// The flag: 0 until a stop signal came.
const volatile std::sig_atomic_t* StopSignal();

}  // namespace qmb::platform
