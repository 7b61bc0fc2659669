// SPDX-License-Identifier: MIT
// Windows side of files by name: the UTF-8 name becomes UTF-16 and goes to
// the wide-character calls, since the narrow ones read it in the ANSI code
// page and miss any name outside it.
#include "platform/files.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/win_text.h"

namespace qmb::platform {

bool ReadWholeFile(const std::string& utf8Path, std::string& bytes, std::string& reason) {
    const std::wstring path = WideFromUtf8(utf8Path.c_str());
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    std::FILE* file = path.empty() ? nullptr : ::_wfopen(path.c_str(), L"rb");
    if (!file) {
        reason = std::strerror(path.empty() ? ENOENT : errno);
        return false;
    }
    std::string text;
    char buffer[16384];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        reason = std::strerror(error);
        return false;
    }
    bytes = std::move(text);
    reason.clear();
    return true;
}

std::FILE* OpenFile(const char* utf8Path, const char* mode) {
    const std::wstring path = WideFromUtf8(utf8Path);
    if (path.empty()) return nullptr;
    return ::_wfopen(path.c_str(), WideFromUtf8(mode).c_str());
}

// A folder has nothing to read; a device such as CON would wait for input
// and a pipe for a writer. Only a file on a disk is an image to read.
bool IsSpecialFile(const char* utf8Path) {
    const std::wstring path = WideFromUtf8(utf8Path);
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    const HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD type = ::GetFileType(h);
    ::CloseHandle(h);
    return type != FILE_TYPE_DISK;
}

int64_t FileSize(const char* utf8Path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::wstring path = WideFromUtf8(utf8Path);
    if (path.empty() || !::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Large pages on Windows need a privilege an operator's account lacks.
void AdviseLargePages(void*, size_t) {}

}  // namespace qmb::platform
