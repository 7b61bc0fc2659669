// SPDX-License-Identifier: MIT
#include "tests/support/virtual_lan.h"

#include <algorithm>
#include <cstring>

#include "platform/interrupt.h"

namespace qmb::test {

// The clock base is kept in milliseconds, separate from the microsecond counter, so NowMs can add
// the two with 32-bit wrap.
VirtualLan::VirtualLan(uint32_t clockBaseMs) : clockBaseMs_(clockBaseMs) {}

// Elapsed time is truncated to whole milliseconds before the base is added. For example, with base
// 0x10000 and 2500 µs elapsed, the result is 65536 + 2 = 65538. The unsigned addition wraps at
// 2^32.
uint32_t VirtualLan::NowMs() { return clockBaseMs_ + static_cast<uint32_t>(nowUs_ / 1000); }

// The mangle hook sees the bytes, arrival time and copy count before anything is queued. A count
// of 0, or a negative one, queues nothing.
void VirtualLan::Deliver(std::vector<uint8_t> bytes, uint64_t atUs, uint32_t adapterIndex) {
    int copies = 1;
    if (mangle) mangle(bytes, atUs, copies);
    // The inbox is a multimap keyed on arrival time, so datagrams with the same time are received
    // in the order they were queued.
    for (int i = 0; i < copies; ++i) inbox_.emplace(atUs, Incoming{bytes, adapterIndex});
}

// Every successful open hands out the same handle. The count only tells how many opens happened.
net::Socket VirtualLan::OpenDatagram() {
    if (failDatagramSocket) return net::kInvalidSocket;
    ++datagramSockets;
    return kDatagramSocket;
}

// Only the last size asked is kept, and the call always succeeds.
int VirtualLan::SetReceiveBuffer(net::Socket, int bytes) {
    receiveBufferAsked = bytes;
    return 0;
}

// A send Record refused fails as the system's would.
static net::IoResult Recorded(int sent) { return {sent, sent < 0 ? net::IoError::Failed : net::IoError::None}; }

// A refused adapter gives -1 before anything is recorded, which is why refused sends are missing
// from `sent`. The responder runs after the datagram is stored, so it can read it from sent.back()
// and queue replies.
int VirtualLan::Record(const uint8_t* data, size_t length, uint32_t address, uint16_t port,
                       uint32_t adapterIndex) {
    if (refusedAdapters.count(adapterIndex)) return -1;
    sent.push_back({nowUs_, std::vector<uint8_t>(data, data + length), address, port, adapterIndex});
    if (responder) responder(sent.back(), *this);
    return static_cast<int>(length);
}

// A plain send is recorded with adapter index 0. Putting 0 in refusedAdapters therefore makes
// plain sends fail.
net::IoResult VirtualLan::SendTo(net::Socket s, const uint8_t* data, size_t length, uint32_t address,
                                 uint16_t port) {
    if (!IsDatagram(s)) return {-1, net::IoError::Failed};
    return Recorded(Record(data, length, address, port, 0));
}

net::IoResult VirtualLan::SendToVia(net::Socket s, const uint8_t* data, size_t length, uint32_t address,
                                    uint16_t port, const net::Adapter& via) {
    if (!IsDatagram(s)) return {-1, net::IoError::Failed};
    return Recorded(Record(data, length, address, port, via.index));
}

net::IoResult VirtualLan::ReceiveFrom(net::Socket s, uint8_t* buffer, size_t capacity) {
    net::Arrival ignored;
    return ReceiveFromVia(s, buffer, capacity, ignored);
}

// The arrival is cleared first, so a failed call leaves it zeroed. Only the earliest queued
// datagram is looked at: if it is not due yet, the call would block. A datagram longer than
// capacity is cut short, and its rest is dropped with it.
net::IoResult VirtualLan::ReceiveFromVia(net::Socket s, uint8_t* buffer, size_t capacity, net::Arrival& arrival) {
    arrival = {};
    auto first = inbox_.begin();
    if (!IsDatagram(s)) return {-1, net::IoError::Failed};
    if (first == inbox_.end() || first->first > nowUs_) return {-1, net::IoError::WouldBlock};
    const std::vector<uint8_t>& bytes = first->second.bytes;
    size_t n = std::min(capacity, bytes.size());
    if (n > 0) std::memcpy(buffer, bytes.data(), n);  // an empty datagram has no data()
    arrival.adapterIndex = first->second.adapterIndex;
    inbox_.erase(first);
    return {static_cast<int>(n)};
}

net::Poll VirtualLan::PollReadable(net::Socket s, long microseconds) {
    if (s == net::kInvalidSocket) {  // select fails at once on a bad handle
        // The clock still moves on a bad handle, so a loop that keeps polling it cannot stall
        // virtual time.
        nowUs_ += static_cast<uint64_t>(pollStepUs);
        return net::Poll::Error;
    }
    if (!IsDatagram(s)) return net::Poll::Error;
    ++datagramPolls;
    SignalIfDue();
    if (!inbox_.empty() && inbox_.begin()->first <= nowUs_) return net::Poll::Ready;
    // A short wait, or any wait while an interrupt stands, takes one step. For example, with
    // pollStepUs 1000 a 500 µs wait still advances the clock 1000 µs.
    if (microseconds <= pollStepUs || platform::InterruptRequested()) {
        nowUs_ += static_cast<uint64_t>(pollStepUs);
        SignalIfDue();
        return net::Poll::Timeout;
    }
    // A long wait ends when a datagram arrives within it or a signal comes,
    // else at its end.
    const uint64_t end = nowUs_ + static_cast<uint64_t>(microseconds);
    const uint64_t arrival = inbox_.empty() ? UINT64_MAX : inbox_.begin()->first;
    // The signal wins only if it comes strictly before the next arrival. If both fall at the same
    // moment, the datagram is reported Ready.
    if (signalAtUs && *signalAtUs < arrival && *signalAtUs <= end) {
        nowUs_ = *signalAtUs;
        SignalIfDue();
        return net::Poll::Timeout;
    }
    // An arrival exactly at the wait's end is not counted. The wait times out, and the datagram is
    // ready on the next poll.
    if (arrival < end) {
        nowUs_ = arrival;
        return net::Poll::Ready;
    }
    nowUs_ = end;
    return net::Poll::Timeout;
}

// The pending time is cleared before the interrupt is raised, so each scheduled signal fires only
// once.
void VirtualLan::SignalIfDue() {
    if (!signalAtUs || *signalAtUs > nowUs_) return;
    signalAtUs.reset();
    platform::RequestInterrupt(signal);
}

}  // namespace qmb::test
