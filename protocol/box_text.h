// SPDX-License-Identifier: MIT
// How a box's texts (server name, position, firmware version) are read: as
// bytes of no declared character set, UTF-8 where they form whole UTF-8
// characters and Latin-1 byte by byte elsewhere. The window and the
// companion both read them so, and so show a box the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The code point of the UTF-8 character at text[at] and its length in
// bytes; length 0 when no whole, shortest-form character of at most
// U+10FFFF starts there (a surrogate's encoding is none either).
uint32_t DecodeUtf8(std::string_view text, size_t at, size_t& length);

// The text as UTF-8: every whole UTF-8 character as it is, every other
// byte as the Latin-1 letter of its value, so that no byte is lost.
std::string BoxTextAsUtf8(std::string_view bytes);
