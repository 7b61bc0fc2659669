// SPDX-License-Identifier: MIT
// `qmb520 upgrade-many` of a 1 MB image to 4 boxes given by address against
// one `qmb520 upgrade` of it, wall time from start to exit. The two take
// turns, so that whatever else loads the machine falls on both alike, and
// their medians are compared. Goal: at most 1.5 ×. Every body the boxes
// received is compared with the plain body.
//
//   scripts/bench.sh upgrade_many_by_address [RUNS]     (default 5)
//
// Runs only inside the private network namespace (QMB_SANDBOX=1).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/sandboxed_bench.h"
#include "sim/image_maker.h"
#include "tests/support/sim_process.h"

namespace {

constexpr int kBoxes = 4;
constexpr size_t kBody = 1u << 20;
constexpr double kGoalRatio = 1.5;

std::string Ip(int n) { return "198.18.1." + std::to_string(10 + n); }

// Whether every box named got the whole body; the files go for the next run.
bool Received(const qmb::test::SimProcess& sim, int boxes, const std::vector<uint8_t>& plain) {
    bool ok = true;
    for (int n = 0; n < boxes; ++n) {
        ok = sim.Received(Ip(n)) == plain && ok;
        std::remove(sim.ReceivedPath(Ip(n)).c_str());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qmb::bench::InSandbox()) return 1;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qmb::test::SimProcess sim;
    if (!sim.Start("", {"--boxes", std::to_string(kBoxes), "--first-ip", Ip(0)})) {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 1;
    }
    char dir[] = "/tmp/qmb-bench-by-address-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string image = std::string(dir) + "/image.hex";
    const std::vector<uint8_t> plain = qmb::bench::Plain(kBody);
    qmb::sim::WriteImageFile(image, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("by-address"), plain));

    std::vector<std::string> many = {qmb::test::CliPath(), "upgrade-many", image};
    for (int n = 0; n < kBoxes; ++n) many.push_back(Ip(n));

    std::vector<double> single, fleet;
    bool allGood = true;
    for (int run = 1; run <= runs; ++run) {
        const qmb::test::ProgramResult one =
            qmb::test::RunProgram({qmb::test::CliPath(), "upgrade", Ip(0), image}, "", 120000);
        const bool oneGood = one.exitCode == 0 && Received(sim, 1, plain);
        single.push_back(one.seconds);

        const qmb::test::ProgramResult all = qmb::test::RunProgram(many, "", 120000);
        const bool allReceived = all.exitCode == 0 && Received(sim, kBoxes, plain);
        fleet.push_back(all.seconds);
        allGood = allGood && oneGood && allReceived;

        std::printf("run %d: upgrade %.3f s%s; upgrade-many of %d %.3f s%s\n", run, one.seconds,
                    oneGood ? "" : " (FAILED)", kBoxes, all.seconds, allReceived ? "" : " (FAILED)");
        if (!allReceived) std::printf("%s%s", all.out.c_str(), all.err.c_str());
        std::fflush(stdout);
    }
    const double ratio = qmb::bench::Median(fleet) / qmb::bench::Median(single);
    const bool met = allGood && ratio <= kGoalRatio;
    std::printf("median of %d: upgrade-many of %d boxes by address %.3f s, one upgrade %.3f s: %.2f × "
                "(goal at most %.1f): %s\n",
                runs, kBoxes, qmb::bench::Median(fleet), qmb::bench::Median(single), ratio, kGoalRatio,
                met ? "met" : "MISSED");
    std::remove(image.c_str());
    rmdir(dir);
    return met ? 0 : 1;
}
