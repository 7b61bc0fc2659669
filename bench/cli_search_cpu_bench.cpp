// SPDX-License-Identifier: MIT
// CPU time of a 5-second search: `qmb520 search`, which sleeps in poll
// between datagrams, against the exchange loop spinning with a 10
// microsecond select in every pass, as it does unless a program sets its
// wait (SearchAllDevices in this process; the window waits in poll too, see
// window_search_cpu).
//
// The simulator plays 4 boxes; each run searches once each way and takes
// the CPU time the search cost: the child's from its resource usage, this
// process's from its CPU clock. Goal: the command line's search at most
// 0.05 s of CPU (the replies themselves need a few milliseconds).
//
//   scripts/bench.sh cli_search_cpu [RUNS]     (default 3)
//
// Runs only inside the private network namespace (QMB_SANDBOX=1).
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/sandboxed_bench.h"
#include "protocol/device_api.h"
#include "tests/support/sim_process.h"

namespace {

constexpr int kBoxes = 4;
constexpr int kSearchSeconds = 5;
constexpr double kGoalSeconds = 0.05;

}  // namespace

int main(int argc, char** argv) {
    if (!qmb::bench::InSandbox()) return 1;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    qmb::test::SimProcess sim;
    if (!sim.Start("", {"--boxes", std::to_string(kBoxes), "--first-ip", "198.18.1.10"})) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }

    double worst = 0;
    for (int run = 1; run <= runs; ++run) {
        const double childBefore = qmb::bench::CpuSeconds(RUSAGE_CHILDREN);
        const qmb::test::ProgramResult cli = qmb::test::RunProgram({qmb::test::CliPath(), "search"});
        const double cliCpu = qmb::bench::CpuSeconds(RUSAGE_CHILDREN) - childBefore;
        const bool listed = cli.exitCode == 0 && cli.out.find("198.18.1.13") != std::string::npos;

        const double ownBefore = qmb::bench::OwnCpuSeconds();
        SearchAllDevices(kSearchSeconds, nullptr);
        const double spinCpu = qmb::bench::OwnCpuSeconds() - ownBefore;

        std::printf("run %d: qmb520 search %.3f s CPU in %.2f s%s; spinning loop %.3f s CPU, %d boxes\n", run,
                    cliCpu, cli.seconds, listed ? "" : " (boxes MISSING)", spinCpu, GetDeviceCount());
        std::fflush(stdout);
        worst = std::max(worst, listed ? cliCpu : 1e9);
    }
    const bool met = worst <= kGoalSeconds;
    std::printf("command line search, worst run: %.3f s CPU (goal at most %.2f s): %s\n", worst, kGoalSeconds,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
