// SPDX-License-Identifier: MIT
// The shared key, keyed digests and the Nonce generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "protocol/md5.h"

inline constexpr size_t kSharedKeyLength = 28;
inline constexpr size_t kNonceLength = 16;

extern const uint8_t* const SharedKey;

struct ByteRange {
    const void* data;
    size_t length;
};

// MD5 of the parts in order, then SharedKey.
Digest KeyedDigest(std::initializer_list<ByteRange> parts);
// MD5 of the parts in order, then SharedKey and the one byte counter (29
// bytes), then the tail parts: each transfer keeps its block counter itself.
Digest CounterDigestAt(uint8_t counter, std::initializer_list<ByteRange> parts,
                       std::initializer_list<ByteRange> tail = {});

// out[i] = in[i] ^ key[i] for i < n (at most 16; out may be in). A whole
// block runs as one fixed-length loop, which the compiler turns into a
// single vector XOR; the key is copied so that no store through out can
// be taken to change it.
inline void XorKeystream(uint8_t* out, const uint8_t* in, const Digest& key, size_t n) {
    const Digest k = key;
    if (n == k.size()) {
        for (size_t i = 0; i < k.size(); ++i) out[i] = in[i] ^ k[i];
    } else {
        for (size_t i = 0; i < n; ++i) out[i] = in[i] ^ k[i];
    }
}

// True when the last 16 bytes of the datagram are the KeyedDigest of the
// bytes before them. A datagram shorter than 16 bytes never passes.
bool TrailerValid(const uint8_t* datagram, int length);
// Writes the KeyedDigest of bytes 0 .. length-17 into the last 16 bytes.
void SealTrailer(uint8_t* datagram, int length);

// The pseudo-random generator behind the Nonces of one network context's
// exchanges (a linear congruential generator with the classic C runtime
// constants). Reseeding takes the millisecond clock; each draw yields 15
// bits, of which a Nonce keeps the low 8.
class NonceGenerator {
public:
    void Seed(uint32_t seed) { state_ = seed; }
    void Draw(uint8_t* nonce);

private:
    int Next();
    uint32_t state_ = 1;
};
