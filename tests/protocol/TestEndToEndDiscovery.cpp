// SPDX-License-Identifier: MIT
// Discovery end to end: the simulator on real sockets inside the private
// network, searched through the companion program and through the protocol
// calls of this process.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/device_api.h"
#include "protocol/mac_text.h"
#include "tests/support/sim_process.h"

namespace {

using qmb::test::CliPath;
using qmb::test::ProgramResult;
using qmb::test::RunProgram;
using qmb::test::SimProcess;

struct Entry {
    std::string name, position, ports, ip, mac, version, password;
};

// The entry of the device table with this MAC text, if any.
std::optional<Entry> TableEntry(const std::string& mac) {
    for (int i = 0; i < GetDeviceCount(); ++i) {
        char name[20], position[20], ports[12], ip[16], version[8], password[2];
        uint8_t raw[6];
        if (GetDeviceInfo(i, name, position, ports, ip, raw, version, password) && MacToText(raw) == mac)
            return Entry{name, position, ports, ip, MacToText(raw), version, password};
    }
    return std::nullopt;
}

std::vector<std::string> JsonRows(const std::string& json) {
    std::vector<std::string> rows;
    std::istringstream in(json);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  {", 0) == 0) rows.push_back(line.substr(2, line.find('}') - 1));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// interface: the adapter the reply came in on. Here the simulator shares
// the namespace: a reply to a broadcast comes in on lanhost, the adapter the
// request went out on; a reply to a request to one address is local traffic
// and comes in on lo.
std::string Row(const std::string& name, const std::string& position, const std::string& ports,
                const std::string& ip, const std::string& mac, const std::string& version, const std::string& password,
                const std::string& interface) {
    return "{\"serverName\": \"" + name + "\", \"serverPosition\": \"" + position + "\", \"ports\": " + ports +
           ", \"ip\": \"" + ip + "\", \"mac\": \"" + mac + "\", \"firmwareVersion\": \"" + version +
           "\", \"password\": \"" + password + "\", \"interface\": \"" + interface + "\"}";
}

// Datagrams that reach a fresh socket within ms after it sent one request
// to a box's port 900.
int DatagramsAfterOneRequest(const char* boxAddress, int ms) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in box{};
    box.sin_family = AF_INET;
    box.sin_port = htons(900);
    inet_pton(AF_INET, boxAddress, &box.sin_addr);
    const uint8_t request[36] = {0, 1, 0, 16};
    sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&box), sizeof box);
    int count = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        uint8_t buffer[2048];
        if (recv(fd, buffer, sizeof buffer, 0) >= 0) ++count;
    }
    close(fd);
    return count;
}

// What a box reports comes out as the device list shows it; boxes whose
// replies are spoilt, and a flood of junk, add nothing.
TEST(EndToEndDiscovery, SearchListsTheBoxesAsTheyReportThemselves) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(R"([box]
name = ABCDEFGHIJKLMNOPQRST
position = Hall 2, rack 7
ports = 2147483648
mac = 00-1A-2B-3C-4D-01
ip = 198.18.1.11
firmware = 12345678
password = secret

[box]
name = Plain
position = "  spaced  "
ports = 4294967295
mac = 00-1a-2b-3c-4d-02
ip = 198.18.1.12
firmware = 2.1

[box]
name = Wrong Nonce
mac = 00-1A-2B-3C-4D-03
ip = 198.18.1.13
wrong-nonce = yes

[box]
name = Bad Trailer
mac = 00-1A-2B-3C-4D-04
ip = 198.18.1.14
bad-trailer = yes

[box]
name = Long Reply
mac = 00-1A-2B-3C-4D-05
ip = 198.18.1.15
wrong-length = yes
)",
                          {"--flood", "3000"}))
        << sim.error();

    // The flood really reaches a searching program's port.
    EXPECT_GT(DatagramsAfterOneRequest("198.18.1.11", 300), 100);

    const ProgramResult search = RunProgram({CliPath(), "search", "--seconds", "2", "--json"});
    ASSERT_EQ(search.exitCode, 0) << search.err;
    const std::vector<std::string> expected = {
        Row("ABCDEFGHIJKLMNOPQRS", "Hall 2, rack 7", "-2147483648", "198.18.1.11", "00-1A-2B-3C-4D-01", "1234567",
            "Y", "lanhost"),
        Row("Plain", "  spaced  ", "-1", "198.18.1.12", "00-1A-2B-3C-4D-02", "2.1", "N", "lanhost"),
    };
    EXPECT_EQ(JsonRows(search.out), expected) << search.out;
}

// A box that stops answering leaves the table at the next broadcast search,
// unless a search of its one address stored it last.
TEST(EndToEndDiscovery, SilentBoxesArePurgedUnlessFoundByAddress) {
    SimProcess first;
    ASSERT_TRUE(first.Start("[box]\nname = Gone\nmac = 00-1A-2B-3C-4E-01\nip = 198.18.1.21\n"
                            "[box]\nname = Asked\nmac = 00-1A-2B-3C-4E-02\nip = 198.18.1.22\n"))
        << first.error();
    SearchAllDevices(1, nullptr);
    ASSERT_TRUE(TableEntry("00-1A-2B-3C-4E-01"));
    ASSERT_EQ(SearchDevice("198.18.1.22"), 1);
    EXPECT_EQ(first.Stop(), 0);  // SIGTERM ends it cleanly

    SimProcess second;
    ASSERT_TRUE(second.Start("[box]\nname = New\nmac = 00-1A-2B-3C-4E-03\nip = 198.18.1.23\n")) << second.error();
    SearchAllDevices(1, nullptr);
    EXPECT_FALSE(TableEntry("00-1A-2B-3C-4E-01"));
    ASSERT_TRUE(TableEntry("00-1A-2B-3C-4E-02"));
    EXPECT_EQ(TableEntry("00-1A-2B-3C-4E-02")->name, "Asked");
    EXPECT_TRUE(TableEntry("00-1A-2B-3C-4E-03"));
}

// find ends as soon as the box answers; it gives up after 5 s when only a
// box reporting another address answers, which is stored all the same.
// An IP change moves the box: its new address finds it, its old one not.
TEST(EndToEndDiscovery, FindAndIpChange) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(R"([box]
name = Finder
position = Desk
ports = 8
mac = 00-1A-2B-3C-4F-01
ip = 198.18.1.31
firmware = 3.0

[box]
name = Mover
mac = 00-1A-2B-3C-4F-02
ip = 198.18.1.32
password = pw

[box]
name = Elsewhere
mac = 00-1A-2B-3C-4F-03
ip = 198.18.1.35
report-address = 198.18.1.99
)")) << sim.error();

    const ProgramResult found = RunProgram({CliPath(), "find", "198.18.1.31", "--json"});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_LT(found.seconds, 2.0);
    EXPECT_NE(found.out.find(Row("Finder", "Desk", "8", "198.18.1.31", "00-1A-2B-3C-4F-01", "3.0", "N", "lo")),
              std::string::npos)
        << found.out;

    const std::array<uint8_t, 6> mover = TextToMac("00-1A-2B-3C-4F-02");
    EXPECT_EQ(ChangeDeviceIp(mover.data(), "198.18.1.32", "198.18.1.33", "wrong"), -1);
    ASSERT_EQ(ChangeDeviceIp(mover.data(), "198.18.1.32", "198.18.1.33", "pw"), 1);

    // The three 5-second waits run side by side.
    auto oldAddress = std::async(std::launch::async, [] { return RunProgram({CliPath(), "find", "198.18.1.32"}); });
    auto otherAddress = std::async(std::launch::async, [] { return RunProgram({CliPath(), "find", "198.18.1.35"}); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SearchDevice("198.18.1.35"), 0);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 4.5);
    const std::optional<Entry> elsewhere = TableEntry("00-1A-2B-3C-4F-03");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->ip, "198.18.1.99");

    EXPECT_EQ(SearchDevice("198.18.1.33"), 1);
    ASSERT_TRUE(TableEntry("00-1A-2B-3C-4F-02"));
    EXPECT_EQ(TableEntry("00-1A-2B-3C-4F-02")->ip, "198.18.1.33");

    for (auto* run : {&oldAddress, &otherAddress}) {
        const ProgramResult r = run->get();
        EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
        EXPECT_NE(r.err.find("Device does not exist or power off!"), std::string::npos) << r.err;
        EXPECT_GE(r.seconds, 4.5);
        EXPECT_LT(r.seconds, 8.0);
    }
}

}  // namespace
