// SPDX-License-Identifier: MIT
// POSIX side of files by name: names are bytes, so UTF-8 passes as it is.
#include "platform/files.h"

#include <sys/mman.h>
#include <sys/stat.h>

namespace qmb::platform {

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
