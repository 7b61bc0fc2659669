// SPDX-License-Identifier: MIT
// The companion's set-ip end to end: qmb520 as a child process against the
// simulator, inside the private network.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "tests/cli/end_to_end.h"
#include "tests/support/sim_process.h"

namespace {

using qmb::test::CliPath;
using qmb::test::Contains;
using qmb::test::ProgramResult;
using qmb::test::RunProgram;
using qmb::test::SimProcess;

// Runs the commands side by side, so that their searches and waits overlap.
std::vector<ProgramResult> RunTogether(const std::vector<std::pair<std::vector<std::string>, std::string>>& runs) {
    std::vector<std::future<ProgramResult>> started;
    for (const auto& [argv, input] : runs)
        started.push_back(std::async(std::launch::async, [argv, input] { return RunProgram(argv, input); }));
    std::vector<ProgramResult> results;
    for (auto& f : started) results.push_back(f.get());
    return results;
}

// A box without a password, one with a password given on standard input,
// and one asked with the wrong password, which refuses and keeps its
// address. Afterwards each box is found where it should be.
TEST(EndToEndCliSetIp, ChangesAndRefusals) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(R"([box]
name = Open
mac = 00-1A-2B-3C-5A-01
ip = 198.18.1.41

[box]
name = Locked
mac = 00-1A-2B-3C-5A-02
ip = 198.18.1.42
password = s3cret

[box]
name = Guarded
mac = 00-1A-2B-3C-5A-03
ip = 198.18.1.43
password = right
)")) << sim.error();

    const std::string cli = CliPath();
    const auto changes = RunTogether({
        {{cli, "set-ip", "00-1A-2B-3C-5A-01", "198.18.1.41", "198.18.1.141", "--seconds", "1"}, ""},
        {{cli, "set-ip", "00-1A-2B-3C-5A-02", "198.18.1.42", "198.18.1.142", "--seconds", "1", "--password-stdin"},
         "s3cret\n"},
        {{cli, "set-ip", "00-1A-2B-3C-5A-03", "198.18.1.43", "198.18.1.143", "--seconds", "1", "--password-stdin"},
         "wrong\n"},
    });
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changes[i].exitCode, 0) << changes[i].out << changes[i].err;
        EXPECT_TRUE(Contains(changes[i].out, "IP address changed successful!")) << changes[i].out;
    }
    EXPECT_EQ(changes[2].exitCode, 7) << changes[2].out << changes[2].err;
    EXPECT_TRUE(Contains(changes[2].err, "Password error!")) << changes[2].err;
    EXPECT_FALSE(Contains(changes[2].out, "successful")) << changes[2].out;

    const auto finds = RunTogether({
        {{cli, "find", "198.18.1.141", "--json"}, ""},
        {{cli, "find", "198.18.1.142", "--json"}, ""},
        {{cli, "find", "198.18.1.43", "--json"}, ""},
    });
    const char* const expected[] = {"\"mac\": \"00-1A-2B-3C-5A-01\"", "\"mac\": \"00-1A-2B-3C-5A-02\"",
                                    "\"mac\": \"00-1A-2B-3C-5A-03\""};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(finds[i].exitCode, 0) << finds[i].err;
        EXPECT_TRUE(Contains(finds[i].out, expected[i])) << finds[i].out;
        // A found box answers at once; no search ran into its 5 s limit.
        EXPECT_LT(finds[i].seconds, 3.0);
    }
}

// A search lists every box that answers, each with its own address.
TEST(EndToEndCliSetIp, SearchListsEveryBox) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(R"([box]
name = First
mac = 00-1A-2B-3C-5A-21
ip = 198.18.1.61

[box]
name = Second
mac = 00-1A-2B-3C-5A-22
ip = 198.18.1.62
)")) << sim.error();
    const ProgramResult r = RunProgram({CliPath(), "search", "--seconds", "1", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* part : {"\"mac\": \"00-1A-2B-3C-5A-21\"", "\"ip\": \"198.18.1.61\"",
                             "\"mac\": \"00-1A-2B-3C-5A-22\"", "\"ip\": \"198.18.1.62\""})
        EXPECT_TRUE(Contains(r.out, part)) << part << " missing from " << r.out;
}

// A new address another box of the search answers on is refused after the
// search, before the login, unless --force gives it anyway.
TEST(EndToEndCliSetIp, AnAddressAnotherBoxHoldsNeedsForce) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(R"([box]
name = Mover
mac = 00-1A-2B-3C-5A-31
ip = 198.18.1.71

[box]
name = Holder
mac = 00-1A-2B-3C-5A-32
ip = 198.18.1.72
)")) << sim.error();
    const ProgramResult refused =
        RunProgram({CliPath(), "set-ip", "00-1a-2b-3c-5a-31", "198.18.1.71", "198.18.1.72", "--seconds", "1"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out;
    EXPECT_TRUE(Contains(refused.err, "198.18.1.72 is the address of 00-1A-2B-3C-5A-32 (Holder); --force gives it "
                                      "even so"))
        << refused.err;
    EXPECT_EQ(refused.out, "");
    const ProgramResult stayed = RunProgram({CliPath(), "find", "198.18.1.71", "--json"});
    EXPECT_TRUE(Contains(stayed.out, "\"mac\": \"00-1A-2B-3C-5A-31\"")) << stayed.out;

    // A box can be asked for the address it has; --force overrides the rest.
    const auto changes = RunTogether({
        {{CliPath(), "set-ip", "00-1A-2B-3C-5A-32", "198.18.1.72", "198.18.1.72", "--seconds", "1"}, ""},
        {{CliPath(), "set-ip", "00-1A-2B-3C-5A-31", "198.18.1.71", "198.18.255.255", "--seconds", "1"}, ""},
        // The sandbox's adapter is lanhost, 198.18.0.1/16.
        {{CliPath(), "set-ip", "00-1A-2B-3C-5A-31", "198.18.1.71", "198.18.0.1", "--seconds", "1"}, ""},
        {{CliPath(), "set-ip", "00-1A-2B-3C-5A-31", "198.18.1.71", "198.18.0.0", "--seconds", "1"}, ""},
        {{CliPath(), "set-ip", "00-1A-2B-3C-5A-31", "198.18.1.71", "0.9.9.9", "--seconds", "1"}, ""},
    });
    EXPECT_EQ(changes[0].exitCode, 0) << changes[0].err;
    EXPECT_EQ(changes[1].exitCode, 1);
    EXPECT_TRUE(Contains(changes[1].err, "198.18.255.255 is the broadcast address of the subnet of")) << changes[1].err;
    const char* refusals[] = {"198.18.0.1 is the address of this computer's adapter lanhost; --force gives it",
                              "198.18.0.0 is the network address of the subnet of lanhost; --force gives it",
                              "0.9.9.9 is a 'this network' address (0.0.0.0/8); --force gives it"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(changes[2 + i].exitCode, 1) << changes[2 + i].out;
        EXPECT_TRUE(Contains(changes[2 + i].err, refusals[i])) << changes[2 + i].err;
    }
    const ProgramResult forced = RunProgram(
        {CliPath(), "set-ip", "00-1A-2B-3C-5A-31", "198.18.1.71", "198.18.1.72", "--seconds", "1", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_TRUE(Contains(forced.out, "IP address changed successful!")) << forced.out;
}

// An unusable new address, a current one that does not parse and a password
// holding a NUL byte are refused before anything is sent: a socket on port
// 900, which does see the companion's search, sees nothing from it.
TEST(EndToEndCliSetIp, UnusableNewAddressSendsNothing) {
    const int listener = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(900);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    auto datagramsWaiting = [listener] {
        int count = 0;
        pollfd p{listener, POLLIN, 0};
        while (poll(&p, 1, 50) > 0) {
            uint8_t buffer[2048];
            if (recv(listener, buffer, sizeof buffer, 0) < 0) break;
            ++count;
        }
        return count;
    };

    const ProgramResult search = RunProgram({CliPath(), "search", "--seconds", "1"});
    ASSERT_EQ(search.exitCode, 0) << search.err;
    ASSERT_GT(datagramsWaiting(), 0);

    struct Case {
        const char* current;
        const char* next;
        std::string message;
    };
    const Case cases[] = {
        {"198.18.1.41", "0.0.0.0", "Invalidate IP address [0.0.0.0]"},
        {"198.18.1.41", "255.255.255.255", "Invalidate IP address [255.255.255.255]"},
        {"198.18.1.41", "198.18.1.x", "Invalidate IP address [198.18.1.x]"},
        {"198.18.1.x", "198.18.1.141", "Invalidate IP address [198.18.1.x]"},
        {"255.255.255.255", "198.18.1.141", "Invalidate IP address [255.255.255.255]"},
        // Read the classic way: 198.18.1.10, 198.18.1.33 and 198.18.1.10.
        {"198.18.1.41", "198.18.1.012", "Invalidate IP address [198.18.1.012]"},
        {"198.18.1.041", "198.18.1.141", "Invalidate IP address [198.18.1.041]"},
        {"198.18.1.41", "198.18.266", "Invalidate IP address [198.18.266]"},
        {"198.18.1.41", "198.18.1.141", "the password holds a NUL byte"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.current) + " -> " + k.next);
        // The last case's password holds a NUL byte; the others never get
        // as far as the password.
        const ProgramResult r = RunProgram(
            {CliPath(), "set-ip", "00-1A-2B-3C-5A-01", k.current, k.next, "--password-stdin"}, std::string("p\0w\n", 4));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(Contains(r.err, k.message)) << r.err;
        EXPECT_EQ(datagramsWaiting(), 0);
    }
    close(listener);
}

}  // namespace
