// SPDX-License-Identifier: MIT
// qmb520-simulate: runs the fleet simulation for a range of seeds and
// prints each failing seed with its findings and the line that replays it.
//   qmb520-simulate --seeds A..B [--verbose]
// Exit status 0 when every seed held, 1 when any failed, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/simulation/fleet_simulation.h"

namespace {

// Takes "A..B" or a single "A": "5..9" gives 5 and 9, "7" gives 7 and 7. "9..5" fails because
// first exceeds last, and "5.." or "5..x" because no digits follow the dots.
bool ParseRange(const std::string& text, uint64_t& first, uint64_t& last) {
    const size_t dots = text.find("..");
    char* end = nullptr;
    first = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    if (dots == std::string::npos) {
        last = first;
        return *end == '\0';
    }
    const char* second = text.c_str() + dots + 2;
    last = std::strtoull(second, &end, 10);
    return end != second && *end == '\0' && first <= last;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t first = 0, last = 0;
    bool haveSeeds = false, verbose = false;
    for (int i = 1; i < argc; ++i) {
        // --seeds with no value, or any other argument, ends the parse with haveSeeds false; a
        // later --seeds overrides an earlier one.
        if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) haveSeeds = ParseRange(argv[++i], first, last);
        else if (std::strcmp(argv[i], "--verbose") == 0) verbose = true;
        else haveSeeds = false, i = argc;
    }
    if (!haveSeeds) {
        std::fputs("Usage: qmb520-simulate --seeds A..B [--verbose]\n", stderr);
        return 2;
    }
    uint64_t failed = 0;
    // The test against last comes after the run, so last itself runs, and a range ending at the
    // largest 64-bit seed still stops where a header test of seed <= last never would.
    for (uint64_t seed = first;; ++seed) {
        const qmb::simulation::Scenario scenario = qmb::simulation::MakeScenario(seed);
        const qmb::simulation::SimulationResult r = qmb::simulation::RunScenario(scenario);
        if (verbose)
            std::printf("seed %llu: %s\n  exit %d after %llu virtual ms, events %016llx\n",
                        static_cast<unsigned long long>(seed), scenario.Describe().c_str(), r.exitCode,
                        static_cast<unsigned long long>(r.virtualMs), static_cast<unsigned long long>(r.eventHash));
        if (verbose) std::fputs(r.trace.c_str(), stdout);
        if (!r.violations.empty()) {
            ++failed;
            std::printf("FAILED seed %llu:", static_cast<unsigned long long>(seed));
            for (const std::string& v : r.violations) std::printf(" %s;", v.c_str());
            std::printf("\n  replay: %s\n", qmb::simulation::ReproductionLine(seed).c_str());
        }
        // Each seed's lines are flushed at once, so a long range shows progress and a crash keeps
        // what came before.
        std::fflush(stdout);
        if (seed == last) break;
    }
    std::printf("%llu seeds, %llu failed\n", static_cast<unsigned long long>(last - first + 1),
                static_cast<unsigned long long>(failed));
    return failed == 0 ? 0 : 1;
}
