// SPDX-License-Identifier: MIT
// IPv4 addresses as text: the one parser every typed address goes through
// (command line, passwords file, address plan, the window's address
// dialog, the device operations' address texts) and the dotted-decimal
// form. Plain text work, the same on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qmb::net {

inline constexpr uint32_t kAddressNone = 0xFFFFFFFFu;

// Strict dotted decimal: exactly four parts of decimal digits from 0 to
// 255, none with a leading zero ("0" is a part, "012" is not: the classic
// parsers read it as octal), nothing before, between or after. The address
// in network byte order; none for any other text, so that 255.255.255.255
// stays apart from a refusal.
std::optional<uint32_t> ParseIpv4(std::string_view text);

// ParseIpv4 for the device operations, which take addresses as text:
// kAddressNone for a null or refused text (as for 255.255.255.255, which
// these never take as a box's address).
uint32_t ParseAddress(const char* text);

// Dotted-decimal text of an address in network byte order; out holds 16
// bytes.
void FormatAddress(uint32_t address, char* out);
std::string FormatIpv4(uint32_t address);

}  // namespace qmb::net
