// SPDX-License-Identifier: MIT
// The box simulator as a child process, and programs run to their end, for
// the end-to-end tests. Both only make sense inside scripts/sandbox.sh.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qmb::test {

// Paths of the built programs.
const char* BoxsimPath();  // qmb520-boxsim
// qmb520; QMB_CLI in the environment names another build of it instead,
// such as a script that runs the Windows build under Wine.
const char* CliPath();

// The network namespace of a box segment of `scripts/sandbox.sh
// --two-segments` ('A' or 'B'), as a path for nsenter --net; empty outside
// that sandbox.
std::string SegmentNetwork(char segment);

// One running qmb520-boxsim. The destructor stops it (SIGTERM) and waits
// for it, and removes its temporary files.
class SimProcess {
public:
    SimProcess();
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Writes configText to a temporary file (passed with --config unless it
    // is empty), starts the simulator with it, --receive-dir receiveDir()
    // and extraArgs, and waits up to timeoutMs for its "ready" line. On
    // failure returns false with the reason in error(); the process is
    // gone by then.
    bool Start(const std::string& configText, const std::vector<std::string>& extraArgs = {},
               int timeoutMs = 10000);
    // Later Starts run the simulator inside the network namespace at path
    // (see SegmentNetwork), through nsenter.
    void RunInNetwork(std::string path) { network_ = std::move(path); }
    // SIGTERM, then waits. Returns the exit status as a shell shows it
    // (128 + signal when killed); -1 when nothing was running.
    int Stop();

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& error() const { return error_; }
    // Where finished transfers' bodies appear as <box address>.bin.
    const std::string& receiveDir() const { return receiveDir_; }
    std::string ReceivedPath(const std::string& boxAddress) const;
    // The plain body of the last finished transfer to that box; empty when
    // there was none.
    std::vector<uint8_t> Received(const std::string& boxAddress) const;
    // What the simulator wrote to standard error so far.
    std::string Log() const;

private:
    std::string dir_;
    std::string receiveDir_;
    std::string error_;
    std::string network_;
    pid_t pid_ = -1;
};

struct ProgramResult {
    int exitCode = -1;  // 128 + signal when killed
    std::string out;
    std::string err;
    double seconds = 0;  // wall time from start to exit
};

// A signal sent to the program once its standard error holds a text.
struct SignalOn {
    std::string text;
    int signal = 0;  // 0: none
};

// Runs argv (argv[0] a path) with stdinText on its standard input and
// collects its output; gives up and kills it after timeoutMs.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinText = "",
                         int timeoutMs = 60000, const SignalOn& signalOn = {});

}  // namespace qmb::test
