// SPDX-License-Identifier: MIT
// The companion's password prompt on a pseudo-terminal, inside the private
// network: the echo is off while it waits and comes back however it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/image_maker.h"
#include "tests/cli/end_to_end.h"
#include "tests/support/sim_process.h"

extern char** environ;

namespace {

using qmb::test::CliPath;
using qmb::test::Contains;

constexpr const char* kMac = "00-1A-2B-3C-5C-01";
// Connections to the unreachable network fail at once.
constexpr const char* kUnreachable = "198.18.3.5";

// qmb520 with a pseudo-terminal as its standard input, output and error.
class TerminalProgram {
public:
    // Opens a pseudo-terminal pair and runs the program with the slave end as its standard input,
    // output and error. Echo is switched on first, so that a later Echoes() of false can only come
    // from the program itself. If openpty fails, pid_ stays -1 and started() is false.
    explicit TerminalProgram(const std::vector<std::string>& args) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        // Close-on-exec keeps the original descriptors out of the child, which holds the slave
        // only through the dup2 copies on 0, 1 and 2.
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        termios mode{};
        tcgetattr(slave_, &mode);
        mode.c_lflag |= ECHO;
        tcsetattr(slave_, TCSANOW, &mode);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) posix_spawn_file_actions_adddup2(&actions, slave_, fd);
        std::vector<std::string> all = {CliPath()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // posix_spawn takes non-const char pointers, so they point into the strings of all, which
        // outlives the spawn.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // argv[0] is used as a path, with no PATH search; the child gets the test's own
        // environment.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Kills and reaps a child that is still running; Wait sets pid_ to -1 once it has reaped one,
    // so a finished child is never signalled.
    ~TerminalProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    bool started() const { return pid_ > 0; }
    // Reads what the program writes until it holds text; false after timeoutMs.
    bool WaitFor(const std::string& text, int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!Contains(output, text)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    // Echo is a setting of the terminal itself, so reading it through the slave shows what the
    // child set through its own descriptors.
    bool Echoes() const {
        termios mode{};
        tcgetattr(slave_, &mode);
        return (mode.c_lflag & ECHO) != 0;
    }
    void Type(const std::string& text) { (void)!write(master_, text.data(), text.size()); }
    void Signal(int signal) { kill(pid_, signal); }
    // Its status as a shell shows it, or -1 when it has not ended in time.
    int Wait(int timeoutMs = 10000) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // Drains whatever the child wrote before it ended, without waiting.
                while (ReadSome(0)) {}
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ReadSome(10);
        }
        return -1;
    }

    std::string output;

private:
    // Takes at most one read of 512 bytes. It returns false on a poll timeout, an error or end of
    // file.
    bool ReadSome(int timeoutMs) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[512];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
};

class EndToEndCliTerminal : public ::testing::Test {
protected:
    // Writes a valid image with a 100-byte body, so that upgrade passes its image checks and
    // reaches the password prompt.
    void SetUp() override {
        char pattern[] = "/tmp/qmb-e2e-terminal-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        image_ = dir_ + "/good.hex";
        ASSERT_TRUE(qmb::sim::WriteImageFile(
            image_, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("fw"), std::vector<uint8_t>(100, 7))));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
    std::string image_;
};

// Ctrl-C or a SIGTERM at the prompt: the program ends by the signal and the
// terminal echoes again.
TEST_F(EndToEndCliTerminal, ASignalAtThePromptGivesTheEchoBack) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int signal;
    };
    const Case cases[] = {
        {"upgrade, SIGINT", {"upgrade", kUnreachable, image_}, SIGINT},
        {"upgrade, SIGTERM", {"upgrade", kUnreachable, image_}, SIGTERM},
        {"set-ip, SIGINT", {"set-ip", kMac, "198.18.3.5", "198.18.3.6"}, SIGINT},
        {"set-ip --password-stdin, SIGTERM", {"set-ip", kMac, "198.18.3.5", "198.18.3.6", "--password-stdin"}, SIGTERM},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        TerminalProgram program(k.args);
        ASSERT_TRUE(program.started());
        // With the echo still off while the program waits at the prompt, the signal tests
        // restoring it on an abnormal end.
        ASSERT_TRUE(program.WaitFor("Password: ")) << program.output;
        EXPECT_FALSE(program.Echoes()) << "the password would show";
        program.Signal(k.signal);
        // For example, SIGINT (2) must give 130: the program ends by the signal itself, not by an
        // ordinary exit.
        EXPECT_EQ(program.Wait(), 128 + k.signal) << program.output;
        EXPECT_TRUE(program.Echoes()) << "the terminal was left without echo";
    }
}

// A password typed on a terminal never shows, with --password-stdin too.
TEST_F(EndToEndCliTerminal, ATypedPasswordIsNotEchoed) {
    // Even with --password-stdin, standard input is the terminal here, so the prompt and the echo
    // handling still apply.
    for (const bool fromStdin : {false, true}) {
        SCOPED_TRACE(fromStdin ? "--password-stdin" : "prompt");
        std::vector<std::string> args = {"upgrade", kUnreachable, image_};
        if (fromStdin) args.push_back("--password-stdin");
        TerminalProgram program(args);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.WaitFor("Password: ")) << program.output;
        program.Type("hunter2\n");
        // Code 4 follows from the connection failing at once on the unreachable network, after the
        // password was read.
        EXPECT_EQ(program.Wait(), 4) << program.output;
        EXPECT_TRUE(Contains(program.output, "Connect device error!")) << program.output;
        EXPECT_FALSE(Contains(program.output, "hunter2")) << program.output;
        EXPECT_TRUE(program.Echoes());
    }
}

// A missing or bad image fails before the password is asked for.
TEST_F(EndToEndCliTerminal, ABadImageFailsBeforeThePrompt) {
    const std::string bad = dir_ + "/bad.hex";
    // Fifteen hundred bytes of 0x55, long enough yet with no valid header, give the format error,
    // code 3.
    ASSERT_TRUE(qmb::sim::WriteImageFile(bad, std::vector<uint8_t>(1500, 0x55)));
    struct Case {
        std::string image;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {dir_ + "/missing.hex", 2, "File does not exist!"},
        {bad, 3, "Unknown File format!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.image);
        TerminalProgram program({"upgrade", kUnreachable, k.image});
        ASSERT_TRUE(program.started());
        // A short limit, because these failures come before any prompt; a result of -1 would mean
        // the program sat waiting.
        EXPECT_EQ(program.Wait(3000), k.exitCode) << program.output;
        EXPECT_TRUE(Contains(program.output, k.message)) << program.output;
        EXPECT_FALSE(Contains(program.output, "Password:")) << program.output;
    }
}

}  // namespace
