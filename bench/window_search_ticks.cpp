// SPDX-License-Identifier: MIT
// Largest gap between the search dialog's animation ticks while a real
// search runs against many simulated boxes, optionally under a junk flood.
// The ticks are due every 250 ms; they arrive only through the nested event
// processing that the search does between its socket polls, so the gap
// shows how long the window goes without handling events.
//
//   scripts/bench.sh window_search_ticks [BOXES [FLOOD_RATE [SEARCHES]]]
//                                        (default 250 boxes, no flood, 3)
//
// Runs only inside the private network namespace (QMB_SANDBOX=1), --wide for
// more than 250 boxes.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/window_display.h"
#include "protocol/device_api.h"
#include "protocol/network_context.h"
#include "tests/support/sim_process.h"
#include "ui/AppMessage.h"
#include "ui/DeviceOperations.h"
#include "ui/Main.h"
#include "ui/Search.h"
#include "ui/Startup.h"

namespace {

using qmb::bench::MillisecondsBetween;
using qmb::bench::SteadyClock;

bool searching = false;
std::vector<SteadyClock::time_point> marks;  // search start, ticks, search end

// The window's operations with the search timed.
class TimedOperations : public NetworkOperations {
public:
    TimedOperations() : NetworkOperations(DefaultNetwork()) {}

    int SearchAll(int seconds, const IdleCall& idle) override {
        searching = true;
        marks.push_back(SteadyClock::now());
        const int result = NetworkOperations::SearchAll(seconds, idle);
        marks.push_back(SteadyClock::now());
        searching = false;
        return result;
    }
};

}  // namespace

int main(int argc, char** argv) {
    qmb::bench::EnsureDisplay(argc, argv);
    const int boxes = argc > 1 ? std::atoi(argv[1]) : 250;
    const int flood = argc > 2 ? std::atoi(argv[2]) : 0;
    const int searches = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    std::vector<std::string> simArgs = {"--boxes", std::to_string(boxes), "--first-ip",
                                        boxes > 250 ? "198.18.4.1" : "198.18.1.1"};
    if (flood > 0) simArgs.insert(simArgs.end(), {"--flood", std::to_string(flood)});
    qmb::test::SimProcess sim;
    if (!sim.Start("", simArgs)) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }

    QApplication app(argc, argv);
    TimedOperations operations;
    AppMessages appMessages;
    const std::unique_ptr<TfrmMain> frmMain = CreateForms(operations, appMessages);
    frmMain->show();
    QObject::connect(frmMain->searchDialog->Timer1, &QTimer::timeout, [] {
        if (searching) marks.push_back(SteadyClock::now());
    });

    std::printf("%d boxes, flood %d datagrams/s\n", boxes, flood);
    double worst = 0;
    for (int run = 0; run < searches; ++run) {
        marks.clear();
        frmMain->searchDialog->exec();
        double largest = 0;
        for (size_t i = 1; i < marks.size(); ++i)
            largest = std::max(largest, MillisecondsBetween(marks[i - 1], marks[i]));
        const size_t ticks = marks.size() >= 2 ? marks.size() - 2 : 0;
        std::printf("search %d: %d boxes listed, %zu ticks in %.0f ms, largest gap %.1f ms (due: 250)\n", run + 1,
                    GetDeviceCount(), ticks, MillisecondsBetween(marks.front(), marks.back()), largest);
        worst = std::max(worst, largest);
    }
    std::printf("largest gap between animation ticks: %.1f ms\n", worst);
    return 0;
}
