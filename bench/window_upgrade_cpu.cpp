// SPDX-License-Identifier: MIT
// A 16 MB upgrade from the window's progress dialog against `qmb520
// upgrade`, the same image to the same simulated box from the command line:
// wall time of the upgrade and CPU time, both sides. The two take turns,
// each run starting with the other side than the run before, so that
// whatever else loads the machine falls on both alike, and their medians
// are compared. Goal: the window within 1.2 × the command line's time and
// CPU.
//
//   scripts/bench.sh window_upgrade_cpu [BODY_MB [RUNS]]   (default 16, 4)
//
// Runs only inside the private network namespace (QMB_SANDBOX=1).
#include <sys/resource.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_image.h"
#include "bench/sandboxed_bench.h"
#include "bench/window_display.h"
#include "protocol/network_context.h"
#include "tests/support/sim_process.h"
#include "ui/AppMessage.h"
#include "ui/DeviceOperations.h"
#include "ui/Main.h"
#include "ui/Progress.h"
#include "ui/Startup.h"

namespace {

using qmb::bench::SteadyClock;

constexpr const char* kBoxAddress = "198.18.1.20";
constexpr const char* kBoxConfig =
    "[box]\nname = Bench\nmac = 00-1A-2B-BE-00-01\nip = 198.18.1.20\nfirmware = 2.1\n";
constexpr double kGoalRatio = 1.2;

// The dialog's upgrade alone, without the pause and the message after it.
SteadyClock::time_point upgradeStart, upgradeEnd;

class TimedOperations : public NetworkOperations {
public:
    TimedOperations() : NetworkOperations(DefaultNetwork()) {}

    int Upgrade(const char* ip, const char* path, const char* password, const ProgressCall& progress,
                const IdleCall& loadIdle) override {
        upgradeStart = SteadyClock::now();
        const int result = NetworkOperations::Upgrade(ip, path, password, progress, loadIdle);
        upgradeEnd = SteadyClock::now();
        return result;
    }
};

struct Side {
    std::vector<double> seconds, cpu;
};

}  // namespace

int main(int argc, char** argv) {
    qmb::bench::EnsureDisplay(argc, argv);
    if (!qmb::bench::InSandbox()) return 1;
    const size_t bodyBytes = size_t(argc > 1 ? std::max(1, std::atoi(argv[1])) : 16) << 20;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;

    qmb::test::SimProcess sim;
    if (!sim.Start(kBoxConfig)) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }
    const std::string imagePath = qmb::bench::WriteBenchImage(sim, bodyBytes);
    if (imagePath.empty()) return 1;
    auto received = [&sim] { return qmb::bench::TakeReceived(sim, kBoxAddress); };

    QApplication app(argc, argv);
    TimedOperations operations;
    AppMessages appMessages;
    const std::unique_ptr<TfrmMain> frmMain = CreateForms(operations, appMessages);
    frmMain->show();

    Side window, cli;
    bool allGood = true;
    auto runWindow = [&] {
        AppMessageRecorder messages(appMessages);  // no box to dismiss
        const double before = qmb::bench::OwnCpuSeconds();
        frmMain->progressDialog->Run({kBoxAddress, imagePath, ""});
        window.cpu.push_back(qmb::bench::OwnCpuSeconds() - before);
        window.seconds.push_back(std::chrono::duration<double>(upgradeEnd - upgradeStart).count());
        const bool good = !messages.messages.empty() &&
                          messages.messages.front().text == "Firmware upgrade successful!" && received() == bodyBytes;
        allGood = allGood && good;
        return good;
    };
    auto runCli = [&] {
        const double before = qmb::bench::CpuSeconds(RUSAGE_CHILDREN);
        const qmb::test::ProgramResult r =
            qmb::test::RunProgram({qmb::test::CliPath(), "upgrade", kBoxAddress, imagePath});
        cli.cpu.push_back(qmb::bench::CpuSeconds(RUSAGE_CHILDREN) - before);
        cli.seconds.push_back(r.seconds);
        const bool good = r.exitCode == 0 && received() == bodyBytes;
        allGood = allGood && good;
        return good;
    };

    std::printf("%zu MB body\n", bodyBytes >> 20);
    for (int run = 1; run <= runs; ++run) {
        const bool windowFirst = run % 2 == 1;
        bool windowGood, cliGood;
        if (windowFirst) {
            windowGood = runWindow();
            cliGood = runCli();
        } else {
            cliGood = runCli();
            windowGood = runWindow();
        }
        std::printf("run %d (%s first): window %.2f s, %.2f s CPU%s; qmb520 upgrade %.2f s, %.2f s CPU%s\n", run,
                    windowFirst ? "window" : "qmb520", window.seconds.back(), window.cpu.back(),
                    windowGood ? "" : " (FAILED)", cli.seconds.back(), cli.cpu.back(), cliGood ? "" : " (FAILED)");
        std::fflush(stdout);
    }
    const double timeRatio = qmb::bench::Median(window.seconds) / qmb::bench::Median(cli.seconds);
    const double cpuRatio = qmb::bench::Median(window.cpu) / qmb::bench::Median(cli.cpu);
    const bool met = allGood && timeRatio <= kGoalRatio && cpuRatio <= kGoalRatio;
    std::printf("median of %d: window %.2f s, %.2f s CPU; qmb520 upgrade %.2f s, %.2f s CPU: %.2f × the time, "
                "%.2f × the CPU (goal at most %.1f × each): %s\n",
                runs, qmb::bench::Median(window.seconds), qmb::bench::Median(window.cpu),
                qmb::bench::Median(cli.seconds), qmb::bench::Median(cli.cpu), timeRatio, cpuRatio, kGoalRatio,
                met ? "met" : "MISSED");
    std::error_code ec;
    std::filesystem::remove(imagePath, ec);
    return met ? 0 : 1;
}
