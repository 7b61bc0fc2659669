// SPDX-License-Identifier: MIT
// --verbose: every request sent, on which adapters, and every datagram
// received with what the reply step made of it, one line each on stderr.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/adapters.h"
#include "protocol/exchange_observer.h"

// "sent search request (36 bytes) to 255.255.255.255:900 on sega (198.18.10.1), ..."
std::string DescribeSend(const uint8_t* request, int length, uint32_t destination,
                         const std::vector<qmb::net::Adapter>& via);
// "received 152 bytes, command 2, from 198.18.20.2:900 on segb" (without
// the adapter when it is not known); for length -1, a failed receive.
std::string DescribeDatagram(const uint8_t* datagram, int length, const qmb::net::Arrival& from,
                             const std::string& adapterName);
// "stored", "taken", or "dropped: wrong Nonce" and the like.
std::string DescribeVerdict(ReplyVerdict verdict);

// Watches the exchanges while it lives, when on.
class ExchangeTrace final : public ExchangeObserver {
public:
    explicit ExchangeTrace(bool on);
    ~ExchangeTrace() override;
    ExchangeTrace(const ExchangeTrace&) = delete;
    ExchangeTrace& operator=(const ExchangeTrace&) = delete;

    void Sent(const uint8_t* request, int length, uint32_t destination,
              const std::vector<qmb::net::Adapter>& via) override;
    void Received(const uint8_t* datagram, int length, const qmb::net::Arrival& from) override;
    void Judged(ReplyVerdict verdict) override;

private:
    void FlushPending();
    bool on_;
    std::vector<qmb::net::Adapter> adapters_;  // for the names of arrival adapters
    std::string pending_;  // a datagram's line, waiting for its verdict
};
