// SPDX-License-Identifier: MIT
// The firmware image file: a 1024-byte header that starts with "VALMOR",
// the body scrambled with a keystream seeded from the header, and the MD5 of
// everything before it. Loading verifies it and descrambles the body in
// place.
#pragma once

#include <cstdint>

#include "protocol/idle_proc.h"
#include "upgrade/upgrade_result.h"

inline constexpr int32_t kImageHeaderLength = 1024;
inline constexpr int32_t kImageDigestLength = 16;
inline constexpr int32_t kImageMinimumSize = kImageHeaderLength + kImageDigestLength;
// How much of the file a load reads, digests or descrambles between two
// calls of its idle callback.
inline constexpr int32_t kImageLoadPart = 64 * 1024;

// A loaded image: the whole file in one allocation, its body (from offset
// kImageHeaderLength, size - kImageMinimumSize bytes) already descrambled.
struct FirmwareImage {
    uint8_t* buffer = nullptr;
    int32_t size = 0;
};

// Done with image filled in; FileMissing when the file cannot be opened;
// BadImage when it cannot be held in memory (over 2^31 - 1 bytes, or no
// memory), is shorter than kImageMinimumSize, has the wrong magic or the
// wrong digest. On failure image is left empty.
//
// With idle given, the file is read, digested and descrambled in parts of
// kImageLoadPart bytes and idle runs after each, so that a window on this
// thread stays alive while a large image loads; the outcome is the same.
// Without it each of the three goes in one piece.
UpgradeResult LoadFirmwareImage(const char* path, FirmwareImage& image, const IdleCall& idle = nullptr);

// Frees the buffer and empties image; harmless on an empty one.
void ReleaseFirmwareImage(FirmwareImage& image);
