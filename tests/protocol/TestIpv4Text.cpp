// SPDX-License-Identifier: MIT
// The one parser of typed IPv4 addresses and the dotted-decimal form.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/ipv4_text.h"

namespace {

using qmb::net::ParseIpv4;

// The address as its bytes in the order they go on the wire.
std::string WireBytes(uint32_t address) {
    uint8_t b[4];
    std::memcpy(b, &address, sizeof b);
    return std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + " " +
           std::to_string(b[3]);
}

TEST(Ipv4Text, FourDecimalPartsOnly) {
    const struct {
        const char* text;
        const char* bytes;  // null: refused
    } cases[] = {
        {"198.18.1.10", "198 18 1 10"},
        {"0.0.0.0", "0 0 0 0"},
        {"255.255.255.255", "255 255 255 255"},  // apart from a refusal
        {"10.0.200.9", "10 0 200 9"},
        // Leading zeros: octal to the classic parsers.
        {"198.18.1.012", nullptr},
        {"198.18.1.070", nullptr},
        {"01.2.3.4", nullptr},
        {"198.18.1.00", nullptr},
        // Short forms, other bases, parts out of range.
        {"1.2.3", nullptr},
        {"198.18.266", nullptr},
        {"10", nullptr},
        {"0xc6.18.1.10", nullptr},
        {"256.1.1.1", nullptr},
        {"1.2.3.1000", nullptr},
        {"1.2.3.4.5", nullptr},
        // Anything around or between the parts.
        {"198.18.1.11 zz", nullptr},
        {" 198.18.1.11", nullptr},
        {"198.18.1.11\n", nullptr},
        {"198.18..11", nullptr},
        {"198.18.1.", nullptr},
        {"+1.2.3.4", nullptr},
        {"", nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        const std::optional<uint32_t> a = ParseIpv4(k.text);
        if (k.bytes) {
            ASSERT_TRUE(a.has_value());
            EXPECT_EQ(WireBytes(*a), k.bytes);
        } else {
            EXPECT_FALSE(a.has_value());
        }
    }
    // A NUL inside the text ends nothing early.
    EXPECT_FALSE(ParseIpv4(std::string("1.2.3.4\0", 8)).has_value());
}

TEST(Ipv4Text, DeviceOperationsTakeTheSameParser) {
    EXPECT_EQ(qmb::net::ParseAddress("198.18.1.10"), *ParseIpv4("198.18.1.10"));
    EXPECT_EQ(qmb::net::ParseAddress("198.18.1.012"), qmb::net::kAddressNone);
    EXPECT_EQ(qmb::net::ParseAddress(nullptr), qmb::net::kAddressNone);
}

TEST(Ipv4Text, FormatsWhatItParses) {
    for (const char* text : {"198.18.1.10", "0.0.0.0", "255.255.255.255", "1.22.133.4"})
        EXPECT_EQ(qmb::net::FormatIpv4(*ParseIpv4(text)), text);
}

}  // namespace
