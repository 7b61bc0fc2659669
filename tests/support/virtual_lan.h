// SPDX-License-Identifier: MIT
// A virtual LAN on virtual time for unit tests: the datagram layer and the
// millisecond clock in one object. Datagrams the program sends are recorded
// and handed to a responder, which may queue datagrams to arrive later.
// Each poll that finds nothing ready moves the clock on by pollStepUs, so a
// 5-second exchange runs in a few thousand passes and takes milliseconds; a
// poll asking to wait longer than that waits on virtual time, until the next
// datagram arrives or its time-out ends.
//
// The host's adapters are the test's to set (none by default: broadcasts
// then go out as one plain send). A send out of one adapter is recorded
// with that adapter's index; a datagram may be delivered as arriving on one.
//
// Stream sockets (the firmware transfer) are a VirtualStream's, on this
// object's clock (tests/support/virtual_stream.h); without one, no stream
// connection opens.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/socket_layer.h"
#include "protocol/network_context.h"

namespace qmb::test {

class VirtualLan final : public net::DatagramLayer, public net::Clock {
public:
    struct Datagram {
        uint64_t atUs;  // virtual time of the send or of the arrival
        std::vector<uint8_t> bytes;
        uint32_t address = 0;  // destination, network order (sent datagrams)
        uint16_t port = 0;
        uint32_t adapterIndex = 0;  // the adapter it went out or came in on; 0 plain
    };
    using Responder = std::function<void(const Datagram& sent, VirtualLan& lan)>;

    // The clock reads clockBaseMs + elapsed milliseconds, wrapping at 2^32.
    explicit VirtualLan(uint32_t clockBaseMs = 0x10000);

    // Time.
    uint64_t NowUs() const { return nowUs_; }
    void AdvanceUs(uint64_t us) { nowUs_ += us; }
    uint32_t NowMs() override;
    long pollStepUs = 1000;

    // Datagrams to the program: arrive at virtual time atUs (now by default).
    void Deliver(std::vector<uint8_t> bytes, uint64_t atUs, uint32_t adapterIndex = 0);
    void Deliver(std::vector<uint8_t> bytes) { Deliver(std::move(bytes), nowUs_); }
    size_t QueuedCount() const { return inbox_.size(); }
    // Called on each datagram delivered to the program before it is queued:
    // it may spoil its bytes, move its arrival (reordering it) or set how
    // many copies arrive (0: lost, 2: duplicated).
    std::function<void(std::vector<uint8_t>& bytes, uint64_t& atUs, int& copies)> mangle;

    Responder responder;            // called for each datagram the program sends
    std::vector<Datagram> sent;     // every datagram the program sent, in order
    int datagramSockets = 0;        // how many datagram sockets were opened
    int datagramCloses = 0;         // how many were closed
    int datagramPolls = 0;          // PollReadable calls on the datagram socket
    int receiveBufferAsked = 0;
    bool failDatagramSocket = false;  // OpenDatagram yields kInvalidSocket

    // A signal that asks to stop comes at this virtual time: the interrupt
    // is requested then (platform/interrupt.h). As with the system's layer,
    // a wait on the datagram socket under way then ends at that moment, and
    // one that starts while the request stands ends at once (a time-out
    // either way).
    std::optional<uint64_t> signalAtUs;
    int signal = 2;  // SIGINT

    std::vector<net::Adapter> adapters;  // what ListAdapters answers
    // Sends out of these adapters fail (0: a plain send), as when an
    // adapter vanished after it was listed; ErrorText then gives
    // refusalText. A refused send is not in `sent`.
    std::set<uint32_t> refusedAdapters;
    std::string refusalText = "No such device";

    // DatagramLayer.
    void Startup() override {}
    net::Socket OpenDatagram() override;
    void Close(net::Socket) override { ++datagramCloses; }
    int BindAny(net::Socket) override { return 0; }
    int SetNonBlocking(net::Socket) override { return 0; }
    int SetBroadcast(net::Socket) override { return 0; }
    int SetReceiveBuffer(net::Socket, int bytes) override;
    net::IoResult SendTo(net::Socket s, const uint8_t* data, size_t length, uint32_t address,
                         uint16_t port) override;
    net::IoResult ReceiveFrom(net::Socket s, uint8_t* buffer, size_t capacity) override;
    std::vector<net::Adapter> ListAdapters() override { return adapters; }
    net::IoResult SendToVia(net::Socket s, const uint8_t* data, size_t length, uint32_t address, uint16_t port,
                            const net::Adapter& via) override;
    int ReportArrivalAdapter(net::Socket) override { return 0; }
    net::IoResult ReceiveFromVia(net::Socket s, uint8_t* buffer, size_t capacity, net::Arrival& arrival) override;
    std::string ErrorText(const net::IoResult&) override { return refusalText; }
    net::Poll PollReadable(net::Socket s, long microseconds) override;

    static constexpr net::Socket kDatagramSocket = 3;

private:
    bool IsDatagram(net::Socket s) const { return s == kDatagramSocket; }
    void SignalIfDue();
    uint32_t clockBaseMs_;
    uint64_t nowUs_ = 0;
    struct Incoming {
        std::vector<uint8_t> bytes;
        uint32_t adapterIndex;
    };
    int Record(const uint8_t* data, size_t length, uint32_t address, uint16_t port, uint32_t adapterIndex);
    std::multimap<uint64_t, Incoming> inbox_;
};

}  // namespace qmb::test
