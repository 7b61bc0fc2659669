// SPDX-License-Identifier: MIT
#include "cli/printable_text.h"

#include <cstdint>

namespace {

// The length in bytes and the cells of the character at text[at].
void NextCharacter(const std::string& text, size_t at, size_t& length, int& cells) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    length = 1;
    cells = 1;
    if (lead < 0xc2 || lead > 0xf4) return;
    const size_t wanted = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (at + wanted > text.size()) return;
    uint32_t code = lead & (0x7fu >> wanted);
    for (size_t k = 1; k < wanted; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0) != 0x80) return;
        code = code << 6 | (next & 0x3fu);
    }
    length = wanted;
    cells = code >= 0x1100 ? 2 : 1;
}

}  // namespace

std::string PrintableText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return out;
}

std::string CutToColumns(const std::string& text, int columns) {
    size_t at = 0;
    int used = 0;
    while (at < text.size()) {
        size_t length;
        int cells;
        NextCharacter(text, at, length, cells);
        if (used + cells > columns) break;
        used += cells;
        at += length;
    }
    return text.substr(0, at);
}
