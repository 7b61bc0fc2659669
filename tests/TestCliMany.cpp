// SPDX-License-Identifier: MIT
// The pieces of the commands on many boxes: passwords per box, the address
// plan, the per-box report.
#include <gtest/gtest.h>

#include "cli/box_report.h"
#include "cli/ip_plan.h"
#include "cli/password_book.h"

namespace {

// Comment and blank lines are skipped, a lower-case MAC still matches, and CRLF ends a line. The
// password is the rest of the line with its inner spaces kept, and a MAC entry wins over an
// address entry.
TEST(PasswordBook, FindsABoxByMacFirstThenByAddress) {
    PasswordBook book;
    std::string error;
    ASSERT_TRUE(book.Parse("# passwords\n"
                           "\n"
                           "00-1a-2b-3c-4d-5e   by mac with spaces\r\n"
                           "  198.18.1.10\tby-ip\n"
                           "198.18.276 short-form\n",
                           error))
        << error;
    EXPECT_EQ(book.For("00-1A-2B-3C-4D-5E", "198.18.1.10"), "by mac with spaces");
    EXPECT_EQ(book.For("00-1A-2B-3C-4D-5F", "198.18.1.10"), "by-ip");
    EXPECT_EQ(book.For("", "198.18.1.20"), "short-form");  // 198.18.276 is 198.18.1.20
    EXPECT_EQ(book.For("00-1A-2B-3C-4D-5F", "198.18.1.11"), std::nullopt);
    // An empty book knows no box, while ForAll gives its one password to any box.
    EXPECT_EQ(PasswordBook().For("00-1A-2B-3C-4D-5E", "198.18.1.10"), std::nullopt);
    EXPECT_EQ(PasswordBook::ForAll("").For("", "198.18.1.10"), "");
}

TEST(PasswordBook, AMalformedLineIsNamed) {
    // Each malformed line stops Parse with an error that names its 1-based line. The explicit
    // length 16 in the last case keeps the NUL byte inside the string.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"198.18.1.10 a\n198.18.1.11\n", "line 2: expects an IP or MAC address and a password"},
        {"# c\nnot-a-box secret\n", "line 2: 'not-a-box' is neither an IP nor a MAC address"},
        {"00-1A-2B-3C-4D secret\n", "line 1: '00-1A-2B-3C-4D' is neither an IP nor a MAC address"},
        {"255.255.255.255 x\n", "line 1: '255.255.255.255' is neither an IP nor a MAC address"},
        {std::string("198.18.1.10 a\0b\n", 16), "line 1: the password holds a NUL byte, which a box cannot take"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        PasswordBook book;
        std::string error;
        EXPECT_FALSE(book.Parse(k.text, error));
        EXPECT_EQ(error, k.error);
    }
}

TEST(IpPlan, ReadsLinesAndNamesTheFirstBadOne) {
    std::vector<PlannedAddress> plan;
    std::string error;
    // Lines are trimmed, blank and # lines are skipped, and MACs are stored in upper case.
    ASSERT_TRUE(ParseIpPlan("# plan\n00-1a-2b-3c-4d-5e 198.18.1.20\n\n  00-1A-2B-3C-4D-5F  198.18.1.21  \n", plan,
                            error))
        << error;
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].mac, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(plan[0].newIp, "198.18.1.20");
    EXPECT_EQ(plan[1].newIp, "198.18.1.21");

    // A MAC planned twice is caught even when written in lower case, and the error names it in
    // upper case.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"00-1A-2B-3C-4D-5E\n", "line 1: expects MAC NEW_IP"},
        {"00-1A-2B-3C-4D-5E 198.18.1.2 extra\n", "line 1: expects MAC NEW_IP"},
        {"# x\n00-1A-2B-3C-4D 198.18.1.2\n", "line 2: '00-1A-2B-3C-4D' is not a MAC address such as 00-1A-2B-3C-4D-5E"},
        {"00-1A-2B-3C-4D-5E 0.0.0.0\n", "line 1: '0.0.0.0' is not a usable IP address"},
        {"00-1A-2B-3C-4D-5E 198.18.1.2\n00-1a-2b-3c-4d-5e 198.18.1.3\n", "line 2: 00-1A-2B-3C-4D-5E is planned twice"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        std::vector<PlannedAddress> p;
        // The same error string is reused for every case, so each failing parse must overwrite it
        // with its own text.
        EXPECT_FALSE(ParseIpPlan(k.text, p, error));
        EXPECT_EQ(error, k.error);
    }
}

TEST(BoxReport, LinesJsonAndTheOverallVerdict) {
    BoxReport done{"198.18.1.10", "00-1A-2B-3C-4D-5E", "Hall\x1b", BoxReport::Status::Done, 1,
                   "Firmware upgrade successful!", 1000, 1.5};
    BoxReport failed{"198.18.1.11", "", "", BoxReport::Status::Failed, -4, "Connect device error!", 0, 0.25};
    BoxReport upToDate{"198.18.1.12", "", "\"q\"", BoxReport::Status::UpToDate, 0, "firmware 2.1", 0, 0};
    EXPECT_EQ(FormatBoxLine(done), "198.18.1.10  Hall?  done");
    EXPECT_EQ(FormatBoxLine(failed), "198.18.1.11  -  Connect device error! (-4)");
    EXPECT_EQ(FormatBoxLine(upToDate), "198.18.1.12  \"q\"  up to date: firmware 2.1");
    EXPECT_EQ(FormatBoxJson({done, upToDate}, true),
              "[\n"
              "  {\"ip\": \"198.18.1.10\", \"mac\": \"00-1A-2B-3C-4D-5E\", \"name\": \"Hall\\u001b\", \"status\": "
              "\"done\", \"result\": 1, \"message\": \"Firmware upgrade successful!\", \"bodyBytes\": 1000, "
              "\"seconds\": 1.500},\n"
              "  {\"ip\": \"198.18.1.12\", \"mac\": \"\", \"name\": \"\\\"q\\\"\", \"status\": \"up to date\", "
              "\"result\": 0, \"message\": \"firmware 2.1\", \"bodyBytes\": 0, \"seconds\": 0.000}\n"
              "]\n");
    EXPECT_EQ(FormatBoxJson({}, false), "[]\n");
    // Done and up to date both count as success, while a single failure or skip makes the whole
    // run fail.
    EXPECT_TRUE(AllSucceeded({done, upToDate}));
    EXPECT_FALSE(AllSucceeded({done, failed}));
    BoxReport skipped = upToDate;
    skipped.status = BoxReport::Status::Skipped;
    EXPECT_FALSE(AllSucceeded({done, skipped}));
}

}  // namespace
