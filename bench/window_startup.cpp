// SPDX-License-Identifier: MIT
// Time from launching qmb520-utility to its main window being mapped on the
// X display, over several launches.
//
//   scripts/bench.sh window_startup [RUNS]     (default 10)
//
// The X server reports the map of every top-level window to a client that
// watches the root window; the utility's is the one whose name holds
// "QMB520". Each launch is ended with SIGTERM once its window is up.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/window_display.h"

namespace {

using qmb::bench::SteadyClock;

constexpr int kGiveUpMs = 30000;

std::string WindowName(xcb_connection_t* x, xcb_window_t window) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(x, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(x, cookie, nullptr), &std::free);
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

// Milliseconds from start until the utility's window is mapped; -1 when it
// did not come in time or the program ended first.
double WaitForMainWindow(xcb_connection_t* x, pid_t child, SteadyClock::time_point start) {
    pollfd pfd{xcb_get_file_descriptor(x), POLLIN, 0};
    while (qmb::bench::MillisecondsBetween(start, SteadyClock::now()) < kGiveUpMs) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const auto now = SteadyClock::now();
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            std::free(event);
            if (mapped && WindowName(x, window).find("QMB520") != std::string::npos)
                return qmb::bench::MillisecondsBetween(start, now);
        }
        if (xcb_connection_has_error(x) || waitpid(child, nullptr, WNOHANG) == child) return -1;
        poll(&pfd, 1, 100);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    qmb::bench::EnsureDisplay(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = SteadyClock::now();
        const pid_t child = fork();
        if (child == 0) {
            execl(QMB_UTILITY_PATH, QMB_UTILITY_PATH, static_cast<char*>(nullptr));
            _exit(127);
        }
        const double ms = WaitForMainWindow(x, child, start);
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        if (ms < 0) {
            std::fprintf(stderr, "run %d: the main window did not appear\n", run + 1);
            return 1;
        }
        times.push_back(ms);
        std::printf("run %2d: main window mapped after %7.1f ms\n", run + 1, ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("launch to main window: min %.1f ms, median %.1f ms, max %.1f ms (%d runs)\n", times.front(),
                times[times.size() / 2], times.back(), runs);
    xcb_disconnect(x);
    return 0;
}
