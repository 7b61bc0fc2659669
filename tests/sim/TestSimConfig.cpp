// SPDX-License-Identifier: MIT
// The simulator's configuration file, generated boxes and command line.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "protocol/mac_text.h"
#include "sim/sim_config.h"
#include "sim/sim_options.h"

namespace {

using qmb::sim::BoxConfig;
using qmb::sim::BoxFaults;
using qmb::sim::CommandLine;
using qmb::sim::ParseCommandLine;
using qmb::sim::ParseConfig;

// Converts dotted text to the network-order s_addr value, the same form the parsed ip fields hold.
uint32_t Ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

const std::string kMinimal = "[box]\nmac = 00-1A-2B-3C-4D-5E\nip = 198.18.1.10\n";

TEST(SimConfig, ReadsEveryFieldOfABox) {
    // The file uses CRLF endings, '#' and ';' comments, a quoted value and a colon-separated MAC.
    // The same MAC appears in two sections without an error.
    const auto r = ParseConfig(
        "# two boxes\r\n"
        "[box]\r\n"
        "name = ABCDEFGHIJKLMNOPQRST\r\n"
        "position = \"  Hall 2  \"\r\n"
        "ports = 4294967295\r\n"
        "mac = 00-1a-2b-3c-4d-5e\r\n"
        "ip = 198.18.1.10\r\n"
        "firmware = 12345678\r\n"
        "firmware-after-upgrade = 2.2\r\n"
        "restart-ms = 45000\r\n"
        "never-returns = yes\r\n"
        "password = se cret\r\n"
        "report-address = 198.18.1.99\r\n"
        "reply-delay-ms = 3000\r\n"
        "\r\n"
        "; the same MAC again\n"
        "[box]\n"
        "mac = 00:1A:2B:3C:4D:5E\n"
        "ip = 198.18.1.11\n");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.boxes.size(), 2u);
    const BoxConfig& b = r.boxes[0];
    // Twenty bytes is the longest name accepted.
    EXPECT_EQ(b.serverName, "ABCDEFGHIJKLMNOPQRST");
    // The quotes are removed and the spaces inside them are kept.
    EXPECT_EQ(b.serverPosition, "  Hall 2  ");
    // The largest value that fits in 32 bits.
    EXPECT_EQ(b.ports, 4294967295u);
    EXPECT_EQ(MacToText(b.mac), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(b.ip, Ip("198.18.1.10"));
    EXPECT_EQ(b.firmwareVersion, "12345678");
    EXPECT_EQ(b.firmwareAfterUpgrade, "2.2");
    EXPECT_EQ(b.restartMs, 45000u);
    EXPECT_TRUE(b.neverReturns);
    // Keys left out default to zero, false or empty.
    EXPECT_EQ(r.boxes[1].restartMs, 0u);
    EXPECT_FALSE(r.boxes[1].neverReturns);
    // An unquoted value keeps its inner space.
    EXPECT_EQ(b.password, "se cret");
    EXPECT_EQ(b.faults.reportAddress, Ip("198.18.1.99"));
    EXPECT_EQ(b.faults.replyDelayMs, 3000u);
    EXPECT_FALSE(b.faults.silent);
    EXPECT_EQ(MacToText(r.boxes[1].mac), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(r.boxes[1].ip, Ip("198.18.1.11"));
    EXPECT_EQ(r.boxes[1].password, "");
}

// Each switch name sets its own switch and no other.
TEST(SimConfig, EachFaultSwitchSetsItsOwnFlag) {
    const struct {
        const char* key;
        bool BoxFaults::*flag;
    } kFlags[] = {
        {"silent", &BoxFaults::silent},
        {"wrong-nonce", &BoxFaults::wrongNonce},
        {"bad-trailer", &BoxFaults::badTrailer},
        {"wrong-length", &BoxFaults::wrongLength},
        {"refuse-login", &BoxFaults::refuseLogin},
        {"refuse-change", &BoxFaults::refuseChange},
        {"ignore-change", &BoxFaults::ignoreChange},
        {"foreign-mac-answer", &BoxFaults::foreignMacAnswer},
        {"reply-broadcast", &BoxFaults::replyBroadcast},
        {"refuse-connection", &BoxFaults::refuseConnection},
        {"challenge-in-pieces", &BoxFaults::challengeInPieces},
        {"short-challenge", &BoxFaults::shortChallenge},
        {"extra-challenge-bytes", &BoxFaults::extraChallengeBytes},
        {"no-completion", &BoxFaults::noCompletion},
        {"reset-mid-body", &BoxFaults::resetMidBody},
        {"slow-reader", &BoxFaults::slowReader},
    };
    // Every switch the simulator knows is in this table or is a number.
    EXPECT_EQ(qmb::sim::FaultKeys().size(), std::size(kFlags) + 2);
    // For each switch: "yes" sets it and leaves every other switch false, "no" leaves it false,
    // and --help mentions its name.
    for (const auto& f : kFlags) {
        const auto r = ParseConfig(kMinimal + f.key + " = yes\n");
        ASSERT_EQ(r.error, "") << f.key;
        // Comparing member pointers is true only when both rows name the same flag, so exactly one
        // flag is expected true.
        for (const auto& other : kFlags) EXPECT_EQ(r.boxes[0].faults.*other.flag, f.flag == other.flag) << f.key << " / " << other.key;
        EXPECT_FALSE((ParseConfig(kMinimal + f.key + " = no\n").boxes[0].faults.*f.flag)) << f.key;
        EXPECT_NE(qmb::sim::HelpText().find(f.key), std::string::npos) << f.key << " missing from --help";
    }
}

TEST(SimConfig, BadLinesAreNamedByNumber) {
    const struct {
        std::string text;
        std::string error;
    } kCases[] = {
        {"name = x\n", "line 1: key outside a [box] section"},
        {"[boxes]\n", "line 1: unknown section [boxes] (only [box] is known)"},
        {"\n[box]\njust words\n", "line 3: expected key = value, got 'just words'"},
        {kMinimal + "colour = red\n", "line 4: unknown key 'colour'"},
        {kMinimal + "ip = 198.18.1.11\n", "line 4: 'ip' given twice in one [box]"},
        {"[box]\nmac = 00-1A-2B-3C-4D\nip = 198.18.1.10\n", "line 2: mac takes six hexadecimal pairs like 00-1A-2B-3C-4D-5E"},
        {"[box]\nmac = 00-1A-2B-3C-4D-5G\n", "line 2: mac takes six hexadecimal pairs like 00-1A-2B-3C-4D-5E"},
        {"[box]\nip = 198.18.1\n", "line 2: ip takes an address like 198.18.1.10"},
        {kMinimal + "ports = -1\n", "line 4: ports takes a number from 0 to 4294967295"},
        {kMinimal + "ports = 4294967296\n", "line 4: ports takes a number from 0 to 4294967295"},
        {kMinimal + "name = ABCDEFGHIJKLMNOPQRSTU\n", "line 4: name is longer than 20 bytes"},
        {kMinimal + "position = ABCDEFGHIJKLMNOPQRSTU\n", "line 4: position is longer than 20 bytes"},
        {kMinimal + "firmware = 123456789\n", "line 4: firmware is longer than 8 bytes"},
        {kMinimal + "firmware-after-upgrade = 123456789\n", "line 4: firmware-after-upgrade is longer than 8 bytes"},
        {kMinimal + "silent = maybe\n", "line 4: silent takes yes or no"},
        {kMinimal + "restart-ms = -1\n", "line 4: restart-ms takes milliseconds from 0 to 3600000"},
        {kMinimal + "never-returns = later\n", "line 4: never-returns takes yes or no"},
        {kMinimal + "reply-delay-ms = 3600001\n", "line 4: reply-delay-ms takes milliseconds from 0 to 3600000"},
        {kMinimal + "report-address = nowhere\n", "line 4: report-address takes an address like 198.18.1.99"},
        {"[box]\nname = a\n[box]\n" + kMinimal.substr(6), "line 1: [box] without mac"},
        {kMinimal + "[box]\nmac = 00-1A-2B-3C-4D-5F\n", "line 4: [box] without ip"},
    };
    // Any error leaves no boxes at all, not the ones parsed before it.
    for (const auto& c : kCases) {
        const auto r = ParseConfig(c.text);
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_TRUE(r.boxes.empty()) << c.text;
    }
}

TEST(SimConfig, GeneratedBoxesHaveConsecutiveAddressesAndTheirOwnMacs) {
    const std::vector<BoxConfig> boxes = qmb::sim::GenerateBoxes(300, Ip("198.18.4.200"));
    ASSERT_EQ(boxes.size(), 300u);
    EXPECT_EQ(boxes[0].serverName, "Box 1");
    EXPECT_EQ(boxes[299].serverName, "Box 300");
    EXPECT_EQ(boxes[55].ip, Ip("198.18.4.255"));
    EXPECT_EQ(boxes[56].ip, Ip("198.18.5.0"));
    EXPECT_EQ(MacToText(boxes[0].mac), "00-1A-2B-00-00-01");
    EXPECT_EQ(MacToText(boxes[299].mac), "00-1A-2B-00-01-2C");
    EXPECT_EQ(boxes[0].password, "");
}

TEST(SimCommandLine, ServeOptions) {
    const CommandLine c = ParseCommandLine(
        {"--config", "b.ini", "--boxes", "3", "--first-ip", "198.18.1.10", "--flood", "500", "--receive-dir", "d"});
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.mode, CommandLine::Mode::Serve);
    EXPECT_EQ(c.serve.configPath, "b.ini");
    EXPECT_EQ(c.serve.generatedBoxes, 3);
    EXPECT_EQ(c.serve.firstIp, Ip("198.18.1.10"));
    EXPECT_EQ(c.serve.floodRate, 500);
    EXPECT_EQ(c.serve.receiveDir, "d");
    // --help after make-image selects Help rather than a make-image run.
    EXPECT_EQ(ParseCommandLine({"--version"}).mode, CommandLine::Mode::Version);
    EXPECT_EQ(ParseCommandLine({"make-image", "--help"}).mode, CommandLine::Mode::Help);
}

TEST(SimCommandLine, MakeImageOptions) {
    // --flip-bit takes offset:bit, here offset 1030 and bit 3.
    const CommandLine c =
        ParseCommandLine({"make-image", "out.hex", "--random-body", "1000", "--seed", "7", "--label", "fw 2", "--flip-bit", "1030:3"});
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.mode, CommandLine::Mode::MakeImage);
    EXPECT_EQ(c.image.outPath, "out.hex");
    EXPECT_EQ(c.image.randomBodyBytes, 1000);
    EXPECT_EQ(c.image.seed, 7u);
    EXPECT_EQ(c.image.label, "fw 2");
    EXPECT_EQ(c.image.defect.kind, qmb::sim::ImageDefect::Kind::FlippedBit);
    EXPECT_EQ(c.image.defect.offset, 1030u);
    EXPECT_EQ(c.image.defect.bit, 3);
}

// Each list must yield a non-empty error. The cases cover no arguments, an option without its
// value, a non-number, an unknown option, a zero box count, bit 8, two body sources and make-image
// with no path or two paths.
TEST(SimCommandLine, UsageErrors) {
    const std::vector<std::vector<std::string>> kBad = {
        {},
        {"--boxes", "3"},
        {"--first-ip", "198.18.1.10", "--config", "b.ini"},
        {"--boxes", "0", "--first-ip", "198.18.1.10"},
        {"--config"},
        {"--config", "b.ini", "--flood", "fast"},
        {"--config", "b.ini", "--loud"},
        {"make-image"},
        {"make-image", "a", "b"},
        {"make-image", "a", "--body", "f", "--random-body", "4"},
        {"make-image", "a", "--seed", "4"},
        {"make-image", "a", "--flip-bit", "10:8"},
        {"make-image", "a", "--bad-magic", "--short", "10"},
    };
    for (const auto& args : kBad) {
        std::string joined;
        // Joined only for the failure message.
        for (const auto& a : args) joined += a + " ";
        EXPECT_NE(ParseCommandLine(args).error, "") << joined;
    }
}

}  // namespace
