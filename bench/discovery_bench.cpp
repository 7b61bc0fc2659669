// SPDX-License-Identifier: MIT
// Discovery at scale: one broadcast search among 1024 boxes.
//
// In the wide sandbox (scripts/sandbox.sh --wide) one simulator plays 1024
// boxes, 198.18.4.0 to 198.18.7.255: the whole of its 198.18.4.0/22
// (starting at .4.1 would put the last box at 198.18.8.0, which nothing
// answers for). In the two-segment sandbox (--two-segments) a simulator on
// each segment plays 512 boxes (198.18.12.0 up behind sega, 198.18.24.0 up
// behind segb, MAC addresses of their own), so the search must go out on
// both adapters and the replies come in on both.
//
// Each box answers every copy of the search request, so about 3 x 1024
// replies of 152 bytes arrive in three bursts. Each run is one 5-second
// SearchAllDevices; it records how many of the 1024 the search stored, the
// CPU time the search took, and the datagrams the kernel dropped in the
// searching namespace meanwhile for want of buffer space (UDP RcvbufErrors
// and SndbufErrors). Goal: 1024 of 1024 in every run.
//
//   scripts/bench.sh discovery [RUNS]     (default 5; runs in both sandboxes)
//
// Also prints the receive buffer the device socket really got and the
// namespace's net.core.rmem_max. Runs only inside the private network
// namespace (QMB_SANDBOX=1).
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sandboxed_bench.h"
#include "protocol/channel.h"
#include "protocol/device_api.h"
#include "tests/support/sim_process.h"

namespace {

constexpr int kBoxes = 1024;
constexpr int kSearchSeconds = 5;

// count boxes at 198.18.thirdOctet.0 and up, with MAC addresses
// 00-1A-2B-macByte-hi-lo, as a simulator configuration.
std::string SegmentBoxes(int count, int thirdOctet, int macByte) {
    std::string config;
    for (int i = 0; i < count; ++i) {
        char box[128];
        std::snprintf(box, sizeof box, "[box]\nname = Box %d\nmac = 00-1A-2B-%02X-%02X-%02X\nip = 198.18.%d.%d\n",
                      i + 1, macByte, i >> 8, i & 0xFF, thirdOctet + i / 256, i % 256);
        config += box;
    }
    return config;
}

// Starts the simulators of the sandbox the benchmark runs in; empty when
// one failed to start.
std::vector<std::unique_ptr<qmb::test::SimProcess>> StartBoxes() {
    std::vector<std::unique_ptr<qmb::test::SimProcess>> sims;
    struct Segment {
        char name;
        int thirdOctet;
        int macByte;
    };
    const bool twoSegments = !qmb::test::SegmentNetwork('A').empty();
    if (twoSegments) std::printf("two segments, %d boxes on each\n", kBoxes / 2);
    for (const Segment& segment : {Segment{'A', 12, 0x0A}, Segment{'B', 24, 0x0B}}) {
        auto sim = std::make_unique<qmb::test::SimProcess>();
        bool started;
        if (twoSegments) {
            sim->RunInNetwork(qmb::test::SegmentNetwork(segment.name));
            started = sim->Start(SegmentBoxes(kBoxes / 2, segment.thirdOctet, segment.macByte));
        } else {
            started = sim->Start("", {"--boxes", std::to_string(kBoxes), "--first-ip", "198.18.4.0"});
        }
        if (!started) {
            std::fprintf(stderr, "simulator: %s\n", sim->error().c_str());
            return {};
        }
        sims.push_back(std::move(sim));
        if (!twoSegments) break;
    }
    return sims;
}

// A counter of the "Udp:" lines of /proc/net/snmp (this namespace's).
long UdpCounter(const std::string& name) {
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names)) {
        if (names.rfind("Udp:", 0) != 0) continue;
        std::getline(snmp, values);
        std::istringstream n(names), v(values);
        std::string key, value;
        while (n >> key && v >> value)
            if (key == name) return std::atol(value.c_str());
    }
    return -1;
}

std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qmb::bench::InSandbox("scripts/sandbox.sh --wide or --two-segments")) return 1;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto sims = StartBoxes();
    if (sims.empty()) return 1;

    OpenDeviceSocket();
    int granted = 0;
    socklen_t length = sizeof granted;
    getsockopt(DeviceSocket(), SOL_SOCKET, SO_RCVBUF, &granted, &length);
    std::printf("net.core.rmem_max %s; device socket receive buffer %d bytes\n",
                FirstLine("/proc/sys/net/core/rmem_max").c_str(), granted);

    int complete = 0;
    for (int run = 1; run <= runs; ++run) {
        const long droppedBefore = UdpCounter("RcvbufErrors");
        const long unsentBefore = UdpCounter("SndbufErrors");
        const double cpuBefore = qmb::bench::OwnCpuSeconds();
        SearchAllDevices(kSearchSeconds, nullptr);
        const double cpu = qmb::bench::OwnCpuSeconds() - cpuBefore;
        const int stored = GetDeviceCount();
        complete += stored == kBoxes;
        std::printf("run %d: stored %d of %d; search CPU %.2f s of %d s; UDP drops: receive buffer %ld, send buffer %ld\n",
                    run, stored, kBoxes, cpu, kSearchSeconds, UdpCounter("RcvbufErrors") - droppedBefore,
                    UdpCounter("SndbufErrors") - unsentBefore);
        std::fflush(stdout);
    }
    std::printf("%d of %d runs stored every box; goal every run: %s\n", complete, runs,
                complete == runs ? "met" : "MISSED");
    return complete == runs ? 0 : 1;
}
