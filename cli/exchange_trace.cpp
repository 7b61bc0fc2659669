// SPDX-License-Identifier: MIT
#include "cli/exchange_trace.h"

#include <cstdio>

#include "cli/address_text.h"
#include "platform/datagram_layer.h"
#include "protocol/broadcast_adapters.h"
#include "protocol/network_context.h"

namespace {

// Keyed on the request's second byte; any value other than 1, 3 or 5 reads as "unknown".
const char* RequestName(uint8_t command) {
    switch (command) {
        case 1: return "search";
        case 3: return "login";
        case 5: return "IP change";
        default: return "unknown";
    }
}

// "9700 more datagrams dropped and not shown: 4850 wrong length, 4850 wrong Nonce".
std::string DescribeHiddenDrops(const std::array<int64_t, kReplyVerdictCount>& hidden) {
    // Only verdicts with a nonzero count are listed, joined by ", ", and their counts are summed
    // into the total that leads the line.
    int64_t total = 0;
    std::string reasons;
    for (size_t v = 0; v < hidden.size(); ++v) {
        if (hidden[v] == 0) continue;
        total += hidden[v];
        reasons += (reasons.empty() ? "" : ", ") + std::to_string(hidden[v]) + " " +
                   VerdictText(static_cast<ReplyVerdict>(v));
    }
    return std::to_string(total) + " more datagrams dropped and not shown: " + reasons;
}

}  // namespace

std::string DescribeSend(const uint8_t* request, int length, uint32_t destination,
                         const std::vector<qmb::net::Adapter>& via) {
    // A request of 0 or 1 bytes has no command byte, so 0 is passed and the name reads "unknown".
    std::string line = std::string("sent ") + RequestName(length > 1 ? request[1] : 0) + " request (" +
                       std::to_string(length) + " bytes) to " + AddressText(destination) + ":900";
    // With no adapters, a send to the broadcast address is marked as one plain send, and a send to
    // any other address is left as it is.
    if (via.empty()) return destination == qmb::net::kBroadcastAddress ? line + " as one plain send" : line;
    for (size_t i = 0; i < via.size(); ++i)
        line += (i ? ", " : " on ") + via[i].name + " (" + AddressText(via[i].address) + ")";
    return line;
}

std::string DescribeRefusedSend(const uint8_t* request, int length, uint32_t destination,
                                const qmb::net::Adapter* via, const std::string& reason) {
    std::string line = std::string("could not send ") + RequestName(length > 1 ? request[1] : 0) + " request (" +
                       std::to_string(length) + " bytes) to " + AddressText(destination) + ":900";
    if (via) line += " on " + via->name + " (" + AddressText(via->address) + ")";
    return line + ": " + reason;
}

std::string DescribeSendFailure(const SearchSends::Failure& failure) {
    // With an empty adapter name, the " on NAME" part is left out.
    const std::string where = failure.adapter.empty() ? "" : " on " + failure.adapter;
    return "qmb520: warning: search request not sent" + where + ": " + failure.reason + "\n";
}

std::string DescribeDatagram(const uint8_t* datagram, int length, const qmb::net::Arrival& from,
                             const std::string& adapterName) {
    // A negative length stands for a receive that failed, which has no bytes or sender to
    // describe.
    if (length < 0) return "a receive that failed";
    std::string line = "received " + std::to_string(length) + " bytes, command " +
                       (length > 1 ? std::to_string(datagram[1]) : std::string("-")) + ", from " +
                       AddressText(from.source) + ":" + std::to_string(from.sourcePort);
    return adapterName.empty() ? line : line + " on " + adapterName;
}

std::string DescribeVerdict(ReplyVerdict verdict) {
    // Stored and taken are shown bare; every other verdict is prefixed with "dropped: ".
    if (verdict == ReplyVerdict::Stored || verdict == ReplyVerdict::Taken) return VerdictText(verdict);
    return std::string("dropped: ") + VerdictText(verdict);
}

// When off, nothing is registered, so no callback ever arrives and the destructor does nothing.
// The adapters are listed once, here, to name where datagrams arrive.
ExchangeTrace::ExchangeTrace(bool on, std::FILE* out) : on_(on), out_(out) {
    if (!on_) return;
    adapters_ = DefaultNetwork().datagrams().ListAdapters();
    WatchExchanges(this);
}

ExchangeTrace::~ExchangeTrace() {
    if (!on_) return;
    // Detaches first, then prints any datagram line that never got a verdict.
    WatchExchanges(nullptr);
    FlushPending();
}

void ExchangeTrace::FlushPending() {
    if (pending_.empty()) return;
    std::fprintf(out_, "qmb520: %s\n", pending_.c_str());
    pending_.clear();
}

// A send first prints any datagram line still waiting, so the lines keep the order of events even
// when a verdict never came.
void ExchangeTrace::Sent(const uint8_t* request, int length, uint32_t destination,
                         const std::vector<qmb::net::Adapter>& via) {
    FlushPending();
    std::fprintf(out_, "qmb520: %s\n", DescribeSend(request, length, destination, via).c_str());
}

void ExchangeTrace::SendFailed(const uint8_t* request, int length, uint32_t destination,
                               const qmb::net::Adapter* via, const std::string& reason) {
    FlushPending();
    std::fprintf(out_, "qmb520: %s\n", DescribeRefusedSend(request, length, destination, via, reason).c_str());
}

// The line is held rather than printed, so its verdict can be added to the same line; a new
// arrival first prints the previous one without a verdict.
void ExchangeTrace::Received(const uint8_t* datagram, int length, const qmb::net::Arrival& from) {
    FlushPending();
    pending_ = DescribeDatagram(datagram, length, from, AdapterName(adapters_, from.adapterIndex));
}

void ExchangeTrace::Judged(ReplyVerdict verdict) {
    const bool dropped = verdict != ReplyVerdict::Stored && verdict != ReplyVerdict::Taken;
    // Past kShownDrops in one exchange, a dropped datagram is only counted under its verdict and
    // its line is discarded; stored and taken ones are always printed. The 301st drop of an
    // exchange is counted, not shown.
    if (dropped && dropsShown_ >= kShownDrops) {
        ++hidden_[static_cast<size_t>(verdict)];
        pending_.clear();
        return;
    }
    if (dropped) ++dropsShown_;
    pending_ += ": " + DescribeVerdict(verdict);
    FlushPending();
}

void ExchangeTrace::Ended() {
    FlushPending();
    // The counts are printed only when any were kept. Both the counts and the shown drops are then
    // reset, so the next exchange again shows its first 300 drops.
    if (hidden_ != decltype(hidden_){})
        std::fprintf(out_, "qmb520: %s\n", DescribeHiddenDrops(hidden_).c_str());
    dropsShown_ = 0;
    hidden_ = {};
}
