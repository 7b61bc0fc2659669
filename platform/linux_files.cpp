// SPDX-License-Identifier: MIT
// Linux side of files by name: names are bytes, so UTF-8 passes as it is.
// Named for Linux, not POSIX: an unnamed pipe is told from a named one by
// its file system (fstatfs, PIPEFS_MAGIC), which only Linux reports so.
#include "platform/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qmb::platform {
namespace {

// A pipe with no name (a shell's <(...), a pipe on standard input) rather
// than a named pipe in the file system.
bool IsUnnamedPipe(int fd) {
    struct statfs fs{};
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == PIPEFS_MAGIC;
}

// Why the open file cannot be read to its end into bytes; empty once it is.
std::string ReadToEnd(int fd, std::string& bytes) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (S_ISFIFO(st.st_mode) && !IsUnnamedPipe(fd)) return "a named pipe, which waits for a writer";
    // Opened without waiting; from here a pipe is read as its writer writes.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::strerror(errno);
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::strerror(errno);
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    bytes = std::move(text);
    return "";
}

}  // namespace

bool ReadWholeFile(const std::string& utf8Path, std::string& bytes, std::string& reason) {
    // Without O_NONBLOCK, opening a named pipe waits until someone writes.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    reason = ReadToEnd(fd, bytes);
    ::close(fd);
    return reason.empty();
}

std::FILE* OpenFile(const char* utf8Path, const char* mode) { return std::fopen(utf8Path, mode); }

bool IsSpecialFile(const char* utf8Path) {
    struct stat st{};
    return ::stat(utf8Path, &st) == 0 &&
           (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

int64_t FileSize(const char* utf8Path) {
    struct stat st{};
    return ::stat(utf8Path, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Fresh memory is touched page by page as it fills; on a large buffer the
// page faults cost more than the filling. Huge pages cut them by 512.
void AdviseLargePages(void* buffer, size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kPage = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + size) & ~(kPage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)size;
#endif
}

}  // namespace qmb::platform
