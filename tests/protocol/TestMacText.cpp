// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "protocol/mac_text.h"

namespace {

TEST(MacText, RoundTripsInEitherCase) {
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // Output is upper case with dashes; parsing accepts either case.
    EXPECT_EQ(MacToText(mac), "00-1A-2B-3C-4D-5E");
    const std::array<uint8_t, 6> bytes = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(TextToMac("00-1A-2B-3C-4D-5E"), bytes);
    EXPECT_EQ(TextToMac("00-1a-2b-3c-4d-5e"), bytes);
    const uint8_t high[6] = {0xFF, 0xA0, 0x0F, 0x99, 0xC3, 0x01};
    EXPECT_EQ(MacToText(high), "FF-A0-0F-99-C3-01");
    // Text to bytes and back again gives the same text.
    EXPECT_EQ(MacToText(TextToMac(MacToText(high)).data()), "FF-A0-0F-99-C3-01");
}

TEST(MacText, SeparatorsAreNotReadAndShortTextIsSafe) {
    const std::array<uint8_t, 6> bytes = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // Separator positions are skipped, not checked, so colons give the same bytes as dashes.
    EXPECT_EQ(TextToMac("00:1A:2B:3C:4D:5E"), bytes);
    const std::array<uint8_t, 6> partial = {0xAB, 0, 0, 0, 0, 0};
    // Text of only two characters fills the first byte and leaves the other five at zero.
    EXPECT_EQ(TextToMac("AB"), partial);
}

TEST(MacText, ShapeCheck) {
    EXPECT_TRUE(IsMacText("00-1a-2B-3C-4D-5E"));
    // IsMacText is stricter than TextToMac: it needs exactly six hex pairs joined by dashes, with
    // nothing before or after.
    for (const char* bad : {"", "00-1A-2B-3C-4D-5", "00-1A-2B-3C-4D-5E-", "00:1A:2B:3C:4D:5E",
                            "0G-1A-2B-3C-4D-5E", "001A2B3C4D5E00000"})
        EXPECT_FALSE(IsMacText(bad)) << bad;
}

}  // namespace
