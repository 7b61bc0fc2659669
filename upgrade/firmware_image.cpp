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

// Runs work(offset, count) over [0, total) in parts of kImageLoadPart
// bytes, idle after each, until work reports a failure; in one piece
// without idle.
template <typename Work>
void InParts(int32_t total, const IdleCall& idle, Work work) {
    const int32_t part = idle ? kImageLoadPart : total;
    for (int32_t done = 0; done < total;) {
        const int32_t n = total - done < part ? total - done : part;
        if (!work(done, n)) return;
        done += n;
        if (idle) idle();
    }
}

// Bytes read, up to expected; fewer when the file ends early or fails.
int32_t ReadFile(std::FILE* file, uint8_t* buffer, int32_t expected, const IdleCall& idle) {
    int32_t read = 0;
    InParts(expected, idle, [&](int32_t offset, int32_t n) {
        read += static_cast<int32_t>(std::fread(buffer + offset, 1, static_cast<size_t>(n), file));
        return read == offset + n;
    });
    return read;
}

bool Verified(const uint8_t* image, int32_t size, const IdleCall& idle) {
    if (size < kImageMinimumSize) return false;
    if (std::memcmp(image, kMagic, sizeof kMagic) != 0) return false;
    const int32_t covered = size - kImageDigestLength;
    MD5Context context;
    MD5Init(context);
    InParts(covered, idle, [&](int32_t offset, int32_t n) {
        MD5Update(context, image + offset, static_cast<size_t>(n));
        return true;
    });
    const Digest digest = MD5Final(context);
    return std::memcmp(digest.data(), image + covered, kImageDigestLength) == 0;
}

// The keystream walk: K0 = MD5(header), K(m+1) = MD5(Km). XOR is its own
// inverse, so the same walk scrambles and descrambles. Parts are whole
// blocks, so the walk carries on from one to the next.
void Descramble(uint8_t* image, int32_t size, const IdleCall& idle) {
    static_assert(kImageLoadPart % kBlock == 0);
    Digest key = PlainDigest(image, kImageHeaderLength);
    InParts(size - kImageMinimumSize, idle, [&](int32_t offset, int32_t length) {
        uint8_t* body = image + kImageHeaderLength + offset;
        int32_t remaining = length;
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
        return true;
    });
}

}  // namespace

UpgradeResult LoadFirmwareImage(const char* path, FirmwareImage& image, const IdleCall& idle) {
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
    const int32_t size = ReadFile(file, buffer, static_cast<int32_t>(expected), idle);
    std::fclose(file);
    if (!Verified(buffer, size, idle)) {
        delete[] buffer;
        return UpgradeResult::BadImage;
    }
    Descramble(buffer, size, idle);
    image.buffer = buffer;
    image.size = size;
    return UpgradeResult::Done;
}

void ReleaseFirmwareImage(FirmwareImage& image) {
    delete[] image.buffer;
    image = {};
}
