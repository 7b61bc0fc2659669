// SPDX-License-Identifier: MIT
// LoadFirmwareImage on arbitrary file contents, read from a memory file
// through its /proc/self/fd path. The loader must accept exactly the files
// with the magic and a right digest, and descramble their bodies exactly.
//
// Input: mode byte (1: write the magic, 2: seal the digest, so the fuzzer
// reaches the descrambling), then the file's bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_lan.h"
#include "protocol/md5.h"
#include "upgrade/firmware_image.h"

namespace {

enum Mode : uint8_t { kFixMagic = 1, kFixDigest = 2 };

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> file(data + 1, data + size);
    if ((mode & kFixMagic) && file.size() >= 6) std::memcpy(file.data(), "VALMOR", 6);
    if ((mode & kFixDigest) && file.size() >= 16) {
        const Digest d = PlainDigest(file.data(), file.size() - 16);
        std::memcpy(file.data() + file.size() - 16, d.data(), 16);
    }

    const int fd = ::memfd_create("qmb-image", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(WriteAll(fd, file.data(), file.size()));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    FirmwareImage image;
    const UpgradeResult result = LoadFirmwareImage(path.c_str(), image);
    ::close(fd);

    const size_t n = file.size();
    const bool valid = n >= 1040 && std::memcmp(file.data(), "VALMOR", 6) == 0 &&
                       PlainDigest(file.data(), n - 16) == *reinterpret_cast<const Digest*>(file.data() + n - 16);
    FUZZ_CHECK(result == (valid ? UpgradeResult::Done : UpgradeResult::BadImage));
    if (result != UpgradeResult::Done) {
        FUZZ_CHECK(image.buffer == nullptr && image.size == 0);
        return 0;
    }
    FUZZ_CHECK(image.size == static_cast<int32_t>(n));
    // Header and digest as read; the body scrambled again with the header's walk is the file's.
    FUZZ_CHECK(std::memcmp(image.buffer, file.data(), 1024) == 0);
    FUZZ_CHECK(std::memcmp(image.buffer + n - 16, file.data() + n - 16, 16) == 0);
    Digest k = PlainDigest(file.data(), 1024);
    for (size_t j = 0; j < n - 1040; ++j) {
        if (j > 0 && j % 16 == 0) k = PlainDigest(k.data(), k.size());
        FUZZ_CHECK((image.buffer[1024 + j] ^ k[j % 16]) == file[1024 + j]);
    }
    ReleaseFirmwareImage(image);
    return 0;
}
