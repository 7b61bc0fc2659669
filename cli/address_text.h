// SPDX-License-Identifier: MIT
// IPv4 addresses as the companion reads and writes them, through the one
// strict parser (platform/ipv4_text.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// An address the window's IP dialog would accept: it parses, and is neither
// 0 nor all ones.
bool UsableAddress(const std::string& text);
// The dotted-decimal form of a usable address, the text sent and reported;
// none otherwise.
std::optional<std::string> DottedAddress(const std::string& text);
// Dotted-decimal text of an address in network byte order.
std::string AddressText(uint32_t address);
