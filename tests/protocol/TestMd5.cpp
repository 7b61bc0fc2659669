// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "protocol/md5.h"
#include "tests/protocol/digest_hex.h"

namespace {

using qmb::test::Hex;

// Input bytes with their expected lower-case hex digest.
struct Vector {
    std::string input;
    const char* digest;
};

// RFC 1321 test suite, plus lengths around the padding boundary.
const Vector kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {std::string(200, 'a'), "887f30b43b2867f4a9accceee7d16e6c"},
};

TEST(Md5, MatchesPublishedDigests) {
    for (const Vector& v : kVectors) {
        // The input length is printed on failure because the long inputs are unreadable in the
        // log.
        EXPECT_EQ(Hex(PlainDigest(v.input.data(), v.input.size())), v.digest) << v.input.size();
    }
}

// One-shot digests of short strings take a path of their own; the context
// calls must agree with the published digests by themselves.
TEST(Md5, ByteByByteUpdatesMatchPublishedDigests) {
    // A fresh context for each vector, so no state carries over from the previous input.
    for (const Vector& v : kVectors) {
        MD5Context c;
        MD5Init(c);
        // One byte per update drives every byte through the context's partial-block buffering.
        for (char ch : v.input) MD5Update(c, &ch, 1);
        EXPECT_EQ(Hex(MD5Final(c)), v.digest) << v.input.size();
    }
}

TEST(Md5, PiecewiseUpdatesEqualOneUpdate) {
    std::string data(300, '\0');
    // i * 7 wraps modulo 256 in the char, so the bytes vary across the whole range.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    // The splits 55 and 56 sit where 55 bytes + 0x80 + an 8-byte length still fill exactly one
    // 64-byte block. 63, 64 and 65 sit around a block edge; 0 and 299 leave one piece empty.
    for (size_t split : {0u, 1u, 55u, 63u, 64u, 65u, 128u, 299u}) {
        MD5Context c;
        MD5Init(c);
        MD5Update(c, data.data(), split);
        MD5Update(c, data.data(), 0);  // a zero length feeds nothing
        MD5Update(c, data.data() + split, data.size() - split);
        EXPECT_EQ(MD5Final(c), PlainDigest(data.data(), data.size())) << split;
    }
}

}  // namespace
