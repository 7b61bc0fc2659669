// SPDX-License-Identifier: MIT
// How long one pass of an exchange, or of the window's firmware transfer
// (upgrade/firmware_transfer.h), waits on its socket.
//
// Spinning, each pass waits 10 microseconds, so a callback that keeps a
// window alive runs thousands of times a second and the thread never rests.
// Blocking, the wait lasts until the socket is ready, the next resend is
// due or the deadline comes, whichever is first, and no longer than
// longestMs, so that a callback that draws still runs that often: the
// companion blocks, and the window blocks for at most its tick. The
// requests, resends, deadlines and progress values are the same either
// way.
#pragma once

#include <cstdint>

struct ExchangeWait {
    bool blocking = false;
    uint32_t longestMs = UINT32_MAX;  // blocking only
};

inline constexpr ExchangeWait kSpinningWait{};

// Process-wide; set before an exchange starts, never during one.
void SetExchangeWait(ExchangeWait wait);
ExchangeWait CurrentExchangeWait();

// The wait of the pass under way, in microseconds: 0 when the next resend
// or the deadline is already due.
long PassWaitMicroseconds(uint32_t nextSend, uint32_t deadline);
// The same with one moment, such as the first millisecond at which a phase
// of the transfer has run out.
long PassWaitMicroseconds(uint32_t due);
