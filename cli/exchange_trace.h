// SPDX-License-Identifier: MIT
// --verbose: every request sent, on which adapters, and every datagram
// received with what the reply step made of it, one line each on stderr.
// A flood of junk must not bury the rest: past the first kShownDrops
// datagrams dropped in one exchange, the dropped ones are only counted, per
// reason, and the counts follow when the exchange ends.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/adapters.h"
#include "protocol/exchange_observer.h"
#include "protocol/search_exchange.h"

// "sent search request (36 bytes) to 255.255.255.255:900 on sega (198.18.10.1), ..."
std::string DescribeSend(const uint8_t* request, int length, uint32_t destination,
                         const std::vector<qmb::net::Adapter>& via);
// "could not send search request (36 bytes) to 255.255.255.255:900 on sega
// (198.18.10.1): No such device"; without the adapter for a plain send.
std::string DescribeRefusedSend(const uint8_t* request, int length, uint32_t destination,
                                const qmb::net::Adapter* via, const std::string& reason);
// The warning line after a search: "qmb520: warning: search request not
// sent on sega: No such device\n".
std::string DescribeSendFailure(const SearchSends::Failure& failure);
// "received 152 bytes, command 2, from 198.18.20.2:900 on segb" (without
// the adapter when it is not known); for length -1, a failed receive.
std::string DescribeDatagram(const uint8_t* datagram, int length, const qmb::net::Arrival& from,
                             const std::string& adapterName);
// "stored", "taken", or "dropped: wrong Nonce" and the like.
std::string DescribeVerdict(ReplyVerdict verdict);

// Watches the exchanges while it lives, when on, writing to `out`.
class ExchangeTrace final : public ExchangeObserver {
public:
    static constexpr int kShownDrops = 300;

    explicit ExchangeTrace(bool on, std::FILE* out = stderr);
    ~ExchangeTrace() override;
    ExchangeTrace(const ExchangeTrace&) = delete;
    ExchangeTrace& operator=(const ExchangeTrace&) = delete;

    void Sent(const uint8_t* request, int length, uint32_t destination,
              const std::vector<qmb::net::Adapter>& via) override;
    void SendFailed(const uint8_t* request, int length, uint32_t destination, const qmb::net::Adapter* via,
                    const std::string& reason) override;
    void Received(const uint8_t* datagram, int length, const qmb::net::Arrival& from) override;
    void Judged(ReplyVerdict verdict) override;
    void Ended() override;

private:
    void FlushPending();
    bool on_;
    std::FILE* out_;
    int dropsShown_ = 0;                                // in this exchange
    std::array<int64_t, kReplyVerdictCount> hidden_{};  // drops past those, per verdict
    std::vector<qmb::net::Adapter> adapters_;  // for the names of arrival adapters
    std::string pending_;  // a datagram's line, waiting for its verdict
};
