// SPDX-License-Identifier: MIT
#include "sim/junk_flood.h"

#include <algorithm>

#include "protocol/channel.h"
#include "sim/datagram_io.h"
#include "sim/sim_clock.h"

namespace qmb::sim {
namespace {

constexpr int64_t kMostPerCall = 2000;  // keeps one late call from blocking the loop

}  // namespace

void JunkFlood::Retarget(const sockaddr_in& from, uint32_t destination, const uint8_t* request, int length,
                         int64_t now) {
    if (!enabled()) return;
    to_ = from;
    source_ = destination;
    if (length == 36 && request[1] == cmdSearch) nonce_.assign(request + 4, request + 20);
    start_ = now;
    end_ = now + kDurationMs;
    sent_ = 0;
}

int64_t JunkFlood::NextDue() const {
    if (end_ == 0) return kNever;
    return std::min(end_, start_ + (sent_ + 1) * 1000 / rate_);
}

void JunkFlood::SendDue(int fd, int64_t now) {
    if (end_ == 0) return;
    if (now >= end_) {
        end_ = 0;
        return;
    }
    const int64_t due = (now - start_) * rate_ / 1000;
    for (int64_t n = 0; sent_ < due && n < kMostPerCall; ++n, ++sent_) {
        const std::vector<uint8_t> junk = Junk();
        SendFrom(fd, junk.data(), junk.size(), source_, to_);
    }
    sent_ = std::max(sent_, due);  // what could not go out in time is skipped
}

// A third plain noise of any length; a third with a reply's length and
// code; a third that looks like a search reply to the last search,
// its Nonce included, with a trailer that does not fit.
std::vector<uint8_t> JunkFlood::Junk() {
    std::uniform_int_distribution<int> byte(0, 255);
    const int kind = std::uniform_int_distribution<int>(0, 2)(random_);
    std::vector<uint8_t> d;
    if (kind == 0) {
        d.resize(std::uniform_int_distribution<size_t>(1, 1200)(random_));
        for (uint8_t& b : d) b = static_cast<uint8_t>(byte(random_));
        return d;
    }
    static const struct {
        size_t length;
        uint8_t command;
    } kShapes[] = {{152, cmdSearchReply}, {64, cmdLoginReply}, {48, cmdSetIpDone}, {48, cmdRefused},
                   {153, cmdSearchReply}, {151, cmdSearchReply}, {64, cmdRefused}, {48, cmdLoginReply}};
    const auto& shape = kShapes[std::uniform_int_distribution<size_t>(0, std::size(kShapes) - 1)(random_)];
    d.resize(kind == 2 ? 152 : shape.length);
    for (uint8_t& b : d) b = static_cast<uint8_t>(byte(random_));
    d[0] = 0;
    d[1] = kind == 2 ? uint8_t{cmdSearchReply} : shape.command;
    d[2] = 0;
    d[3] = static_cast<uint8_t>(d.size() - 20);
    if (kind == 2 && nonce_.size() == 16) std::copy(nonce_.begin(), nonce_.end(), d.begin() + 72);
    return d;
}

}  // namespace qmb::sim
