// SPDX-License-Identifier: MIT
#include "cli/printable_text.h"

#include <cstdint>

#include "protocol/box_text.h"

// Walks the text one decoded character at a time; each C0 character, DEL, or C1 character becomes
// a single '?', even though a C1 character takes two bytes in UTF-8.
std::string PrintableText(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t length;
        const uint32_t code = DecodeUtf8(text, at, length);
        const bool control = length > 0 && (code < 0x20 || (code >= 0x7f && code < 0xa0));
        // DecodeUtf8 gives a length of 0 for a byte that begins no whole character; stepping one
        // byte keeps the loop moving.
        if (length == 0) length = 1;  // a stray byte stays as it is
        if (control)
            out += '?';
        else
            out.append(text, at, length);
        at += length;
    }
    return out;
}

// Stops before the first character that would pass columns: with columns 3 and two wide
// characters, only the first is kept. Columns of 0 or less give the empty string.
std::string CutToColumns(const std::string& text, int columns) {
    size_t at = 0;
    int used = 0;
    while (at < text.size()) {
        size_t length;
        const uint32_t code = DecodeUtf8(text, at, length);
        const int cells = length > 0 && code >= 0x1100 ? 2 : 1;
        if (used + cells > columns) break;
        used += cells;
        at += length > 0 ? length : 1;
    }
    return text.substr(0, at);
}
