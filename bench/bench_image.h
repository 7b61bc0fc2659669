// SPDX-License-Identifier: MIT
// The image a window upgrade bench sends to its simulated box, and what the
// box received of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "sim/image_maker.h"
#include "tests/support/sim_process.h"

namespace qmb::bench {

// Writes an image of bodyBytes random bytes beside the simulator's receive
// folder; its path, or empty (said on standard error) when it cannot.
inline std::string WriteBenchImage(const qmb::test::SimProcess& sim, size_t bodyBytes) {
    std::vector<uint8_t> body(bodyBytes);
    std::mt19937 random(1);
    for (uint8_t& b : body) b = static_cast<uint8_t>(random());
    const std::string path = sim.receiveDir() + "/../bench-image.hex";
    if (qmb::sim::WriteImageFile(path, qmb::sim::MakeImage(qmb::sim::MakeImageHeader("bench"), body))) return path;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return "";
}

// The size of the body the box at address took whole (0: none); the file
// goes, for the next run.
inline uintmax_t TakeReceived(const qmb::test::SimProcess& sim, const char* address) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(sim.ReceivedPath(address), ec);
    std::filesystem::remove(sim.ReceivedPath(address), ec);
    return ec ? 0 : size;
}

}  // namespace qmb::bench
