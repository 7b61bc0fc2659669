// SPDX-License-Identifier: MIT
// The datagram side of the socket layer: the device protocol's one UDP
// socket, and the host's adapters that broadcasts go out of.
//
// One virtual call for each socket call the protocol makes, so that the
// Linux and the Windows layers slot in, and so that unit tests can put a
// virtual LAN on virtual time in its place (tests/support/virtual_lan.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/adapters.h"
#include "platform/socket_handle.h"

namespace qmb::net {

inline constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;

class DatagramLayer {
public:
    virtual ~DatagramLayer() = default;

    // Starts the socket layer (Winsock start-up on Windows; nothing on Linux).
    virtual void Startup() = 0;

    virtual Socket OpenDatagram() = 0;  // IPv4 UDP, or kInvalidSocket
    virtual void Close(Socket s) = 0;

    virtual int BindAny(Socket s) = 0;  // 0.0.0.0, ephemeral port
    virtual int SetNonBlocking(Socket s) = 0;
    virtual int SetBroadcast(Socket s) = 0;
    // Asks for a receive buffer of at least bytes; the layer may give less.
    virtual int SetReceiveBuffer(Socket s, int bytes) = 0;

    // Addresses are IPv4 in network byte order; ports in host order.
    virtual IoResult SendTo(Socket s, const uint8_t* data, size_t length,
                            uint32_t address, uint16_t port) = 0;
    // One datagram into buffer; its length, or -1 with the error. A datagram
    // longer than capacity yields capacity (the rest is lost).
    virtual IoResult ReceiveFrom(Socket s, uint8_t* buffer, size_t capacity) = 0;

    // The host's IPv4 adapters. A layer that cannot list them lists none,
    // and a broadcast then goes out as one plain SendTo.
    virtual std::vector<Adapter> ListAdapters() { return {}; }
    // SendTo out of one adapter, from its address: a datagram to
    // 255.255.255.255 leaves by that adapter whatever the routes say.
    virtual IoResult SendToVia(Socket s, const uint8_t* data, size_t length, uint32_t address,
                               uint16_t port, const Adapter& via) {
        (void)via;
        return SendTo(s, data, length, address, port);
    }
    // Asks a datagram socket to tell each datagram's adapter to
    // ReceiveFromVia.
    virtual int ReportArrivalAdapter(Socket) { return -1; }
    // ReceiveFrom that also says where the datagram came from (an adapter
    // index of 0 when the layer cannot tell).
    virtual IoResult ReceiveFromVia(Socket s, uint8_t* buffer, size_t capacity, Arrival& arrival) {
        arrival = {};
        return ReceiveFrom(s, buffer, capacity);
    }

    // Why a call failed (a send, for one), for a person.
    virtual std::string ErrorText(const IoResult&) { return "unknown error"; }

    // Waits up to the time-out for a datagram to read. An interrupt request
    // ends the wait early as a time-out (see platform/interrupt.h).
    virtual Poll PollReadable(Socket s, long microseconds) = 0;
};

// The operating system's own (Linux or Windows Sockets, whichever this
// build is for).
DatagramLayer& SystemDatagrams();

}  // namespace qmb::net
