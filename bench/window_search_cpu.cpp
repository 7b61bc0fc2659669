// SPDX-License-Identifier: MIT
// CPU time of a 5-second search from the window (the search dialog over the
// main window, its animation running) against `qmb520 search`, the same
// exchange from the command line, among 4 simulated boxes. The two take
// turns, each run starting with the other side than the run before, so that
// whatever else loads the machine falls on both alike, and their medians
// are compared. Goal: the window at most 2 × the command
// line's CPU, or at most 0.05 s.
//
//   scripts/bench.sh window_search_cpu [RUNS]     (default 5)
//
// Runs only inside the private network namespace (QMB_SANDBOX=1).
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/sandboxed_bench.h"
#include "bench/window_display.h"
#include "protocol/network_context.h"
#include "tests/support/sim_process.h"
#include "ui/DeviceListView.h"
#include "ui/AppMessage.h"
#include "ui/DeviceOperations.h"
#include "ui/Main.h"
#include "ui/Search.h"
#include "ui/Startup.h"

namespace {

constexpr int kBoxes = 4;
constexpr double kGoalRatio = 2.0;
constexpr double kGoalSeconds = 0.05;

}  // namespace

int main(int argc, char** argv) {
    qmb::bench::EnsureDisplay(argc, argv);
    if (!qmb::bench::InSandbox()) return 1;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qmb::test::SimProcess sim;
    if (!sim.Start("", {"--boxes", std::to_string(kBoxes), "--first-ip", "198.18.1.10"})) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }

    QApplication app(argc, argv);
    NetworkOperations operations(DefaultNetwork());
    AppMessages appMessages;
    const std::unique_ptr<TfrmMain> frmMain = CreateForms(operations, appMessages);
    frmMain->show();
    int ticks = 0;
    QObject::connect(frmMain->searchDialog->Timer1, &QTimer::timeout, [&ticks] { ++ticks; });

    std::vector<double> cliCpu, windowCpu;
    bool allListed = true;
    for (int run = 1; run <= runs; ++run) {
        qmb::test::ProgramResult cli;
        bool cliListed = false;
        auto runCli = [&] {
            const double childBefore = qmb::bench::CpuSeconds(RUSAGE_CHILDREN);
            cli = qmb::test::RunProgram({qmb::test::CliPath(), "search"});
            cliCpu.push_back(qmb::bench::CpuSeconds(RUSAGE_CHILDREN) - childBefore);
            cliListed = cli.exitCode == 0 && cli.out.find("198.18.1.13") != std::string::npos;
        };
        double windowSeconds = 0;
        auto runWindow = [&] {
            ticks = 0;
            const auto start = qmb::bench::SteadyClock::now();
            const double ownBefore = qmb::bench::OwnCpuSeconds();
            frmMain->searchAllAction->trigger();  // the dialog, then the list rebuilt
            windowCpu.push_back(qmb::bench::OwnCpuSeconds() - ownBefore);
            windowSeconds = qmb::bench::SecondsSince(start);
        };
        // Each run starts with the other side than the run before.
        if (run % 2 == 1) {
            runCli();
            runWindow();
        } else {
            runWindow();
            runCli();
        }
        const bool windowListed = frmMain->deviceList->rowCount() == kBoxes;
        allListed = allListed && cliListed && windowListed;

        std::printf("run %d: qmb520 search %.4f s CPU in %.2f s%s; window %.4f s CPU in %.2f s, %d ticks, %d rows%s\n",
                    run, cliCpu.back(), cli.seconds, cliListed ? "" : " (boxes MISSING)", windowCpu.back(),
                    windowSeconds, ticks, frmMain->deviceList->rowCount(), windowListed ? "" : " (boxes MISSING)");
        std::fflush(stdout);
    }
    const double cli = qmb::bench::Median(cliCpu);
    const double window = qmb::bench::Median(windowCpu);
    const bool met = allListed && (window <= kGoalRatio * cli || window <= kGoalSeconds);
    std::printf("median of %d: window %.4f s CPU, qmb520 search %.4f s: %.1f × (goal at most %.0f × or %.2f s): %s\n",
                runs, window, cli, window / cli, kGoalRatio, kGoalSeconds, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
