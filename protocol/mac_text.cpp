// SPDX-License-Identifier: MIT
#include "protocol/mac_text.h"

#include <cctype>
#include <cstdio>

// The buffer holds 17 characters and the terminator. Each byte prints as exactly two upper-case
// digits, so the text is never cut short.
std::string MacToText(const uint8_t* mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

namespace {
int DigitValue(char c) {
    const int code = static_cast<unsigned char>(c);
    // 'a'..'f' map to 10..15 and 'A'..'F' to 10..15 (for example 'f' is 102 - 87 = 15). Anything
    // below 'A' is taken as a decimal digit.
    if (code >= 'a') return code - 87;
    if (code >= 'A') return code - 55;
    return code - 48;
}
}  // namespace

std::array<uint8_t, 6> TextToMac(const std::string& text) {
    std::array<uint8_t, 6> mac{};
    for (size_t k = 0; k < 6; ++k) {
        // Characters past the end of a short text read as '0', so an empty text gives six zero
        // bytes. For example "1A" gives 1 * 16 + 10 = 26.
        const char high = 3 * k < text.size() ? text[3 * k] : '0';
        const char low = 3 * k + 1 < text.size() ? text[3 * k + 1] : '0';
        mac[k] = static_cast<uint8_t>(DigitValue(high) * 16 + DigitValue(low));
    }
    return mac;
}

bool IsMacText(const std::string& text) {
    if (text.size() != 17) return false;
    for (size_t i = 0; i < 17; ++i) {
        // Positions 2, 5, 8, 11 and 14 must be '-'; every other position must be a hex digit.
        const bool separator = i % 3 == 2;
        if (separator ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}
