// SPDX-License-Identifier: MIT
// The companion's upgrade-many and set-ip-many end to end: qmb520 as a child
// process against the simulator's boxes, inside the private network.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/image_maker.h"
#include "tests/cli/end_to_end.h"
#include "tests/support/sim_process.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;
using qmb::test::CliPath;
using qmb::test::Contains;
using qmb::test::ProgramResult;
using qmb::test::RunProgram;
using qmb::test::SeededBody;
using qmb::test::SimProcess;

std::string Ip(int n) { return "198.18.1." + std::to_string(n); }
std::string Mac(int n) {
    char text[18];
    std::snprintf(text, sizeof text, "00-1A-2B-3C-6C-%02X", n);
    return text;
}

std::string BoxSection(int n, const std::string& extra = "") {
    return "[box]\nname = Box " + std::to_string(n) + "\nmac = " + Mac(n) + "\nip = " + Ip(n) + "\n" + extra + "\n";
}

double SecondsOf(const std::string& jsonLine) {
    const size_t at = jsonLine.find("\"seconds\": ");
    return at == std::string::npos ? -1 : std::stod(jsonLine.substr(at + 11));
}

// The line of one box in JSON output (one object per line).
std::string JsonLineOf(const std::string& out, const std::string& ip) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (Contains(line, "\"ip\": \"" + ip + "\"")) return line;
    return "";
}

// A program run with a pseudo-terminal of the given size as its standard
// output: all it wrote there, and its exit status (-1 when it did not exit).
struct TerminalRun {
    std::string shown;
    int exitCode = -1;
};
TerminalRun RunOnTerminal(std::vector<std::string> words, int columns, int rows) {
    TerminalRun run;
    int master = -1, slave = -1;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    char buffer[4096];
    while (spawned == 0) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        const ssize_t n = read(master, buffer, sizeof buffer);  // EIO once the program has gone
        if (n <= 0) break;
        run.shown.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// Starts words (words[0] a path) with its standard output in the file out;
// its pid, or -1.
pid_t Spawn(std::vector<std::string> words, const std::string& out, const std::string& err = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!err.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

class EndToEndUpgradeMany : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qmb-e2e-many-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Image(const Bytes& body) {
        const std::string path = dir_ + "/image.hex";
        EXPECT_TRUE(qmb::sim::WriteImageFile(path, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("many"), body)));
        return path;
    }
    std::string File(const std::string& name, const std::string& text, mode_t mode) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
        return path;
    }

    std::string dir_;
};

// Sixteen boxes, among them one that refuses the connection, one that drops
// it mid-body, one whose password is not given, one given the wrong one and
// one that reads slowly: every other box gets its body bit for bit, every
// failure its own code and message.
TEST_F(EndToEndUpgradeMany, SixteenBoxesWithTheirOwnFaults) {
    std::string config;
    for (int n = 100; n < 116; ++n) {
        std::string extra;
        if (n == 100) extra = "refuse-connection = yes";
        if (n == 101) extra = "reset-mid-body = yes";
        if (n == 102) extra = "password = not-given";
        if (n == 103) extra = "password = right";
        if (n == 104) extra = "slow-reader = yes";
        if (n == 105) extra = "password = by-mac";
        config += BoxSection(n, extra);
    }
    SimProcess sim;
    ASSERT_TRUE(sim.Start(config)) << sim.error();
    // The slow box takes about 10 s for it.
    const Bytes body = SeededBody(512u << 10, 11);
    const std::string image = Image(body);
    const std::string passwords =
        File("passwords", "# per box\n" + Ip(103) + " wrong\n" + Mac(105) + " by-mac\n", 0600);

    const ProgramResult r = RunProgram({CliPath(), "upgrade-many", image, "all", "--passwords", passwords, "--json",
                                        "--parallel", "16", "--seconds", "2"});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;

    struct Expected {
        int box;
        std::string status;
        int result;
        std::string message;
    };
    const Expected failures[] = {
        {100, "failed", -4, "Connect device error!"},
        {101, "failed", -5, "File tramsmit error or password error!"},
        {102, "skipped", 0, "the box has a password and none was given"},
        {103, "failed", -5, "File tramsmit error or password error!"},
    };
    for (const Expected& e : failures) {
        SCOPED_TRACE(e.box);
        const std::string line = JsonLineOf(r.out, Ip(e.box));
        EXPECT_TRUE(Contains(line, "\"status\": \"" + e.status + "\"")) << line;
        EXPECT_TRUE(Contains(line, "\"result\": " + std::to_string(e.result) + ",")) << line;
        EXPECT_TRUE(Contains(line, "\"message\": \"" + e.message + "\"")) << line;
        EXPECT_TRUE(sim.Received(Ip(e.box)).empty()) << "a body arrived";
    }
    // The slow box does not hold the others up.
    const double slow = SecondsOf(JsonLineOf(r.out, Ip(104)));
    EXPECT_GT(slow, 5.0);
    for (int n = 104; n < 116; ++n) {
        SCOPED_TRACE(n);
        const std::string line = JsonLineOf(r.out, Ip(n));
        if (n != 104) {
            EXPECT_LT(SecondsOf(line), slow / 2) << line;
        }
        EXPECT_TRUE(Contains(line, "\"status\": \"done\", \"result\": 1,")) << line;
        EXPECT_TRUE(Contains(line, "\"bodyBytes\": " + std::to_string(body.size()))) << line;
        EXPECT_TRUE(sim.Received(Ip(n)) == body) << "the body arrived changed";
    }
}

TEST_F(EndToEndUpgradeMany, AllWithSkipFirmwareLeavesUpgradedBoxesOut) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(120, "firmware = 3.0") + BoxSection(121, "firmware = 2.9") +
                          BoxSection(122, "firmware = 3.0")))
        << sim.error();
    const Bytes body = SeededBody(5000, 3);
    const ProgramResult r =
        RunProgram({CliPath(), "upgrade-many", Image(body), "all", "--skip-firmware", "3.0", "--seconds", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, Ip(120) + "  Box 120  up to date: firmware 3.0")) << r.out;
    EXPECT_TRUE(Contains(r.out, Ip(121) + "  Box 121  done")) << r.out;
    EXPECT_TRUE(sim.Received(Ip(121)) == body);
    EXPECT_TRUE(sim.Received(Ip(120)).empty());
    EXPECT_TRUE(sim.Received(Ip(122)).empty());
}

// Refused before anything is sent: the search does not even start.
TEST_F(EndToEndUpgradeMany, APasswordsFileOthersMayReadIsRefused) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(130))) << sim.error();
    const std::string passwords = File("passwords", Ip(130) + " secret\n", 0644);
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult r = RunProgram({CliPath(), "upgrade-many", Image(SeededBody(100, 1)), Ip(130), "--passwords", passwords});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Contains(r.err, "others than its owner may read it")) << r.err;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_TRUE(sim.Received(Ip(130)).empty());
}

// The password, plan and search options of both many-box commands (and the
// password of upgrade and set-ip): refused before the search, so no body
// arrives and no box moves.
TEST_F(EndToEndUpgradeMany, BadPasswordOrSecondsOptionsAreRefusedBeforeTheSearch) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(135))) << sim.error();
    const std::string image = Image(SeededBody(100, 2));
    const std::string plan = File("plan", Mac(135) + " " + Ip(136) + "\n", 0644);
    const std::string passwords = File("passwords", Ip(135) + " secret\n", 0600);
    const std::string nul("a\0b\n", 4);
    // A folder would read as empty and a named pipe without a writer would
    // wait for ever.
    const std::string folder = dir_ + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string emptyStdin = "--password-stdin found standard input empty";
    const struct {
        std::vector<std::string> words;
        std::string stdinText;
        std::string message;
    } cases[] = {
        {{"upgrade-many", image, Ip(135), "--password-stdin"}, nul, "the password holds a NUL byte"},
        {{"upgrade-many", image, Ip(135), "--password-stdin", "--passwords", passwords}, "", "exclude each other"},
        {{"upgrade-many", image, Ip(135), "--seconds", "0"}, "", "--seconds takes a whole number from 1 to 3600"},
        {{"upgrade-many", image, Ip(135), "--password-stdin"}, "", emptyStdin},
        {{"upgrade-many", image, Ip(135), "--passwords", folder}, "", "cannot read " + folder + ": Is a directory"},
        {{"upgrade-many", image, Ip(135), "--passwords", fifo}, "", "cannot read " + fifo + ": a named pipe"},
        {{"set-ip-many", plan, "--password-stdin"}, nul, "the password holds a NUL byte"},
        {{"set-ip-many", plan, "--passwords", passwords, "--password-stdin"}, "", "exclude each other"},
        {{"set-ip-many", plan, "--seconds", "3601"}, "", "--seconds takes a whole number from 1 to 3600"},
        {{"set-ip-many", plan, "--password-stdin"}, "", emptyStdin},
        {{"set-ip-many", folder}, "", "cannot read " + folder + ": Is a directory"},
        {{"set-ip-many", fifo}, "", "cannot read " + fifo + ": a named pipe"},
        {{"set-ip", Mac(135), Ip(135), Ip(136), "--password-stdin"}, "", emptyStdin},
        {{"upgrade", Ip(135), image, "--password-stdin"}, "", emptyStdin},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {CliPath()};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(c.words[0] + " " + c.words.back() + " " + c.message);
        const auto start = std::chrono::steady_clock::now();
        const ProgramResult r = RunProgram(argv, c.stdinText, 5000);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    }
    EXPECT_TRUE(sim.Received(Ip(135)).empty());
    EXPECT_EQ(RunProgram({CliPath(), "find", Ip(135)}).exitCode, 0) << "the box moved";
}

// SIGINT while slow boxes take their bodies: the running transfers are
// reset, no new one starts, and the outcome so far is printed.
TEST_F(EndToEndUpgradeMany, SigintStopsCleanlyAndReports) {
    std::string config;
    for (int n = 140; n < 144; ++n) config += BoxSection(n, "slow-reader = yes");
    SimProcess sim;
    ASSERT_TRUE(sim.Start(config)) << sim.error();
    const std::string image = Image(SeededBody(1u << 20, 5));
    const std::string out = dir_ + "/out.txt";

    const pid_t pid = Spawn({CliPath(), "upgrade-many", image, Ip(140), Ip(141), Ip(142), Ip(143), "--parallel", "2",
                             "--seconds", "1"},
                            out, dir_ + "/err.txt");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));  // the search, then a second of transfers
    kill(pid, SIGINT);
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);

    std::ifstream in(out);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Contains(printed, Ip(140) + "  Box 140  interrupted")) << printed;
    EXPECT_TRUE(Contains(printed, Ip(141) + "  Box 141  interrupted")) << printed;
    EXPECT_TRUE(Contains(printed, Ip(142) + "  Box 142  not started")) << printed;
    EXPECT_TRUE(Contains(printed, Ip(143) + "  Box 143  not started")) << printed;
    for (int n = 140; n < 144; ++n) EXPECT_TRUE(sim.Received(Ip(n)).empty()) << n;
    std::ifstream errIn(dir_ + "/err.txt");
    const std::string err((std::istreambuf_iterator<char>(errIn)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Contains(err, "Interrupted: running transfers were reset")) << err;
}

// A signal during a long search ends it, and the run, at once: no body is
// sent and no box moves.
TEST_F(EndToEndUpgradeMany, ASignalDuringTheSearchEndsTheRunAtOnce) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(145) + BoxSection(146))) << sim.error();
    const std::string plan = File("plan", Mac(145) + " " + Ip(147) + "\n", 0644);
    const std::vector<std::vector<std::string>> commands = {
        {CliPath(), "upgrade-many", Image(SeededBody(1000, 6)), "all", "--seconds", "30"},
        {CliPath(), "set-ip-many", plan, "--seconds", "30"},
    };
    for (const auto& words : commands) {
        SCOPED_TRACE(words[1]);
        const pid_t pid = Spawn(words, dir_ + "/out.txt", dir_ + "/err.txt");
        ASSERT_GT(pid, 0);
        // Long enough for the search to be under way, under Wine too.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        const auto signalled = std::chrono::steady_clock::now();
        kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count(), 8.0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130);
        if (words[1] == "upgrade-many") {
            // Said as it was: nothing had been sent, so nothing was reset.
            std::ifstream errIn(dir_ + "/err.txt");
            const std::string err((std::istreambuf_iterator<char>(errIn)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(Contains(err, "Interrupted: no transfer had started, so no box was sent anything.")) << err;
            EXPECT_FALSE(Contains(err, "reset")) << err;
        }
    }
    EXPECT_TRUE(sim.Received(Ip(145)).empty());
    EXPECT_TRUE(sim.Received(Ip(146)).empty());
    EXPECT_EQ(RunProgram({CliPath(), "find", Ip(145)}).exitCode, 0) << "the box moved";
}

// Fewer descriptors than transfers asked for: fewer run at once, with a
// note, and every box is upgraded; none is blamed for a socket this
// computer could not open.
TEST_F(EndToEndUpgradeMany, ADescriptorLimitLowersTheParallelism) {
    std::string config;
    for (int n = 180; n < 220; ++n) config += BoxSection(n);
    SimProcess sim;
    ASSERT_TRUE(sim.Start(config)) << sim.error();
    const Bytes body = SeededBody(20000, 8);
    const ProgramResult r = RunProgram({"/bin/sh", "-c", "ulimit -n 20 && exec \"$0\" \"$@\"", CliPath(),
                                        "upgrade-many", Image(body), "all", "--parallel", "40", "--seconds", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, "(ulimit -n), so ")) << r.err;
    EXPECT_TRUE(Contains(r.err, " transfers run at once instead of 40.")) << r.err;
    EXPECT_FALSE(Contains(r.out, "Connect device error!")) << r.out;
    for (int n = 180; n < 220; ++n) EXPECT_TRUE(sim.Received(Ip(n)) == body) << n;
}

// On a terminal every box has a line with a bar, redrawn in place until it
// ends in "done".
TEST_F(EndToEndUpgradeMany, ATerminalShowsALinePerBoxRedrawnInPlace) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(170, "slow-reader = yes") + BoxSection(171, "slow-reader = yes"))) << sim.error();
    const std::string image = Image(SeededBody(60000, 9));
    const TerminalRun run = RunOnTerminal({CliPath(), "upgrade-many", image, Ip(170), Ip(171), "--seconds", "1"}, 80, 24);
    const std::string& shown = run.shown;
    EXPECT_EQ(run.exitCode, 0) << shown;
    EXPECT_TRUE(Contains(shown, "\033[2A")) << "no redraw in place: " << shown;
    EXPECT_TRUE(Contains(shown, Ip(170) + "  Box 170  [#")) << shown;
    const std::string last = shown.substr(shown.rfind("\033[2A"));
    EXPECT_TRUE(Contains(last, Ip(170) + "  Box 170  done")) << last;
    EXPECT_TRUE(Contains(last, Ip(171) + "  Box 171  done")) << last;
}

// On a terminal a box keeps its bar until its confirmation is in; its line
// then names the confirmation's outcome.
TEST_F(EndToEndUpgradeMany, ATerminalShowsEachConfirmation) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(175, "firmware = 2.1\nfirmware-after-upgrade = 2.2\nrestart-ms = 300") +
                          BoxSection(176, "firmware = 2.1\nrestart-ms = 300")))
        << sim.error();
    const std::string image = Image(SeededBody(20000, 13));
    const TerminalRun run = RunOnTerminal({CliPath(), "upgrade-many", image, Ip(175), Ip(176), "--seconds", "1",
                                           "--confirm", "2.2", "--confirm-seconds", "3"},
                                          80, 24);
    const std::string& shown = run.shown;
    EXPECT_EQ(run.exitCode, 8) << shown;
    EXPECT_TRUE(Contains(shown, Ip(176) + "  Box 176  [#")) << shown;
    const std::string last = shown.substr(shown.rfind("\033[2A"));
    EXPECT_TRUE(Contains(last, Ip(175) + "  Box 175  confirmed 2.2")) << last;
    EXPECT_TRUE(Contains(last, Ip(176) + "  Box 176  not confirmed: still 2.1")) << last;
}

// A search that finds no box is no success: "all" then exits 6, and an
// address the search did not find fails on its own, with nothing sent to
// it, while the boxes found are upgraded.
TEST_F(EndToEndUpgradeMany, ABoxTheSearchDidNotFindIsAFailure) {
    const std::string image = Image(SeededBody(3000, 4));
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        std::vector<std::string> argv = {CliPath(), "upgrade-many", image, "all", "--seconds", "1"};
        if (json) argv.push_back("--json");
        const ProgramResult r = RunProgram(argv);
        EXPECT_EQ(r.exitCode, 6) << r.out << r.err;
        EXPECT_EQ(r.out, json ? "[]\n" : "");
        EXPECT_TRUE(Contains(r.err, "Device does not exist or power off!")) << r.err;
    }

    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(180))) << sim.error();
    const ProgramResult r = RunProgram({CliPath(), "upgrade-many", image, Ip(180), Ip(181), "--seconds", "1"});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, Ip(180) + "  Box 180  done")) << r.out;
    EXPECT_TRUE(Contains(r.out, Ip(181) + "  -  Device does not exist or power off! (0)")) << r.out;
    EXPECT_TRUE(sim.Received(Ip(180)) == SeededBody(3000, 4));
}

// Targets that are all addresses are asked directly: the run goes on as
// soon as both have answered, however long --seconds allows, and the
// answers carry the password flag. With --skip-firmware it searches the
// LAN for the whole time, as before.
TEST_F(EndToEndUpgradeMany, AddressTargetsAreAskedDirectly) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(185) + BoxSection(186, "password = pw"))) << sim.error();
    const Bytes body = SeededBody(2000, 12);
    const std::string image = Image(body);
    const ProgramResult direct =
        RunProgram({CliPath(), "upgrade-many", image, Ip(185), Ip(186), Ip(185), "--seconds", "30"});
    EXPECT_EQ(direct.exitCode, 8) << direct.out << direct.err;
    EXPECT_LT(direct.seconds, 5.0);
    EXPECT_TRUE(Contains(direct.out, Ip(185) + "  Box 185  done")) << direct.out;
    EXPECT_TRUE(Contains(direct.out, Ip(186) + "  Box 186  skipped: the box has a password and none was given"))
        << direct.out;
    EXPECT_TRUE(sim.Received(Ip(185)) == body);
    EXPECT_TRUE(sim.Received(Ip(186)).empty());

    const ProgramResult searched = RunProgram(
        {CliPath(), "upgrade-many", image, Ip(185), "--skip-firmware", "9.9", "--seconds", "2"});
    EXPECT_EQ(searched.exitCode, 0) << searched.out << searched.err;
    EXPECT_GE(searched.seconds, 2.0);
}

// Two boxes (two MACs) at one address, as after a temporary change onto a
// held one: a transfer there could reach either, so neither is upgraded,
// whether named by "all" or by the address alone, and each line names the
// other MAC. set-ip goes by MAC and moves one away; then both are upgraded.
TEST_F(EndToEndUpgradeMany, TwoBoxesAtOneAddressAreNeitherUpgraded) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(140) + "[box]\nname = Box 141\nmac = " + Mac(141) + "\nip = " + Ip(140) + "\n\n" +
                          BoxSection(142)))
        << sim.error();
    const Bytes body = SeededBody(3000, 5);
    const std::string image = Image(body);
    const std::string advice = " at this address too: give one of them another address first (0)";
    for (const std::string& target : {std::string("all"), Ip(140)}) {
        SCOPED_TRACE(target);
        const ProgramResult r = RunProgram({CliPath(), "upgrade-many", image, target, "--seconds", "1"});
        EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, Ip(140) + "  Box 140  " + Mac(141) + " answers" + advice)) << r.out;
        EXPECT_TRUE(Contains(r.out, Ip(140) + "  Box 141  " + Mac(140) + " answers" + advice)) << r.out;
        EXPECT_TRUE(sim.Received(Ip(140)).empty()) << "a body reached one of them";
    }
    EXPECT_TRUE(sim.Received(Ip(142)) == body);

    const ProgramResult moved =
        RunProgram({CliPath(), "set-ip", Mac(141), Ip(140), Ip(143), "--password-stdin", "--seconds", "1"}, "\n");
    EXPECT_EQ(moved.exitCode, 0) << moved.out << moved.err;
    const ProgramResult both = RunProgram({CliPath(), "upgrade-many", image, Ip(140), Ip(143), "--seconds", "5"});
    EXPECT_EQ(both.exitCode, 0) << both.out << both.err;
    EXPECT_TRUE(sim.Received(Ip(140)) == body);
    EXPECT_TRUE(sim.Received(Ip(143)) == body);
}

// Two boxes with one MAC, named by their addresses: the table keeps one box
// per MAC, and the other address's line says that its box answered with
// the MAC of another target rather than that no box is there; the run
// goes on as soon as both have answered.
TEST_F(EndToEndUpgradeMany, AnAddressThatAnsweredWithAnotherTargetsMacSaysSo) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(150) + "[box]\nname = Copy\nmac = " + Mac(150) + "\nip = " + Ip(151) + "\n"))
        << sim.error();
    const ProgramResult r =
        RunProgram({CliPath(), "upgrade-many", Image(SeededBody(2000, 6)), Ip(150), Ip(151), "--seconds", "30"});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_LT(r.seconds, 5.0);
    EXPECT_FALSE(Contains(r.out, "Device does not exist or power off!")) << r.out;
    const bool firstKept = Contains(r.out, Ip(150) + "  Box 150  done");
    const std::string other = firstKept ? Ip(151) : Ip(150);
    const std::string kept = firstKept ? Ip(150) : Ip(151);
    EXPECT_TRUE(Contains(r.out, other + "  -  the box answered with the MAC of another target, " + Mac(150) + " (" +
                                    kept + "): two boxes share one MAC (0)"))
        << r.out;
}

// Check mode's dry runs: every check of a real run, the search included,
// and nothing sent; what a run refuses, a dry run refuses alike.
TEST_F(EndToEndUpgradeMany, DryRunsCheckEverythingAndSendNothing) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(160, "firmware = 1.0") + BoxSection(161, "password = pw") + BoxSection(162)))
        << sim.error();
    const ProgramResult upgrade = RunProgram(
        {CliPath(), "upgrade-many", Image(SeededBody(2000, 7)), "all", "--seconds", "1", "--dry-run", "--json"});
    EXPECT_EQ(upgrade.exitCode, 8) << upgrade.out << upgrade.err;
    EXPECT_TRUE(Contains(JsonLineOf(upgrade.out, Ip(160)), "\"status\": \"would upgrade\", \"result\": 0, "
                                                             "\"message\": \"firmware 1.0\""))
        << upgrade.out;
    EXPECT_TRUE(Contains(JsonLineOf(upgrade.out, Ip(161)), "\"status\": \"skipped\"")) << upgrade.out;
    const ProgramResult plain = RunProgram(
        {CliPath(), "upgrade-many", Image(SeededBody(2000, 7)), Ip(160), Ip(162), "--seconds", "1", "--dry-run"});
    EXPECT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    EXPECT_TRUE(Contains(plain.out, Ip(160) + "  Box 160  would upgrade: firmware 1.0\n")) << plain.out;
    for (int n = 160; n <= 162; ++n) EXPECT_TRUE(sim.Received(Ip(n)).empty()) << n;

    const std::string plan = File("plan", Mac(160) + " " + Ip(170) + "\n" + Mac(161) + " " + Ip(171) + "\n", 0644);
    const ProgramResult change = RunProgram(
        {CliPath(), "set-ip-many", plan, "--password-stdin", "--seconds", "1", "--dry-run"}, "pw\n");
    EXPECT_EQ(change.exitCode, 0) << change.out << change.err;
    EXPECT_EQ(change.out, Ip(160) + "  Box 160  would change: to " + Ip(170) + "\n" + Ip(161) +
                              "  Box 161  would change: to " + Ip(171) + "\n");
    const ProgramResult refused = RunProgram(
        {CliPath(), "set-ip-many", File("plan", Mac(160) + " " + Ip(162) + "\n", 0644), "--seconds", "1", "--dry-run"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_TRUE(Contains(refused.err, "qmb520 set-ip-many: " + dir_ + "/plan, line 1: " + Ip(162) +
                                          " is the address of " + Mac(162) + " (Box 162)\n"))
        << refused.err;
    for (int n = 160; n <= 162; ++n)
        EXPECT_EQ(RunProgram({CliPath(), "find", Ip(n)}).exitCode, 0) << "box " << n << " moved in a dry run";
}

// A terminal smaller than the fleet, 40 columns by 8 rows, for twelve boxes:
// the redraw never moves up more lines than fit above the cursor nor writes
// a line that would wrap, and every box's whole line follows at the end.
TEST_F(EndToEndUpgradeMany, ASmallTerminalShowsWhatFitsThenEveryBox) {
    std::string config;
    for (int n = 190; n < 202; ++n) config += BoxSection(n, "slow-reader = yes");
    SimProcess sim;
    ASSERT_TRUE(sim.Start(config)) << sim.error();
    const std::string image = Image(SeededBody(30000, 8));
    const TerminalRun run =
        RunOnTerminal({CliPath(), "upgrade-many", image, "all", "--parallel", "4", "--seconds", "1"}, 40, 8);
    const std::string& shown = run.shown;
    EXPECT_EQ(run.exitCode, 0) << shown;

    // Every move up stays within the 7 rows above the cursor.
    int ups = 0;
    for (size_t at = shown.find("\033["); at != std::string::npos; at = shown.find("\033[", at + 1)) {
        const size_t end = shown.find_first_not_of("0123456789", at + 2);
        if (end == std::string::npos || shown[end] != 'A') continue;
        ++ups;
        EXPECT_LE(std::stoi(shown.substr(at + 2, end - at - 2)), 7) << shown;
    }
    EXPECT_GT(ups, 0) << "no redraw in place: " << shown;
    // No line, escape sequences aside, reaches the 40th column.
    std::string plain;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\033') {
            i = shown.find_first_of("ABCDHJKm", i);
            if (i == std::string::npos) break;
        } else if (shown[i] != '\r') {
            plain += shown[i];
        }
    }
    std::istringstream lines(plain);
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 40u) << line;
    const std::string last = shown.substr(shown.rfind("\033[J"));
    for (int n = 190; n < 202; ++n) EXPECT_TRUE(Contains(last, Ip(n) + "  Box " + std::to_string(n) + "  done")) << last;
}

// Two boxes move as planned, one of them with its password; a MAC that no
// box answers for fails on its own; a malformed plan is refused whole.
TEST_F(EndToEndUpgradeMany, SetIpManyFollowsThePlan) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(150) + BoxSection(151, "password = pw"))) << sim.error();
    const std::string plan =
        File("plan", "# moves\n" + Mac(150) + " " + Ip(160) + "\n" + Mac(151) + " " + Ip(161) + "\n" + Mac(152) +
                         " " + Ip(162) + "\n", 0644);
    const std::string passwords = File("passwords", Mac(151) + " pw\n", 0600);
    const ProgramResult r = RunProgram({CliPath(), "set-ip-many", plan, "--passwords", passwords, "--seconds", "1"});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, Ip(160) + "  Box 150  done")) << r.out;
    EXPECT_TRUE(Contains(r.out, Ip(161) + "  Box 151  done")) << r.out;
    EXPECT_TRUE(Contains(r.out, Mac(152) + "  -  Device does not exist or power off! (0)")) << r.out;
    // The boxes answer at their new addresses.
    for (const std::string& ip : {Ip(160), Ip(161)}) EXPECT_EQ(RunProgram({CliPath(), "find", ip}).exitCode, 0) << ip;

    const std::string bad = File("bad-plan", Mac(150) + " " + Ip(170) + "\n" + Mac(151) + " 300.1.1.1\n", 0644);
    const ProgramResult refused = RunProgram({CliPath(), "set-ip-many", bad});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.err, "line 2: '300.1.1.1' is not a usable IP address")) << refused.err;
    EXPECT_EQ(RunProgram({CliPath(), "find", Ip(160)}).exitCode, 0) << "a box moved although the plan was refused";
}

// Plans that would leave two boxes on one address, or a box on an address
// none can hold, are refused whole before any change, on what the search
// found; so is a passwords file whose MAC and address lines disagree.
TEST_F(EndToEndUpgradeMany, SetIpManyRefusesClashingPlansBeforeAnyChange) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(180) + BoxSection(181) + BoxSection(182, "password = pw"))) << sim.error();
    const struct {
        std::string plan;
        std::string message;
    } cases[] = {
        {Mac(180) + " " + Ip(190) + "\n" + Mac(181) + " " + Ip(190) + "\n",
         "line 2: " + Ip(190) + " is planned on line 1 already"},
        {Mac(180) + " " + Ip(190) + "\n" + Mac(181) + " " + Ip(180) + "\n",
         "line 2: " + Ip(180) + " is the address of " + Mac(180) + " (Box 180)"},
        // The sandbox's adapter is 198.18.0.1/16.
        {Mac(180) + " 198.18.255.255\n", "line 1: 198.18.255.255 is the broadcast address of the subnet of"},
        {Mac(180) + " 127.0.0.2\n", "line 1: 127.0.0.2 is a loopback address, which no box can hold"},
        {Mac(180) + " 0.0.0.9\n", "line 1: 0.0.0.9 is a 'this network' address (0.0.0.0/8), which no box can hold"},
        {Mac(180) + " 198.18.0.1\n", "line 1: 198.18.0.1 is the address of this computer's adapter"},
        {Mac(180) + " 198.18.0.0\n", "line 1: 198.18.0.0 is the network address of the subnet of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        const ProgramResult r = RunProgram({CliPath(), "set-ip-many", File("plan", c.plan, 0644), "--seconds", "1"});
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The passwords come through a pipe, as from <(...): the MAC line and
    // the address line of one box disagree.
    const std::string plan = File("plan", Mac(182) + " " + Ip(192) + "\n", 0644);
    const std::vector<std::string> run = {CliPath(), "set-ip-many", plan, "--passwords", "/dev/stdin", "--seconds", "1"};
    const ProgramResult disagree = RunProgram(run, Mac(182) + " pw\n" + Ip(182) + " other\n");
    EXPECT_EQ(disagree.exitCode, 1) << disagree.out << disagree.err;
    EXPECT_TRUE(Contains(disagree.err, "lines 1 and 2 give the box " + Mac(182) + " at " + Ip(182) +
                                           " different passwords"))
        << disagree.err;
    const ProgramResult upgrade = RunProgram(
        {CliPath(), "upgrade-many", Image(SeededBody(100, 4)), Ip(182), "--passwords", "/dev/stdin", "--seconds", "1"},
        Ip(182) + " other\n" + Mac(182) + " pw\n");
    EXPECT_EQ(upgrade.exitCode, 1) << upgrade.out << upgrade.err;
    EXPECT_TRUE(Contains(upgrade.err, "lines 1 and 2 give the box " + Mac(182))) << upgrade.err;
    EXPECT_TRUE(sim.Received(Ip(182)).empty());
    for (int n = 180; n <= 182; ++n)
        EXPECT_EQ(RunProgram({CliPath(), "find", Ip(n)}).exitCode, 0) << "a box moved although the plan was refused";

    // The same pipe, with a byte-order mark and the lines agreeing, serves.
    const ProgramResult agree = RunProgram(run, "\xEF\xBB\xBF" + Mac(182) + " pw\n" + Ip(182) + " pw\n");
    EXPECT_EQ(agree.exitCode, 0) << agree.out << agree.err;
    EXPECT_TRUE(Contains(agree.out, Ip(192) + "  Box 182  done")) << agree.out;
}

// A staged run: every box is confirmed by the version it comes back with,
// found by its MAC wherever it comes back; a canary that fails, or failures
// that reach the limit, start no other box. The runs go side by side: each
// waits out seconds of its own.
TEST_F(EndToEndUpgradeMany, StagedRunsConfirmEachBoxAndStopOnFailures) {
    const std::string takes = "firmware = 2.1\nfirmware-after-upgrade = 2.2\nrestart-ms = 300";
    const std::string rejects = "firmware = 2.1\nrestart-ms = 300";
    SimProcess sim;
    ASSERT_TRUE(sim.Start(BoxSection(200, takes) + BoxSection(201, rejects) +
                          BoxSection(202, "firmware = 2.1\nnever-returns = yes") + BoxSection(210, rejects) +
                          BoxSection(211, takes) + BoxSection(212, takes) +
                          BoxSection(220, "refuse-connection = yes") + BoxSection(221, rejects) +
                          BoxSection(222, takes) + BoxSection(223, takes) + BoxSection(230, takes) +
                          BoxSection(231, takes)))
        << sim.error();
    // The address box 200 is upgraded at is a temporary one; its restart ends it.
    const ProgramResult moved = RunProgram({CliPath(), "set-ip", Mac(200), Ip(200), Ip(240)}, "\n");
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    const std::string image = Image(SeededBody(20000, 12));
    const std::vector<std::string> staged = {"--confirm", "2.2", "--confirm-seconds", "3", "--seconds", "2"};
    struct Case {
        const char* label;
        std::vector<std::string> words;
        int exitCode;
        std::vector<std::string> lines;  // in the output, in any order
        std::vector<int> untouched;      // boxes sent nothing
    };
    const Case cases[] = {
        {"confirmation outcomes, JSON", {Ip(240), Ip(201), Ip(202), "--json"}, 8,
         {"{\"ip\": \"" + Ip(240) + "\", \"mac\": \"" + Mac(200) + "\", \"name\": \"Box 200\", \"status\": \"done\", "
          "\"result\": 1, \"message\": \"confirmed 2.2\", \"bodyBytes\": 20000, ",
          "\"firmwareBefore\": \"2.1\", \"firmwareAfter\": \"2.2\", \"confirmed\": true}",
          "\"status\": \"failed\", \"result\": 1, \"message\": \"not confirmed: still 2.1\"",
          "\"firmwareBefore\": \"2.1\", \"firmwareAfter\": \"2.1\", \"confirmed\": false}",
          "\"message\": \"did not come back\"",
          "\"firmwareBefore\": \"2.1\", \"firmwareAfter\": null, \"confirmed\": false}"},
         {}},
        {"a failed canary starts no other box", {Ip(212), Ip(210), Ip(211), "--canary", "2"}, 8,
         {Ip(212) + "  Box 212  confirmed 2.2", Ip(210) + "  Box 210  not confirmed: still 2.1",
          Ip(211) + "  Box 211  not started: a canary box failed"},
         {211}},
        {"max failures: none starts after the second", {Ip(220), Ip(221), Ip(222), Ip(223), "--parallel", "2",
                                                        "--max-failures", "2"}, 8,
         {Ip(220) + "  Box 220  Connect device error! (-4)", Ip(221) + "  Box 221  not confirmed: still 2.1",
          Ip(222) + "  Box 222  not started: 2 boxes failed", Ip(223) + "  Box 223  not started: 2 boxes failed"},
         {220, 222, 223}},
        {"a canary that passes lets the rest run", {Ip(230), Ip(231), "--canary", "1", "--max-failures", "1"}, 0,
         {Ip(230) + "  Box 230  confirmed 2.2", Ip(231) + "  Box 231  confirmed 2.2"},
         {}},
    };
    std::vector<std::future<ProgramResult>> runs;
    for (const Case& k : cases) {
        std::vector<std::string> argv = {CliPath(), "upgrade-many", image};
        argv.insert(argv.end(), k.words.begin(), k.words.end());
        argv.insert(argv.end(), staged.begin(), staged.end());
        runs.push_back(std::async(std::launch::async, [argv] { return RunProgram(argv); }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.label);
        const ProgramResult r = runs[i].get();
        EXPECT_EQ(r.exitCode, k.exitCode) << r.out << r.err;
        for (const std::string& line : k.lines) EXPECT_TRUE(Contains(r.out, line)) << line << "\n" << r.out;
        for (int box : k.untouched) EXPECT_TRUE(sim.Received(Ip(box)).empty()) << box;
    }
}

}  // namespace
