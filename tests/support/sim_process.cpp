// SPDX-License-Identifier: MIT
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

// Handed to each spawn, so children run with this process's environment.
extern char** environ;

namespace qmb::test {
namespace {

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The shell's convention: a normal exit gives its code, a signal 128 plus its number (SIGKILL
// gives 137), anything else -1.
int ShellStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits up to timeoutMs for pid to end; its shell status, or -1 if it has
// not ended.
int WaitFor(pid_t pid, int timeoutMs) {
    // Polls with WNOHANG every 2 ms rather than blocking, so the wait can end at the timeout; a
    // waitpid error other than EINTR also gives -1.
    const auto start = Clock::now();
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return ShellStatus(status);
        if (r < 0 && errno != EINTR) return -1;
        if (ElapsedMs(start) >= timeoutMs) return -1;
        usleep(2000);
    }
}

// Waits graceMs, then sends SIGKILL and waits with no limit, so the child does not stay unreaped.
int Reap(pid_t pid, int graceMs) {
    const int status = WaitFor(pid, graceMs);
    if (status != -1) return status;
    kill(pid, SIGKILL);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {}
    return ShellStatus(raw);
}

// The pointers point into args' own strings, so args must outlive their use; the null ends the
// list as exec requires.
std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

const char* BoxsimPath() { return QMB_BOXSIM_PATH; }
const char* CliPath() {
    // A nonempty QMB_CLI replaces the built-in path.
    const char* other = std::getenv("QMB_CLI");
    return other && *other ? other : QMB_CLI_PATH;
}

std::string SegmentNetwork(char segment) {
    const char* pid = std::getenv(segment == 'A' ? "QMB_SEGMENT_A_PID" : "QMB_SEGMENT_B_PID");
    // Empty when the variable is unset or empty.
    return pid && *pid ? std::string("/proc/") + pid + "/ns/net" : "";
}

SimProcess::SimProcess() = default;

SimProcess::~SimProcess() {
    // Stopped first, so the simulator no longer writes into the directory being removed; removal
    // errors are ignored.
    Stop();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string SimProcess::ReceivedPath(const std::string& boxAddress) const {
    return receiveDir_ + "/" + boxAddress + ".bin";
}

std::vector<uint8_t> SimProcess::Received(const std::string& boxAddress) const {
    std::ifstream in(ReceivedPath(boxAddress), std::ios::binary);
    // A missing file leaves the stream failed, and the result is empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SimProcess::Log() const {
    std::ifstream in(dir_ + "/boxsim.log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool SimProcess::Start(const std::string& configText, const std::vector<std::string>& extraArgs, int timeoutMs) {
    // A running simulator is stopped first; the directory is made once and kept across later
    // starts.
    Stop();
    error_.clear();
    if (dir_.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qmb-sim-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the directory's path.
        if (!mkdtemp(pattern.data())) {
            error_ = std::string("cannot make a temporary directory: ") + std::strerror(errno);
            return false;
        }
        dir_ = pattern;
        receiveDir_ = dir_ + "/received";
        std::filesystem::create_directory(receiveDir_);
    }
    std::vector<std::string> args;
    // With a network namespace set, nsenter runs the simulator inside it.
    if (!network_.empty()) args = {"nsenter", "--net=" + network_, "--"};
    args.push_back(BoxsimPath());
    if (!configText.empty()) {
        const std::string configPath = dir_ + "/boxes.ini";
        std::ofstream(configPath, std::ios::binary | std::ios::trunc) << configText;
        args.insert(args.end(), {"--config", configPath});
    }
    args.insert(args.end(), {"--receive-dir", receiveDir_});
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());

    int out[2];
    // O_CLOEXEC keeps the pipe's own ends out of the child; the dup2 action gives it a copy as
    // standard output.
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string logPath = dir_ + "/boxsim.log";
    // Standard error is appended to boxsim.log, which Log reads back for the error text.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> argv = Argv(args);
    // nsenter replaces itself with the simulator: pid_ is the simulator's.
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, read sees end of file once the simulator's output
    // closes.
    close(out[1]);
    if (spawned != 0) {
        pid_ = -1;
        close(out[0]);
        error_ = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        return false;
    }

    // Everything it prints before "ready" is kept for the error text.
    std::string printed;
    const auto start = Clock::now();
    bool ready = false;
    while (!ready) {
        const int left = timeoutMs - ElapsedMs(start);
        if (left <= 0) {
            error_ = "qmb520-boxsim printed no 'ready' within " + std::to_string(timeoutMs) + " ms";
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        // A timeout or an interrupted poll loops back to check the deadline again.
        if (poll(&p, 1, left) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            error_ = "qmb520-boxsim ended before it was ready; output: '" + printed + "'";
            break;
        }
        printed.append(buffer, static_cast<size_t>(n));
        // The search covers all text so far, so "ready" split across two reads is still found.
        ready = printed.find("ready\n") != std::string::npos;
    }
    close(out[0]);
    if (ready) return true;
    // A simulator that never got ready is stopped and reaped within 2 s, and its exit status and
    // log go into the error.
    kill(pid_, SIGTERM);
    const int status = Reap(pid_, 2000);
    pid_ = -1;
    error_ += ", exit status " + std::to_string(status) + "; its messages: '" + Log() + "'";
    return false;
}

int SimProcess::Stop() {
    // -1 when nothing runs, so a second Stop does nothing.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    const int status = Reap(pid_, 5000);
    pid_ = -1;
    return status;
}

ProgramResult RunProgram(const std::vector<std::string>& argvIn, const std::string& stdinText, int timeoutMs,
                         const SignalOn& signalOn) {
    ProgramResult result;
    int in[2], out[2], err[2];
    // On a pipe failure the result goes back with only the error text set.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        result.err = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The program gets SIGPIPE as a shell would give it, not the test's own
    // SIG_IGN below (which an exec keeps).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // Only SIGPIPE returns to its default action in the child.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> args = argvIn;
    std::vector<char*> argv = Argv(args);
    const auto start = Clock::now();
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argvIn[0] must be a path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends are closed here, so the reads below see end of file once the program closes
    // its output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        result.err = std::string("cannot start ") + argvIn[0] + ": " + std::strerror(spawned);
        return result;
    }

    // A program that never reads its input must not stall the test.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    // With SIGPIPE ignored, writing to a program that closed its input gives an error, which
    // closes the pipe below, rather than ending the test.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int toWrite = in[1];
    // Empty input is closed at once, so the program reads end of file.
    if (stdinText.empty()) {
        close(toWrite);
        toWrite = -1;
    }
    bool outOpen = true, errOpen = true;
    // A signal of 0 means none is sent.
    bool signalled = signalOn.signal == 0;
    while ((outOpen || errOpen) && ElapsedMs(start) < timeoutMs) {
        // poll skips entries whose descriptor is -1, so closed streams and finished input drop out
        // without changing the array.
        pollfd p[3] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}, {toWrite, POLLOUT, 0}};
        // The 100 ms poll checks the deadline at least that often.
        if (poll(p, 3, 100) <= 0) continue;
        if (p[2].revents) {
            const ssize_t n = write(toWrite, stdinText.data() + written, stdinText.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0 || written == stdinText.size()) {
                close(toWrite);
                toWrite = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (!p[i].revents) continue;
            char buffer[4096];
            const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
            if (n > 0) (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR) (i == 0 ? outOpen : errOpen) = false;
        }
        // The signal goes once, the first time its text appears anywhere in the standard error
        // read so far.
        if (!signalled && result.err.find(signalOn.text) != std::string::npos) {
            kill(pid, signalOn.signal);
            signalled = true;
        }
    }
    if (toWrite >= 0) close(toWrite);
    close(out[0]);
    close(err[0]);
    // After a timeout left is 0: Reap checks once, then kills the program at once.
    const int left = std::max(0, timeoutMs - ElapsedMs(start));
    result.exitCode = Reap(pid, left);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

}  // namespace qmb::test
