// SPDX-License-Identifier: MIT
// Files by name: names are UTF-8 on every system, whatever the code page of
// a Windows console or the locale of a POSIX one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qmb::platform {

// A UTF-8 name as a path for the C++ streams and std::filesystem, which
// would read a plain string in the ANSI code page on Windows.
inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The whole of a file named in UTF-8, byte for byte; false when it cannot
// be read.
inline bool ReadWholeFile(const std::string& utf8Path, std::string& bytes) {
    std::ifstream in(PathFromUtf8(utf8Path), std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

// fopen for a UTF-8 name; mode as for fopen ("rb", "wb").
std::FILE* OpenFile(const char* utf8Path, const char* mode);

// True when the name is there but is no file whose bytes can be read as an
// image: a folder, or what would wait on opening or reading (a named pipe or
// a socket on POSIX, a pipe or a device such as CON on Windows).
bool IsSpecialFile(const char* utf8Path);

// Size in bytes of the named file, or -1 when it cannot be learnt.
int64_t FileSize(const char* utf8Path);

// Tells the system that a large fresh buffer about to be filled is best
// backed by large pages; a hint only, ignored where there is no such thing.
void AdviseLargePages(void* buffer, size_t size);

}  // namespace qmb::platform
