// SPDX-License-Identifier: MIT
// MAC addresses as text: six bytes as two upper-case hex digits each,
// joined by "-" (00-1A-2B-3C-4D-5E).
#pragma once

#include <array>
#include <cstdint>
#include <string>

std::string MacToText(const uint8_t* mac);
// Reads byte k from the characters at 3k and 3k+1, upper or lower case;
// the separators are not read and the text is not validated.
std::array<uint8_t, 6> TextToMac(const std::string& text);
// True when text has the exact MAC text shape (either letter case).
bool IsMacText(const std::string& text);
