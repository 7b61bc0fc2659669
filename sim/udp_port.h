// SPDX-License-Identifier: MIT
// The simulator's UDP port 900: every datagram goes to every box with the
// address it was sent to; each reply goes back to the sender from the
// box's own address, at once or when its delay has passed.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <queue>
#include <string>
#include <vector>

#include "sim/box.h"
#include "sim/junk_flood.h"

namespace qmb::sim {

class UdpPort {
public:
    UdpPort(std::vector<Box>& boxes, int floodRate) : boxes_(boxes), flood_(floodRate) {}
    ~UdpPort();
    UdpPort(const UdpPort&) = delete;
    UdpPort& operator=(const UdpPort&) = delete;

    // Binds 0.0.0.0:900; an error text, or empty.
    std::string Open();
    int fd() const { return fd_; }

    // Reads and answers the datagrams waiting. True when a box took a new
    // address meanwhile.
    bool OnReadable(int64_t now);
    // Sends the delayed replies and the junk that are due.
    void OnTime(int64_t now);
    int64_t NextDue() const;

private:
    struct Pending {
        int64_t due;
        uint64_t order;  // keeps replies that fall due together in their order
        std::vector<uint8_t> bytes;
        uint32_t source;
        sockaddr_in to;
        bool operator>(const Pending& o) const { return due != o.due ? due > o.due : order > o.order; }
    };

    std::vector<Box>& boxes_;
    JunkFlood flood_;
    int fd_ = -1;
    uint64_t order_ = 0;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending_;
};

}  // namespace qmb::sim
