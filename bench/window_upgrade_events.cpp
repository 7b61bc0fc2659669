// SPDX-License-Identifier: MIT
// Largest gap between two passes of event processing while the progress
// dialog upgrades a simulated box with a 16 MB body. A probe event that posts
// itself again is handled once per pass, so the time between two of its
// deliveries is how long the window went without handling events.
//
//   scripts/bench.sh window_upgrade_events [BODY_MB]     (default 16)
//
// Runs only inside the private network namespace (QMB_SANDBOX=1).
#include <QApplication>
#include <QEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/window_display.h"
#include "sim/image_maker.h"
#include "tests/support/sim_process.h"
#include "ui/AppMessage.h"
#include "ui/Entries.h"
#include "ui/Main.h"
#include "ui/Progress.h"
#include "ui/Startup.h"

namespace {

using qmb::bench::MillisecondsBetween;
using qmb::bench::SteadyClock;

constexpr const char* kBoxAddress = "198.18.1.20";
constexpr const char* kBoxConfig =
    "[box]\nname = Bench\nmac = 00-1A-2B-BE-00-01\nip = 198.18.1.20\nfirmware = 2.1\n";

bool upgrading = false;
SteadyClock::time_point upgradeStart, upgradeEnd;
int reports = 0;

// Handled once per pass of event processing: it posts itself again.
class PassProbe : public QObject {
public:
    static constexpr QEvent::Type kType = QEvent::User;
    double largestGapMs = 0;
    double largestGapEndsAtMs = 0;  // from the upgrade's start
    int reportsBeforeLargestGap = 0;
    double largestGapOnceReportingMs = 0;  // from the first progress report on
    long passes = 0;

    bool event(QEvent* e) override {
        if (e->type() != kType) return QObject::event(e);
        const auto now = SteadyClock::now();
        if (upgrading) {
            // The first gap runs from the upgrade's start: loading the image counts.
            const double gap = MillisecondsBetween(passes > 0 ? last_ : upgradeStart, now);
            if (gap > largestGapMs) {
                largestGapMs = gap;
                largestGapEndsAtMs = MillisecondsBetween(upgradeStart, now);
                reportsBeforeLargestGap = reports;
            }
            if (passes > 0 && lastReports_ > 0)
                largestGapOnceReportingMs = std::max(largestGapOnceReportingMs, gap);
            ++passes;
            last_ = now;
            lastReports_ = reports;
        }
        QCoreApplication::postEvent(this, new QEvent(kType));
        return true;
    }

private:
    SteadyClock::time_point last_;
    int lastReports_ = 0;
};

PassProbe* probe = nullptr;

void CountingProgress(int percent) {
    ++reports;
    ProgressCallback(percent);
}

int TimedUpgrade(const char* ip, const char* path, const char* password, ProgressProc) {
    upgrading = true;
    upgradeStart = SteadyClock::now();
    const int result = UpgradeFirmware(ip, path, password, CountingProgress);
    upgradeEnd = SteadyClock::now();
    upgrading = false;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    qmb::bench::EnsureDisplay(argc, argv);
    const size_t bodyBytes = size_t(argc > 1 ? std::max(1, std::atoi(argv[1])) : 16) << 20;

    qmb::test::SimProcess sim;
    if (!sim.Start(kBoxConfig)) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }
    std::vector<uint8_t> body(bodyBytes);
    std::mt19937 random(1);
    for (uint8_t& b : body) b = static_cast<uint8_t>(random());
    const std::string imagePath = sim.receiveDir() + "/../bench-image.hex";
    if (!qmb::sim::WriteImageFile(imagePath, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("bench"), body))) {
        std::fprintf(stderr, "cannot write %s\n", imagePath.c_str());
        return 1;
    }

    QApplication app(argc, argv);
    CreateForms();
    frmMain->show();
    PassProbe passProbe;
    probe = &passProbe;
    QCoreApplication::postEvent(probe, new QEvent(PassProbe::kType));
    UpgradeEntry = TimedUpgrade;

    AppMessageRecorder messages;  // no box to dismiss
    frmProgress->Run({kBoxAddress, imagePath, ""});

    const std::string outcome =
        messages.messages.empty() ? "(no message)" : messages.messages.front().text.toStdString();
    std::error_code ec;
    const auto received = std::filesystem::file_size(sim.ReceivedPath(kBoxAddress), ec);
    std::printf("%zu MB body: %s; box received %s bytes\n", bodyBytes >> 20, outcome.c_str(),
                ec ? "no" : std::to_string(received).c_str());
    std::printf("upgrade %.2f s, %d progress reports, %ld event passes\n",
                MillisecondsBetween(upgradeStart, upgradeEnd) / 1000, reports, passProbe.passes);
    std::printf("largest gap between processed events: %.2f ms, ending %.0f ms into the upgrade after %d reports\n",
                passProbe.largestGapMs, passProbe.largestGapEndsAtMs, passProbe.reportsBeforeLargestGap);
    std::printf("largest gap once the progress reports run: %.2f ms\n", passProbe.largestGapOnceReportingMs);
    std::filesystem::remove(imagePath, ec);
    DestroyForms();
    return 0;
}
