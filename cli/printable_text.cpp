// SPDX-License-Identifier: MIT
#include "cli/printable_text.h"

std::string PrintableText(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return out;
}
