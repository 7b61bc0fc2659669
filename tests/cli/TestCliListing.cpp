// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>

#include "cli/adapter_listing.h"
#include "cli/adapter_options.h"
#include "cli/device_listing.h"
#include "cli/exchange_trace.h"
#include "cli/json_text.h"
#include "cli/options.h"
#include "platform/socket_layer.h"
#include "protocol/channel.h"
#include "protocol/device_api.h"
#include "protocol/device_table.h"
#include "tests/support/box_lan.h"

namespace {

// Rows hold every field as a string, yet the expected JSON prints ports as a bare number, here the
// lowest 32-bit value -2147483648, while the other fields stay quoted even when empty. Quote and
// backslash are escaped, and both the order of the rows and the order of the keys follow the
// input.
TEST(CliListing, JsonKeepsTableOrderAndTypes) {
    const std::vector<DeviceRow> rows = {
        {"Box \"1\"", "Hall\\A", "-2147483648", "198.18.1.1", "00-1A-2B-3C-4D-5E", "1.0", "Y", "eth1"},
        {"b\x01\xe9", "", "4", "198.18.1.2", "00-1A-2B-3C-4D-5F", "", "N", ""},
    };
    EXPECT_EQ(FormatDeviceJson(rows),
              "[\n"
              "  {\"serverName\": \"Box \\\"1\\\"\", \"serverPosition\": \"Hall\\\\A\", \"ports\": "
              "-2147483648, \"ip\": \"198.18.1.1\", \"mac\": \"00-1A-2B-3C-4D-5E\", "
              "\"firmwareVersion\": \"1.0\", \"password\": \"Y\", \"interface\": \"eth1\"},\n"
              "  {\"serverName\": \"b\\u0001\\u00e9\", \"serverPosition\": \"\", \"ports\": 4, "
              "\"ip\": \"198.18.1.2\", \"mac\": \"00-1A-2B-3C-4D-5F\", \"firmwareVersion\": \"\", "
              "\"password\": \"N\", \"interface\": \"\"}\n"
              "]\n");
    // An empty vector prints "[]" on a single line with its newline, not an opening and a closing
    // bracket on separate lines.
    EXPECT_EQ(FormatDeviceJson({}), "[]\n");
}

// A box's texts are bytes: UTF-8 reaches JSON as its characters, any other
// byte as the Latin-1 letter of its value, and the output stays ASCII.
TEST(CliListing, JsonStringsReadUtf8AndKeepStrayBytes) {
    const struct {
        const char* label;
        std::string text;
        std::string json;
    } cases[] = {
        {"ASCII, quote, backslash", "Box \"1\" \\", R"("Box \"1\" \\")"},
        {"control characters and DEL", "a\x01\x1f\x7f", R"("a\u0001\u001f\u007f")"},
        {"two-byte character", "\xc3\x9c" "bergabe", R"("\u00dcbergabe")"},
        {"three-byte characters", "\xe5\x8f\xb0\xe5\x8c\x97 1", R"("\u53f0\u5317 1")"},
        {"past U+FFFF: a surrogate pair", "\xf0\x9f\x93\xa6", R"("\ud83d\udce6")"},
        {"the highest code point", "\xf4\x8f\xbf\xbf", R"("\udbff\udfff")"},
        {"a Latin-1 byte", "Caf\xe9", R"("Caf\u00e9")"},
        {"a character cut short at the end", "x\xe5\x8f", R"("x\u00e5\u008f")"},
        {"a character cut short by ASCII", "\xe5" "A\x8f", R"("\u00e5A\u008f")"},
        {"a lone continuation byte", "\x80", R"("\u0080")"},
        {"an overlong form", "\xc0\xaf\xe0\x80\xaf", R"("\u00c0\u00af\u00e0\u0080\u00af")"},
        {"a surrogate's encoding", "\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},
        {"no text", "", R"("")"},
    };
    // Streaming the label into EXPECT_EQ names the failing case, because the loop body is the same
    // for every row.
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.label;
}

TEST(CliListing, TableHasTheWindowsColumnsAndNoControlCharacters) {
    const std::vector<DeviceRow> rows = {
        {"evil\x1b[2J", "pos", "8", "198.18.1.1", "00-1A-2B-3C-4D-5E", "2.0", "N", "segb"}};
    // ESC (0x1b) would begin a terminal escape sequence. The table must hold none, and must show
    // '?' in its place, so "[2J" is left as plain text.
    const std::string table = FormatDeviceTable(rows);
    EXPECT_EQ(table.find('\x1b'), std::string::npos);
    EXPECT_NE(table.find("evil?[2J"), std::string::npos);
    const std::string header = table.substr(0, table.find('\n'));
    // Each header is searched for starting at the previous header's position, so the loop checks
    // the column order, not just that the headers are present. When the loop ends, at is where
    // "Interface" starts.
    size_t at = 0;
    for (const char* h : {"Server Name", "Server Position", "Ports", "IP Address", "MAC Address",
                          "Firmware Version", "Password", "Interface"}) {
        const size_t found = header.find(h, at);
        ASSERT_NE(found, std::string::npos) << h;
        at = found;
    }
    // The adapter is the last column, under its header.
    const std::string row = table.substr(table.find('\n') + 1);
    // The adapter must start at the same offset as its header, which means the earlier columns are
    // padded to line up. This works byte for byte here because every earlier field is ASCII, and
    // "evil?[2J" has the same length as the input it replaces.
    EXPECT_EQ(row.find("segb"), at);
    // The row ends with the adapter and a newline, with no padding after the last column.
    EXPECT_EQ(row.substr(row.size() - 5), "segb\n");
}

// A box's texts as the window reads them (tests/ui/TestDeviceList.cpp): UTF-8
// as its letters, any other byte as its Latin-1 letter, all in UTF-8.
TEST(CliListing, BoxTextsAreReadAsUtf8OrElseLatin1) {
    qmb::test::VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    // The table is reached only through free functions, so it outlives this test. It is emptied
    // before the record is stored and again after it is read, so no row passes into or out of
    // other tests.
    ClearDeviceTable();
    // r{} value-initializes the record, so every field not set below stays zero.
    DeviceRecord r{};
    // The name is valid UTF-8 and must pass unchanged. The position ends in a lone \xe9 and the
    // version in a lone \xb2, neither of which is valid UTF-8. Each must become the UTF-8 form of
    // that Latin-1 value: 0xE9 = 11101001 splits into 110 00011 and 10 101001, which is \xc3\xa9.
    std::strcpy(r.serverName, "\xc3\x9c" "bergabe");
    std::strcpy(r.serverPosition, "Caf\xe9");
    std::strcpy(r.firmwareVersion, "2.1\xb2");
    r.mac[5] = 1;
    r.ip = qmb::net::ParseAddress("198.18.1.10");
    r.seen = 1;
    StoreDeviceRecord(r, true);
    const std::vector<DeviceRow> rows = ReadDeviceTable();
    ClearDeviceTable();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].serverName, "\xc3\x9c" "bergabe");
    EXPECT_EQ(rows[0].serverPosition, "Caf\xc3\xa9");
    EXPECT_EQ(rows[0].firmwareVersion, "2.1\xc2\xb2");
    // The text table must carry the converted UTF-8 bytes, not the box's raw \xe9.
    EXPECT_NE(FormatDeviceTable(rows).find("Caf\xc3\xa9"), std::string::npos);
}

// Builds an adapter from dotted text. The prefix and the broadcast address are taken as given:
// nothing checks that they match the address.
qmb::net::Adapter MakeAdapter(const char* name, const char* address, int prefix, const char* broadcast) {
    qmb::net::Adapter a;
    a.name = name;
    a.address = qmb::net::ParseAddress(address);
    a.prefixLength = prefix;
    a.broadcast = qmb::net::ParseAddress(broadcast);
    return a;
}

TEST(CliListing, AdaptersAsTableAndJson) {
    const std::vector<qmb::net::Adapter> adapters = {
        MakeAdapter("sega", "198.18.10.1", 24, "198.18.10.255"),
        MakeAdapter("device-lan", "198.18.128.1", 17, "198.18.255.255"),
    };
    EXPECT_EQ(FormatAdapterTable(adapters),
              "Interface   Address          Broadcast\n"
              "sega        198.18.10.1/24   198.18.10.255\n"
              "device-lan  198.18.128.1/17  198.18.255.255\n");
    // prefixLength is written as a JSON number, and the addresses as dotted strings.
    EXPECT_EQ(FormatAdapterJson(adapters),
              "[\n"
              "  {\"name\": \"sega\", \"address\": \"198.18.10.1\", \"prefixLength\": 24, "
              "\"broadcast\": \"198.18.10.255\"},\n"
              "  {\"name\": \"device-lan\", \"address\": \"198.18.128.1\", \"prefixLength\": 17, "
              "\"broadcast\": \"198.18.255.255\"}\n"
              "]\n");
    EXPECT_EQ(FormatAdapterJson({}), "[]\n");
    // Returns nullopt when every requested name matches an adapter. Otherwise it returns the first
    // unknown name in request order: "segb" and "wlan0" are both unknown, and "segb" comes first.
    EXPECT_EQ(UnknownAdapterName({"sega", "device-lan"}, adapters), std::nullopt);
    EXPECT_EQ(UnknownAdapterName({"sega", "segb", "wlan0"}, adapters), "segb");
    // An empty name (--interface= with an unset variable) is no adapter.
    EXPECT_EQ(UnknownAdapterName({"sega", ""}, adapters), "");
}

TEST(CliTrace, LinesNameTheAdaptersTheSenderAndTheReason) {
    // Only the leading bytes of each buffer are set, and the rest are zero. The expected texts
    // show which request DescribeSend reads from each buffer: a search request here, a login
    // request in the next buffer.
    uint8_t search[36] = {0x80, 1, 0, 16};
    const std::vector<qmb::net::Adapter> two = {MakeAdapter("sega", "198.18.10.1", 24, "198.18.10.255"),
                                                MakeAdapter("segb", "198.18.20.1", 24, "198.18.20.255")};
    // A broadcast to 0xFFFFFFFF with adapters lists every adapter by name and address. With an
    // empty list, the line says a single plain send was made instead.
    EXPECT_EQ(DescribeSend(search, 36, 0xFFFFFFFFu, two),
              "sent search request (36 bytes) to 255.255.255.255:900 on sega (198.18.10.1), segb (198.18.20.1)");
    EXPECT_EQ(DescribeSend(search, 36, 0xFFFFFFFFu, {}),
              "sent search request (36 bytes) to 255.255.255.255:900 as one plain send");
    uint8_t login[64] = {0, 3};
    // A unicast send to one box names no adapter, even when the list is empty.
    EXPECT_EQ(DescribeSend(login, 64, qmb::net::ParseAddress("198.18.1.7"), {}),
              "sent login request (64 bytes) to 198.18.1.7:900");
    // A refused send names only the adapter passed by pointer; nullptr leaves out the " on ..."
    // part. The system's error text follows a colon.
    EXPECT_EQ(DescribeRefusedSend(search, 36, 0xFFFFFFFFu, &two[1], "No such device"),
              "could not send search request (36 bytes) to 255.255.255.255:900 on segb (198.18.20.1): No such device");
    EXPECT_EQ(DescribeRefusedSend(login, 64, qmb::net::ParseAddress("198.18.1.7"), nullptr, "Network is unreachable"),
              "could not send login request (64 bytes) to 198.18.1.7:900: Network is unreachable");
    // The warning ends in a newline, unlike the trace lines. An empty adapter name leaves out " on
    // ...".
    EXPECT_EQ(DescribeSendFailure({"segb", "No such device"}),
              "qmb520: warning: search request not sent on segb: No such device\n");
    EXPECT_EQ(DescribeSendFailure({"", "Network is unreachable"}),
              "qmb520: warning: search request not sent: Network is unreachable\n");

    qmb::net::Arrival from;
    from.source = qmb::net::ParseAddress("198.18.20.2");
    from.sourcePort = 900;
    uint8_t reply[152] = {0, 2};
    // The line shows the command read from the reply. A one-byte datagram prints '-' for the
    // command, and a negative length replaces the whole line with the text for a failed receive.
    EXPECT_EQ(DescribeDatagram(reply, 152, from, "segb"), "received 152 bytes, command 2, from 198.18.20.2:900 on segb");
    EXPECT_EQ(DescribeDatagram(reply, 1, from, ""), "received 1 bytes, command -, from 198.18.20.2:900");
    EXPECT_EQ(DescribeDatagram(reply, -1, from, ""), "a receive that failed");
    // Every drop reason is prefixed "dropped: ". The flood test below counts lines by that prefix
    // and by ": stored".
    EXPECT_EQ(DescribeVerdict(ReplyVerdict::Stored), "stored");
    EXPECT_EQ(DescribeVerdict(ReplyVerdict::WrongNonce), "dropped: wrong Nonce");
    EXPECT_EQ(DescribeVerdict(ReplyVerdict::BadTrailer), "dropped: bad trailer");
}

// Ten thousand junk datagrams during a 3-second search among two boxes:
// every line of the boxes stays, the first drops are listed, the rest only
// counted, per reason, once the search is over.
TEST(CliTrace, AJunkFloodIsCountedNotListed) {
    // The device socket and the table persist between tests. Both are reset here and again after
    // the search, so neither the boxes nor the junk leak into other tests.
    ForgetDeviceSocket();
    ClearDeviceTable();
    qmb::test::VirtualLan lan;
    qmb::net::ScopedPlatform platform{lan, lan};
    qmb::test::BoxLan boxes{lan};
    boxes.Add(qmb::test::MakeBox("A", 1, "198.18.1.10"));
    boxes.Add(qmb::test::MakeBox("B", 2, "198.18.1.11"));
    constexpr int kJunk = 10000;
    // Even i delivers 10 bytes and odd i delivers 152 bytes, all filled with 9. The two lengths
    // alternate 5000 each, and the summary below expects the hidden drops to split evenly between
    // its two reasons.
    for (int i = 0; i < kJunk; ++i) lan.Deliver(std::vector<uint8_t>(i % 2 ? 152 : 10, 9), 290u * i);

    // The file is opened "w+" so the trace can be written and then read back after rewind, without
    // reopening it.
    const std::string path = ::testing::TempDir() + "qmb_cli_trace_flood.txt";
    std::FILE* out = std::fopen(path.c_str(), "w+");
    ASSERT_NE(out, nullptr) << path;
    {
        // The inner block destroys the trace before the file is read back. The summary of hidden
        // drops is expected as the last line, so it must be written by the time the trace is gone.
        ExchangeTrace trace(true, out);
        SearchAllDevices(3, nullptr);
    }
    std::rewind(out);
    std::vector<std::string> lines;
    // fgets reads at most 511 characters a time, so a longer trace line would become several
    // entries.
    for (char line[512]; std::fgets(line, sizeof line, out);) lines.emplace_back(line);
    std::fclose(out);
    std::remove(path.c_str());
    ForgetDeviceSocket();
    ClearDeviceTable();

    int stored = 0, dropped = 0;
    for (const std::string& line : lines) {
        stored += line.find(": stored\n") != std::string::npos;
        dropped += line.find(": dropped: ") != std::string::npos;
    }
    // One stored line per box per search pass.
    EXPECT_EQ(stored, 4);  // two boxes, two passes: the second long after the flood began
    EXPECT_EQ(dropped, ExchangeTrace::kShownDrops);
    ASSERT_FALSE(lines.empty());
    // Every drop past the first kShownDrops is counted, not listed. The remainder is expected to
    // split into two equal halves, one per reason.
    const int hidden = kJunk - ExchangeTrace::kShownDrops;
    EXPECT_EQ(lines.back(), "qmb520: " + std::to_string(hidden) + " more datagrams dropped and not shown: " +
                                std::to_string(hidden / 2) + " wrong length, " + std::to_string(hidden / 2) +
                                " wrong command\n");
    // The bound shows the ten thousand drops did not each get a line.
    EXPECT_LT(lines.size(), 320u);
}

TEST(CliOptions, ParsesFlagsValuesAndErrors) {
    // The third list names options that are flags. The fourth names options that take a value,
    // either from the next argument or after '='.
    CommandLine a("search", {"--json", "--seconds", "7"}, {"--json"}, {"--seconds"});
    EXPECT_TRUE(a.ok());
    EXPECT_TRUE(a.has("--json"));
    ASSERT_NE(a.value("--seconds"), nullptr);
    EXPECT_EQ(*a.value("--seconds"), "7");

    // "--seconds=3" gives the value inline, and "x", not being an option, becomes a positional
    // argument.
    CommandLine b("search", {"--seconds=3", "x"}, {}, {"--seconds"});
    EXPECT_EQ(*b.value("--seconds"), "3");
    EXPECT_EQ(b.positional(), std::vector<std::string>{"x"});

    // A repeated valued option keeps every value in order for values(), while value() returns the
    // last one given.
    CommandLine c("search", {"--interface", "sega", "--interface=segb", "--seconds", "2", "--seconds", "4"}, {},
                  {"--interface", "--seconds"});
    EXPECT_EQ(c.values("--interface"), (std::vector<std::string>{"sega", "segb"}));
    EXPECT_EQ(*c.value("--seconds"), "4");  // the last one given
    // Asking for an option that never appears, here not even declared, gives an empty list rather
    // than failing.
    EXPECT_TRUE(c.values("--json").empty());

    // An undeclared option fails, and so does a valued option with no argument after it.
    EXPECT_FALSE(CommandLine("search", {"--bogus"}, {}, {}).ok());
    EXPECT_FALSE(CommandLine("search", {"--seconds"}, {}, {"--seconds"}).ok());
    EXPECT_TRUE(CommandLine("search", {"-h"}, {}, {}).help());
}

TEST(CliOptions, SecondsRange) {
    // Only whole numbers from 1 to 3600 are accepted. Everything else returns -1: empty text,
    // zero, 3601, a sign, a fraction, letters, or a value beyond int range.
    EXPECT_EQ(ParseSeconds("1"), 1);
    EXPECT_EQ(ParseSeconds("3600"), 3600);
    for (const char* bad : {"", "0", "3601", "-1", "1.5", "abc", "99999999999"})
        EXPECT_EQ(ParseSeconds(bad), -1) << bad;
}

}  // namespace
