// SPDX-License-Identifier: MIT
#include "platform/win_text.h"

#include <windows.h>

namespace qmb::platform {

std::wstring WideFromUtf8(const char* utf8) {
    if (!utf8) return {};
    // With length -1 the count includes the terminating null, so "ab" gives 3; 0 means the call
    // failed and 1 means empty text, and both return an empty string.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 1) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
    // Drops the null that the second call wrote into the last slot.
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::string Utf8FromWide(const wchar_t* wide) {
    if (!wide) return {};
    // The same sizing as WideFromUtf8, counted in bytes.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string text(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.resize(static_cast<size_t>(n - 1));
    return text;
}

}  // namespace qmb::platform
