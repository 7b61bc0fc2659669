// SPDX-License-Identifier: MIT
// CPU time of the "Upgrade many devices" dialog upgrading simulated boxes
// (default 16 boxes with a 4 MB body, eight at a time) against `qmb520
// upgrade-many` with the same image and the same boxes, and the wall time
// of each. The two take turns, each run starting with the other side than
// the run before, and their medians are compared. Goal: the dialog within
// 1.2 × the command line's CPU.
//
//   scripts/bench.sh window_many_upgrade_cpu [BOXES [BODY_MB [RUNS]]]   (default 16, 4, 4)
//
// Runs only inside the private network namespace (QMB_SANDBOX=1).
#include <sys/resource.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/sandboxed_bench.h"
#include "bench/window_display.h"
#include "sim/image_maker.h"
#include "protocol/network_context.h"
#include "tests/support/sim_process.h"
#include "ui/AppMessage.h"
#include "ui/DeviceOperations.h"
#include "ui/Main.h"
#include "ui/ManyUpgrade.h"
#include "ui/Startup.h"

namespace {

constexpr double kGoalRatio = 1.2;

std::string Ip(int i) { return "198.18.1." + std::to_string(100 + i); }

DeviceRowTexts Row(int i) {
    DeviceRowTexts row;
    row[colServerName] = QString("Bench %1").arg(i);
    row[colIpAddress] = QString::fromStdString(Ip(i));
    row[colMacAddress] = QString("00-1A-2B-BE-01-%1").arg(i, 2, 16, QChar('0')).toUpper();
    row[colFirmwareVersion] = "2.1";
    row[colPassword] = "N";
    return row;
}

struct Side {
    std::vector<double> seconds, cpu;
};

}  // namespace

int main(int argc, char** argv) {
    qmb::bench::EnsureDisplay(argc, argv);
    if (!qmb::bench::InSandbox()) return 1;
    const int boxes = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 200) : 16;
    const size_t bodyBytes = size_t(argc > 2 ? std::max(1, std::atoi(argv[2])) : 4) << 20;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;

    std::string config;
    for (int i = 0; i < boxes; ++i)
        config += "[box]\nname = Bench " + std::to_string(i) + "\nmac = " +
                  Row(i)[colMacAddress].toStdString() + "\nip = " + Ip(i) + "\n\n";
    qmb::test::SimProcess sim;
    if (!sim.Start(config)) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }
    std::vector<uint8_t> body(bodyBytes);
    std::mt19937 random(1);
    for (uint8_t& b : body) b = static_cast<uint8_t>(random());
    const std::string imagePath = sim.receiveDir() + "/../bench-many.hex";
    if (!qmb::sim::WriteImageFile(imagePath, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("bench"), body))) {
        std::fprintf(stderr, "cannot write %s\n", imagePath.c_str());
        return 1;
    }
    // How many boxes got the whole body; the files go for the next run.
    auto whole = [&] {
        int n = 0;
        for (int i = 0; i < boxes; ++i) {
            n += sim.Received(Ip(i)) == body;
            std::error_code ec;
            std::filesystem::remove(sim.ReceivedPath(Ip(i)), ec);
        }
        return n;
    };

    QApplication app(argc, argv);
    NetworkOperations operations(DefaultNetwork());
    AppMessages appMessages;
    const std::unique_ptr<TfrmMain> frmMain = CreateForms(operations, appMessages);
    frmMain->show();
    AppMessageRecorder messages(appMessages);  // no box to dismiss
    std::vector<DeviceRowTexts> rows;
    for (int i = 0; i < boxes; ++i) rows.push_back(Row(i));

    Side window, cli;
    bool allGood = true;
    auto runWindow = [&] {
        auto dialog = std::make_unique<TfrmManyUpgrade>(operations, appMessages, frmMain.get(), rows);
        dialog->show();
        dialog->imagePathEdit->setText(QString::fromStdString(imagePath));
        for (int i = 0; i < boxes; ++i)
            dialog->deviceList->topLevelItem(i)->setCheckState(TfrmManyUpgrade::kNameColumn, Qt::Checked);
        app.processEvents();
        // Looks four times a second whether the run is over: next to nothing
        // against the run itself.
        QTimer done;
        QObject::connect(&done, &QTimer::timeout, [&] {
            if (dialog->closeButton->text() == "&Close") app.quit();
        });
        const auto start = qmb::bench::SteadyClock::now();
        const double before = qmb::bench::OwnCpuSeconds();
        dialog->startButton->click();
        done.start(250);
        app.exec();
        window.cpu.push_back(qmb::bench::OwnCpuSeconds() - before);
        window.seconds.push_back(qmb::bench::SecondsSince(start));
        const int n = whole();
        allGood = allGood && n == boxes;
        return n;
    };
    auto runCli = [&] {
        std::vector<std::string> argv{qmb::test::CliPath(), "upgrade-many", imagePath};
        for (int i = 0; i < boxes; ++i) argv.push_back(Ip(i));
        const double before = qmb::bench::CpuSeconds(RUSAGE_CHILDREN);
        const qmb::test::ProgramResult r = qmb::test::RunProgram(argv, "", 300000);
        cli.cpu.push_back(qmb::bench::CpuSeconds(RUSAGE_CHILDREN) - before);
        cli.seconds.push_back(r.seconds);
        const int n = whole();
        allGood = allGood && r.exitCode == 0 && n == boxes;
        return n;
    };

    std::printf("%d boxes x %zu MB\n", boxes, bodyBytes >> 20);
    for (int run = 1; run <= runs; ++run) {
        const bool windowFirst = run % 2 == 1;
        int windowWhole, cliWhole;
        if (windowFirst) {
            windowWhole = runWindow();
            cliWhole = runCli();
        } else {
            cliWhole = runCli();
            windowWhole = runWindow();
        }
        std::printf("run %d (%s first): dialog %.2f s, %.3f s CPU, %d whole; qmb520 upgrade-many %.2f s, %.3f s CPU, "
                    "%d whole\n",
                    run, windowFirst ? "dialog" : "qmb520", window.seconds.back(), window.cpu.back(), windowWhole,
                    cli.seconds.back(), cli.cpu.back(), cliWhole);
        std::fflush(stdout);
    }
    const double cpuRatio = qmb::bench::Median(window.cpu) / qmb::bench::Median(cli.cpu);
    const bool met = allGood && cpuRatio <= kGoalRatio;
    std::printf("median of %d: dialog %.2f s, %.3f s CPU; qmb520 upgrade-many %.2f s, %.3f s CPU: %.2f × the CPU "
                "(goal at most %.1f ×): %s\n",
                runs, qmb::bench::Median(window.seconds), qmb::bench::Median(window.cpu),
                qmb::bench::Median(cli.seconds), qmb::bench::Median(cli.cpu), cpuRatio, kGoalRatio,
                met ? "met" : "MISSED");
    std::error_code ec;
    std::filesystem::remove(imagePath, ec);
    return met ? 0 : 1;
}
