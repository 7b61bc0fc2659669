// SPDX-License-Identifier: MIT
#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win_text.h"

namespace qmb::platform {

// The command line is split again by the same rules the C runtime used for
// argv; argv itself serves only if that fails.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
    std::vector<std::string> words;
    for (int i = 1; i < count; ++i) words.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return words;
}

}  // namespace qmb::platform
