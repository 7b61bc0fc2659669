// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protocol/keys.h"
#include "tests/protocol/digest_hex.h"

namespace {

using qmb::test::Hex;

// Expected values computed independently with Python's hashlib over the
// key bytes d1 f3 c8 ... 50 72.
TEST(Keys, KeyedDigestAppendsTheSharedKey) {
    // KeyedDigest takes a list of (pointer, length) pieces and hashes them in order with the
    // shared key after them. A single three-byte piece pins the digest of the text alone.
    EXPECT_EQ(Hex(KeyedDigest({{"abc", 3}})), "3991df9ed9070cd0b9c7fe94b93db7c0");
    uint8_t nonce[16];
    // Nonce bytes 00 to 0F, so the expected digest can be reproduced outside the program.
    for (int i = 0; i < 16; ++i) nonce[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(Hex(KeyedDigest({{"pw", 2}, {nonce, 16}})), "071d0dbe78ed9d837c131df2d9417a92");
    // An empty password contributes no bytes.
    EXPECT_EQ(Hex(KeyedDigest({{"", 0}, {nonce, 16}})), "28c108e19ce040b4e697562f78edcfc5");
}

TEST(Keys, CounterDigestHashesKeyThenCounterThenTail) {
    uint8_t challenge[128];
    for (int i = 0; i < 128; ++i) challenge[i] = static_cast<uint8_t>(i);
    // Counter 0, the 128-byte challenge as the leading pieces and "abc" as the tail. The second
    // call changes only the counter, and the digest differs, so the counter takes part in the
    // hash.
    EXPECT_EQ(Hex(CounterDigestAt(0, {{challenge, 128}}, {{"abc", 3}})),
              "8902834d6cdb1c784355fa9a1dcf1009");
    EXPECT_NE(Hex(CounterDigestAt(1, {{challenge, 128}}, {{"abc", 3}})),
              "8902834d6cdb1c784355fa9a1dcf1009");
}

TEST(Keys, TrailerSealAndCheck) {
    uint8_t d[36] = {0, 1, 0, 16};
    SealTrailer(d, 36);
    EXPECT_TRUE(TrailerValid(d, 36));
    // Flipping bit 4 of any one of the 36 bytes, trailer included, must fail the check. The byte
    // is restored before the next one, so each failure comes from a single change.
    for (int i = 0; i < 36; ++i) {
        d[i] ^= 0x10;
        EXPECT_FALSE(TrailerValid(d, 36)) << i;
        d[i] ^= 0x10;
    }
    // A length of 15 and a negative length are both refused, although the buffer itself is sealed
    // and intact.
    EXPECT_FALSE(TrailerValid(d, 15));
    EXPECT_FALSE(TrailerValid(d, -1));
}

TEST(Keys, NonceFollowsTheGeneratorFromItsSeed) {
    uint8_t a[16], b[16], c[16];
    NonceGenerator generator, other;
    generator.Seed(1234);
    generator.Draw(a);
    generator.Draw(c);
    other.Seed(1234);
    other.Draw(b);
    // Same seed gives the same first draw; the second draw from one generator differs from its
    // first.
    EXPECT_EQ(0, std::memcmp(a, b, 16));
    EXPECT_NE(0, std::memcmp(a, c, 16));
    // The classic generator: seed 1 yields 41, 18467, 6334, ... (low bytes kept).
    generator.Seed(1);
    generator.Draw(a);
    // Only the low byte of each output is kept: 41 & 0xff = 41, 18467 & 0xff = 35, 6334 & 0xff =
    // 190.
    EXPECT_EQ(a[0], 41 & 0xff);
    EXPECT_EQ(a[1], 18467 & 0xff);
    EXPECT_EQ(a[2], 6334 & 0xff);
}

}  // namespace
