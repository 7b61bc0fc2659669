// SPDX-License-Identifier: MIT
// The simulator's own time: milliseconds on the monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace qmb::sim {

inline int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

}  // namespace qmb::sim
