// SPDX-License-Identifier: MIT
// The boxes' TCP port 900, where firmware arrives. Each address held by a
// box that takes connections has a listening socket of its own, so that a
// connection to any other address (or to a box told to refuse) is refused
// by the system; the listeners follow the boxes when they move.
#pragma once

#include <poll.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sim/box.h"
#include "sim/transfer_connection.h"

namespace qmb::sim {

class FirmwarePort {
public:
    // receiveDir: where each finished transfer's plain body is written as
    // <address>.bin; empty: bodies are dropped.
    FirmwarePort(std::vector<Box>& boxes, std::string receiveDir);
    ~FirmwarePort();
    FirmwarePort(const FirmwarePort&) = delete;
    FirmwarePort& operator=(const FirmwarePort&) = delete;

    // Opens and closes listeners to match the boxes' addresses now. Error
    // texts of listeners that could not be opened, or empty.
    std::string Sync();

    // Appends the sockets to poll; OnPoll takes the same entries back.
    void AddPollFds(std::vector<pollfd>& fds) const;
    void OnPoll(const pollfd* fds, int64_t now);
    void OnTime(int64_t now);
    int64_t NextDue() const;
    // True once when a box has taken a whole body since the last call: it
    // may have gone down for a restart, so the listeners need a Sync.
    bool TakeBoxesChanged();

private:
    struct Listener {
        int fd;
        bool smallBuffer;
    };

    void Accept(int listener, int64_t now);
    void Take(uint32_t address, const std::vector<uint8_t>& body, int64_t now);
    void Keep(uint32_t address, const std::vector<uint8_t>& body) const;

    std::vector<Box>& boxes_;
    std::string receiveDir_;
    std::map<uint32_t, Listener> listeners_;
    std::vector<std::unique_ptr<TransferConnection>> connections_;
    std::mt19937 random_;
    bool boxesChanged_ = false;
};

}  // namespace qmb::sim
