// SPDX-License-Identifier: MIT
// The millisecond clock every time-out of the protocol and the transfer is
// measured on.
#pragma once

#include <cstdint>

namespace qmb::net {

// Milliseconds since the process started, 32 bits, wrapping. Compare
// readings only as int32_t(a - b).
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t NowMs() = 0;
};

// The operating system's own.
Clock& SystemClock();

}  // namespace qmb::net
