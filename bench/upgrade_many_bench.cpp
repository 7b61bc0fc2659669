// SPDX-License-Identifier: MIT
// Many boxes at once on the transfer engine, against the simulator.
//
//   1. 64 boxes × 1 MB bodies at once against one box × 1 MB alone: the
//      wall-time ratio. Goal: at most 3 (more than 20 times faster than one
//      after another).
//   2. CPU time of the 64-box run per MB of body against the bare keystream
//      work for the same bytes (one MD5 of 45 bytes and an XOR per 16-byte
//      block). Goal: at most 1.2.
//   3. Peak memory of the 64-box run: the image plus under 64 KB per
//      transfer over the program's baseline.
//   4. `qmb520 upgrade` of a 16 MB body: its CPU time against the same floor.
//
// Every body the boxes received is compared with the plain body.
//
//   scripts/bench.sh upgrade_many [RUNS]     (default 3 runs of each)
//
// Runs only inside the private network namespace (QMB_SANDBOX=1).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sandboxed_bench.h"
#include "protocol/keys.h"
#include "sim/image_maker.h"
#include "tests/support/sim_process.h"
#include "upgrade/firmware_image.h"
#include "upgrade/transfer_engine.h"

namespace {

constexpr int kBoxes = 64;
constexpr size_t kManyBody = 1u << 20;
constexpr size_t kSingleBody = 16u << 20;

using qmb::bench::CpuSeconds;
using qmb::bench::Median;
using qmb::bench::Plain;
using qmb::bench::SecondsSince;
using qmb::bench::SteadyClock;

// A line of /proc/self/status, in KB.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// CPU seconds a process has used so far (utime + stime of /proc/PID/stat).
double ProcessCpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
        if (i == 14 || i == 15) ticks += std::atof(f.c_str());
    return ticks / double(sysconf(_SC_CLK_TCK));
}

void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string Ip(int n) { return "198.18.1." + std::to_string(10 + n); }

// The bare keystream work for length bytes: per block one digest of the
// previous block, the key and the counter, and the XOR.
double FloorCpuSeconds(size_t length) {
    const double start = CpuSeconds(RUSAGE_SELF);
    Digest keystream{};
    uint8_t counter = 0;
    uint8_t block[16] = {};
    for (size_t offset = 0; offset < length; offset += 16) {
        for (size_t i = 0; i < 16; ++i) block[i] ^= keystream[i];
        keystream = CounterDigestAt(++counter, {{keystream.data(), keystream.size()}});
    }
    const double seconds = CpuSeconds(RUSAGE_SELF) - start;
    if (block[0] == 0x5A && block[1] == 0xA5) std::puts("");  // keeps the work from being optimised away
    return seconds;
}

bool AllReceived(const qmb::test::SimProcess& sim, int boxes, const std::vector<uint8_t>& plain) {
    bool ok = true;
    for (int n = 0; n < boxes; ++n) {
        const std::vector<uint8_t> got = sim.Received(Ip(n));
        if (got != plain) std::printf("  %s received %zu bytes, not the body\n", Ip(n).c_str(), got.size());
        ok = ok && got == plain;
        std::remove(sim.ReceivedPath(Ip(n)).c_str());
    }
    return ok;
}

bool AllDone(const std::vector<TransferOutcome>& outcomes) {
    bool ok = true;
    for (size_t n = 0; n < outcomes.size(); ++n) {
        if (outcomes[n].result != UpgradeResult::Done)
            std::printf("  %s ended with %s\n", Ip(int(n)).c_str(), UpgradeResultText(outcomes[n].result));
        ok = ok && outcomes[n].result == UpgradeResult::Done;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qmb::bench::InSandbox()) return 1;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    qmb::test::SimProcess sim;
    if (!sim.Start("", {"--boxes", std::to_string(kBoxes), "--first-ip", Ip(0)})) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }
    char dir[] = "/tmp/qmb-bench-many-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string manyImage = std::string(dir) + "/many.hex";
    const std::string singleImage = std::string(dir) + "/single.hex";
    const std::vector<uint8_t> manyPlain = Plain(kManyBody);
    const std::vector<uint8_t> singlePlain = Plain(kSingleBody);
    qmb::sim::WriteImageFile(manyImage, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("many"), manyPlain));
    qmb::sim::WriteImageFile(singleImage, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("single"), singlePlain));

    const long baselineKb = StatusKb("VmRSS:");
    FirmwareImage image;
    if (LoadFirmwareImage(manyImage.c_str(), image) != UpgradeResult::Done) return 1;
    TransferEngine engine(image.buffer + kImageHeaderLength, image.size - kImageMinimumSize);
    std::vector<TransferTarget> all;
    for (int n = 0; n < kBoxes; ++n) all.push_back({Ip(n), ""});

    bool allGood = AllDone(engine.Run({all[0]}, 1, nullptr, nullptr));  // warm-up, not counted
    AllReceived(sim, 1, manyPlain);
    std::vector<double> alone, many, cpu, simCpu;
    long peakKb = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = SteadyClock::now();
        allGood = AllDone(engine.Run({all[0]}, 1, nullptr, nullptr)) && allGood;
        alone.push_back(SecondsSince(start));
        allGood = AllReceived(sim, 1, manyPlain) && allGood;

        ResetPeakMemory();
        const double cpuStart = CpuSeconds(RUSAGE_SELF);
        const double simStart = ProcessCpuSeconds(sim.pid());
        start = SteadyClock::now();
        allGood = AllDone(engine.Run(all, kBoxes, nullptr, nullptr)) && allGood;
        many.push_back(SecondsSince(start));
        cpu.push_back(CpuSeconds(RUSAGE_SELF) - cpuStart);
        simCpu.push_back(ProcessCpuSeconds(sim.pid()) - simStart);
        peakKb = std::max(peakKb, StatusKb("VmHWM:"));
        const bool received = AllReceived(sim, kBoxes, manyPlain);
        allGood = received && allGood;
        std::printf("run %d  1 box %.3f s  %d boxes %.3f s  cpu %.3f s (the simulator's %.3f s)  %s\n", run + 1,
                    alone.back(), kBoxes, many.back(), cpu.back(), simCpu.back(),
                    received ? "bodies received intact" : "FAILED");
        std::fflush(stdout);
    }
    ReleaseFirmwareImage(image);

    const double manyMb = double(kManyBody) * kBoxes / (1 << 20);
    const double floorMany = FloorCpuSeconds(kManyBody * kBoxes);
    const double wallRatio = Median(many) / Median(alone);
    const double cpuRatio = Median(cpu) / floorMany;
    const double perTransferKb = double(peakKb - baselineKb - long(kManyBody / 1024)) / kBoxes;
    std::printf("\nmedian of %d runs:\n", runs);
    std::printf("  wall: %d boxes × 1 MB %.3f s, 1 box × 1 MB %.3f s: ratio %.2f (one after another: %.0f); "
                "goal at most 3: %s\n",
                kBoxes, Median(many), Median(alone), wallRatio, kBoxes * 1.0, wallRatio <= 3 ? "met" : "MISSED");
    std::printf("  cpu: %.1f ms per MB against the bare keystream's %.1f ms: %.2f ×; goal at most 1.2: %s\n",
                1000 * Median(cpu) / manyMb, 1000 * floorMany / manyMb, cpuRatio, cpuRatio <= 1.2 ? "met" : "MISSED");
    std::printf("  peak memory: %ld KB over a baseline of %ld KB with a 1024 KB image: %.1f KB per transfer "
                "beyond the image; goal under 64: %s\n",
                peakKb - baselineKb, baselineKb, perTransferKb, perTransferKb < 64 ? "met" : "MISSED");

    // The single upgrade as an operator runs it.
    std::vector<double> singleCpu, singleWall;
    for (int run = 0; run < runs; ++run) {
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        const qmb::test::ProgramResult r =
            qmb::test::RunProgram({qmb::test::CliPath(), "upgrade", Ip(0), singleImage}, "", 120000);
        singleCpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - before);
        singleWall.push_back(r.seconds);
        const bool received = r.exitCode == 0 && sim.Received(Ip(0)) == singlePlain;
        std::remove(sim.ReceivedPath(Ip(0)).c_str());
        allGood = received && allGood;
    }
    const double floorSingle = FloorCpuSeconds(kSingleBody);
    std::printf("  qmb520 upgrade, 16 MB: wall %.3f s, cpu %.3f s against the bare keystream's %.3f s: %.2f × "
                "(the image load's MD5 included)\n",
                Median(singleWall), Median(singleCpu), floorSingle, Median(singleCpu) / floorSingle);
    std::remove(manyImage.c_str());
    std::remove(singleImage.c_str());
    std::remove(dir);
    if (!allGood) std::puts("some transfers FAILED");
    return allGood ? 0 : 1;
}
