// SPDX-License-Identifier: MIT
// Text files an operator writes (passwords, address plans) may begin with
// the UTF-8 byte-order mark some editors put there; it is no part of the
// first line.
#pragma once

#include <string>

inline std::string WithoutByteOrderMark(const std::string& text) {
    static const std::string kMark = "\xEF\xBB\xBF";
    return text.compare(0, kMark.size(), kMark) == 0 ? text.substr(kMark.size()) : text;
}
