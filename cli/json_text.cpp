// SPDX-License-Identifier: MIT
#include "cli/json_text.h"

#include <cstdint>
#include <cstdio>

#include "protocol/box_text.h"

namespace {

void AppendEscape(std::string& out, uint32_t unit) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
    out += escape;
}

}  // namespace

std::string JsonString(const std::string& bytes) {
    const std::string text = BoxTextAsUtf8(bytes);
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
        if (code < 0x10000) {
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
