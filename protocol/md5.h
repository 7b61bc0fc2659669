// SPDX-License-Identifier: MIT
// MD5 message digest (RFC 1321).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t state[4];
    uint64_t bitCount;
    uint8_t buffer[64];
};

using Digest = std::array<uint8_t, 16>;

void MD5Init(MD5Context& context);
void MD5Update(MD5Context& context, const void* data, size_t length);
Digest MD5Final(MD5Context& context);

// MD5 of one byte string, no key.
Digest PlainDigest(const void* data, size_t length);
