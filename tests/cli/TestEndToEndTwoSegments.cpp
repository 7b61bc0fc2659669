// SPDX-License-Identifier: MIT
// A host with two network adapters, each leading to a segment of boxes of
// its own (scripts/sandbox.sh --two-segments): the companion against
// simulators in both box namespaces, over real sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/keys.h"
#include "tests/cli/end_to_end.h"
#include "tests/support/sim_process.h"

namespace {

using qmb::test::CliPath;
using qmb::test::Contains;
using qmb::test::ProgramResult;
using qmb::test::RunProgram;
using qmb::test::SegmentNetwork;
using qmb::test::SimProcess;
using Bytes = std::vector<uint8_t>;

// A descriptor closed when it goes out of scope.
struct Descriptor {
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// A UDP socket bound to 0.0.0.0:900 inside the network namespace at path,
// sharing the port with a simulator there (broadcasts reach both), so it
// sees every request that reaches that segment.
int OpenListenerIn(const std::string& path) {
    const int home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int fd = -1;
    if (home >= 0 && there >= 0 && setns(there, CLONE_NEWNET) == 0) {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(900);
        if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
            close(fd);
            fd = -1;
        }
        setns(home, CLONE_NEWNET);
    }
    if (home >= 0) close(home);
    if (there >= 0) close(there);
    return fd;
}

// Every datagram waiting on fd, after waiting up to ms for the first.
std::vector<Bytes> Drain(int fd, int ms) {
    std::vector<Bytes> got;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, ms);
    for (;;) {
        Bytes buffer(2048);
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) break;
        buffer.resize(static_cast<size_t>(n));
        got.push_back(std::move(buffer));
    }
    return got;
}

std::vector<Bytes> WithCommand(const std::vector<Bytes>& datagrams, uint8_t command) {
    std::vector<Bytes> out;
    for (const Bytes& d : datagrams)
        if (d.size() > 1 && d[1] == command) out.push_back(d);
    return out;
}

// The JSON rows of a listing as {mac: {ip, interface}}.
struct Listed {
    std::string ip, interface;
};
std::map<std::string, Listed> JsonRows(const std::string& json) {
    std::map<std::string, Listed> rows;
    std::istringstream in(json);
    auto field = [](const std::string& line, const std::string& key) {
        const std::string mark = "\"" + key + "\": \"";
        const size_t at = line.find(mark);
        if (at == std::string::npos) return std::string("?");
        const size_t from = at + mark.size();
        return line.substr(from, line.find('"', from) - from);
    };
    for (std::string line; std::getline(in, line);)
        if (line.rfind("  {", 0) == 0) rows[field(line, "mac")] = {field(line, "ip"), field(line, "interface")};
    return rows;
}

std::string Box(const std::string& name, const std::string& mac, const std::string& ip,
                const std::string& extra = "") {
    return "[box]\nname = " + name + "\nmac = " + mac + "\nip = " + ip + "\n" + extra;
}

class TwoSegments : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SegmentNetwork('A').empty()) << "run inside scripts/sandbox.sh --two-segments";
        simA.RunInNetwork(SegmentNetwork('A'));
        simB.RunInNetwork(SegmentNetwork('B'));
    }
    SimProcess simA, simB;
};

// The fault the per-adapter sends mend: the one broadcast a plain sendto
// makes leaves by the adapter of the default route only.
TEST_F(TwoSegments, PlainBroadcastReachesTheFirstSegmentOnly) {
    const Descriptor a(OpenListenerIn(SegmentNetwork('A')));
    const Descriptor b(OpenListenerIn(SegmentNetwork('B')));
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);
    const Descriptor sender(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    setsockopt(sender.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    uint8_t request[36] = {0x80, 1, 0, 16};
    SealTrailer(request, sizeof request);
    sockaddr_in all{};
    all.sin_family = AF_INET;
    all.sin_port = htons(900);
    all.sin_addr.s_addr = INADDR_BROADCAST;
    ASSERT_EQ(sendto(sender.fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&all), sizeof all), 36);
    EXPECT_EQ(Drain(a.fd, 1000).size(), 1u);
    EXPECT_EQ(Drain(b.fd, 300).size(), 0u);
}

// Two boxes with one MAC, one on each segment, named by address: the run
// goes on once both have answered, and the address whose box the table
// could not keep says that it answered with another target's MAC.
TEST_F(TwoSegments, OneMacOnBothSegmentsByAddress) {
    ASSERT_TRUE(simA.Start(Box("Twin A", "00-1A-2B-0A-09-01", "198.18.10.150"))) << simA.error();
    ASSERT_TRUE(simB.Start(Box("Twin B", "00-1A-2B-0A-09-01", "198.18.20.150"))) << simB.error();
    const std::string image = simA.receiveDir() + "/twins.hex";
    ASSERT_EQ(RunProgram({qmb::test::BoxsimPath(), "make-image", image, "--random-body", "2000"}).exitCode, 0);
    const ProgramResult r =
        RunProgram({CliPath(), "upgrade-many", image, "198.18.10.150", "198.18.20.150", "--seconds", "30"});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_LT(r.seconds, 5.0);
    EXPECT_FALSE(Contains(r.out, "Device does not exist or power off!")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  -  the box answered with the MAC of another target, 00-1A-2B-0A-09-01 (198.18.")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  Twin B  done") || Contains(r.out, "  Twin A  done")) << r.out;
}

TEST_F(TwoSegments, OneSearchFindsBothSegmentsEachWithItsAdapter) {
    ASSERT_TRUE(simA.Start(Box("A1", "00-1A-2B-0A-00-01", "198.18.10.130") +
                           Box("A2", "00-1A-2B-0A-00-02", "198.18.10.131")))
        << simA.error();
    ASSERT_TRUE(simB.Start(Box("B1", "00-1A-2B-0B-00-01", "198.18.20.130") +
                           Box("B2 foreign", "00-1A-2B-0B-00-02", "198.19.5.5", "reply-broadcast = yes\n")))
        << simB.error();

    const ProgramResult all = RunProgram({CliPath(), "search", "--seconds", "2", "--json"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const auto rows = JsonRows(all.out);
    ASSERT_EQ(rows.size(), 4u) << all.out;
    EXPECT_EQ(rows.at("00-1A-2B-0A-00-01").interface, "sega");
    EXPECT_EQ(rows.at("00-1A-2B-0A-00-02").interface, "sega");
    EXPECT_EQ(rows.at("00-1A-2B-0B-00-01").interface, "segb");
    EXPECT_EQ(rows.at("00-1A-2B-0B-00-02").interface, "segb");
    EXPECT_EQ(rows.at("00-1A-2B-0B-00-02").ip, "198.19.5.5");

    const ProgramResult onlyB = RunProgram({CliPath(), "search", "--seconds", "2", "--json", "--interface", "segb"});
    ASSERT_EQ(onlyB.exitCode, 0) << onlyB.err;
    const auto rowsB = JsonRows(onlyB.out);
    EXPECT_EQ(rowsB.size(), 2u) << onlyB.out;
    EXPECT_EQ(rowsB.count("00-1A-2B-0B-00-01"), 1u);
    EXPECT_EQ(rowsB.count("00-1A-2B-0B-00-02"), 1u);

    const ProgramResult table = RunProgram({CliPath(), "search", "--seconds", "1"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_TRUE(Contains(table.out.substr(0, table.out.find('\n')), "Interface")) << table.out;

    const ProgramResult unknown = RunProgram({CliPath(), "search", "--interface", "wlan9"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(Contains(unknown.err, "'wlan9'") && Contains(unknown.err, "sega, segb")) << unknown.err;
    // An empty name from an unset variable searches nowhere, rather than
    // on every adapter.
    const ProgramResult empty = RunProgram({CliPath(), "search", "--seconds", "1", "--interface="});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_TRUE(Contains(empty.err, "--interface needs an adapter's name; these can: sega, segb")) << empty.err;

    const ProgramResult adapters = RunProgram({CliPath(), "interfaces"});
    ASSERT_EQ(adapters.exitCode, 0) << adapters.err;
    EXPECT_TRUE(Contains(adapters.out, "sega       198.18.10.1/24  198.18.10.255\n")) << adapters.out;
    EXPECT_TRUE(Contains(adapters.out, "segb       198.18.20.1/24  198.18.20.255\n")) << adapters.out;
    EXPECT_FALSE(Contains(adapters.out, "lo ")) << adapters.out;
}

// A box whose address is foreign to its segment answers by broadcast; it is
// found, re-addressed by broadcast on its adapter, and then reached at its
// new address, with a password and without.
TEST_F(TwoSegments, ABoxOnAForeignSubnetIsReAddressedAndFoundAgain) {
    ASSERT_TRUE(simB.Start(Box("Open", "00-1A-2B-0B-01-01", "198.19.5.5", "reply-broadcast = yes\n") +
                           Box("Locked", "00-1A-2B-0B-01-02", "198.19.5.6",
                               "reply-broadcast = yes\npassword = pw\n")))
        << simB.error();
    struct Case {
        const char* mac;
        const char* current;
        const char* next;
        const char* password;
    };
    for (const Case& c : {Case{"00-1A-2B-0B-01-01", "198.19.5.5", "198.18.20.150", ""},
                          Case{"00-1A-2B-0B-01-02", "198.19.5.6", "198.18.20.151", "pw"}}) {
        SCOPED_TRACE(c.mac);
        const ProgramResult change = RunProgram(
            {CliPath(), "set-ip", c.mac, c.current, c.next, "--password-stdin", "--seconds", "1"},
            std::string(c.password) + "\n");
        EXPECT_EQ(change.exitCode, 0) << change.err;
        EXPECT_TRUE(Contains(change.out, "IP address changed successful!")) << change.out;

        const ProgramResult found = RunProgram({CliPath(), "find", c.next, "--json"});
        ASSERT_EQ(found.exitCode, 0) << found.err;
        const auto rows = JsonRows(found.out);
        ASSERT_EQ(rows.count(c.mac), 1u) << found.out;
        EXPECT_EQ(rows.at(c.mac).ip, c.next);
        EXPECT_EQ(rows.at(c.mac).interface, "segb");
    }
}

// What reaches each segment: the search once per pass on both, the same
// bytes as laid out for a broadcast search; the login and the IP change
// of a box found on segment B on segment B only.
TEST_F(TwoSegments, RequestBytesAreTheSameOnEveryAdapter) {
    ASSERT_TRUE(simB.Start(Box("Far", "00-1A-2B-0B-02-01", "198.19.5.7", "reply-broadcast = yes\n"))) << simB.error();
    const Descriptor a(OpenListenerIn(SegmentNetwork('A')));
    const Descriptor b(OpenListenerIn(SegmentNetwork('B')));
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);

    const ProgramResult change =
        RunProgram({CliPath(), "set-ip", "00-1A-2B-0B-02-01", "198.19.5.7", "198.18.20.160", "--seconds", "3"}, "\n");
    ASSERT_EQ(change.exitCode, 0) << change.err;
    const std::vector<Bytes> atA = Drain(a.fd, 100), atB = Drain(b.fd, 100);

    const std::vector<Bytes> searchA = WithCommand(atA, 1), searchB = WithCommand(atB, 1);
    ASSERT_EQ(searchA.size(), 2u);  // at 0 and 2 s of the 3-second search
    ASSERT_EQ(searchB.size(), 2u);
    for (const Bytes& copy : {searchA[0], searchA[1], searchB[1]}) EXPECT_EQ(copy, searchB[0]);
    ASSERT_EQ(searchB[0].size(), 36u);
    EXPECT_EQ(Bytes(searchB[0].begin(), searchB[0].begin() + 4), (Bytes{0x80, 1, 0, 16}));
    EXPECT_TRUE(TrailerValid(searchB[0].data(), 36));

    EXPECT_TRUE(WithCommand(atA, 3).empty());
    EXPECT_TRUE(WithCommand(atA, 5).empty());
    const std::vector<Bytes> login = WithCommand(atB, 3), setIp = WithCommand(atB, 5);
    ASSERT_EQ(login.size(), 1u);
    ASSERT_GE(setIp.size(), 1u);
    EXPECT_EQ(login[0].size(), 64u);
    EXPECT_EQ(login[0][0], 0x80);
    EXPECT_EQ(login[0][3], 44);
    EXPECT_EQ(Bytes(login[0].begin() + 4, login[0].begin() + 10), (Bytes{0x00, 0x1A, 0x2B, 0x0B, 0x02, 0x01}));
    EXPECT_TRUE(TrailerValid(login[0].data(), 64));
    EXPECT_EQ(setIp[0].size(), 84u);
    EXPECT_EQ(setIp[0][0], 0x80);
    EXPECT_TRUE(TrailerValid(setIp[0].data(), 84));
}

TEST_F(TwoSegments, VerboseNamesWhyADatagramWasNotTaken) {
    ASSERT_TRUE(simA.Start(Box("Good", "00-1A-2B-0A-03-01", "198.18.10.140"), {"--flood", "50"})) << simA.error();
    ASSERT_TRUE(simB.Start(Box("Nonce", "00-1A-2B-0B-03-01", "198.18.20.140", "wrong-nonce = yes\n") +
                           Box("Trailer", "00-1A-2B-0B-03-02", "198.18.20.141", "bad-trailer = yes\n")))
        << simB.error();
    const ProgramResult r = RunProgram({CliPath(), "search", "--seconds", "1", "--verbose", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "sent search request (36 bytes) to 255.255.255.255:900 on sega (198.18.10.1), "
                                "segb (198.18.20.1)"))
        << r.err;
    EXPECT_TRUE(Contains(r.err, "from 198.18.10.140:900 on sega: stored")) << r.err;
    EXPECT_TRUE(Contains(r.err, "from 198.18.20.140:900 on segb: dropped: wrong Nonce")) << r.err;
    EXPECT_TRUE(Contains(r.err, "from 198.18.20.141:900 on segb: dropped: bad trailer")) << r.err;
    EXPECT_TRUE(Contains(r.err, "on sega: dropped: wrong length")) << r.err;  // the junk
    // Diagnostics change no result: the good box alone is listed.
    const auto rows = JsonRows(r.out);
    EXPECT_EQ(rows.size(), 1u) << r.out;
    EXPECT_EQ(rows.count("00-1A-2B-0A-03-01"), 1u) << r.out;
}

}  // namespace
