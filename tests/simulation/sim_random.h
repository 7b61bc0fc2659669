// SPDX-License-Identifier: MIT
// The simulation's one source of chance: splitmix64, whose output is the
// same on every compiler and standard library (the std:: distributions'
// is not), so a seed replays a run anywhere.
#pragma once

#include <cstdint>

namespace qmb::simulation {

class SimRandom {
public:
    explicit SimRandom(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number from 0 to bound - 1 (0 when bound is 0).
    uint64_t Below(uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }
    // From low to high, both included.
    uint64_t Between(uint64_t low, uint64_t high) { return low + Below(high - low + 1); }
    // True with the chance of `percent` in a hundred.
    bool Percent(unsigned percent) { return Below(100) < percent; }

private:
    uint64_t state_;
};

// FNV-1a over the events of a run: two runs of one seed give one hash.
class EventHash {
public:
    void Add(const void* data, size_t length) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < length; ++i) value_ = (value_ ^ p[i]) * 0x100000001B3ull;
    }
    void Add(uint64_t v) { Add(&v, sizeof v); }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 0xCBF29CE484222325ull;
};

}  // namespace qmb::simulation
