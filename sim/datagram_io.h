// SPDX-License-Identifier: MIT
// Datagrams on the simulator's UDP socket: receiving with the address each
// one was sent to, sending from a chosen local address.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

namespace qmb::sim {

struct ReceivedDatagram {
    int length = 0;            // bytes in the buffer; -1 when nothing is waiting
    bool truncated = false;    // longer than the buffer
    sockaddr_in from{};
    uint32_t destination = 0;  // network order; 255.255.255.255 for a broadcast
};

// A UDP socket bound to 0.0.0.0:port, non-blocking, allowed to broadcast,
// reporting each datagram's destination, with large buffers. -1 on failure (errno set).
int OpenDatagramPort(uint16_t port);

ReceivedDatagram ReceiveDatagram(int fd, uint8_t* buffer, size_t capacity);

// Sends from source (network order) when it is one of this host's
// addresses; otherwise, or when source is 0, or to 255.255.255.255, from
// whatever address the route gives.
void SendFrom(int fd, const uint8_t* data, size_t length, uint32_t source, const sockaddr_in& to);

}  // namespace qmb::sim
