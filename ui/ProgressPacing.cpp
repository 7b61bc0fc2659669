// SPDX-License-Identifier: MIT
#include "ui/ProgressPacing.h"

#include "ui/WindowWaits.h"

void ProgressPacing::Restart(uint32_t nowMs) {
    fresh_ = true;
    lastEventsMs_ = nowMs;
}

bool ProgressPacing::Changes(int percent) {
    if (!fresh_ && percent == shown_) return false;
    fresh_ = false;
    shown_ = percent;
    return true;
}

// The clock is compared on its signed difference, so a wrap does no harm.
bool ProgressPacing::EventsDue(uint32_t nowMs) {
    if (static_cast<int32_t>(nowMs - lastEventsMs_) < static_cast<int32_t>(kWindowTickMs)) return false;
    lastEventsMs_ = nowMs;
    return true;
}
