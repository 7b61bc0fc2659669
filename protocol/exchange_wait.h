// SPDX-License-Identifier: MIT
// How long one pass of an exchange waits for a datagram.
//
// The window keeps the loop spinning: each pass waits 10 microseconds, so
// its IdleProc (which keeps the window alive) runs thousands of times a
// second. A program with nothing to do between passes blocks instead: the
// wait lasts until a datagram arrives, the next resend is due or the
// deadline comes, whichever is first, and no longer than longestMs, so an
// IdleProc that draws still runs often enough. The requests, resends and
// deadlines are the same either way.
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
