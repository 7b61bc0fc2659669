// SPDX-License-Identifier: MIT
#include "cli/json_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The code point of the UTF-8 character at text[at] and its length in
// bytes; length 0 when no whole, shortest-form character of at most
// U+10FFFF starts there (a surrogate's encoding is none either).
uint32_t DecodeUtf8(const std::string& text, size_t at, size_t& length) {
    length = 0;
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0xc2 || lead > 0xf4) return 0;
    const size_t wanted = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (text.size() - at < wanted) return 0;
    uint32_t code = lead & (0x7fu >> wanted);
    for (size_t k = 1; k < wanted; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0) != 0x80) return 0;
        code = code << 6 | (next & 0x3fu);
    }
    const uint32_t shortest = wanted == 2 ? 0x80 : wanted == 3 ? 0x800 : 0x10000;
    if (code < shortest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    length = wanted;
    return code;
}

void AppendEscape(std::string& out, uint32_t unit) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
    out += escape;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            if (c == '"' || c == '\\') out += '\\';
            if (u < 0x20 || u == 0x7f) AppendEscape(out, u);
            else out += c;
            ++at;
            continue;
        }
        size_t length;
        const uint32_t code = DecodeUtf8(text, at, length);
        if (length == 0) {
            AppendEscape(out, u);  // the Latin-1 reading of a stray byte
            ++at;
        } else if (code < 0x10000) {
            AppendEscape(out, code);
            at += length;
        } else {
            // Past the Basic Multilingual Plane JSON takes a surrogate pair.
            AppendEscape(out, 0xd800 + ((code - 0x10000) >> 10));
            AppendEscape(out, 0xdc00 + ((code - 0x10000) & 0x3ff));
            at += length;
        }
    }
    return out + "\"";
}

std::string JsonArray(const std::vector<std::string>& objects) {
    if (objects.empty()) return "[]\n";
    std::string out = "[";
    for (size_t i = 0; i < objects.size(); ++i) out += (i ? ",\n  " : "\n  ") + objects[i];
    return out + "\n]\n";
}
