// SPDX-License-Identifier: MIT
// A watcher of the exchanges, for diagnostics: what went out on which
// adapter, what came in, and what the reply step made of it. Watching
// changes no result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/adapters.h"

enum class ReplyVerdict {
    Stored,        // a search reply whose box is now in the device table
    Taken,         // the answer that ends a login or an IP change, accepting or refusing
    WrongLength,   // not the length of any reply the exchange expects
    WrongCommand,  // the right length, another command
    OtherBox,      // the MAC or address of another box
    WrongNonce,    // echoes another request's Nonce
    BadTrailer,    // the keyed trailer does not match
    TableFull,     // a new box while the device table holds its 1024
};
inline constexpr size_t kReplyVerdictCount = static_cast<size_t>(ReplyVerdict::TableFull) + 1;

// A short English text for the verdict ("wrong length", ...).
const char* VerdictText(ReplyVerdict verdict);

class ExchangeObserver {
public:
    virtual ~ExchangeObserver() = default;
    // One send pass: the request, its destination (network order) and the
    // adapters it went out on; none when it went out as one plain send.
    // Not called for a pass whose every send failed.
    virtual void Sent(const uint8_t* request, int length, uint32_t destination,
                      const std::vector<qmb::net::Adapter>& via) = 0;
    // A send of that pass the socket layer refused: on adapter via (nullptr
    // for the plain send), with the layer's reason.
    virtual void SendFailed(const uint8_t* request, int length, uint32_t destination,
                            const qmb::net::Adapter* via, const std::string& reason) {
        (void)request, (void)length, (void)destination, (void)via, (void)reason;
    }
    // A datagram read from the device socket, before the reply step sees it
    // (length -1 when the receive failed).
    virtual void Received(const uint8_t* datagram, int length, const qmb::net::Arrival& from) = 0;
    // What the reply step made of the datagram last received.
    virtual void Judged(ReplyVerdict verdict) = 0;
    // The exchange is over: its deadline passed or an answer ended it.
    virtual void Ended() {}
};

// Installs the watcher of the default context's exchanges (nullptr: none,
// the default); a context of its own has its own (NetworkContext::Watch).
void WatchExchanges(ExchangeObserver* observer);
