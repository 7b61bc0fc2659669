// SPDX-License-Identifier: MIT
// The simulator's boxes: read from an INI-style text of [box] sections, or
// generated in numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/box.h"

namespace qmb::sim {

struct ConfigResult {
    std::vector<BoxConfig> boxes;
    std::string error;  // empty when the text was good; else "line N: ..."
};

// Each [box] section describes one box:
//   name, position (texts of up to 20 bytes), ports (0 .. 4294967295),
//   mac (six hexadecimal pairs joined by '-' or ':'), ip (dotted quad),
//   firmware and firmware-after-upgrade (up to 8 bytes each), restart-ms
//   (0 .. 3600000), never-returns (yes|no), password (empty: none),
// and one key per fault switch (FaultKeys()). mac and ip are required.
// '#' or ';' starts a comment line; a value may be put in double quotes to
// keep its leading or trailing spaces.
ConfigResult ParseConfig(const std::string& text);

// An address in strict dotted-quad form (network order into out).
bool ParseDottedQuad(const std::string& text, uint32_t& out);

// The fault switches as they are spelled in a [box] section, each with a
// short description, in a fixed order (for --help).
struct FaultKey {
    const char* key;
    const char* value;  // what the value is: "yes|no", "ADDRESS", "MS", ...
    const char* meaning;
};
const std::vector<FaultKey>& FaultKeys();

// count boxes named "Box 1" .. "Box N" at consecutive addresses from
// firstIp (network order), each with its own MAC address 00-1A-2B-00-hi-lo
// (hi, lo: the box's number).
std::vector<BoxConfig> GenerateBoxes(int count, uint32_t firstIp);

}  // namespace qmb::sim
