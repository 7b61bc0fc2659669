// SPDX-License-Identifier: MIT
#include "cli/address_text.h"

#include "platform/socket_layer.h"

bool UsableAddress(const std::string& text) {
    const uint32_t a = qmb::net::ParseAddress(text.c_str());
    return a != 0 && a != qmb::net::kAddressNone;
}

std::optional<std::string> DottedAddress(const std::string& text) {
    if (!UsableAddress(text)) return std::nullopt;
    return AddressText(qmb::net::ParseAddress(text.c_str()));
}

std::string AddressText(uint32_t address) {
    char text[16];
    qmb::net::FormatAddress(address, text);
    return text;
}
