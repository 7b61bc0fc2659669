// SPDX-License-Identifier: MIT
// UTF-8 and the UTF-16 of the Windows wide-character calls.
#pragma once

#include <string>

namespace qmb::platform {

std::wstring WideFromUtf8(const char* utf8);  // empty for null or bad text
std::string Utf8FromWide(const wchar_t* wide);

}  // namespace qmb::platform
