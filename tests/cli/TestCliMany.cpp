// SPDX-License-Identifier: MIT
// The pieces of the commands on many boxes: passwords per box, the address
// plan, the per-box report.
#include <gtest/gtest.h>

#include "cli/box_report.h"
#include "cli/fleet_frame.h"
#include "cli/ip_plan.h"
#include "cli/new_address_check.h"
#include "cli/password_book.h"
#include "cli/printable_text.h"
#include "platform/ipv4_text.h"
#include "cli/transfer_budget.h"

#include <climits>

namespace {

// The parser skips '#' comments and blank lines and allows leading indentation. After the address
// it skips a run of blanks and keeps the rest of the line as the password, inner spaces included,
// without the line ending. A MAC written in lower case still matches the upper-case query.
TEST(PasswordBook, FindsABoxByMacFirstThenByAddress) {
    PasswordBook book;
    std::string error;
    ASSERT_TRUE(book.Parse("# passwords\n"
                           "\n"
                           "00-1a-2b-3c-4d-5e   by mac with spaces\r\n"
                           "  198.18.1.10\tby-ip\n",
                           error))
        << error;
    // Both lines fit this box, and the MAC line wins.
    EXPECT_EQ(book.For("00-1A-2B-3C-4D-5E", "198.18.1.10"), "by mac with spaces");
    // When no MAC line fits, the lookup falls back to the address line.
    EXPECT_EQ(book.For("00-1A-2B-3C-4D-5F", "198.18.1.10"), "by-ip");
    EXPECT_EQ(book.For("00-1A-2B-3C-4D-5F", "198.18.1.11"), std::nullopt);
    EXPECT_EQ(PasswordBook().For("00-1A-2B-3C-4D-5E", "198.18.1.10"), std::nullopt);
    // ForAll gives one password to every box, even an empty password, and even when no MAC is
    // known.
    EXPECT_EQ(PasswordBook::ForAll("").For("", "198.18.1.10"), "");
}

TEST(PasswordBook, AMalformedLineIsNamed) {
    // Line numbers count from 1 and include comment and blank lines. Duplicates are detected after
    // the MAC's case is normalized, and the error cites the earlier line. The NUL case builds its
    // string with an explicit length of 16, so the \0 is kept instead of ending the literal.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"198.18.1.10 a\n198.18.1.11\n", "line 2: expects an IP or MAC address and a password"},
        {"# c\nnot-a-box secret\n", "line 2: 'not-a-box' is neither an IP nor a MAC address"},
        {"00-1A-2B-3C-4D secret\n", "line 1: '00-1A-2B-3C-4D' is neither an IP nor a MAC address"},
        {"255.255.255.255 x\n", "line 1: '255.255.255.255' is neither an IP nor a MAC address"},
        // Read as octal, this would be the password of 198.18.1.10.
        {"198.18.1.012 x\n", "line 1: '198.18.1.012' is neither an IP nor a MAC address"},
        {"198.18.276 x\n", "line 1: '198.18.276' is neither an IP nor a MAC address"},
        // Two lines for one box, whichever way each writes it.
        {"198.18.1.10 a\n# c\n198.18.1.10 a\n", "line 3: 198.18.1.10 has a password on line 1 already"},
        {"00-1a-2b-3c-4d-5e a\n00-1A-2B-3C-4D-5E b\n",
         "line 2: 00-1A-2B-3C-4D-5E has a password on line 1 already"},
        {std::string("198.18.1.10 a\0b\n", 16), "line 1: the password holds a NUL byte, which a box cannot take"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        // A fresh book for each case, so no earlier case's entries can trigger a duplicate error.
        PasswordBook book;
        std::string error;
        EXPECT_FALSE(book.Parse(k.text, error));
        EXPECT_EQ(error, k.error);
    }
}

TEST(PasswordBook, AByteOrderMarkIsSkippedAndTrailingBlanksStay) {
    PasswordBook book;
    std::string error;
    // The byte order mark at the start is skipped. Only the CR LF ending is removed, so the
    // trailing space and tab stay in the password. An empty MAC makes the lookup use the address
    // alone.
    ASSERT_TRUE(book.Parse("\xEF\xBB\xBF" "198.18.1.10 ends in blanks \t\r\n", error)) << error;
    EXPECT_EQ(book.For("", "198.18.1.10"), "ends in blanks \t");
}

// A MAC line and an address line that name one box found in the search.
TEST(PasswordBook, MacAndAddressLinesThatDisagreeAreNamed) {
    PasswordBook book;
    std::string error;
    ASSERT_TRUE(book.Parse("198.18.1.10 by-ip\n198.18.1.11 same\n00-1A-2B-3C-4D-5F same\n"
                           "00-1a-2b-3c-4d-5e by-mac\n",
                           error))
        << error;
    EXPECT_EQ(book.Disagreement("00-1A-2B-3C-4D-5E", "198.18.1.10"),
              "lines 1 and 4 give the box 00-1A-2B-3C-4D-5E at 198.18.1.10 different passwords");
    EXPECT_EQ(book.Disagreement("00-1A-2B-3C-4D-5F", "198.18.1.11"), "");  // they agree
    EXPECT_EQ(book.Disagreement("00-1A-2B-3C-4D-5E", "198.18.1.12"), "");  // only the MAC line
    EXPECT_EQ(book.Disagreement("", "198.18.1.10"), "");                   // no MAC known
    EXPECT_EQ(PasswordBook::ForAll("x").Disagreement("00-1A-2B-3C-4D-5E", "198.18.1.10"), "");
}

TEST(IpPlan, ReadsLinesAndNamesTheFirstBadOne) {
    std::vector<PlannedAddress> plan;
    std::string error;
    ASSERT_TRUE(ParseIpPlan("\xEF\xBB\xBF# plan\n00-1a-2b-3c-4d-5e 198.18.1.20\n\n  00-1A-2B-3C-4D-5F  198.18.1.21  \n",
                            plan, error))
        << error;
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].mac, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(plan[0].newIp, "198.18.1.20");
    EXPECT_EQ(plan[0].line, 2);
    EXPECT_EQ(plan[1].newIp, "198.18.1.21");
    EXPECT_EQ(plan[1].line, 4);

    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"00-1A-2B-3C-4D-5E\n", "line 1: expects MAC NEW_IP"},
        {"00-1A-2B-3C-4D-5E 198.18.1.2 extra\n", "line 1: expects MAC NEW_IP"},
        {"# x\n00-1A-2B-3C-4D 198.18.1.2\n", "line 2: '00-1A-2B-3C-4D' is not a MAC address such as 00-1A-2B-3C-4D-5E"},
        {"00-1A-2B-3C-4D-5E 0.0.0.0\n", "line 1: '0.0.0.0' is not a usable IP address"},
        {"00-1A-2B-3C-4D-5E 198.18.1.070\n", "line 1: '198.18.1.070' is not a usable IP address"},
        {"00-1A-2B-3C-4D-5E 0xc6.18.1.10\n", "line 1: '0xc6.18.1.10' is not a usable IP address"},
        {"00-1A-2B-3C-4D-5E 198.18.1.2\n00-1a-2b-3c-4d-5e 198.18.1.3\n", "line 2: 00-1A-2B-3C-4D-5E is planned twice"},
        {"00-1A-2B-3C-4D-5E 198.18.1.2\n# x\n00-1A-2B-3C-4D-5F 198.18.1.2\n",
         "line 3: 198.18.1.2 is planned on line 1 already"},
        {"00-1A-2B-3C-4D-5E 127.0.0.5\n", "line 1: 127.0.0.5 is a loopback address, which no box can hold"},
        {"00-1A-2B-3C-4D-5E 224.0.0.1\n",
         "line 1: 224.0.0.1 is a multicast or reserved address, which no box can hold"},
        {"00-1A-2B-3C-4D-5E 240.1.2.3\n",
         "line 1: 240.1.2.3 is a multicast or reserved address, which no box can hold"},
        {"00-1A-2B-3C-4D-5E 0.1.2.3\n",
         "line 1: 0.1.2.3 is a 'this network' address (0.0.0.0/8), which no box can hold"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        // error is shared between cases, so each case relies on ParseIpPlan overwriting it.
        std::vector<PlannedAddress> p;
        EXPECT_FALSE(ParseIpPlan(k.text, p, error));
        EXPECT_EQ(error, k.error);
    }
}

qmb::net::Adapter MakeAdapter(const char* name, const char* address, int prefixLength, const char* broadcast) {
    qmb::net::Adapter a;
    a.name = name;
    a.address = qmb::net::ParseAddress(address);
    a.prefixLength = prefixLength;
    a.broadcast = qmb::net::ParseAddress(broadcast);
    return a;
}

// What the search shows against a new address: another box holding it, or
// the broadcast address of the subnet the box answered on.
TEST(IpPlan, NewAddressesAreCheckedAgainstTheSearch) {
    // Column 5 is the MAC and column 8 is the adapter the box answered on. The ESC in "Yard" must
    // reach the message as '?', and "Lost" has no adapter.
    const std::vector<DeviceRow> rows = {
        {"Hall", "", "4", "198.18.1.10", "00-1A-2B-3C-4D-01", "2.1", "N", "sega"},
        {"Yard\x1b", "", "4", "198.18.1.11", "00-1A-2B-3C-4D-02", "2.1", "N", "sega"},
        {"Far", "", "4", "198.18.20.5", "00-1A-2B-3C-4D-03", "2.1", "N", "segb"},
        {"Lost", "", "4", "198.18.30.5", "00-1A-2B-3C-4D-04", "2.1", "N", ""},
    };
    const std::vector<qmb::net::Adapter> adapters = {MakeAdapter("sega", "198.18.10.1", 24, "198.18.10.255"),
                                                     MakeAdapter("segb", "198.18.20.1", 24, "198.18.20.255"),
                                                     MakeAdapter("tun", "198.18.40.1", 32, "0.0.0.0")};
    const struct {
        const char* mac;
        const char* newIp;
        const char* why;
    } cases[] = {
        {"00-1A-2B-3C-4D-01", "198.18.1.11", "198.18.1.11 is the address of 00-1A-2B-3C-4D-02 (Yard?)"},
        {"00-1A-2B-3C-4D-01", "198.18.1.10", ""},  // its own address
        {"00-1A-2B-3C-4D-09", "198.18.1.10", "198.18.1.10 is the address of 00-1A-2B-3C-4D-01 (Hall)"},
        {"00-1A-2B-3C-4D-01", "198.18.10.255", "198.18.10.255 is the broadcast address of the subnet of sega"},
        // Another segment's broadcast address is an ordinary one here.
        {"00-1A-2B-3C-4D-01", "198.18.20.255", ""},
        {"00-1A-2B-3C-4D-03", "198.18.20.255", "198.18.20.255 is the broadcast address of the subnet of segb"},
        // A box whose adapter is not known is held to every adapter's.
        {"00-1A-2B-3C-4D-04", "198.18.20.255", "198.18.20.255 is the broadcast address of the subnet of segb"},
        {"00-1A-2B-3C-4D-01", "127.0.0.1", "127.0.0.1 is a loopback address"},
        {"00-1A-2B-3C-4D-01", "0.0.0.7", "0.0.0.7 is a 'this network' address (0.0.0.0/8)"},
        // This computer's own addresses, on any adapter.
        {"00-1A-2B-3C-4D-01", "198.18.10.1", "198.18.10.1 is the address of this computer's adapter sega"},
        {"00-1A-2B-3C-4D-01", "198.18.20.1", "198.18.20.1 is the address of this computer's adapter segb"},
        {"00-1A-2B-3C-4D-01", "198.18.40.1", "198.18.40.1 is the address of this computer's adapter tun"},
        // The network address, as the broadcast address: of the subnet the
        // box answered on.
        {"00-1A-2B-3C-4D-01", "198.18.10.0", "198.18.10.0 is the network address of the subnet of sega"},
        {"00-1A-2B-3C-4D-01", "198.18.20.0", ""},
        {"00-1A-2B-3C-4D-04", "198.18.20.0", "198.18.20.0 is the network address of the subnet of segb"},
        {"00-1A-2B-3C-4D-01", "198.18.1.20", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.mac) + " " + k.newIp);
        EXPECT_EQ(NewAddressConflict(k.mac, k.newIp, rows, adapters), k.why);
    }
    std::vector<PlannedAddress> plan;
    std::string error;
    ASSERT_TRUE(ParseIpPlan("00-1A-2B-3C-4D-01 198.18.1.20\n\n00-1A-2B-3C-4D-02 198.18.1.10\n", plan, error));
    EXPECT_EQ(PlanConflict(plan, rows, adapters), "line 3: 198.18.1.10 is the address of 00-1A-2B-3C-4D-01 (Hall)");
    EXPECT_EQ(PlanConflict({plan[0]}, rows, adapters), "");
}

TEST(BoxReport, LinesJsonAndTheOverallVerdict) {
    // The fields in order: ip, mac, name, status, result, message, bodyBytes and seconds, as the
    // JSON keys below show.
    BoxReport done{"198.18.1.10", "00-1A-2B-3C-4D-5E", "Hall\x1b", BoxReport::Status::Done, 1,
                   "Firmware upgrade successful!", 1000, 1.5};
    BoxReport failed{"198.18.1.11", "", "", BoxReport::Status::Failed, -4, "Connect device error!", 0, 0.25};
    BoxReport upToDate{"198.18.1.12", "", "\"q\"", BoxReport::Status::UpToDate, 0, "firmware 2.1", 0, 0};
    // The line gives the address, the printable name or '-' when the name is empty, and then the
    // status. Done prints just "done", Failed prints the message with the result in parentheses,
    // and UpToDate prefixes the message with "up to date: ".
    EXPECT_EQ(FormatBoxLine(done), "198.18.1.10  Hall?  done");
    EXPECT_EQ(FormatBoxLine(failed), "198.18.1.11  -  Connect device error! (-4)");
    EXPECT_EQ(FormatBoxLine(upToDate), "198.18.1.12  \"q\"  up to date: firmware 2.1");
    // A planned MAC no box answered for: the line names the MAC.
    BoxReport missing{"", "00-1A-2B-3C-4D-5F", "", BoxReport::Status::Failed, 0,
                      "Device does not exist or power off!", 0, 0};
    // With no address, the line starts with the MAC instead.
    EXPECT_EQ(FormatBoxLine(missing), "00-1A-2B-3C-4D-5F  -  Device does not exist or power off! (0)");
    EXPECT_EQ(FormatBoxJson({done, upToDate}, true),
              "[\n"
              "  {\"ip\": \"198.18.1.10\", \"mac\": \"00-1A-2B-3C-4D-5E\", \"name\": \"Hall\\u001b\", \"status\": "
              "\"done\", \"result\": 1, \"message\": \"Firmware upgrade successful!\", \"bodyBytes\": 1000, "
              "\"seconds\": 1.500},\n"
              "  {\"ip\": \"198.18.1.12\", \"mac\": \"\", \"name\": \"\\\"q\\\"\", \"status\": \"up to date\", "
              "\"result\": 0, \"message\": \"firmware 2.1\", \"bodyBytes\": 0, \"seconds\": 0.000}\n"
              "]\n");
    EXPECT_EQ(FormatBoxJson({}, false), "[]\n");
    // Done and UpToDate count as success; Failed or Skipped makes the whole run fail.
    EXPECT_TRUE(AllSucceeded({done, upToDate}));
    EXPECT_FALSE(AllSucceeded({done, failed}));
    BoxReport skipped = upToDate;
    skipped.status = BoxReport::Status::Skipped;
    EXPECT_FALSE(AllSucceeded({done, skipped}));
}

// With a confirmation asked for, the line is the confirmation's verdict and
// every box's JSON names its firmware before and after, null where unknown.
TEST(BoxReport, ConfirmationFields) {
    BoxReport confirmed{"198.18.1.10", "00-1A-2B-3C-4D-5E", "Hall", BoxReport::Status::Done, 1, "confirmed 2.2", 10, 1};
    // With a verdict set, the line is the message alone, with no result code. Without one, as for
    // missing, the line falls back to the Failed form with "(0)".
    confirmed.confirming = confirmed.confirmed = confirmed.verdict = true;
    confirmed.firmwareBefore = "2.1";
    confirmed.firmwareAfter = "2.2";
    BoxReport gone{"198.18.1.11", "00-1A-2B-3C-4D-5F", "", BoxReport::Status::Failed, 1, "did not come back", 10, 1};
    gone.confirming = gone.verdict = true;
    gone.firmwareBefore = "2.1";
    BoxReport missing{"198.18.1.12", "", "", BoxReport::Status::Failed, 0, "Device does not exist or power off!", 0, 0};
    missing.confirming = true;
    EXPECT_EQ(FormatBoxLine(confirmed), "198.18.1.10  Hall  confirmed 2.2");
    EXPECT_EQ(FormatBoxLine(gone), "198.18.1.11  -  did not come back");
    EXPECT_EQ(FormatBoxLine(missing), "198.18.1.12  -  Device does not exist or power off! (0)");
    const std::string json = FormatBoxJson({confirmed, gone, missing}, true);
    // An empty firmware text prints as null, and confirmed is false unless it was set.
    EXPECT_NE(json.find("\"seconds\": 1.000, \"firmwareBefore\": \"2.1\", \"firmwareAfter\": \"2.2\", "
                        "\"confirmed\": true}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"firmwareBefore\": \"2.1\", \"firmwareAfter\": null, \"confirmed\": false}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"firmwareBefore\": null, \"firmwareAfter\": null, \"confirmed\": false}"),
              std::string::npos)
        << json;
    EXPECT_TRUE(AllSucceeded({confirmed}));
    EXPECT_FALSE(AllSucceeded({confirmed, gone}));
}

// C0, DEL and C1 (as a box's Latin-1 byte becomes, in UTF-8) would drive a
// terminal; other characters and stray bytes pass.
TEST(PrintableText, ControlCharactersShowAsQuestionMarks) {
    // C0, DEL and C1 become a single '?' each. C1 is caught in its two-byte UTF-8 form, so
    // \xc2\x9b shrinks to one character.
    EXPECT_EQ(PrintableText("a\x1b[2J\x7f" "b"), "a?[2J?b");
    EXPECT_EQ(PrintableText("\xc2\x9b" "2J\xc2\x85"), "?2J?");
    // Only decoded C1 is replaced. The no-break space \xc2\xa0 is not a control character, and the
    // stray raw bytes \x9b and \xff are not UTF-8, so all of them pass untouched.
    EXPECT_EQ(PrintableText("Caf\xc3\xa9 \xc2\xa0\xe6\x9d\xb1 \x9b\xff"), "Caf\xc3\xa9 \xc2\xa0\xe6\x9d\xb1 \x9b\xff");
}

// Cells are counted as 1 per ASCII or narrow character, 2 per wide character and 1 per broken
// byte. A character is never split: in 3 columns, "ab" plus 東 gives "ab", because 東 would need
// cells 3 and 4.
TEST(PrintableText, CutToColumnsCountsCellsAndKeepsCharactersWhole) {
    const struct {
        std::string text;
        int columns;
        std::string cut;
    } cases[] = {
        {"198.18.1.10  Hall", 11, "198.18.1.10"},
        {"short", 80, "short"},
        {"S\xc3\xbc" "d", 2, "S\xc3\xbc"},                                 // ü: one cell, two bytes
        {"ab\xe6\x9d\xb1\xe4\xba\xac", 3, "ab"},                         // 東 takes two cells
        {"ab\xe6\x9d\xb1\xe4\xba\xac", 4, "ab\xe6\x9d\xb1"},
        {"a\xff\xe6\x9d" "bc", 4, "a\xff\xe6\x9d"},                       // broken bytes: a cell each
        {"abc", 0, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text + " in " + std::to_string(k.columns));
        EXPECT_EQ(CutToColumns(k.text, k.columns), k.cut);
    }
}

// n boxes "Box i" at 198.18.1.(10 + i): the first `done` done, the next
// `failed` failed, the next `running` at 40 %, the rest waiting.
struct Fleet {
    // percent runs parallel to reports, with -1 where a box shows no progress.
    std::vector<BoxReport> reports;
    std::vector<int> percent;
};
// Running and waiting boxes differ only in percent, 40 against -1; both keep BoxReport's default
// status.
Fleet MakeFleet(int n, int done, int failed, int running) {
    Fleet f;
    for (int i = 0; i < n; ++i) {
        BoxReport r;
        r.ip = "198.18.1." + std::to_string(10 + i);
        r.name = "Box " + std::to_string(i);
        int percent = -1;
        if (i < done) {
            r.status = BoxReport::Status::Done;
        } else if (i < done + failed) {
            r.status = BoxReport::Status::Failed;
            r.result = -4;
            r.message = "Connect device error!";
        } else if (i < done + failed + running) {
            percent = 40;
        }
        f.reports.push_back(r);
        f.percent.push_back(percent);
    }
    return f;
}

// A redraw in place must neither scroll (more lines than rows) nor wrap
// (a line wider than the terminal): either would leave copies behind.
TEST(FleetFrame, FitsTheTerminal) {
    // The bar has 20 cells, so 40% fills 8 with '#'. When the boxes outnumber the rows, only
    // running boxes are listed, followed by a count that leaves out empty groups. With 40 boxes,
    // 12 done and 2 failed, the running boxes are 14 to 16, at .24 to .26. With 2 rows, the count
    // alone is cut to 29 columns, which drops its done part.
    const struct {
        const char* what;
        Fleet fleet;
        int columns, rows;
        std::vector<std::string> lines;
    } cases[] = {
        {"every box fits: one line each",
         MakeFleet(3, 1, 0, 1), 80, 24,
         {"198.18.1.10  Box 0  done", "198.18.1.11  Box 1  [########------------] 40%",
          "198.18.1.12  Box 2  not started"}},
        {"more boxes than rows: the running ones and a count",
         MakeFleet(40, 12, 2, 3), 80, 24,
         {"198.18.1.24  Box 14  [########------------] 40%", "198.18.1.25  Box 15  [########------------] 40%",
          "198.18.1.26  Box 16  [########------------] 40%", "40 boxes: 3 running, 23 waiting, 12 done, 2 failed"}},
        {"more running than rows: as many as fit",
         MakeFleet(40, 0, 0, 30), 80, 4,
         {"198.18.1.10  Box 0  [########------------] 40%", "198.18.1.11  Box 1  [########------------] 40%",
          "40 boxes: 30 running, 10 waiting"}},
        {"a narrow terminal: lines cut short of its width",
         MakeFleet(2, 1, 0, 1), 20, 24,
         {"198.18.1.10  Box 0 ", "198.18.1.11  Box 1 "}},
        {"two rows: the count alone, cut",
         MakeFleet(5, 2, 0, 1), 30, 2,
         {"5 boxes: 1 running, 2 waiting"}},
        {"the count alone when no box runs yet",
         MakeFleet(30, 0, 0, 0), 80, 24,
         {"30 boxes: 30 waiting"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<std::string> lines = FleetFrame(k.fleet.reports, k.fleet.percent, k.columns, k.rows);
        EXPECT_EQ(lines, k.lines);
        // The frame keeps one row and one column spare: fewer lines than rows, and every line
        // within columns - 1.
        EXPECT_LT(lines.size(), static_cast<size_t>(k.rows));
        for (const std::string& line : lines) EXPECT_EQ(CutToColumns(line, k.columns - 1), line);
    }
}

// Each running transfer holds one socket; a few descriptors stay spare.
TEST(TransferBudget, ParallelFitsTheSpareDescriptors) {
    // The cases show the rule: the requested parallelism stands when the spare descriptors, less
    // kKeptDescriptors, cover every transfer. Otherwise it drops to that remainder, but never
    // below 1. With 4 transfers and 3 + kKeptDescriptors spare, 3 fit, so 3 run instead of 8.
    const struct {
        int parallel;
        size_t transfers;
        int spare;
        int fitted;
    } cases[] = {
        {8, 100, INT_MAX, 8},                // no limit to speak of
        {40, 40, 16, 16 - kKeptDescriptors},  // ulimit -n 20 with 4 open
        {8, 3, 3 + kKeptDescriptors, 8},      // room for every transfer waiting
        {8, 4, 3 + kKeptDescriptors, 3},
        {8, 5, 2, 1},                        // not even one: try one, whose failure is reported as this computer's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spare);
        EXPECT_EQ(FitParallel(c.parallel, c.transfers, c.spare), c.fitted);
    }
}

TEST(TransferBudget, TheNoteCountsTransfersInTheirNumber) {
    // The noun and verb agree with the number: "1 transfer runs", "12 transfers run".
    EXPECT_EQ(LoweredParallelNote(5, 1, 8),
              "qmb520: this process may open only 5 more files (ulimit -n), so 1 transfer runs at once instead of 8.\n");
    EXPECT_EQ(LoweredParallelNote(16, 12, 40),
              "qmb520: this process may open only 16 more files (ulimit -n), so 12 transfers run at once instead of "
              "40.\n");
}

}  // namespace
