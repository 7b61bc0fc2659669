// SPDX-License-Identifier: MIT
#include "protocol/md5.h"

#include <bit>
#include <cstring>

namespace {

// Word i of a 64-byte block, little-endian whatever the host.
inline uint32_t Word(const uint8_t* block, int i) {
    // The block may be the caller's own bytes at any alignment, as MD5Update passes them straight
    // in, so the word is read with memcpy rather than through a cast pointer.
    const uint8_t* p = block + 4 * i;
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    } else {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

// The four round functions, each written so that b, the value the step
// before has just produced, enters as late as possible: the parts made of
// c and d alone are ready while b is still being computed.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    a += (x) + (t);                      \
    f(a, b, c, d);                       \
    a = std::rotl(a, s) + (b)

// d ^ (b & (c ^ d)) takes c where b has a one bit and d where b has a zero bit, so the c-and-d
// part is formed before b is needed.
#define MD5_F(a, b, c, d) a += (d) ^ ((b) & ((c) ^ (d)))
// The two terms never share a set bit (one needs d = 0, the other d = 1), so adding them equals
// OR-ing them. The term made of c alone is added first.
#define MD5_G(a, b, c, d) a += (~(d) & (c)), a += ((d) & (b))
#define MD5_H(a, b, c, d) a += ((c) ^ (d)) ^ (b)
#define MD5_I(a, b, c, d) a += (c) ^ ((b) | ~(d))

// Compresses one 64-byte block into the running state. It runs four rounds of sixteen steps, each
// step with its own message word, additive constant and rotation.
void Transform(uint32_t state[4], const uint8_t* block) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    const uint8_t* m = block;

    // The register names rotate by one each step, so the register just written becomes b of the
    // next step.
    MD5_STEP(MD5_F, a, b, c, d, Word(m, 0), 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, Word(m, 1), 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, Word(m, 2), 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, Word(m, 3), 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, Word(m, 4), 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, Word(m, 5), 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, Word(m, 6), 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, Word(m, 7), 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, Word(m, 8), 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, Word(m, 9), 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, Word(m, 10), 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, Word(m, 11), 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, Word(m, 12), 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, Word(m, 13), 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, Word(m, 14), 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, Word(m, 15), 0x49b40821, 22);

    MD5_STEP(MD5_G, a, b, c, d, Word(m, 1), 0xf61e2562, 5);
    MD5_STEP(MD5_G, d, a, b, c, Word(m, 6), 0xc040b340, 9);
    MD5_STEP(MD5_G, c, d, a, b, Word(m, 11), 0x265e5a51, 14);
    MD5_STEP(MD5_G, b, c, d, a, Word(m, 0), 0xe9b6c7aa, 20);
    MD5_STEP(MD5_G, a, b, c, d, Word(m, 5), 0xd62f105d, 5);
    MD5_STEP(MD5_G, d, a, b, c, Word(m, 10), 0x02441453, 9);
    MD5_STEP(MD5_G, c, d, a, b, Word(m, 15), 0xd8a1e681, 14);
    MD5_STEP(MD5_G, b, c, d, a, Word(m, 4), 0xe7d3fbc8, 20);
    MD5_STEP(MD5_G, a, b, c, d, Word(m, 9), 0x21e1cde6, 5);
    MD5_STEP(MD5_G, d, a, b, c, Word(m, 14), 0xc33707d6, 9);
    MD5_STEP(MD5_G, c, d, a, b, Word(m, 3), 0xf4d50d87, 14);
    MD5_STEP(MD5_G, b, c, d, a, Word(m, 8), 0x455a14ed, 20);
    MD5_STEP(MD5_G, a, b, c, d, Word(m, 13), 0xa9e3e905, 5);
    MD5_STEP(MD5_G, d, a, b, c, Word(m, 2), 0xfcefa3f8, 9);
    MD5_STEP(MD5_G, c, d, a, b, Word(m, 7), 0x676f02d9, 14);
    MD5_STEP(MD5_G, b, c, d, a, Word(m, 12), 0x8d2a4c8a, 20);

    MD5_STEP(MD5_H, a, b, c, d, Word(m, 5), 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, Word(m, 8), 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, Word(m, 11), 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, Word(m, 14), 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, Word(m, 1), 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, Word(m, 4), 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, Word(m, 7), 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, Word(m, 10), 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, Word(m, 13), 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, Word(m, 0), 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, Word(m, 3), 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, Word(m, 6), 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, Word(m, 9), 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, Word(m, 12), 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, Word(m, 15), 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, Word(m, 2), 0xc4ac5665, 23);

    MD5_STEP(MD5_I, a, b, c, d, Word(m, 0), 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, Word(m, 7), 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, Word(m, 14), 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, Word(m, 5), 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, Word(m, 12), 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, Word(m, 3), 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, Word(m, 10), 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, Word(m, 1), 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, Word(m, 8), 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, Word(m, 15), 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, Word(m, 6), 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, Word(m, 13), 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, Word(m, 4), 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, Word(m, 11), 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, Word(m, 2), 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, Word(m, 9), 0xeb86d391, 21);

    // The block's result is added to the state it started from, not put in its place, and each
    // addition wraps modulo 2^32.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

constexpr uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Lowest byte first, so 0x01020304 is stored as 04 03 02 01.
inline void StoreLittle32(uint8_t* out, uint32_t w) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(w >> (8 * i));
}

}  // namespace

// Must run before the first MD5Update. The buffer is left as it is, because its fill is always
// derived from bitCount.
void MD5Init(MD5Context& context) {
    std::memcpy(context.state, kInitialState, sizeof kInitialState);
    context.bitCount = 0;
}

void MD5Update(MD5Context& context, const void* data, size_t length) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // Bytes already waiting in the buffer are computed from the count before this call's length is
    // added. For example, after 70 bytes bitCount is 560 and used is 6.
    size_t used = static_cast<size_t>((context.bitCount >> 3) & 63);
    // The count is in bits and wraps modulo 2^64.
    context.bitCount += static_cast<uint64_t>(length) << 3;
    if (used) {
        // Only enough bytes to fill the buffer up to 64 are taken.
        size_t take = 64 - used < length ? 64 - used : length;
        std::memcpy(context.buffer + used, in, take);
        in += take;
        length -= take;
        // The buffer is still not full, so all of the input is now in it and length is 0.
        if (used + take < 64) return;
        Transform(context.state, context.buffer);
    }
    // Whole blocks straight from the caller's bytes, without copying.
    for (; length >= 64; in += 64, length -= 64) Transform(context.state, in);
    // The buffer is empty at this point: either it was empty on entry or it was just transformed.
    // The remainder therefore starts at its front and is always under 64 bytes.
    if (length) std::memcpy(context.buffer, in, length);
}

Digest MD5Final(MD5Context& context) {
    // The padding (0x80, zeros, the bit count) goes into the buffer itself.
    size_t used = static_cast<size_t>((context.bitCount >> 3) & 63);
    // used is below 64 here, since a full buffer is always transformed at once, so the 0x80 byte
    // always fits.
    context.buffer[used++] = 0x80;
    // The 8-byte length needs bytes 56..63. With 60 bytes waiting, used becomes 61, so the rest is
    // zeroed and sent, and a second block of zeros plus the length follows. With 55 bytes waiting,
    // used becomes exactly 56 and one block is enough.
    if (used > 56) {
        std::memset(context.buffer + used, 0, 64 - used);
        Transform(context.state, context.buffer);
        used = 0;
    }
    std::memset(context.buffer + used, 0, 56 - used);
    // The bit count goes in low word first, each word little-endian.
    StoreLittle32(context.buffer + 56, static_cast<uint32_t>(context.bitCount));
    StoreLittle32(context.buffer + 60, static_cast<uint32_t>(context.bitCount >> 32));
    // The state now holds the padding, so the context must go through MD5Init again before it is
    // reused.
    Transform(context.state, context.buffer);
    Digest out;
    // The digest is the four state words, each written little-endian.
    for (int i = 0; i < 4; ++i) StoreLittle32(out.data() + 4 * i, context.state[i]);
    return out;
}

Digest PlainDigest(const void* data, size_t length) {
    // Short strings (keys, the keystream chain) fit one padded block.
    if (length < 56) {
        // The zero-initialised block supplies the padding zeros and the high length word.
        uint8_t block[64] = {};
        if (length) std::memcpy(block, data, length);
        // length is at most 55, so the 0x80 byte lands no later than byte 55 and never overlaps
        // the length at 56. For example, 3 bytes put 0x80 at block[3] and 24 at byte 56.
        block[length] = 0x80;
        StoreLittle32(block + 56, static_cast<uint32_t>(length << 3));
        uint32_t state[4] = {kInitialState[0], kInitialState[1], kInitialState[2], kInitialState[3]};
        Transform(state, block);
        Digest out;
        for (int i = 0; i < 4; ++i) StoreLittle32(out.data() + 4 * i, state[i]);
        return out;
    }
    // Longer input takes the streaming path, which gives the same digest.
    MD5Context c;
    MD5Init(c);
    MD5Update(c, data, length);
    return MD5Final(c);
}
