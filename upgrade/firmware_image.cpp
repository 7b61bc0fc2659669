#include "upgrade/firmware_image.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <sys/mman.h>

#include "protocol/md5.h"

namespace {

constexpr char kMagic[6] = {'V', 'A', 'L', 'M', 'O', 'R'};
constexpr int kBlock = 16;

// Size of the open file, or -1 when it cannot be learnt or does not fit a
// signed 32-bit count.
long FileSize(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    if (size < 0 || size > INT32_MAX) return -1;
    return size;
}

// The buffer is fresh memory that the read touches page by page; on a large
// image the page faults cost more than the read itself. Asking for huge
// pages where the kernel leaves that to the program cuts them by 512.
void AdviseHugePages(uint8_t* buffer, long size) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kPage = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + static_cast<uintptr_t>(size)) & ~(kPage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)size;
#endif
}

// A folder opens for reading on POSIX yet has no bytes to read (and may
// report a size of up to 2^63 - 1), and opening a named pipe waits for a
// writer that may never come: neither is a file that can be opened as an
// image.
bool NotAFile(const char* path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && (std::filesystem::is_directory(status) || std::filesystem::is_fifo(status) ||
                      std::filesystem::is_socket(status));
}

bool Verified(const uint8_t* image, int32_t size) {
    if (size < kImageMinimumSize) return false;
    if (std::memcmp(image, kMagic, sizeof kMagic) != 0) return false;
    const int32_t covered = size - kImageDigestLength;
    Digest digest = PlainDigest(image, static_cast<size_t>(covered));
    return std::memcmp(digest.data(), image + covered, kImageDigestLength) == 0;
}

// The keystream walk: K0 = MD5(header), K(m+1) = MD5(Km). XOR is its own
// inverse, so the same walk scrambles and descrambles.
void Descramble(uint8_t* image, int32_t size) {
    Digest key = PlainDigest(image, kImageHeaderLength);
    uint8_t* body = image + kImageHeaderLength;
    int32_t remaining = size - kImageMinimumSize;
    while (remaining != 0) {
        const int32_t n = remaining < kBlock ? remaining : kBlock;
        if (n == kBlock) {
            // A whole block in one fixed-length loop, which the compiler
            // turns into a single vector XOR.
            for (int i = 0; i < kBlock; ++i) body[i] ^= key[static_cast<size_t>(i)];
        } else {
            for (int32_t i = 0; i < n; ++i) body[i] ^= key[static_cast<size_t>(i)];
        }
        body += n;
        remaining -= n;
        key = PlainDigest(key.data(), key.size());
    }
}

}  // namespace

int LoadFirmwareImage(const char* path, FirmwareImage& image) {
    image = {};
    if (!path || NotAFile(path)) return -2;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return -2;
    const long expected = FileSize(file);
    uint8_t* buffer = expected < 0 ? nullptr : new (std::nothrow) uint8_t[expected];
    if (!buffer) {
        std::fclose(file);
        return -3;
    }
    AdviseHugePages(buffer, expected);
    const int32_t size = static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(expected), file));
    std::fclose(file);
    if (!Verified(buffer, size)) {
        delete[] buffer;
        return -3;
    }
    Descramble(buffer, size);
    image.buffer = buffer;
    image.size = size;
    return 1;
}

void ReleaseFirmwareImage(FirmwareImage& image) {
    delete[] image.buffer;
    image = {};
}
