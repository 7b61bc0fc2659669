// SPDX-License-Identifier: MIT
// How the window waits while a device operation holds its thread.
//
// In poll (NetworkOperations sets its context so, ui/DeviceOperations.h),
// until the socket is ready, the next resend or deadline is due,
// or one window tick has passed: the callbacks that keep the window alive
// (the search dialog's PumpMessages, the progress dialog's ProgressCallback,
// PaintWhileBusy) then run at least once a tick, and the thread rests in
// between instead of spinning.
#pragma once

#include <cstdint>

// The longest the window goes without handling its events while an
// operation runs: short enough for it to answer at once, long enough to
// cost next to nothing.
inline constexpr uint32_t kWindowTickMs = 20;

// While the window waits for a box outside a modal dialog: a busy cursor
// for as long as the object lives.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// An IdleProc for such a wait: paints and handles the window system's
// events, but leaves the operator's input until the wait is over, as it
// would start a second device operation inside this one.
void PaintWhileBusy();
