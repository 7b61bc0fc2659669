// SPDX-License-Identifier: MIT
#include "platform/ipv4_text.h"

#include <cstdio>
#include <cstring>

namespace qmb::net {

std::optional<uint32_t> ParseIpv4(std::string_view text) {
    uint8_t bytes[4];
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        const size_t start = at;
        unsigned value = 0;
        // At most three digits are read per part, so the value stays below 1000, and "1234" leaves
        // its fourth digit to fail the dot or end check.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        const size_t digits = at - start;
        // A part with no digits ("1..2.3"), over 255 ("256") or with a leading zero ("01") refuses
        // the whole text.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
        bytes[part] = static_cast<uint8_t>(value);
    }
    if (at != text.size()) return std::nullopt;
    // The bytes in the order they are written are the network's order.
    uint32_t address;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

uint32_t ParseAddress(const char* text) {
    return text ? ParseIpv4(text).value_or(kAddressNone) : kAddressNone;
}

void FormatAddress(uint32_t address, char* out) {
    uint8_t bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    std::snprintf(out, 16, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::string FormatIpv4(uint32_t address) {
    char text[16];
    FormatAddress(address, text);
    return text;
}

}  // namespace qmb::net
