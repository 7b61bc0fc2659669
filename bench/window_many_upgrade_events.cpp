// SPDX-License-Identifier: MIT
// Largest gap between two passes of the window's event processing while the
// "Upgrade many devices" dialog upgrades simulated boxes (default 16 boxes
// with a 4 MB body, eight at a time), from the press on Start (the image is
// loaded and verified first) to the end of the run. Goal: at most 50 ms.
//
// The probe is a 1 ms timer: the window's thread sleeps between its ticks,
// as it does between an operator's events, and leaves both cores to the
// transfer engine's thread and the simulator. (A probe that posts itself
// again would keep the window's thread busy and take a core from them.)
// For each gap it notes how much of it the window's thread itself ran, and
// it probes an idle stretch of the same length first: on a loaded machine
// a gap is mostly the wait for a core.
//
//   scripts/bench.sh window_many_upgrade_events [BOXES [BODY_MB]]
//
// Runs only inside the private network namespace (QMB_SANDBOX=1).
#include <QApplication>
#include <QPushButton>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <time.h>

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

using qmb::bench::MillisecondsBetween;
using qmb::bench::SteadyClock;

// CPU time of the calling thread: what the window's thread itself spent
// during a gap, as against waiting for a core.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

constexpr int kIdleMs = 2000;

// The gaps between the probe's ticks in one stretch of time.
struct Gaps {
    double largestMs = 0, largestAtMs = 0, largestCpuMs = 0;
    long ticks = 0, over50 = 0;

    // gapMs: since the last tick; cpuMs: what the window's thread ran of it.
    void Add(double gapMs, double cpuMs, double atMs) {
        ++ticks;
        over50 += gapMs > 50;
        if (gapMs <= largestMs) return;
        largestMs = gapMs;
        largestAtMs = atMs;
        largestCpuMs = cpuMs;
    }
    void Print(const char* stretch) const {
        std::printf("%s: largest gap between processed events %.2f ms (at %.0f ms; the window's thread ran %.2f ms "
                    "of it), %ld of %ld gaps over 50 ms\n",
                    stretch, largestMs, largestAtMs, largestCpuMs, over50, ticks);
    }
};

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

}  // namespace

int main(int argc, char** argv) {
    if (!qmb::bench::InSandbox()) return 1;
    qmb::bench::EnsureDisplay(argc, argv);
    const int boxes = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 200) : 16;
    const size_t bodyBytes = size_t(argc > 2 ? std::max(1, std::atoi(argv[2])) : 4) << 20;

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

    QApplication app(argc, argv);
    NetworkOperations operations(DefaultNetwork());
    AppMessages appMessages;
    const std::unique_ptr<TfrmMain> frmMain = CreateForms(operations, appMessages);
    frmMain->show();
    AppMessageRecorder messages(appMessages);  // no box to dismiss
    std::vector<DeviceRowTexts> rows;
    for (int i = 0; i < boxes; ++i) rows.push_back(Row(i));
    auto owned = std::make_unique<TfrmManyUpgrade>(operations, appMessages, frmMain.get(), rows);
    TfrmManyUpgrade& dialog = *owned;
    dialog.show();
    dialog.imagePathEdit->setText(QString::fromStdString(imagePath));
    for (int i = 0; i < boxes; ++i)
        dialog.deviceList->topLevelItem(i)->setCheckState(TfrmManyUpgrade::kNameColumn, Qt::Checked);

    // The same probe over the same stretch before Start gives the gaps the
    // loaded machine alone makes.
    enum class Phase { Settling, Idle, Running, Over } phase = Phase::Settling;
    Gaps idle, run;
    SteadyClock::time_point idleStart, start, last, end;
    double lastCpuMs = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = SteadyClock::now();
        const double cpuMs = ThreadCpuMs();
        if (phase == Phase::Idle) idle.Add(MillisecondsBetween(last, now), cpuMs - lastCpuMs, MillisecondsBetween(idleStart, now));
        if (phase == Phase::Running) {
            run.Add(MillisecondsBetween(last, now), cpuMs - lastCpuMs, MillisecondsBetween(start, now));
            if (dialog.closeButton->text() == "&Close") {
                phase = Phase::Over;
                end = now;
                app.quit();
            }
        }
        last = now;
        lastCpuMs = cpuMs;
    });
    QTimer::singleShot(200, [&] {
        phase = Phase::Idle;
        idleStart = SteadyClock::now();
    });
    QTimer::singleShot(200 + kIdleMs, [&] {
        phase = Phase::Running;
        start = SteadyClock::now();
        dialog.startButton->click();
    });
    probe.start();
    app.exec();

    int whole = 0;
    for (int i = 0; i < boxes; ++i) whole += sim.Received(Ip(i)) == body;
    std::printf("%d boxes x %zu MB, %zu at a time: %d received the body whole; %zu messages\n", boxes,
                bodyBytes >> 20, TransferEngine::kDefaultParallel, whole, messages.messages.size());
    std::printf("run %.2f s (image load included)\n", MillisecondsBetween(start, end) / 1000);
    run.Print("during the run");
    idle.Print("before it, idle");
    std::error_code ec;
    std::filesystem::remove(imagePath, ec);
    owned.reset();
    return whole == boxes ? 0 : 1;
}
