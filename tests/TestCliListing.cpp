/*
 * These tests check the CLI's device listing, both as JSON and as a table, by comparing exact
 * output text. They also check the option parser's flags, values and errors, and the accepted
 * range of seconds.
 */
#include <gtest/gtest.h>

#include "cli/device_listing.h"
#include "cli/options.h"

namespace {

TEST(CliListing, JsonKeepsTableOrderAndTypes) {
    const std::vector<DeviceRow> rows = {
        {"Box \"1\"", "Hall\\A", "-2147483648", "198.18.1.1", "00-1A-2B-3C-4D-5E", "1.0", "Y"},
        {"b\x01\xe9", "", "4", "198.18.1.2", "00-1A-2B-3C-4D-5F", "", "N"},
    };
    EXPECT_EQ(FormatDeviceJson(rows),
              "[\n"
              "  {\"serverName\": \"Box \\\"1\\\"\", \"serverPosition\": \"Hall\\\\A\", \"ports\": "
              "-2147483648, \"ip\": \"198.18.1.1\", \"mac\": \"00-1A-2B-3C-4D-5E\", "
              "\"firmwareVersion\": \"1.0\", \"password\": \"Y\"},\n"
              "  {\"serverName\": \"b\\u0001\\u00e9\", \"serverPosition\": \"\", \"ports\": 4, "
              "\"ip\": \"198.18.1.2\", \"mac\": \"00-1A-2B-3C-4D-5F\", \"firmwareVersion\": \"\", "
              "\"password\": \"N\"}\n"
              "]\n");
    EXPECT_EQ(FormatDeviceJson({}), "[]\n");
}

TEST(CliListing, TableHasTheWindowsColumnsAndNoControlCharacters) {
    const std::vector<DeviceRow> rows = {
        {"evil\x1b[2J", "pos", "8", "198.18.1.1", "00-1A-2B-3C-4D-5E", "2.0", "N"}};
    const std::string table = FormatDeviceTable(rows);
    // The escape byte must be gone from the table, and the next check shows it was replaced by '?'
    // with the rest of the name kept.
    EXPECT_EQ(table.find('\x1b'), std::string::npos);
    EXPECT_NE(table.find("evil?[2J"), std::string::npos);
    const std::string header = table.substr(0, table.find('\n'));
    // Each header is searched for from where the previous one was found, so the columns must
    // appear in this order.
    size_t at = 0;
    for (const char* h : {"Server Name", "Server Position", "Ports", "IP Address", "MAC Address",
                          "Firmware Version", "Password"}) {
        const size_t found = header.find(h, at);
        ASSERT_NE(found, std::string::npos) << h;
        at = found;
    }
}

TEST(CliOptions, ParsesFlagsValuesAndErrors) {
    CommandLine a("search", {"--json", "--seconds", "7"}, {"--json"}, {"--seconds"});
    EXPECT_TRUE(a.ok());
    EXPECT_TRUE(a.has("--json"));
    ASSERT_NE(a.value("--seconds"), nullptr);
    EXPECT_EQ(*a.value("--seconds"), "7");

    // The --name=value form works too, and a word that is not an option is kept as a positional
    // argument.
    CommandLine b("search", {"--seconds=3", "x"}, {}, {"--seconds"});
    EXPECT_EQ(*b.value("--seconds"), "3");
    EXPECT_EQ(b.positional(), std::vector<std::string>{"x"});

    EXPECT_FALSE(CommandLine("search", {"--bogus"}, {}, {}).ok());
    // A value option given with nothing after it makes the command line invalid.
    EXPECT_FALSE(CommandLine("search", {"--seconds"}, {}, {"--seconds"}).ok());
    EXPECT_TRUE(CommandLine("search", {"-h"}, {}, {}).help());
}

TEST(CliOptions, SecondsRange) {
    EXPECT_EQ(ParseSeconds("1"), 1);
    EXPECT_EQ(ParseSeconds("3600"), 3600);
    // Only whole numbers from 1 to 3600 pass. Empty, zero, too large, negative, fractional,
    // non-numeric and overflowing text all give -1.
    for (const char* bad : {"", "0", "3601", "-1", "1.5", "abc", "99999999999"})
        EXPECT_EQ(ParseSeconds(bad), -1) << bad;
}

}  // namespace
