// SPDX-License-Identifier: MIT
#include "upgrade/firmware_image.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/files.h"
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

UpgradeResult LoadFirmwareImage(const char* path, FirmwareImage& image) {
    image = {};
    // A folder opens for reading on POSIX yet has no bytes (and may report
    // a size of up to 2^63 - 1), and opening a named pipe waits for a writer
    // that may never come: neither is a file that can be opened as an image.
    if (!path || qmb::platform::IsSpecialFile(path)) return UpgradeResult::FileMissing;
    std::FILE* file = qmb::platform::OpenFile(path, "rb");
    if (!file) return UpgradeResult::FileMissing;
    const long expected = FileSize(file);
    uint8_t* buffer = expected < 0 ? nullptr : new (std::nothrow) uint8_t[expected];
    if (!buffer) {
        std::fclose(file);
        return UpgradeResult::BadImage;
    }
    qmb::platform::AdviseLargePages(buffer, static_cast<size_t>(expected));
    const int32_t size = static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(expected), file));
    std::fclose(file);
    if (!Verified(buffer, size)) {
        delete[] buffer;
        return UpgradeResult::BadImage;
    }
    Descramble(buffer, size);
    image.buffer = buffer;
    image.size = size;
    return UpgradeResult::Done;
}

void ReleaseFirmwareImage(FirmwareImage& image) {
    delete[] image.buffer;
    image = {};
}
