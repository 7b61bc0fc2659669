// SPDX-License-Identifier: MIT
#include "sim/udp_port.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "protocol/channel.h"
#include "sim/datagram_io.h"
#include "sim/sim_clock.h"

namespace qmb::sim {
namespace {

// Datagrams longer than 2048 bytes come back truncated and are skipped below.
constexpr size_t kDatagramCapacity = 2048;
constexpr int kMostPerWakeup = 256;  // lets timers and TCP run between bursts

}  // namespace

UdpPort::~UdpPort() {
    if (fd_ >= 0) close(fd_);
}

std::string UdpPort::Open() {
    fd_ = OpenDatagramPort(DevicePort);
    // The error text uses errno as OpenDatagramPort left it.
    if (fd_ < 0) return std::string("cannot bind UDP port 900: ") + std::strerror(errno);
    return "";
}

bool UdpPort::OnReadable(int64_t now) {
    bool moved = false;
    uint8_t buffer[kDatagramCapacity];
    // After 256 datagrams the burst stops, and any rest waits for the next poll.
    for (int n = 0; n < kMostPerWakeup; ++n) {
        const ReceivedDatagram d = ReceiveDatagram(fd_, buffer, sizeof buffer);
        // A negative length means nothing more can be read, and that ends the burst.
        if (d.length < 0) break;
        if (d.truncated) continue;
        // Each datagram reaches the junk flood before the boxes see it.
        flood_.Retarget(d.from, d.destination, buffer, d.length, now);
        for (Box& box : boxes_) {
            const uint32_t before = box.config().ip;
            sockaddr_in to = d.from;
            if (box.config().faults.replyBroadcast) to.sin_addr.s_addr = INADDR_BROADCAST;
            for (Reply& r : box.Handle(buffer, d.length, d.destination)) {
                // A box that has just moved answers from its new address.
                const uint32_t source = box.config().ip;
                if (r.delayMs == 0) {
                    SendFrom(fd_, r.bytes.data(), r.bytes.size(), source, to);
                } else {
                    // order_ grows with each queued reply, so replies due in the same millisecond
                    // go out in the order they were queued.
                    pending_.push({now + r.delayMs, order_++, std::move(r.bytes), source, to});
                }
            }
            // The address is compared before and after Handle, so any box that changed its IP
            // makes the return true.
            moved |= box.config().ip != before;
        }
    }
    return moved;
}

void UdpPort::OnTime(int64_t now) {
    // The queue yields the earliest due first, and among equal due times the lowest order, so the
    // loop stops at the first reply not yet due.
    while (!pending_.empty() && pending_.top().due <= now) {
        const Pending& p = pending_.top();
        SendFrom(fd_, p.bytes.data(), p.bytes.size(), p.source, p.to);
        pending_.pop();
    }
    flood_.SendDue(fd_, now);
}

int64_t UdpPort::NextDue() const {
    return std::min(pending_.empty() ? kNever : pending_.top().due, flood_.NextDue());
}

}  // namespace qmb::sim
