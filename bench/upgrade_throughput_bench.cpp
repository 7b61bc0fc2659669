// SPDX-License-Identifier: MIT
// Upgrade throughput to the simulator with a 16 MB body, against the
// protocol's floor measured in the same run.
//
// The transfer scrambles every 16-byte block after a chained MD5 of 45
// bytes, so per-block costs bound it. The floor is a bare loop that does
// that work as the protocol lays it out and nothing else: a blocking
// socket, the same challenge response, per block the same MD5 and XOR and
// one 16-byte send, then the wait for the box's completion byte.
// SendFirmware (one transfer on the transfer engine) adds its polls and
// progress reports and hands the socket up to 16 KB a send. Goal: the
// transfer takes at most 10 % longer than the floor.
//
// Both talk to the same simulated box (qmb520-boxsim), which ends a body once
// the sender has been quiet for a short gap and writes it to a file before
// it signals; that constant lies in both timings and is also shown taken
// out. Every run's received body is compared with the plain body.
//
//   scripts/bench.sh upgrade_throughput [RUNS]     (default 5 runs of each)
//
// Runs only inside the private network namespace (QMB_SANDBOX=1).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/sandboxed_bench.h"
#include "platform/ipv4_text.h"
#include "protocol/keys.h"
#include "sim/transfer_connection.h"
#include "tests/support/sim_process.h"
#include "upgrade/upgrade_api.h"

namespace {

constexpr size_t kBodyBytes = 16u << 20;
constexpr const char* kBoxAddress = "198.18.1.20";
constexpr double kQuietGapSeconds = qmb::sim::TransferConnection::kQuietGapMs / 1000.0;

using qmb::bench::Median;
using qmb::bench::SecondsSince;
using qmb::bench::SteadyClock;

bool ReadAll(int fd, uint8_t* buffer, size_t length) {
    while (length > 0) {
        const ssize_t n = recv(fd, buffer, length, 0);
        if (n <= 0) return false;
        buffer += static_cast<size_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += static_cast<size_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The floor: the protocol's own work per block, nothing else.
bool FloorTransfer(uint8_t* body, size_t length) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in box{};
    box.sin_family = AF_INET;
    box.sin_port = htons(900);
    box.sin_addr.s_addr = qmb::net::ParseAddress(kBoxAddress);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&box), sizeof box) == 0;
    uint8_t challenge[256];
    ok = ok && ReadAll(fd, challenge, sizeof challenge);
    uint8_t counter = 0;
    const Digest response = CounterDigestAt(counter, {{challenge, 128}}, {{"", 0}});
    ok = ok && SendAll(fd, response.data(), response.size());
    Digest keystream = CounterDigestAt(counter, {{challenge + 128, 128}});
    for (size_t offset = 0; ok && offset < length; offset += 16) {
        const size_t n = std::min<size_t>(16, length - offset);
        for (size_t i = 0; i < n; ++i) body[offset + i] ^= keystream[i];
        ok = SendAll(fd, body + offset, n);
        ++counter;
        keystream = CounterDigestAt(counter, {{keystream.data(), keystream.size()}});
    }
    uint8_t signal = 0;
    ok = ok && recv(fd, &signal, 1, 0) == 1;
    close(fd);
    return ok;
}

bool ProtocolTransfer(uint8_t* body, size_t length) {
    return SendFirmware(kBoxAddress, body, static_cast<int32_t>(length), "", nullptr) == 1;
}

bool ReceivedMatches(const qmb::test::SimProcess& sim, const std::vector<uint8_t>& plain) {
    const std::vector<uint8_t> got = sim.Received(kBoxAddress);
    std::remove(sim.ReceivedPath(kBoxAddress).c_str());
    return got == plain;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qmb::bench::InSandbox()) return 1;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qmb::test::SimProcess sim;
    if (!sim.Start(std::string("[box]\nname = Bench\nmac = 00-1A-2B-3C-4D-20\nip = ") + kBoxAddress + "\n")) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }
    const std::vector<uint8_t> plain = qmb::bench::Plain(kBodyBytes);

    // The first transfer after start-up runs far slower (the simulator's
    // memory is still growing); it is not counted.
    std::vector<uint8_t> body = plain;
    bool allGood = FloorTransfer(body.data(), body.size()) && ReceivedMatches(sim, plain);

    std::vector<double> floorTimes, protocolTimes;
    // Alternating, and swapping which goes first, keeps a change in the
    // machine's load from favouring one.
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn + run) % 2;
            body = plain;
            const auto start = SteadyClock::now();
            const bool ok = which == 0 ? FloorTransfer(body.data(), body.size())
                                       : ProtocolTransfer(body.data(), body.size());
            const double seconds = SecondsSince(start);
            const bool matches = ok && ReceivedMatches(sim, plain);
            allGood = allGood && matches;
            (which == 0 ? floorTimes : protocolTimes).push_back(seconds);
            std::printf("run %d %-8s %.3f s  %s\n", run + 1, which == 0 ? "floor" : "transfer", seconds,
                        matches ? "body received intact" : "FAILED");
            std::fflush(stdout);
        }
    }

    const double mb = double(kBodyBytes) / (1 << 20);
    const double floorMedian = Median(floorTimes);
    const double protocolMedian = Median(protocolTimes);
    std::printf("\nmedian of %d runs, %.0f MB body:\n", runs, mb);
    std::printf("  floor     %.3f s  %.2f MB/s (%.2f MB/s without the box's %.1f s quiet gap)\n", floorMedian,
                mb / floorMedian, mb / (floorMedian - kQuietGapSeconds), kQuietGapSeconds);
    std::printf("  transfer  %.3f s  %.2f MB/s (%.2f MB/s without the gap)\n", protocolMedian, mb / protocolMedian,
                mb / (protocolMedian - kQuietGapSeconds));
    const double ratio = protocolMedian / floorMedian;
    const double bareRatio = (protocolMedian - kQuietGapSeconds) / (floorMedian - kQuietGapSeconds);
    std::printf("transfer / floor = %.3f (%.3f without the gap); goal at most 1.10: %s\n", ratio, bareRatio,
                allGood && bareRatio <= 1.10 ? "met" : "MISSED");
    return allGood ? 0 : 1;
}
