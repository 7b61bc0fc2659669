// SPDX-License-Identifier: MIT
#include "cli/address_text.h"

#include "platform/ipv4_text.h"

bool UsableAddress(const std::string& text) { return DottedAddress(text).has_value(); }

std::optional<std::string> DottedAddress(const std::string& text) {
    const std::optional<uint32_t> a = qmb::net::ParseIpv4(text);
    // Returns the formatter's text of the parsed value, not the input as typed, so what is sent
    // and reported is one form.
    if (!a || *a == 0 || *a == qmb::net::kAddressNone) return std::nullopt;
    return AddressText(*a);
}

std::string AddressText(uint32_t address) { return qmb::net::FormatIpv4(address); }
