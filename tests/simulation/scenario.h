// SPDX-License-Identifier: MIT
// What one seed makes: a fleet of simulated boxes, each with the faults of
// its firmware connection and of its return, the faults of the LAN, and the
// command run against the fleet with its options. Drawn from the seed
// alone, so a seed names one run for good.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/box.h"
#include "tests/support/virtual_stream.h"

namespace qmb::simulation {

// How a box's end of the firmware connection misbehaves, and what the box
// does with a body.
struct BoxPlan {
    sim::BoxConfig config;                 // its side of search, login and IP change
    std::string givenPassword;             // what the run is given for it
    bool passwordGiven = true;
    bool wrongPassword = false;            // the given password is not the box's
    test::StreamScript script;             // its end of port 900
    std::vector<uint8_t> challenge;        // the 256 bytes it sends first
    std::string faults;                    // the faults drawn, for the failure's report
};

struct LanFaults {
    unsigned losePercent = 0;       // of the datagrams each way
    unsigned duplicatePercent = 0;  // of the datagrams to the program
    unsigned delayPercent = 0;      // arrive up to 3 s late, so out of order
    unsigned junkPercent = 0;       // a byte of it spoiled
};

struct Scenario {
    uint64_t seed = 0;
    enum class Command { UpgradeMany, SetIpMany } command = Command::UpgradeMany;
    bool hostile = false;  // every box's connection has several faults
    std::vector<BoxPlan> boxes;
    std::vector<uint8_t> body;  // the image's plain body
    LanFaults lan;
    std::optional<uint64_t> interruptAtUs;  // the interrupt comes then
    std::optional<size_t> mostOpen;         // stream descriptors at most
    bool noDatagramSocket = false;          // not even the datagram socket opens
    uint32_t clockBaseMs = 0x10000;         // the millisecond clock at the start (it wraps at 2^32)
    // upgrade-many.
    bool all = true;                        // targets: all, or the listed addresses
    std::vector<std::string> addresses;     // the address targets (one may hold no box)
    size_t parallel = 1;
    size_t canary = 0;
    size_t maxFailures = 0;
    std::optional<std::string> confirm;     // the version to confirm
    int confirmSeconds = 30;
    std::optional<std::string> skipFirmware;
    // set-ip-many: MAC text and new address, for some of the boxes.
    std::vector<std::pair<std::string, std::string>> ipPlan;

    std::string Describe() const;
};

Scenario MakeScenario(uint64_t seed);

}  // namespace qmb::simulation
