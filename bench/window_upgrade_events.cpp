// SPDX-License-Identifier: MIT
// A 16 MB upgrade from the window's progress dialog against the bare call
// pattern (UpgradeFirmware without a progress callback, in this same
// process), taking turns, and the largest gap between two passes of event
// processing during the dialog's upgrade: a timer without interval fires
// once per pass, so the time between two of its ticks is how long the
// window went without handling events.
//
// Goals: the dialog's upgrade at most 1.2 × the bare call's wall time
// (medians); no gap between processed events over 50 ms from the start of
// the upgrade on, the image load before the first progress report
// included. The largest gap once the reports run is shown apart.
//
//   scripts/bench.sh window_upgrade_events [BODY_MB [RUNS]]   (default 16, 3)
//
// Runs only inside the private network namespace (QMB_SANDBOX=1).
#include <QApplication>
#include <QTimer>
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
#include "upgrade/upgrade_api.h"

namespace {

using qmb::bench::MillisecondsBetween;
using qmb::bench::SteadyClock;

constexpr const char* kBoxAddress = "198.18.1.20";
constexpr const char* kBoxConfig =
    "[box]\nname = Bench\nmac = 00-1A-2B-BE-00-01\nip = 198.18.1.20\nfirmware = 2.1\n";

bool upgrading = false;
SteadyClock::time_point upgradeStart, upgradeEnd;
int reports = 0;

// Fires once per full pass of event processing that comes a millisecond or
// more after the last: a timer of 1 ms. Timers, like the window system's
// events, are handled only by such a pass; events the program posts to
// itself may be delivered more often. (A timer without interval would be
// handled only in passes with nothing else to do.)
class PassProbe : public QObject {
public:
    double largestGapMs = 0;
    double largestGapEndsAtMs = 0;  // from the upgrade's start
    int reportsBeforeLargestGap = 0;
    double largestGapOnceReportingMs = 0;  // from the first progress report on
    int reportsAtLargestGapOnceReporting = 0;
    long passes = 0;

    PassProbe() {
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Pass(); });
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.start(1);
    }

    void Reset() {
        largestGapMs = largestGapEndsAtMs = largestGapOnceReportingMs = 0;
        reportsBeforeLargestGap = reportsAtLargestGapOnceReporting = 0;
        passes = 0;
        lastReports_ = 0;
    }

private:
    void Pass() {
        if (!upgrading) return;
        const auto now = SteadyClock::now();
        // The first gap runs from the upgrade's start: loading the image counts.
        const double gap = MillisecondsBetween(passes > 0 ? last_ : upgradeStart, now);
        if (gap > largestGapMs) {
            largestGapMs = gap;
            largestGapEndsAtMs = MillisecondsBetween(upgradeStart, now);
            reportsBeforeLargestGap = reports;
        }
        if (passes > 0 && lastReports_ > 0 && gap > largestGapOnceReportingMs) {
            largestGapOnceReportingMs = gap;
            reportsAtLargestGapOnceReporting = reports;
        }
        ++passes;
        last_ = now;
        lastReports_ = reports;
    }

    QTimer timer_;
    SteadyClock::time_point last_;
    int lastReports_ = 0;
};

// The window's operations with the upgrade timed and its reports counted.
class TimedOperations : public NetworkOperations {
public:
    TimedOperations() : NetworkOperations(DefaultNetwork()) {}

    int Upgrade(const char* ip, const char* path, const char* password, const ProgressCall& progress,
                const IdleCall& loadIdle) override {
        upgrading = true;
        upgradeStart = SteadyClock::now();
        const int result = NetworkOperations::Upgrade(
            ip, path, password,
            [&progress](int percent) {
                ++reports;
                progress(percent);
            },
            loadIdle);
        upgradeEnd = SteadyClock::now();
        upgrading = false;
        return result;
    }
};

}  // namespace

int main(int argc, char** argv) {
    qmb::bench::EnsureDisplay(argc, argv);
    if (!qmb::bench::InSandbox()) return 1;
    const size_t bodyBytes = size_t(argc > 1 ? std::max(1, std::atoi(argv[1])) : 16) << 20;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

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
    PassProbe passProbe;

    std::printf("%zu MB body\n", bodyBytes >> 20);
    std::vector<double> windowSeconds, bareSeconds;
    double worstGap = 0, worstGapOnceReporting = 0;
    bool allGood = true;
    for (int run = 1; run <= runs; ++run) {
        AppMessageRecorder messages(appMessages);  // no box to dismiss
        reports = 0;
        passProbe.Reset();
        frmMain->progressDialog->Run({kBoxAddress, imagePath, ""});
        const std::string outcome =
            messages.messages.empty() ? "(no message)" : messages.messages.front().text.toStdString();
        const bool windowGood = outcome == "Firmware upgrade successful!" && received() == bodyBytes;
        windowSeconds.push_back(MillisecondsBetween(upgradeStart, upgradeEnd) / 1000);

        const auto bareStart = SteadyClock::now();
        const int bare = UpgradeFirmware(kBoxAddress, imagePath.c_str(), "", nullptr);
        bareSeconds.push_back(MillisecondsBetween(bareStart, SteadyClock::now()) / 1000);
        const bool bareGood = bare == 1 && received() == bodyBytes;
        allGood = allGood && windowGood && bareGood;

        std::printf("run %d: window %.2f s (%s, %d progress reports, %ld event passes), bare call %.2f s (%d%s)\n",
                    run, windowSeconds.back(), windowGood ? outcome.c_str() : "FAILED", reports, passProbe.passes,
                    bareSeconds.back(), bare, bareGood ? "" : ", FAILED");
        std::printf("       largest gap between processed events %.2f ms, ending %.0f ms into the upgrade after %d "
                    "reports; once the reports run %.2f ms, ending after %d reports\n",
                    passProbe.largestGapMs, passProbe.largestGapEndsAtMs, passProbe.reportsBeforeLargestGap,
                    passProbe.largestGapOnceReportingMs, passProbe.reportsAtLargestGapOnceReporting);
        std::fflush(stdout);
        worstGap = std::max(worstGap, passProbe.largestGapMs);
        worstGapOnceReporting = std::max(worstGapOnceReporting, passProbe.largestGapOnceReportingMs);
    }
    const double ratio = qmb::bench::Median(windowSeconds) / qmb::bench::Median(bareSeconds);
    std::printf("median of %d: window %.2f s, bare call %.2f s: %.2f × (goal at most 1.2): %s\n", runs,
                qmb::bench::Median(windowSeconds), qmb::bench::Median(bareSeconds), ratio,
                ratio <= 1.2 ? "met" : "MISSED");
    std::printf("largest gap between processed events: %.2f ms (goal at most 50): %s; once the transfer runs: "
                "%.2f ms\n",
                worstGap, worstGap <= 50 ? "met" : "MISSED", worstGapOnceReporting);
    std::error_code ec;
    std::filesystem::remove(imagePath, ec);
    return allGood ? 0 : 1;
}
