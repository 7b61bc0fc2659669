// SPDX-License-Identifier: MIT
// The simulator's command line: serving boxes, or making an image file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/image_maker.h"

namespace qmb::sim {

struct ServeOptions {
    std::string configPath;  // empty: none
    int generatedBoxes = 0;
    uint32_t firstIp = 0;  // network order
    int floodRate = 0;
    std::string receiveDir;
};

struct ImageOptions {
    std::string outPath;
    std::string bodyPath;      // empty: no body file
    long randomBodyBytes = -1;  // -1: no random body
    uint32_t seed = 1;
    std::string label;
    ImageDefect defect;
};

struct CommandLine {
    enum class Mode { Serve, MakeImage, Help, Version };
    Mode mode = Mode::Serve;
    ServeOptions serve;
    ImageOptions image;
    std::string error;  // a usage error, or empty
};

// args: the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string HelpText();

}  // namespace qmb::sim
