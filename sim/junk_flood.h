// SPDX-License-Identifier: MIT
// Junk datagrams for a searching program: every request the simulator sees
// points the flood at the request's sender (its address and ephemeral
// port), which then gets `rate` junk datagrams a second until the next
// request arrives or a few seconds have passed.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <random>
#include <vector>

namespace qmb::sim {

class JunkFlood {
public:
    static constexpr int64_t kDurationMs = 6000;  // longer than a 5-second search

    explicit JunkFlood(int rate) : rate_(rate), random_(std::random_device{}()) {}

    bool enabled() const { return rate_ > 0; }
    // A request arrived from `from`, sent to `destination`.
    void Retarget(const sockaddr_in& from, uint32_t destination, const uint8_t* request, int length, int64_t now);
    // Sends the junk due by now.
    void SendDue(int fd, int64_t now);
    int64_t NextDue() const;

private:
    std::vector<uint8_t> Junk();

    int rate_;
    std::mt19937 random_;
    sockaddr_in to_{};
    uint32_t source_ = 0;
    std::vector<uint8_t> nonce_;  // the last search request's Nonce, if any
    int64_t start_ = 0;
    int64_t end_ = 0;  // 0: idle
    int64_t sent_ = 0;
};

}  // namespace qmb::sim
