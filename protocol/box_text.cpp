// SPDX-License-Identifier: MIT
#include "protocol/box_text.h"

uint32_t DecodeUtf8(std::string_view text, size_t at, size_t& length) {
    length = 0;
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    // Bytes 0x80 to 0xc1 are continuation bytes or leads of overlong two-byte forms, and any lead
    // past 0xf4 would exceed U+10FFFF, so none of them starts a character.
    if (lead < 0xc2 || lead > 0xf4) return 0;
    const size_t wanted = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (text.size() - at < wanted) return 0;
    // The lead's payload bits: 0x7f >> 2 = 0x1f keeps five bits for a two-byte lead, 0x0f keeps
    // four for three, and 0x07 keeps three for four.
    uint32_t code = lead & (0x7fu >> wanted);
    for (size_t k = 1; k < wanted; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0) != 0x80) return 0;
        code = code << 6 | (next & 0x3fu);
    }
    const uint32_t shortest = wanted == 2 ? 0x80 : wanted == 3 ? 0x800 : 0x10000;
    // This rejects overlong forms too; e.g. e0 80 80 decodes to 0, which is below 0x800.
    if (code < shortest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    length = wanted;
    return code;
}

std::string BoxTextAsUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        size_t length;
        DecodeUtf8(bytes, at, length);
        if (length > 0) {
            out.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        // A Latin-1 letter at or past U+0080: two bytes of UTF-8.
        const unsigned char stray = static_cast<unsigned char>(bytes[at++]);
        // E.g. a lone 0xe9 becomes 0xc3 0xa9 (0xc0 | 3, 0x80 | 0x29), the UTF-8 of U+00E9.
        out += static_cast<char>(0xc0 | stray >> 6);
        out += static_cast<char>(0x80 | (stray & 0x3f));
    }
    return out;
}
