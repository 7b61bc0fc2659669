// SPDX-License-Identifier: MIT
// What the transfer tests check the wire against, worked out apart from
// the program: the shared key as a box holds it, a challenge whose response
// and first keystream blocks were computed with Python's hashlib, the
// transfer keystream computed here with MD5 alone, and a box that answers
// at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ipv4_text.h"
#include "protocol/md5.h"
#include "tests/support/virtual_stream.h"

namespace qmb::test::wire {

using Bytes = std::vector<uint8_t>;

inline const uint8_t kKey[28] = {0xd1, 0xf3, 0xc8, 0xd1, 0xf4, 0xa3, 0xe1, 0xf8, 0xf9, 0xdc,
                                 0xcf, 0xcf, 0xa4, 0xda, 0xfc, 0xcf, 0xb7, 0xa4, 0xfe, 0xda,
                                 0xf2, 0xf5, 0xad, 0xca, 0x52, 0x26, 0x50, 0x72};

// For the challenge byte i = (7i + 1) mod 256, computed with Python's hashlib.
inline const Bytes kResponseNoPassword = {0x63, 0x17, 0xd1, 0xaa, 0xd3, 0xa9, 0x77, 0xdd,
                                          0x6b, 0x5a, 0x3e, 0x7d, 0xa8, 0x7b, 0xbc, 0x34};
inline const Bytes kResponseAbc = {0xf7, 0xa6, 0x33, 0x56, 0x61, 0x7e, 0x69, 0xaa,
                                   0x2d, 0xbb, 0x3f, 0x30, 0x34, 0x79, 0xfc, 0xfd};
inline const Bytes kS0 = {0xa0, 0xf2, 0x62, 0x72, 0xdc, 0x38, 0xcd, 0xe4,
                          0x98, 0xa4, 0xda, 0x29, 0xf8, 0x6f, 0x20, 0xaa};
inline const Bytes kS1 = {0x40, 0x7f, 0x06, 0xf8, 0xbe, 0x02, 0x4f, 0x2d,
                          0xd3, 0xea, 0xc2, 0xa5, 0x0c, 0x11, 0xdc, 0x93};
inline const Bytes kS256 = {0x3b, 0x10, 0x01, 0x98, 0x37, 0xb0, 0xf3, 0x13,
                            0xda, 0x42, 0xda, 0xed, 0xd7, 0xde, 0x87, 0x8e};

inline const char* const kBox = "198.18.1.20";

inline Bytes PatternChallenge() {
    Bytes c(256);
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i * 7 + 1);
    return c;
}

inline Bytes Counting(size_t n, uint8_t start = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i * 3);
    return b;
}

inline Bytes Slice(const Bytes& b, size_t from, size_t length) {
    return Bytes(b.begin() + static_cast<ptrdiff_t>(from), b.begin() + static_cast<ptrdiff_t>(from + length));
}

// The transfer keystream block i for a challenge, computed here with MD5
// alone: S0 = MD5(challenge[128..255] key 0), Si = MD5(S(i-1) key i mod 256).
inline Bytes TransferKey(const Bytes& challenge, size_t i) {
    Digest s{};
    for (size_t k = 0; k <= i; ++k) {
        MD5Context c;
        MD5Init(c);
        if (k == 0) MD5Update(c, challenge.data() + 128, 128);
        else MD5Update(c, s.data(), s.size());
        MD5Update(c, kKey, sizeof kKey);
        const uint8_t counter = static_cast<uint8_t>(k);
        MD5Update(c, &counter, 1);
        s = MD5Final(c);
    }
    return Bytes(s.begin(), s.end());
}

inline Bytes Unscramble(const Bytes& wire, const Bytes& challenge) {
    Bytes plain = wire;
    Bytes key;
    for (size_t j = 0; j < plain.size(); ++j) {
        if (j % 16 == 0) key = j == 0 ? TransferKey(challenge, 0) : [&] {
            MD5Context c;
            MD5Init(c);
            MD5Update(c, key.data(), 16);
            MD5Update(c, kKey, sizeof kKey);
            const uint8_t counter = static_cast<uint8_t>(j / 16);
            MD5Update(c, &counter, 1);
            Digest d = MD5Final(c);
            return Bytes(d.begin(), d.end());
        }();
        plain[j] ^= key[j % 16];
    }
    return plain;
}

inline uint64_t Ms(uint64_t us) { return us / 1000; }
// Before the close, a successful transfer reads whatever the box sent; the
// read that finds nothing left costs a virtual millisecond.
inline constexpr uint64_t kDrainMs = 1;

// A box that answers at once: connection at 2 ms, the challenge in one
// piece at 5 ms, the end signalled 50 ms after it has taken the body.
inline StreamScript GoodBox(size_t bodyLength, Bytes challenge = PatternChallenge()) {
    StreamScript s;
    s.connectAfterMs = 2;
    s.pieces = {{5, std::move(challenge)}};
    s.signal = StreamScript::Signal{16 + bodyLength, 50};
    return s;
}

inline std::string Box(int n) { return "198.18.1." + std::to_string(n); }
inline uint32_t Address(int n) { return qmb::net::ParseAddress(Box(n).c_str()); }

}  // namespace qmb::test::wire
