// SPDX-License-Identifier: MIT
#include "sim/simulator.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/firmware_port.h"
#include "sim/sim_clock.h"
#include "sim/udp_port.h"

namespace qmb::sim {
namespace {

// Written only by the handler; sig_atomic_t keeps the write whole across a signal.
volatile sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

// A thousand boxes want a thousand listening sockets.
void RaiseDescriptorLimit() {
    rlimit limit{};
    // Raises the soft limit to the hard one; a failure of either call is ignored and the run goes
    // on.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The stop signals stay blocked except while the loop waits in ppoll, so
// one arriving between two waits is not lost.
sigset_t BlockStopSignals() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigset_t stops, previous;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, &previous);
    // ppoll installs this mask while it waits; the caller's mask minus the stop signals lets only
    // those two through and keeps everything else as it was.
    sigdelset(&previous, SIGTERM);
    sigdelset(&previous, SIGINT);
    return previous;
}

}  // namespace

int RunSimulator(const SimulatorSettings& settings) {
    RaiseDescriptorLimit();
    const sigset_t waitMask = BlockStopSignals();

    std::vector<Box> boxes(settings.boxes.begin(), settings.boxes.end());
    UdpPort udp(boxes, settings.floodRate);
    FirmwarePort tcp(boxes, settings.receiveDir);
    if (std::string error = udp.Open(); !error.empty()) {
        std::fprintf(stderr, "qmb520-boxsim: %s\n", error.c_str());
        return 1;
    }
    // A failed first Sync ends the run with 1; later Sync errors below are only printed.
    if (std::string error = tcp.Sync(); !error.empty()) {
        std::fprintf(stderr, "qmb520-boxsim: %s\n", error.c_str());
        return 1;
    }
    // Flushed at once, since stdout to a pipe is fully buffered and a waiting script would not see
    // the line.
    std::puts("ready");
    std::fflush(stdout);

    std::vector<pollfd> fds;
    while (!stopRequested) {
        fds.clear();
        fds.push_back({udp.fd(), POLLIN, 0});
        tcp.AddPollFds(fds);
        const int64_t now = NowMs();
        int64_t due = std::min(udp.NextDue(), tcp.NextDue());
        for (const Box& box : boxes) due = std::min(due, box.NextDue());
        // Waits until the earliest deadline but never more than a second; example: a deadline 250
        // ms away waits 250, an overdue one 0, none at all 1000.
        const int64_t waitMs = due == kNever ? 1000 : std::clamp<int64_t>(due - now, 0, 1000);
        const timespec timeout{static_cast<time_t>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000000};
        const int n = ppoll(fds.data(), fds.size(), &timeout, &waitMask);
        // EINTR, as when a stop signal arrives during the wait, is not an error; the loop then
        // rechecks stopRequested.
        if (n < 0 && errno != EINTR) {
            std::fprintf(stderr, "qmb520-boxsim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        const int64_t then = NowMs();
        // A box that moves, restarts or comes back changes the listeners
        // polled, so they follow once the events are handled.
        bool moved = false;
        if (n > 0) {
            // Index 0 is the UDP socket, so the TCP descriptors start at 1, in the order
            // AddPollFds appended them.
            tcp.OnPoll(fds.data() + 1, then);
            moved = fds[0].revents & POLLIN && udp.OnReadable(then);
        }
        udp.OnTime(then);
        tcp.OnTime(then);
        moved |= tcp.TakeBoxesChanged();
        // |= does not short-circuit, so every box gets its OnTime.
        for (Box& box : boxes) moved |= box.OnTime(then);
        if (moved) {
            if (std::string error = tcp.Sync(); !error.empty())
                std::fprintf(stderr, "qmb520-boxsim: %s\n", error.c_str());
        }
    }
    return 0;
}

}  // namespace qmb::sim
