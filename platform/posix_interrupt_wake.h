// SPDX-License-Identifier: MIT
// The read end of a pipe that becomes readable when an interrupt is
// requested while an InterruptGuard exists, so that a wait in poll or
// select that also watches it ends at once, whichever thread the signal
// lands on and even when it lands just before the wait starts (EINTR alone
// misses both). -1 while no guard exists.
#pragma once

namespace qmb::platform {

int InterruptWakeDescriptor();

}  // namespace qmb::platform
