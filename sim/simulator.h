// SPDX-License-Identifier: MIT
// The simulator's event loop: the boxes' UDP port and their TCP port 900,
// driven by one poll over every socket and the due times of delayed work.
#pragma once

#include <string>
#include <vector>

#include "sim/box.h"

namespace qmb::sim {

struct SimulatorSettings {
    std::vector<BoxConfig> boxes;
    int floodRate = 0;       // junk datagrams a second; 0: none
    std::string receiveDir;  // empty: received bodies are dropped
};

// Binds everything, prints "ready" on standard output and serves until
// SIGTERM or SIGINT. Returns the process's exit code.
int RunSimulator(const SimulatorSettings& settings);

}  // namespace qmb::sim
