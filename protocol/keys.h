// SPDX-License-Identifier: MIT
// The shared key, the transfer's block counter, keyed digests and the
// Nonce generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "protocol/md5.h"

inline constexpr size_t kSharedKeyLength = 28;
inline constexpr size_t kNonceLength = 16;

// The 28 key bytes followed directly by the one counter byte, so that the
// transfer can hash the 29 bytes in one piece.
extern const uint8_t* const SharedKey;
extern uint8_t& BlockCounter;

struct ByteRange {
    const void* data;
    size_t length;
};

// MD5 of the parts in order, then SharedKey.
Digest KeyedDigest(std::initializer_list<ByteRange> parts);
// MD5 of the parts in order, then SharedKey and BlockCounter (29 bytes),
// then the tail parts.
Digest CounterDigest(std::initializer_list<ByteRange> parts,
                     std::initializer_list<ByteRange> tail = {});
// The same with counter in the place of BlockCounter, which is not touched:
// for a receiver that keeps a counter of its own per transfer.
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

// The process-wide pseudo-random generator behind every Nonce. Reseeding
// takes the millisecond clock; each draw yields 15 bits, of which a Nonce
// keeps the low 8.
void ReseedNonceGenerator(uint32_t nowMs);
void SeedNonceGenerator(uint32_t seed);
void DrawNonce(uint8_t* nonce);
