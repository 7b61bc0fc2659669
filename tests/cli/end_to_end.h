// SPDX-License-Identifier: MIT
// What the companion's end-to-end tests share: a look for a part of its
// output, and image bodies that a seed repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qmb::test {

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// length bytes of a linear congruential generator started at seed.
inline std::vector<uint8_t> SeededBody(size_t length, uint32_t seed) {
    std::vector<uint8_t> body(length);
    for (uint8_t& b : body) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return body;
}

}  // namespace qmb::test
