#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

namespace qmb::platform {
namespace {

std::string Utf8(const wchar_t* wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string text(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.resize(static_cast<size_t>(n - 1));
    return text;
}

}  // namespace

// The command line is split again by the same rules the C runtime used for
// argv; argv itself serves only if that fails.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
    std::vector<std::string> words;
    for (int i = 1; i < count; ++i) words.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return words;
}

}  // namespace qmb::platform
