// SPDX-License-Identifier: MIT
// What the progress dialog's callback does with each report. The transfer
// reports after every send of its body and after every wait, and may come
// faster than the window needs, so the bar and the label change only when
// the value does, and the window's events are handled once a window tick
// (ui/WindowWaits.h) rather than on every call. Events the program posted to itself are delivered on every
// call: that costs next to nothing while there are none. The image load
// before the first report handles the events the same way, between its
// parts.
#pragma once

#include <cstdint>

class ProgressPacing {
public:
    // A new showing: the next report is shown whatever its value.
    void Restart(uint32_t nowMs);
    // Whether a report of percent changes what is shown; notes it as shown.
    bool Changes(int percent);
    // Whether the window's events are due at nowMs; notes them as handled.
    bool EventsDue(uint32_t nowMs);

private:
    bool fresh_ = true;  // nothing shown since the restart
    int shown_ = 0;
    uint32_t lastEventsMs_ = 0;
};
