// SPDX-License-Identifier: MIT
// A digest as lower-case hexadecimal, as published test vectors give it.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/md5.h"

namespace qmb::test {

inline std::string Hex(const Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace qmb::test
